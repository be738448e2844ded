#pragma once

#include <source_location>

#include "platform/foundation/NSException.h"

// The one exception kind of the Tlv codec (streams, records, descriptions).
inline constexpr const char* PXTlvSerializableException = "TlvSerializableException";

// Logs "exception.name= TlvSerializableException" and "exception.reason= <reason>"
// to the system log, then raises NSException named TlvSerializableException whose
// reason is "<function>, <line>: assert(<condition>) fail!". The line is that of the
// failed check in this module's source.
[[noreturn]] void PXTlvRaise(const char* function, const char* condition,
                             std::source_location where = std::source_location::current());

// Raises as above when ok is false.
inline void PXTlvCheck(bool ok, const char* function, const char* condition,
                       std::source_location where = std::source_location::current()) {
    if (!ok) PXTlvRaise(function, condition, where);
}

// Whether the exception is the codec's own.
inline bool PXTlvIsSerializableException(const NSException& exception) {
    return exception.name() == PXTlvSerializableException;
}
