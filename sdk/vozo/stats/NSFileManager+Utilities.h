#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSError.h"

// Finding files in the app's Documents and Caches folders and in the main bundle.
// Documents and Caches are looked up once per device (the app's life).

// folder + "/" + name, as a path component.
std::string vzsdk_PathForItemNamed(std::string_view name, std::string_view folder);
std::string vzsdk_PathForFileInDocumentNamed(std::string_view name);
std::string vzsdk_PathForFileInCacheNamed(std::string_view name);
std::string vzsdk_PathForBundleDocumentNamed(std::string_view name);
// Relative paths, at every depth, of the entries below folder that are not folders,
// in enumeration order.
std::vector<std::string> vzsdk_FilesInFolder(std::string_view folder);
// Full paths of the entries at every depth whose extension equals extension, case ignored.
std::vector<std::string> vzsdk_PathsForItemsMatchingExtension(std::string_view extension,
                                                              std::string_view folder);
std::vector<std::string> vzsdk_PathsForDocumentsMatchingExtension(std::string_view extension);
std::vector<std::string> vzsdk_PathsForBundleDocumentsMatchingExtension(std::string_view extension);
// Creates the folder and any missing parents; an existing folder is success.
bool vzsdk_CreateDirectoryIfNotExisted(std::string_view folder, NSError* error = nullptr);
// Removes the item; the error is dropped.
bool vzsdk_RemoveFileAtPath(std::string_view path);
// False for no path, else whether an item exists there.
bool vzsdk_FileExists(const std::optional<std::string>& path);
