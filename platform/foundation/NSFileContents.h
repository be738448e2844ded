#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

// Whole files as the platform's NSData, NSArray and NSDictionary read and write them.
//
// Writing atomically writes a hidden temporary file beside the target (".<name>.tmp-
// XXXXXX"), flushes it to disk and renames it over the target, so a reader sees the
// old contents or the new, never a part; concurrent atomic writers each use their
// own temporary file and the last rename wins. A failed write leaves the target as
// it was and no temporary file behind. New files get the permissions 0644.
//
// Errors are in NSCocoaErrorDomain (codes below) with the path under
// NSFilePathErrorKey and the system's error (NSPOSIXErrorDomain, errno) under
// NSUnderlyingErrorKey.
inline constexpr int64_t NSFileNoSuchFileError = 4;
inline constexpr int64_t NSFileReadUnknownError = 256;
inline constexpr int64_t NSFileReadNoPermissionError = 257;
inline constexpr int64_t NSFileReadNoSuchFileError = 260;
inline constexpr int64_t NSFileWriteUnknownError = 512;
inline constexpr int64_t NSFileWriteNoPermissionError = 513;
inline constexpr int64_t NSFileWriteFileExistsError = 516;
inline constexpr int64_t NSFileWriteOutOfSpaceError = 640;

// The bytes of the file; nullopt for a missing, unreadable or non-regular file.
std::optional<Data> dataWithContentsOfFile(std::string_view path, NSError* error = nullptr);

// Writes the bytes to the file (which must be in an existing folder).
bool writeToFile(const Data& data, std::string_view path, bool atomically,
                 NSError* error = nullptr);
// The same with the permissions a new file gets (0600 for secrets).
bool writeToFile(const Data& data, std::string_view path, bool atomically, mode_t permissions,
                 NSError* error);

// Writes the pieces one after another as the file's bytes, as writeToFile does one Data.
bool writeToFile(std::span<const Data> pieces, std::string_view path, bool atomically,
                 mode_t permissions, NSError* error);

// Writes an array or dictionary as an XML property list, as the platform does.
// Anything else, or a collection holding a value no property list holds (null),
// writes nothing and answers false.
bool writeToFile(const Value& arrayOrDictionary, std::string_view path, bool atomically,
                 NSError* error = nullptr);

// The array (dictionary) in a property-list file of any form; nullopt when the file
// is missing, is no property list, or holds another kind of value.
std::optional<Value> arrayWithContentsOfFile(std::string_view path);
std::optional<Value> dictionaryWithContentsOfFile(std::string_view path);
