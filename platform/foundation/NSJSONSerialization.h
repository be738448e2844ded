#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

// JSON reading and writing with the platform's behaviour.
//
// Reading parses with simdjson; input is outside input: it must be UTF-8 (a leading
// byte-order mark is skipped), nesting deeper than kMaxDepth or data larger than
// kMaxBytes is refused. Every failure is an error in NSCocoaErrorDomain, code 3840,
// never a crash. Numbers keep their kind: 2 is Integer, 2.0 and 1e2 are Real, true is
// Bool; integers from 2^63 to 2^64 become Real, larger ones are refused.
//
// Writing: compact or pretty ("  " indent, " : " after keys, as the platform
// prints), integers without a point, reals in their shortest round-trip form with a
// ".0" on whole reals so that they read back as reals, "/" escaped as "\/", non-ASCII
// kept as UTF-8. Data, dates, NaN, infinities and text that
// is not UTF-8 are not JSON: writing them fails with NSCocoaErrorDomain code 3851.
class NSJSONSerialization {
public:
    enum ReadingOptions : unsigned {
        NSJSONReadingMutableContainers = 1 << 0,
        NSJSONReadingMutableLeaves = 1 << 1,
        NSJSONReadingAllowFragments = 1 << 2,
    };
    enum WritingOptions : unsigned {
        NSJSONWritingPrettyPrinted = 1 << 0,
        NSJSONWritingSortedKeys = 1 << 1,
        NSJSONWritingFragmentsAllowed = 1 << 2,
    };
    static constexpr size_t kMaxDepth = 512;
    static constexpr size_t kMaxBytes = size_t(256) << 20;
    static constexpr int64_t kReadErrorCode = 3840;
    static constexpr int64_t kWriteErrorCode = 3851;

    // The value of the JSON text. Without NSJSONReadingAllowFragments the top level
    // must be an array or an object. (Values are mutable whatever the options say.)
    static std::optional<Value> JSONObjectWithData(const Data& data, unsigned options = 0,
                                                   NSError* error = nullptr);
    static std::optional<Value> JSONObjectWithData(std::string_view text, unsigned options = 0,
                                                   NSError* error = nullptr);

    static std::optional<Data> dataWithJSONObject(const Value& object, unsigned options = 0,
                                                  NSError* error = nullptr);
    // Whether dataWithJSONObject would accept the value (top level array or object).
    static bool isValidJSONObject(const Value& object, unsigned options = 0);
};
