#pragma once

#include <cstdint>
#include <string_view>

#include "platform/foundation/NSError.h"

// The NSErrors of file operations: NSCocoaErrorDomain with a file error code, the
// path under NSFilePathErrorKey and errno as an NSPOSIXErrorDomain error under
// NSUnderlyingErrorKey.
namespace FileErrors {
// The read (write) code for an errno value.
int64_t readCode(int err);
int64_t writeCode(int err);
// Fills *error when error is not nullptr.
void set(NSError* error, int64_t code, std::string_view path, int err);
}  // namespace FileErrors
