#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

// One argument of the list forms of SLDatabase's queries and updates (what the
// platform passes as variadic objects): any Value, a date, or an unsigned 64-bit
// integer. The unsigned 64-bit case keeps its bit pattern as an Integer, because a
// plain Value turns one above INT64_MAX into a Real; SQLite stores the same 64 bits
// and SLResultSet::unsignedLongLongIntForColumnIndex reads them back unchanged.
class SLArgument {
public:
    template <class T>
    requires std::is_constructible_v<Value, T&&> SLArgument(T&& value)
        : value_(make(std::forward<T>(value))) {}
    SLArgument(const NSDate& date) : value_(Value::date(date.timeIntervalSince1970)) {}

    const Value& value() const { return value_; }

private:
    template <class T>
    static Value make(T&& value) {
        using Plain = std::remove_cvref_t<T>;
        if constexpr (std::is_integral_v<Plain> && std::is_unsigned_v<Plain> &&
                      sizeof(Plain) == sizeof(uint64_t)) {
            return Value(static_cast<int64_t>(value));
        } else {
            return Value(std::forward<T>(value));
        }
    }

    Value value_;
};

// An argument list handed on as a whole (the platform's va_list forms).
using SLArgumentList = std::span<const SLArgument>;
