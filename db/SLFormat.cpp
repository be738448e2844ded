/*
 * Turns a printf-like format into SQL in one left-to-right pass, copying ordinary text and
 * replacing specifiers with "?" while the converted values are collected in the same order. The
 * only state carried between characters is the previous one, which tells whether the current one
 * is a specifier. Both outputs are appended to, not cleared, and when values run out they keep
 * what was written so far, so a caller must discard them on false.
 */
#include "db/SLFormat.h"

#include "platform/foundation/NSLog.h"

namespace {

// The 64 bits of an unsigned value, whether it came as the bit pattern (an Integer)
// or as a Real above INT64_MAX.
uint64_t formatUnsignedBits(const Value& value) {
    // The upper bound, as a double, is 2^64, which a uint64_t cannot hold, so values from there on
    // are clamped before the cast. A Real of 1e19 fits and, once the callers cast it to int64_t,
    // is bound as -8446744073709551616.
    if (value.isReal() && value.doubleValue() >= 9223372036854775808.0) {
        return value.doubleValue() >= 18446744073709551615.0
                   ? UINT64_MAX
                   : static_cast<uint64_t>(value.doubleValue());
    }
    return static_cast<uint64_t>(value.integerValue());
}

}  // namespace

bool SLFormat::extractSQL(std::string_view format, SLArgumentList values, std::string& sql,
                          std::vector<Value>& arguments) {
    sql.reserve(sql.size() + format.size());
    size_t nextValue = 0;
    bool missing = false;
    // Running out sets missing, which ends the loop after the current character; the null result
    // keeps that case from binding anything.
    auto take = [&]() -> const Value* {
        if (nextValue >= values.size()) {
            missing = true;
            return nullptr;
        }
        return &values[nextValue++].value();
    };
    auto bindAs = [&](Value argument) {
        sql += '?';
        arguments.push_back(std::move(argument));
    };

    // In "'a%%'" the first "%" is dropped, the second is kept by the default case, and the closing
    // quote passes through that case too, giving "'a%'". A "%" at the very end is dropped.
    char previous = 0;
    for (size_t i = 0; i < format.size() && !missing; ++i) {
        const char c = format[i];
        if (previous != '%') {
            if (c != '%') sql += c;  // a lone "%" marks the next character as a specifier
            previous = c;
            continue;
        }
        // c is a specifier. `previous` becomes the last character it used, so that the
        // character after "%%" is read as a specifier again.
        previous = c;
        // Past the end these are '\0', which matches no length suffix, so a format ending in "%l"
        // simply keeps the "l".
        const char following = i + 1 < format.size() ? format[i + 1] : '\0';
        const char third = i + 2 < format.size() ? format[i + 2] : '\0';
        switch (c) {
            case '@': {
                const Value* v = take();
                if (!v) break;
                if (v->isNull()) {
                    sql += "NULL";
                } else {
                    bindAs(*v);
                }
                break;
            }
            case 'c':
                if (const Value* v = take())
                    bindAs(std::string(1, static_cast<char>(v->intValue())));
                break;
            case 's':
                if (const Value* v = take()) {
                    if (v->isNull()) {
                        sql += c;  // no text: the specifier stays in the SQL
                    } else {
                        bindAs(v->stringValue());
                    }
                }
                break;
            case 'd':
            case 'D':
            case 'i':
                if (const Value* v = take()) bindAs(v->intValue());
                break;
            case 'u':
            case 'U':
                // Narrowed from the 64-bit value, so 4000000000 stays intact and -1 becomes
                // 4294967295.
                if (const Value* v = take()) bindAs(static_cast<uint32_t>(v->integerValue()));
                break;
            case 'f':
                if (const Value* v = take()) bindAs(v->doubleValue());
                break;
            case 'g':
                if (const Value* v = take()) bindAs(static_cast<float>(v->doubleValue()));
                break;
            case 'h':
            case 'q':
                if (following == 'i' || following == 'u') {
                    ++i;
                    previous = following;
                    const Value* v = take();
                    if (!v) break;
                    if (c == 'h') {
                        // Keeps the low 16 bits: 70000 is bound as 4464, and -1 with "%hu" as
                        // 65535.
                        bindAs(following == 'i' ? Value(static_cast<int16_t>(v->intValue()))
                                                : Value(static_cast<uint16_t>(v->intValue())));
                    } else {
                        bindAs(following == 'i'
                                   ? Value(v->integerValue())
                                   : Value(static_cast<int64_t>(formatUnsignedBits(*v))));
                    }
                } else {
                    sql += c;
                }
                break;
            case 'l': {
                // "ld", "lu", "lld", "llu": long is 64 bits here, as long long is.
                const bool twice = following == 'l';
                const char kind = twice ? third : following;
                if (kind == 'd' || kind == 'u') {
                    i += twice ? 2 : 1;
                    previous = kind;
                    const Value* v = take();
                    if (!v) break;
                    // SQLite integers are signed 64-bit, so an unsigned value is bound as the
                    // signed one with the same bits.
                    bindAs(kind == 'd' ? Value(v->integerValue())
                                       : Value(static_cast<int64_t>(formatUnsignedBits(*v))));
                } else {
                    sql += twice ? "ll" : "l";
                    // The second "l" has just been written, so it is skipped here; otherwise
                    // "%llx" would give "lllx" instead of "llx".
                    if (twice) {
                        ++i;
                        previous = 'l';
                    }
                }
                break;
            }
            default:
                sql += c;  // not a specifier: kept, consuming nothing
                break;
        }
    }
    if (missing) {
        NSLog("Error: the format needs more arguments than were given (%s)",
              std::string(format).c_str());
        return false;
    }
    return true;
}
