#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

// The platform's common exception names, spelt as the platform spells them.
inline constexpr const char* NSGenericException = "NSGenericException";
inline constexpr const char* NSInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* NSRangeException = "NSRangeException";
inline constexpr const char* NSMallocException = "NSMallocException";

// An exception with a name, a reason and a user-info value, thrown for misuse by a
// caller (a value of an unsupported kind, an index out of bounds), never for bad
// outside input, which is answered with an error value.
//
// The call stack is recorded when the exception is made, as text lines in the
// platform's form, so a handler that reports it can say where it came from.
// Thread: a plain value; make and read it on any thread.
class NSException : public std::exception {
public:
    NSException(std::string name, std::string reason, Value userInfo = {});

    // Makes an exception and throws it.
    [[noreturn]] static void raise(std::string name, std::string reason, Value userInfo = {});

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    const Value& userInfo() const { return userInfo_; }
    // One line per frame, innermost first, as recorded when the exception was made.
    const std::vector<std::string>& callStackSymbols() const { return callStackSymbols_; }

    // "<name>: <reason>".
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string name_;
    std::string reason_;
    Value userInfo_;
    std::vector<std::string> callStackSymbols_;
    std::string what_;
};
