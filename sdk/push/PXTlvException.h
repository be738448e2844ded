#pragma once

#include "platform/foundation/NSException.h"

// The one exception kind of the Tlv codec (streams, records, descriptions).
inline constexpr const char* PXTlvSerializableException = "TlvSerializableException";

// Logs "exception.name= TlvSerializableException" and "exception.reason= <reason>"
// to the system log, then raises NSException named TlvSerializableException whose
// reason is "<function>, <line>: assert(<condition>) fail!". The line is that of the
// failed check in this module's source.
// (__builtin_LINE() as a default argument is the caller's line; std::source_location
// is not available to every compiler the project builds with.)
[[noreturn]] void PXTlvRaise(const char* function, const char* condition,
                             int line = __builtin_LINE());

// Raises as above when ok is false.
inline void PXTlvCheck(bool ok, const char* function, const char* condition,
                       int line = __builtin_LINE()) {
    if (!ok) [[unlikely]]
        PXTlvRaise(function, condition, line);
}

// Whether the exception is the codec's own.
inline bool PXTlvIsSerializableException(const NSException& exception) {
    return exception.name() == PXTlvSerializableException;
}
