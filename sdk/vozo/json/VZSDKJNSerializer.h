#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "sdk/vozo/json/VZSDKJNError.h"
#include "sdk/vozo/json/VZSDKJNObject.h"

// Serialize options: bits, 0 is compact output.
using VZSDKJNSerializeOptionFlags = uint64_t;
// Line breaks and two blanks of indentation per level, ": " after keys, keys sorted.
inline constexpr VZSDKJNSerializeOptionFlags VZSDKJNSerializeOptionPretty = 1;
// Every character above U+007F as \u escapes (surrogate pairs above U+FFFF).
inline constexpr VZSDKJNSerializeOptionFlags VZSDKJNSerializeOptionEscapeNonASCII = 2;
// Every "/" as "\/".
inline constexpr VZSDKJNSerializeOptionFlags VZSDKJNSerializeOptionEscapeSlash = 16;

// Encode option: the kind of result in the low three bits, plus what the root must be.
using VZSDKJNEncodeOptionType = uint64_t;
inline constexpr VZSDKJNEncodeOptionType VZSDKJNEncodeOptionResultData = 1;
inline constexpr VZSDKJNEncodeOptionType VZSDKJNEncodeOptionResultString = 2;
inline constexpr VZSDKJNEncodeOptionType VZSDKJNEncodeOptionCollectionObj =
    8;  // root: array or dictionary
inline constexpr VZSDKJNEncodeOptionType VZSDKJNEncodeOptionStringObj = 16;  // root: string
inline constexpr VZSDKJNEncodeOptionType VZSDKJNEncodeOptionStringObjTrimQuotes =
    32;  // no quotes around it

// Replaces objects the serializer cannot write, through a method named by a selector.
class VZSDKJNSerializerDelegate {
public:
    using Method = std::function<VZSDKJNObject(const VZSDKJNObject& object)>;
    virtual ~VZSDKJNSerializerDelegate() = default;
    // The delegate's method for the selector (object in, replacement out), or an empty
    // function when it does not respond to the selector.
    virtual Method methodForSelector(std::string_view selector) = 0;
};

// The Vozo library's JSON writer: a tree of VZSDKJNObject as UTF-8 JSON text.
//
// Strings are written with "\"", "\\", \b, \t, \n, \f, \r and \u00xx (lower-case) for
// the other control bytes; other bytes as they are (text that is not UTF-8 fails).
// Integers in decimal (unsigned ones too), doubles as "%.17g" (1.0 gives 1, 0.1 gives
// 0.10000000000000001); NaN and infinities fail. Dictionaries in their own order, or
// sorted by key (in UTF-16 order, as the platform compares strings) when pretty.
// Objects of other classes (dates, data) go to the hook, a block or a delegate's
// method, whose replacement is written instead; without one they fail.
//
// Failures answer nullopt with the first error (domain VZSDKJNErrorDomain, code -1, a
// fixed text); no partial output is ever returned. Nesting deeper than
// kVZSDKJNMaxDepth, a container that holds itself included, fails with
// kVZSDKJNNestingTooDeepText. Misuse raises NSException: a nil object, a block and a
// delegate together, a collection root with a string root bit, a delegate without a
// selector or that does not respond to it, a hook that calls back into the same
// serializer.
// Thread: one call at a time per serializer; the class operation makes its own.
class VZSDKJNSerializer {
public:
    using UnsupportedClassBlock = std::function<VZSDKJNObject(const VZSDKJNObject& object)>;
    // Data for VZSDKJNEncodeOptionResultData, text for VZSDKJNEncodeOptionResultString.
    using Result = std::variant<Data, std::string>;

    // Writes object with a new serializer.
    static std::optional<Result> serializeObject(const VZSDKJNObject& object,
                                                 VZSDKJNSerializeOptionFlags options,
                                                 VZSDKJNEncodeOptionType encodeOption,
                                                 const UnsupportedClassBlock& block,
                                                 VZSDKJNSerializerDelegate* delegate,
                                                 const char* selector, NSError* error = nullptr);

    // The same on this serializer (the platform's instance operation of the same name).
    std::optional<Result> serialize(const VZSDKJNObject& object,
                                    VZSDKJNSerializeOptionFlags options,
                                    VZSDKJNEncodeOptionType encodeOption,
                                    const UnsupportedClassBlock& block,
                                    VZSDKJNSerializerDelegate* delegate, const char* selector,
                                    NSError* error = nullptr);

private:
    bool inUse_ = false;
};
