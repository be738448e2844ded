/*
 * Sorts errno values into a few Cocoa file error codes, with separate tables for reads and writes,
 * and builds the NSError that reports a failure; set() does no mapping itself, so the code must
 * already come from the table that fits the operation.
 */
#include "platform/foundation/detail/FileErrors.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/foundation/NSFileContents.h"

int64_t FileErrors::readCode(int err) {
    // ENOTDIR counts as missing too: a path that runs through a plain file cannot name anything.
    if (err == ENOENT || err == ENOTDIR) return NSFileReadNoSuchFileError;
    if (err == EACCES || err == EPERM) return NSFileReadNoPermissionError;
    return NSFileReadUnknownError;
}

int64_t FileErrors::writeCode(int err) {
    if (err == ENOENT || err == ENOTDIR) return NSFileNoSuchFileError;
    if (err == EACCES || err == EPERM || err == EROFS) return NSFileWriteNoPermissionError;
    // EDQUOT is a used-up quota, which can happen while the disk still has room.
    if (err == ENOSPC || err == EDQUOT) return NSFileWriteOutOfSpaceError;
    if (err == EEXIST) return NSFileWriteFileExistsError;
    return NSFileWriteUnknownError;
}

void FileErrors::set(NSError* error, int64_t code, std::string_view path, int err) {
    if (!error) return;
    // Keeps the exact errno, which the mapped code loses: EACCES and EPERM, for example, share one
    // code.
    NSError underlying(NSPOSIXErrorDomain, err,
                       {{NSLocalizedDescriptionKey, std::string(std::strerror(err))}});
    *error = NSError(
        NSCocoaErrorDomain, code,
        {{NSFilePathErrorKey, std::string(path)},
         {NSUnderlyingErrorKey, underlying},
         {NSLocalizedDescriptionKey, "The operation on “" + std::string(path) +
                                         "” could not be completed: " + std::strerror(err)}});
}
