#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

// File attribute keys and values, spelt as the platform spells them.
inline constexpr const char* NSFileType = "NSFileType";
inline constexpr const char* NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* NSFileTypeUnknown = "NSFileTypeUnknown";
inline constexpr const char* NSFileSize = "NSFileSize";
inline constexpr const char* NSFileModificationDate = "NSFileModificationDate";
inline constexpr const char* NSFilePosixPermissions = "NSFilePosixPermissions";
inline constexpr const char* NSFileReferenceCount = "NSFileReferenceCount";

// Resource keys of file URLs.
inline constexpr const char* NSURLNameKey = "NSURLNameKey";
inline constexpr const char* NSURLIsDirectoryKey = "NSURLIsDirectoryKey";
inline constexpr const char* NSURLIsRegularFileKey = "NSURLIsRegularFileKey";
inline constexpr const char* NSURLIsHiddenKey = "NSURLIsHiddenKey";
inline constexpr const char* NSURLContentModificationDateKey = "NSURLContentModificationDateKey";
inline constexpr const char* NSURLFileSizeKey = "NSURLFileSizeKey";
inline constexpr const char* NSURLTotalFileAllocatedSizeKey = "NSURLTotalFileAllocatedSizeKey";

// Walks a folder and everything below it, one entry at a time, in no set order.
// A path enumerator (NSFileManager::enumeratorAtPath) answers paths relative to the
// folder from nextObject(); a URL enumerator (enumeratorAtURL) answers file URLs from
// nextURL(). Entries that cannot be read are skipped. Symbolic links are listed and
// not followed. Use one enumerator on one thread.
class NSDirectoryEnumerator {
public:
    enum Options : unsigned {
        NSDirectoryEnumerationSkipsSubdirectoryDescendants = 1 << 0,
        NSDirectoryEnumerationSkipsPackageDescendants = 1 << 1,
        NSDirectoryEnumerationSkipsHiddenFiles = 1 << 2,
    };

    // The next entry's path relative to the folder, or nullopt at the end.
    std::optional<std::string> nextObject();
    // The next entry as a file URL, or nullopt at the end.
    std::optional<NSURL> nextURL();
    // Attributes (as NSFileManager::attributesOfItemAtPath) of the last entry returned.
    Value fileAttributes() const;
    // Do not descend into the last entry returned (a folder).
    void skipDescendants();
    // Depth of the last entry returned: 1 for the folder's own entries.
    size_t level() const;

    NSDirectoryEnumerator(std::filesystem::path root, unsigned options);

private:
    bool advance();

    std::filesystem::path root_;
    unsigned options_;
    std::filesystem::recursive_directory_iterator it_;
    bool started_ = false;
    std::filesystem::path current_;
};

// Files and folders. Paths are plain strings; errors are NSErrors in
// NSCocoaErrorDomain with the codes of NSFileContents.h, the path under
// NSFilePathErrorKey and the system error under NSUnderlyingErrorKey.
//
// Attributes (attributesOfItemAtPath) are a dictionary: NSFileType (one of the
// NSFileType... texts), NSFileSize (integer, bytes), NSFileModificationDate (date),
// NSFilePosixPermissions (integer), NSFileReferenceCount (integer).
//
// Thread: a file manager may be used from any thread; the default manager is shared
// and is made again after DeviceFolder::resetSharedInstances().
class NSFileManager {
public:
    static std::shared_ptr<NSFileManager> defaultManager();

    bool fileExistsAtPath(std::string_view path) const;
    bool fileExistsAtPath(std::string_view path, bool* isDirectory) const;
    bool isReadableFileAtPath(std::string_view path) const;
    bool isWritableFileAtPath(std::string_view path) const;

    // Creates the folder, and with intermediates every missing folder above it; with
    // intermediates an existing folder is success, without it an error. Attributes
    // may hold NSFilePosixPermissions.
    bool createDirectoryAtPath(std::string_view path, bool withIntermediateDirectories,
                               const Value& attributes = Value(), NSError* error = nullptr);
    // Writes the contents atomically (replacing a file already there); attributes may
    // hold NSFilePosixPermissions and NSFileModificationDate.
    bool createFileAtPath(std::string_view path, const Data& contents,
                          const Value& attributes = Value());
    std::optional<Data> contentsAtPath(std::string_view path) const;

    // Removes a file, or a folder with everything in it.
    bool removeItemAtPath(std::string_view path, NSError* error = nullptr);
    // Fails when something already exists at the destination, as on the platform.
    bool moveItemAtPath(std::string_view source, std::string_view destination,
                        NSError* error = nullptr);
    bool copyItemAtPath(std::string_view source, std::string_view destination,
                        NSError* error = nullptr);

    std::optional<Value> attributesOfItemAtPath(std::string_view path,
                                                NSError* error = nullptr) const;
    // Applies NSFilePosixPermissions and NSFileModificationDate.
    bool setAttributes(const Value& attributes, std::string_view ofItemAtPath,
                       NSError* error = nullptr);

    // Names in the folder (not below it), sorted.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(
        std::string_view path, NSError* error = nullptr) const;
    // Every path below the folder, relative to it, sorted.
    std::optional<std::vector<std::string>> subpathsOfDirectoryAtPath(
        std::string_view path, NSError* error = nullptr) const;
    // nullptr when the path is not a readable folder.
    std::shared_ptr<NSDirectoryEnumerator> enumeratorAtPath(std::string_view path) const;
    // The keys are prefetched on the platform; here resourceValuesForKeys reads them.
    std::shared_ptr<NSDirectoryEnumerator> enumeratorAtURL(const NSURL& url,
                                                           const std::vector<std::string>& keys,
                                                           unsigned options) const;

    // Bytes in the files at and below the path (a file: its size); 0 when absent.
    uint64_t sizeOfItemAtPath(std::string_view path) const;
};

// The resource values of a file URL for the keys (NSURL... keys above; others are
// left out). nullopt when the item cannot be read.
std::optional<Value> resourceValuesForKeys(const NSURL& url, const std::vector<std::string>& keys,
                                           NSError* error = nullptr);
