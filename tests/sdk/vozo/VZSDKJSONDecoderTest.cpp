// Groups: accepted documents (kinds, number rules, duplicate keys); refused documents
// (text, index and line of every error); strings (escapes, UTF-8, U+FFFD replacement);
// each parse option alone; the two readers agree; the token cache (shared strings);
// mutable and immutable results; misuse; the parser kept for large inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"
#include "sdk/vozo/json/detail/VZSDKJNReaders.h"
#include "tests/sdk/vozo/VZSDKJNTestSupport.h"

namespace {

// Options that leave the syntax strict but send the parse through the scanner.
constexpr VZSDKJNParseOptionFlags kScannerOnly = VZSDKJNParseOptionAllowTrailingText;

// A dictionary's keys in slot order, the order enumeration gives.
std::vector<std::string> decodedKeysInSlotOrder(const VZSDKJNObject& dictionary) {
    std::vector<std::string> keys;
    for (const auto& entry : *dictionary.dictionary()) keys.emplace_back(entry.key.stringValue());
    return keys;
}

}  // namespace

using vzsdkjn_test::decodeJSON;
using vzsdkjn_test::decodeMutableJSON;
using vzsdkjn_test::hexOfBytes;
using vzsdkjn_test::jsonDouble;
using vzsdkjn_test::jsonInteger;
using vzsdkjn_test::raisedBy;

TEST(VZSDKJSONDecoderTest, ReadsEveryKind) {
    const VZSDKJNObject root = decodeJSON(
        R"( {"s":"text","i":-42,"d":2.5,"e":1E+2,"t":true,"f":false,"n":null,"a":[1,[]],"o":{}} )");
    ASSERT_TRUE(root.isDictionary());
    const VZSDKJNDictionary& d = *root.dictionary();
    EXPECT_EQ(d.count(), 9u);
    EXPECT_EQ(d.objectForKey("s").stringValue(), "text");
    EXPECT_EQ(d.objectForKey("i"), jsonInteger(-42));
    EXPECT_EQ(d.objectForKey("d"), jsonDouble(2.5));
    EXPECT_EQ(d.objectForKey("e"), jsonDouble(100));
    EXPECT_EQ(d.objectForKey("t"), VZSDKJNObject::numberWithBool(true));
    EXPECT_EQ(d.objectForKey("f"), VZSDKJNObject::numberWithBool(false));
    EXPECT_TRUE(d.objectForKey("n").isNull());
    EXPECT_EQ(d.objectForKey("a").array()->count(), 2u);
    EXPECT_EQ(d.objectForKey("o").dictionary()->count(), 0u);
    EXPECT_TRUE(decodeJSON("[]").isArray());
    EXPECT_EQ(decodeJSON("  [1]\n"), decodeJSON("[1]"));
    EXPECT_EQ(decodeJSON("[1]").objectAtIndex(0).kind(), VZSDKJNObject::Kind::SignedInteger);
}

// Integers are signed unless above 2^63 - 1; "-0" alone among integer tokens is a
// double; fractions and exponents make doubles.
TEST(VZSDKJSONDecoderTest, NumberKinds) {
    struct Row {
        const char* text;
        VZSDKJNObject expected;
    };
    const Row rows[] = {
        {"0", jsonInteger(0)},
        {"-1", jsonInteger(-1)},
        {"-10", jsonInteger(-10)},
        {"-0", jsonDouble(-0.0)},
        {"-0.0", jsonDouble(-0.0)},
        {"0e-5", jsonDouble(0)},
        {"9223372036854775807", jsonInteger(INT64_MAX)},
        {"9223372036854775808", VZSDKJNObject::numberWithUnsignedLongLong(9223372036854775808ULL)},
        {"18446744073709551615", VZSDKJNObject::numberWithUnsignedLongLong(UINT64_MAX)},
        {"-9223372036854775808", jsonInteger(INT64_MIN)},
        {"1.7976931348623157e308", jsonDouble(1.7976931348623157e308)},
        {"2.2250738585072014e-308", jsonDouble(2.2250738585072014e-308)},
        {"0.1", jsonDouble(0.1)},
        {"123456789012345678901234567890.0", jsonDouble(1.2345678901234568e+29)},
    };
    for (const Row& row : rows) {
        for (VZSDKJNParseOptionFlags options : {VZSDKJNParseOptionFlags(0), kScannerOnly}) {
            SCOPED_TRACE(std::string(row.text) + (options ? " (scanner)" : ""));
            const VZSDKJNObject root = decodeJSON("[" + std::string(row.text) + "]", options);
            ASSERT_TRUE(root.isArray());
            EXPECT_EQ(root.objectAtIndex(0), row.expected);
        }
    }
    EXPECT_TRUE(std::signbit(decodeJSON("[-0]").objectAtIndex(0).doubleValue()));
}

TEST(VZSDKJSONDecoderTest, LaterDuplicateKeyWins) {
    for (VZSDKJNParseOptionFlags options : {VZSDKJNParseOptionFlags(0), kScannerOnly}) {
        const VZSDKJNObject root = decodeJSON(R"({"a":1,"b":0,"a":2})", options);
        EXPECT_EQ(root.dictionary()->count(), 2u);
        EXPECT_EQ(root.objectForKey("a"), jsonInteger(2));
    }
}

// Every refusal: its text, the byte index where the reader stood and the line. Each
// row runs strict (simdjson first, the scanner deciding) and through the scanner alone;
// both must report the same error.
TEST(VZSDKJSONDecoderTest, RefusalsReportTextIndexAndLine) {
    struct Row {
        const char* name;
        std::string text;
        std::string error;
        NSUInteger index;
        NSUInteger line = 1;
    };
    const std::string kUnexpectedToken =
        "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', "
        "'\"STRING\"', 'NUMBER'.";
    const std::string kEnd = "Reached the end of the buffer.";
    const std::string kIllegalEscape = "Illegal \\u Unicode escape sequence.";
    const std::string kIllegalUTF8 = "Illegal UTF8 sequence found in \"\" string.";
    const Row rows[] = {
        {.name = "empty", .text = "", .error = kEnd, .index = 0},
        {.name = "white space only", .text = " \r\n\t", .error = kEnd, .index = 4, .line = 2},
        {.name = "open array", .text = "[1 ", .error = kEnd, .index = 3},
        {.name = "bare string",
         .text = "\"a\" ",
         .error = "Expected either '[' or '{'.",
         .index = 3},
        {.name = "bare number and blank",
         .text = "12 ",
         .error = "Expected either '[' or '{'.",
         .index = 2},
        {.name = "bare number at end", .text = "12", .error = "Invalid number.", .index = 2},
        {.name = "bare literal and blank",
         .text = "null ",
         .error = "Expected either '[' or '{'.",
         .index = 4},
        {.name = "bare literal at end", .text = "true", .error = kUnexpectedToken, .index = 0},
        {.name = "byte-order mark",
         .text = "\xEF\xBB\xBF[]",
         .error = kUnexpectedToken,
         .index = 0},
        {.name = "form feed", .text = "[\f1]", .error = kUnexpectedToken, .index = 1},
        {.name = "capital literal", .text = "[True]", .error = kUnexpectedToken, .index = 1},
        {.name = "cut literal", .text = "[nul]", .error = kUnexpectedToken, .index = 1},
        {.name = "trailing text",
         .text = "[1] x",
         .error = "A valid VZSDKJSON object was parsed but there were additional non-white-space "
                  "characters "
                  "remaining.",
         .index = 4},
        {.name = "comma before bracket", .text = "[1,]", .error = "Unexpected ']'.", .index = 4},
        {.name = "leading comma", .text = "[,1]", .error = "Unexpected ','.", .index = 2},
        {.name = "missing comma", .text = "[1 2]", .error = "Unexpected value.", .index = 4},
        {.name = "comma before brace",
         .text = "{\"a\":1,}",
         .error = "Unexpected '}'.",
         .index = 8},
        {.name = "missing colon", .text = "{\"a\" 1}", .error = "Expected ':'.", .index = 6},
        {.name = "number key",
         .text = "{1:2}",
         .error = "Expected a \"STRING\" or a '}', not '1'",
         .index = 2},
        {.name = "key after comma",
         .text = "{\"a\":1,2}",
         .error = "Expected a \"STRING\", not '2'",
         .index = 8},
        {.name = "two keys", .text = "{\"a\":1 \"b\"", .error = "Unexpected string.", .index = 10},
        {.name = "no value",
         .text = "{\"a\":}",
         .error = "Expected a value or a '}', not '}'",
         .index = 6},
        {.name = "colon first",
         .text = "[:",
         .error = "Expected a value or a ']', not ':'",
         .index = 2},
        {.name = "colon after value",
         .text = "[1:",
         .error = "Expected a comma or a ']', not ':'",
         .index = 3},
        {.name = "colon after comma",
         .text = "[1,:",
         .error = "Expected a value, not ':'",
         .index = 4},
        {.name = "leading zero", .text = "[01]", .error = "Unexpected value.", .index = 3},
        {.name = "minus alone", .text = "[-]", .error = "Invalid number.", .index = 2},
        {.name = "point alone", .text = "[1.]", .error = "Invalid number.", .index = 3},
        {.name = "empty exponent", .text = "[1e]", .error = "Invalid number.", .index = 3},
        {.name = "number at end", .text = "[1", .error = "Invalid number.", .index = 2},
        {.name = "above 2^64 - 1",
         .text = "[18446744073709551616]",
         .error = "The value '18446744073709551616' exceeded the maximum value that could be "
                  "represented: "
                  "18446744073709551615.",
         .index = 21},
        {.name = "below -2^63",
         .text = "[-9223372036854775809]",
         .error = "The value '-9223372036854775809' exceeded the minimum value that could be "
                  "represented: "
                  "-9223372036854775808.",
         .index = 21},
        {.name = "double overflow",
         .text = "[1e400]",
         .error = "The value '1e400' could not be represented as a 'double' due to overflow.",
         .index = 6},
        {.name = "double underflow",
         .text = "[1e-400]",
         .error = "The value '1e-400' could not be represented as a 'double' due to underflow.",
         .index = 7},
        {.name = "subnormal double",
         .text = "[1e-310]",
         .error = "The value '1e-310' could not be represented as a 'double' due to underflow.",
         .index = 7},
        {.name = "raw tab",
         .text = "[\"a\tb\"]",
         .error = "Invalid character < 0x20 found in string: 0x09.",
         .index = 3},
        {.name = "unterminated string", .text = "[\"abc", .error = "Invalid string.", .index = 5},
        {.name = "unknown escape",
         .text = "[\"\\x\"]",
         .error = "Invalid escape sequence found in \"\" string.",
         .index = 2},
        {.name = "bad hex digit",
         .text = "[\"\\u12G4\"]",
         .error = "Unexpected character found in \\u Unicode escape sequence.  Found 'G', expected "
                  "[0-9a-fA-F].",
         .index = 6},
        {.name = "escaped U+0000", .text = "[\"\\u0000\"]", .error = kIllegalEscape, .index = 2},
        {.name = "escaped noncharacter",
         .text = "[\"a\\uFDD0\"]",
         .error = kIllegalEscape,
         .index = 3},
        {.name = "escaped U+FFFF", .text = "[\"\\uffff\"]", .error = kIllegalEscape, .index = 2},
        {.name = "escaped U+10FFFE",
         .text = "[\"\\udbff\\udffe\"]",
         .error = kIllegalEscape,
         .index = 2},
        {.name = "lone low surrogate",
         .text = "[\"\\uDE00\"]",
         .error = kIllegalEscape,
         .index = 2},
        {.name = "high surrogate then letter escape",
         .text = "[\"\\ud83d\\u0041\"]",
         .error = kIllegalEscape,
         .index = 2},
        {.name = "lone high surrogate",
         .text = "[\"\\ud83d\"]",
         .error = "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode "
                  "escape sequence.",
         .index = 8},
        {.name = "raw U+FDD0", .text = "[\"\xEF\xB7\x90\"]", .error = kIllegalUTF8, .index = 2},
        {.name = "raw U+1FFFF",
         .text = "[\"x\xF0\x9F\xBF\xBF\"]",
         .error = kIllegalUTF8,
         .index = 3},
        {.name = "raw surrogate", .text = "[\"\xED\xA0\x80\"]", .error = kIllegalUTF8, .index = 2},
        {.name = "overlong", .text = "[\"\xC0\xAF\"]", .error = kIllegalUTF8, .index = 2},
        {.name = "cut sequence", .text = "[\"\xC3\"]", .error = kIllegalUTF8, .index = 2},
        {.name = "sequence cut by the end",
         .text = "[\"\xE2\x82",
         .error = "End of buffer reached while parsing UTF8 in \"\" string.",
         .index = 4},
        {.name = "third line, CR LF once",
         .text = "[1,\n2,\r\n3 x]",
         .error = kUnexpectedToken,
         .index = 10,
         .line = 3},
        {.name = "lone CR",
         .text = "[1,\r\r2 x]",
         .error = kUnexpectedToken,
         .index = 7,
         .line = 3},
        {.name = "nested too deep",
         .text = std::string(513, '['),
         .error = "Arrays and objects are nested more than 512 levels deep.",
         .index = 513},
    };
    for (const Row& row : rows) {
        for (VZSDKJNParseOptionFlags options :
             {VZSDKJNParseOptionFlags(0), VZSDKJNParseOptionAllowTrailingText}) {
            if (options && std::string_view(row.name) == "trailing text") continue;
            SCOPED_TRACE(std::string(row.name) + (options ? " (scanner)" : ""));
            NSError error;
            EXPECT_FALSE(decodeJSON(row.text, options, &error));
            EXPECT_EQ(error.domain, "VZSDKJNErrorDomain");
            EXPECT_EQ(error.code, -1);
            EXPECT_EQ(error.localizedDescription(), row.error);
            const auto* index = error.objectForKey<NSUInteger>("VZSDKJNAtIndexKey");
            const auto* line = error.objectForKey<NSUInteger>("VZSDKJNLineNumberKey");
            ASSERT_TRUE(index && line);
            EXPECT_EQ(*index, row.index);
            EXPECT_EQ(*line, row.line);
        }
    }
}

TEST(VZSDKJSONDecoderTest, NestingUpToTheLimitIsRead) {
    const std::string deepest = std::string(512, '[') + std::string(512, ']');
    for (VZSDKJNParseOptionFlags options : {VZSDKJNParseOptionFlags(0), kScannerOnly}) {
        VZSDKJNObject root = decodeJSON(deepest, options);
        size_t depth = 0;
        for (VZSDKJNObject level = root; level.isArray(); level = level.objectAtIndex(0)) ++depth;
        EXPECT_EQ(depth, 512u);
    }
}

TEST(VZSDKJSONDecoderTest, DecodesStrings) {
    struct Row {
        const char* name;
        std::string json;
        std::string expected;
    };
    const Row rows[] = {
        {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"escape of U+00E9, either case", R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
        {"surrogate pair", R"("\ud83d\uDE00")", "\xF0\x9F\x98\x80"},
        {"raw UTF-8", "\"\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\"",
         "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80"},
        {"U+FFFD itself", "\"\xEF\xBF\xBD\"", "\xEF\xBF\xBD"},
        {"DEL byte", "\"\x7F\"", "\x7F"},
        {"empty", R"("")", ""},
    };
    for (const Row& row : rows) {
        for (VZSDKJNParseOptionFlags options : {VZSDKJNParseOptionFlags(0), kScannerOnly}) {
            SCOPED_TRACE(std::string(row.name) + (options ? " (scanner)" : ""));
            const VZSDKJNObject root = decodeJSON("[" + row.json + "]", options);
            ASSERT_TRUE(root.isArray());
            EXPECT_EQ(hexOfBytes(root.objectAtIndex(0).stringValue()), hexOfBytes(row.expected));
        }
    }
}

// With VZSDKJNParseOptionReplaceInvalidUnicode each illegal sequence or code point
// becomes one U+FFFD; control bytes, bad escapes and cut input stay errors.
TEST(VZSDKJSONDecoderTest, ReplacementOfInvalidUnicode) {
    const std::string kFFFD = "\xEF\xBF\xBD";
    struct Row {
        const char* name;
        std::string json;
        std::string expected;  // empty: still an error
    };
    const Row rows[] = {
        {"escaped U+0000", R"("\u0000")", kFFFD},
        {"lone high surrogate", R"("\ud83dx")", kFFFD + "x"},
        {"high surrogate at the end", R"("a\ud83d")", "a" + kFFFD},
        {"surrogate and letter escape", R"("\ud83d\u0041b")", kFFFD + "b"},
        {"lone low surrogate", R"("\udc00")", kFFFD},
        {"raw noncharacter", "\"\xEF\xB7\x90z\"", kFFFD + "z"},
        {"cut sequence", "\"a\xC3(b\"", "a" + kFFFD + "(b"},
        {"sequence cut before the quote", "\"\xE2\x82\"", kFFFD},
        {"lone continuation bytes", "\"\x80\x80\"", kFFFD + kFFFD},
        {"raw tab", "\"\t\"", ""},
        {"unknown escape", R"("\q")", ""},
        {"bad hex digit", R"("\u00g0")", ""},
        {"sequence cut by the end", "\"\xE2\x82", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NSError error;
        const VZSDKJNObject root =
            decodeJSON("[" + row.json + "]", VZSDKJNParseOptionReplaceInvalidUnicode, &error);
        if (row.expected.empty()) {
            EXPECT_FALSE(root);
            continue;
        }
        ASSERT_TRUE(root.isArray()) << error.localizedDescription();
        EXPECT_EQ(hexOfBytes(root.objectAtIndex(0).stringValue()), hexOfBytes(row.expected));
        EXPECT_FALSE(decodeJSON("[" + row.json + "]"));  // and refused without the option
    }
}

TEST(VZSDKJSONDecoderTest, EachOptionAlone) {
    struct Row {
        const char* name;
        VZSDKJNParseOptionFlags option;
        std::string text;
        VZSDKJNObject expected;
    };
    const VZSDKJNObject oneTwo = decodeJSON("[1,2]");
    const Row rows[] = {
        {"block and line comments", VZSDKJNParseOptionAllowComments, "/* a */[1 /* b\n */, 2] // c",
         oneTwo},
        {"line comment ends at CR", VZSDKJNParseOptionAllowComments, "[1, // c\r2]", oneTwo},
        {"unterminated block comment", VZSDKJNParseOptionAllowComments, "[1,2] /* open", oneTwo},
        {"Unicode line breaks", VZSDKJNParseOptionUnicodeLineBreaks,
         "[1,\xE2\x80\xA8\xE2\x80\xA9\xC2\x85 2]", oneTwo},
        {"trailing text", VZSDKJNParseOptionAllowTrailingText, "[1,2] tail", oneTwo},
        {"replacement", VZSDKJNParseOptionReplaceInvalidUnicode, "[\"\\u0000\"]",
         decodeJSON("[\"\xEF\xBF\xBD\"]")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NSError error;
        EXPECT_EQ(decodeJSON(row.text, row.option, &error), row.expected)
            << error.localizedDescription();
        EXPECT_FALSE(decodeJSON(row.text));
    }
}

TEST(VZSDKJSONDecoderTest, OptionsCountLinesWhereTheyAllowBreaks) {
    struct Row {
        const char* name;
        VZSDKJNParseOptionFlags option;
        std::string text;
        NSUInteger line;
    };
    const Row rows[] = {
        {"inside a block comment", VZSDKJNParseOptionAllowComments, "[1 /*\r\n\n*/ x]", 3},
        {"ending a line comment", VZSDKJNParseOptionAllowComments, "[1 // c\n x]", 2},
        {"Unicode line breaks", VZSDKJNParseOptionUnicodeLineBreaks, "[\xC2\x85\xE2\x80\xA9 x]", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NSError error;
        EXPECT_FALSE(decodeJSON(row.text, row.option, &error));
        EXPECT_EQ(*error.objectForKey<NSUInteger>("VZSDKJNLineNumberKey"), row.line);
    }
    EXPECT_FALSE(
        decodeJSON("[1 / 2]", VZSDKJNParseOptionAllowComments));  // a lone slash is no comment
}

// simdjson reads strict input and the scanner everything else: for documents where
// simdjson's reading differs or it refuses, the scanner decides, and trees match.
TEST(VZSDKJSONDecoderTest, BothReadersBuildTheSameTree) {
    const char* documents[] = {
        R"({"users":[{"id":1,"name":"a","tags":["x","y"],"score":0.5},{"id":2,"name":"b","tags":[],"score":-1e3}]})",
        R"([-0, "-0", 0.0, 0e-3, "e-mail", -0.5, 18446744073709551615, -9223372036854775808])",
        R"({"a":{"a":{"a":[true,false,null,"\u00e9\ud83d\ude00"]}},"":""})",
        "[\"\xE4\xB8\xAD\", \"\\u4e2d\"]",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        const VZSDKJNObject fast = decodeJSON(text);
        ASSERT_TRUE(fast);
        EXPECT_EQ(fast, decodeJSON(text, kScannerOnly));
    }
}

// A number needs no exponent to underflow: enough zeros after the point do, wherever
// the run of them lies in the input; zeros alone are just zero.
TEST(VZSDKJSONDecoderTest, LongRunOfZerosUnderflowsWhereverItLies) {
    for (size_t pad = 0; pad < 300; pad += 37) {
        SCOPED_TRACE(pad);
        const std::string text = "[" + std::string(pad, ' ') + "0." + std::string(330, '0') + "1]";
        NSError fast, scanned;
        EXPECT_FALSE(decodeJSON(text, 0, &fast));
        EXPECT_FALSE(decodeJSON(text, kScannerOnly, &scanned));
        EXPECT_NE(fast.localizedDescription().find("due to underflow."), std::string::npos);
        EXPECT_EQ(fast.localizedDescription(), scanned.localizedDescription());
    }
    const VZSDKJNObject zero = decodeJSON("[0." + std::string(400, '0') + "]");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero.objectAtIndex(0), jsonDouble(0.0));
}

// The fast reader looks at strings for U+0000 and noncharacters only when the input
// holds a byte that may begin one (a zero, EF and above, a backslash), found sixteen
// bytes at a time: such a string is refused, in a key or a value, at every place of
// that byte in a long input.
TEST(VZSDKJSONDecoderTest, RefusedStringIsFoundWhereverItLies) {
    for (const char* refused : {"\xEF\xB7\x90", "\xF4\x8F\xBF\xBF", "\\u0000", "\\uFDD0"}) {
        for (bool inKey : {false, true}) {
            for (size_t pad = 0; pad < 140; pad += 7) {
                SCOPED_TRACE(std::string(refused) + (inKey ? " key " : " value ") +
                             std::to_string(pad));
                const std::string key = inKey ? "k" + std::string(refused) : "k";
                const std::string value = inKey ? "v" : "v" + std::string(refused);
                const std::string text = "[{\"a\":\"" + std::string(pad, 'x') + "\"},{\"" + key +
                                         "\":\"" + value + "\"}," + std::string(90, ' ') + "1]";
                NSError fast, scanned;
                EXPECT_FALSE(decodeJSON(text, 0, &fast));
                EXPECT_FALSE(decodeJSON(text, kScannerOnly, &scanned));
                EXPECT_EQ(fast.localizedDescription(), scanned.localizedDescription());
            }
        }
    }
}

// Records repeat their keys; thousands of distinct values between them push the keys
// out of the token cache, and the keys read afterwards must still be right.
TEST(VZSDKJSONDecoderTest, RepeatedKeysSurviveAFullCache) {
    std::string text = "[";
    for (int record = 0; record < 3; ++record) {
        text += record ? ",{" : "{";
        text += "\"id\":" + std::to_string(record) + ",\"fill\":[";
        for (int i = 0; i < 3000; ++i)
            text += (i ? ",\"v" : "\"v") + std::to_string(record * 3000 + i) + "\"";
        text += "],\"name\":\"n" + std::to_string(record) + "\"}";
    }
    text += "]";
    const VZSDKJNObject fast = decodeJSON(text);
    const VZSDKJNObject scanned = decodeJSON(text, kScannerOnly);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast, scanned);
    for (int record = 0; record < 3; ++record) {
        const VZSDKJNObject r = fast.objectAtIndex(record);
        EXPECT_EQ(decodedKeysInSlotOrder(r), decodedKeysInSlotOrder(scanned.objectAtIndex(record)));
        EXPECT_EQ(r.dictionary()->count(), 3u);
        EXPECT_EQ(r.objectForKey("id"), jsonInteger(record));
        EXPECT_EQ(r.objectForKey("name").stringValue(), "n" + std::to_string(record));
    }
}

// Records that repeat the previous record's keys are laid out as it was; where the keys
// change (another order, a duplicate, fewer or more keys, another capacity) the strict
// reader's slot order must still be the scanner's.
TEST(VZSDKJSONDecoderTest, RecordsKeepTheScannersSlotOrder) {
    const std::string record = R"({"id":1,"name":"a","city":"b","lang":"zh","url":"","n":2})";
    const std::string text =
        "[" + record + "," + record + "," + record +
        R"(,{"id":1,"name":"a","city":"b","name":"c","url":"","n":2})"
        R"(,{"id":1,"name":"a","city":"b","lang":"zh","url":"","n":2})"
        R"(,{"name":"a","id":1,"city":"b","lang":"zh","url":"","n":2})"
        R"(,{"id":1,"name":"a","city":"b"})" +
        R"(,{"id":1,"name":"a","city":"b","lang":"zh","url":"","n":2,"x":3,"y":4})" + "," + record +
        "]";
    const VZSDKJNObject fast = decodeJSON(text);
    const VZSDKJNObject scanned = decodeJSON(text, kScannerOnly);
    ASSERT_TRUE(fast);
    ASSERT_EQ(fast, scanned);
    for (size_t i = 0; i < fast.array()->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decodedKeysInSlotOrder(fast.objectAtIndex(i)),
                  decodedKeysInSlotOrder(scanned.objectAtIndex(i)));
    }
    EXPECT_EQ(fast.objectAtIndex(3).objectForKey("name").stringValue(), "c");
}

// A key whose home is the last slot, taken already, wraps around to the first empty slot
// of the table, not to an empty one between 64 and its home: tables of 71 and 127 slots,
// the fast reader's empty slots being kept as two words of bits.
TEST(VZSDKJSONDecoderTest, KeysWrapAroundTheTableAsTheScannerPutsThem) {
    for (size_t members : {40, 90}) {
        const size_t capacity = *VZSDKJNDictionary::capacityForCount(members);
        SCOPED_TRACE(capacity);
        std::vector<std::string> last;
        for (int i = 0; last.size() < 2; ++i) {
            const std::string key = "t" + std::to_string(i);
            if (VZSDKJNString::hashBytes(key.data(), key.size()) % capacity == capacity - 1)
                last.push_back(key);
        }
        std::string text = "{\"" + last[0] + "\":0,\"" + last[1] + "\":1";
        for (size_t i = 2; i < members; ++i) text += ",\"f" + std::to_string(i) + "\":2";
        text += "}";
        const VZSDKJNObject fast = decodeJSON(text);
        ASSERT_TRUE(fast);
        ASSERT_EQ(fast.dictionary()->capacity(), capacity);
        EXPECT_EQ(decodedKeysInSlotOrder(fast),
                  decodedKeysInSlotOrder(decodeJSON(text, kScannerOnly)));
    }
}

// A record's key is compared with the previous record's key at its place by its length,
// its first and last words and what lies between: keys of every length up to 40 that
// differ from the one before in a single byte, at its start, inside or at its end, are
// read as themselves.
TEST(VZSDKJSONDecoderTest, RecordKeysDifferingInOneByteFromThePreviousOnesAreReadAsThemselves) {
    std::string text = "[";
    for (size_t length = 0; length <= 40; ++length) {
        std::string key(length, 'k');
        for (size_t i = 0; i < length; ++i) key[i] = static_cast<char>('a' + (i * 7) % 26);
        std::vector<size_t> places = {0, length / 2, length ? length - 1 : 0, length / 4 + 5};
        for (size_t place : places) {
            std::string other = key;
            if (place < length) other[place] = '_';
            for (const std::string* k : {&key, &other, &key})
                text += (text.size() > 1 ? ",{\"" : "{\"") + *k + "\":1,\"z\":2}";
        }
    }
    text += "]";
    const VZSDKJNObject fast = decodeJSON(text);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast, decodeJSON(text, kScannerOnly));
}

namespace {
// The strings of a tree in a fixed order (arrays by index, dictionaries in slot order),
// each as the number of the first string of the walk that is the same object.
void decodedStringIdentities(const VZSDKJNObject& object,
                             std::unordered_map<const void*, size_t>& seen,
                             std::vector<size_t>& out) {
    auto note = [&](const VZSDKJNObject& string) {
        out.push_back(seen.emplace(string.identity(), seen.size()).first->second);
    };
    if (object.isString()) note(object);
    if (object.isArray())
        for (const VZSDKJNObject& item : *object.array()) decodedStringIdentities(item, seen, out);
    if (object.isDictionary())
        for (const auto& entry : *object.dictionary()) {
            note(entry.key);
            decodedStringIdentities(entry.object, seen, out);
        }
}
}  // namespace

// Records' string values often begin as the previous record's did (addresses of one
// server); their hashes are taken on from that beginning. Values of every length of
// common beginning, repeats, and a full cache between records: the trees, the strings'
// hashes and which strings are one object must be the scanner's.
TEST(VZSDKJSONDecoderTest, RecordValuesSharingABeginningAreReadAsTheScannerReadsThem) {
    const std::string base =
        "http://tva1.vozoimg.example/crop.0.0.180.180/" + std::string(300, 'p') + "\u00e9";
    std::string text = "[";
    for (size_t i = 0; i < 400; ++i) {
        const size_t common = (i * 37) % 330;
        std::string value = base.substr(0, common) + "#" + std::to_string(i % 7);
        if (i % 5 == 0) value = base;  // the same bytes again
        text += i ? ",{" : "{";
        text += "\"u\":\"" + value + "\",\"n\":" + std::to_string(i) + ",\"s\":\"" +
                std::to_string(i % 3) + "\"";
        if (i % 50 == 49)  // distinct strings that push the values out of the cache
            for (int k = 0; k < 1500; ++k)
                text += ",\"f" + std::to_string(k) + "\":\"" + std::to_string(i * 2000 + k) + "\"";
        text += "}";
    }
    text += "]";
    std::vector<size_t> identities[2];
    for (int reader = 0; reader < 2; ++reader) {
        VZSDKJSONDecoder decoder(reader ? kScannerOnly : 0);
        std::unordered_map<const void*, size_t> seen;
        // Both trees stay alive, so a string freed after the first parse cannot lend its
        // address to a new one of the second and pass for the same object.
        std::vector<VZSDKJNObject> roots;
        for (int parse = 0; parse < 2; ++parse) {
            const VZSDKJNObject& root =
                roots.emplace_back(decoder.objectWithUTF8String(text.data(), text.size()));
            ASSERT_TRUE(root);
            ASSERT_EQ(root, decodeJSON(text, kScannerOnly));
            decodedStringIdentities(root, seen, identities[reader]);
            for (const VZSDKJNObject& record : *root.array()) {
                const VZSDKJNObject u = record.objectForKey("u");
                ASSERT_EQ(u.hash(),
                          VZSDKJNString::hashBytes(u.stringValue().data(), u.stringValue().size()));
            }
        }
    }
    EXPECT_EQ(identities[0], identities[1]);
}

namespace {
// The keys of every dictionary of a tree in slot order, dictionaries in a fixed walk.
void decodedKeysOfTree(const VZSDKJNObject& object, std::vector<std::string>& out) {
    if (object.isArray())
        for (const VZSDKJNObject& item : *object.array()) decodedKeysOfTree(item, out);
    if (object.isDictionary()) {
        out.emplace_back("{");
        for (const auto& entry : *object.dictionary()) {
            out.emplace_back(entry.key.stringValue());
            decodedKeysOfTree(entry.object, out);
        }
    }
}
}  // namespace

// Keys in any order: records draw their keys from a pool, in another order each; some
// pools are larger than what the reader remembers of keys, some keys repeat within a
// record after many others, long keys differ only inside, nested records reuse their
// parent's keys. Both readers must build the same trees, with the same slot order and
// the same strings as one object over two parses of one decoder.
TEST(VZSDKJSONDecoderTest, KeysInAnyOrderAreReadAsTheScannerReadsThem) {
    std::mt19937 random(3);
    auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto keyName = [](size_t k) {
        return k % 3 ? "k" + std::to_string(k) : "profile_" + std::to_string(k) + "_image_url";
    };
    std::string text = "[";
    for (int record = 0; record < 60; ++record) {
        const size_t pool = record % 2 ? 1500 : 30;
        const size_t members = 1 + below(record % 10 == 9 ? 900 : 40);
        text += record ? ",{" : "{";
        for (size_t m = 0; m < members; ++m) {
            text += (m ? ",\"" : "\"") + keyName(below(pool)) + "\":";
            if (below(8) == 0) {
                text += "{";
                for (int n = 0; n < 3; ++n)
                    text += (n ? ",\"" : "\"") + keyName(below(30)) + "\":" + std::to_string(n);
                text += "}";
            } else {
                text += "\"v" + std::to_string(below(5)) + "\"";
            }
        }
        text += "}";
    }
    text += "]";
    const VZSDKJNObject fast = decodeJSON(text);
    const VZSDKJNObject scanned = decodeJSON(text, kScannerOnly);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast, scanned);
    std::vector<std::string> fastKeys, scannedKeys;
    decodedKeysOfTree(fast, fastKeys);
    decodedKeysOfTree(scanned, scannedKeys);
    EXPECT_EQ(fastKeys, scannedKeys);

    std::vector<size_t> identities[2];
    for (int reader = 0; reader < 2; ++reader) {
        VZSDKJSONDecoder decoder(reader ? kScannerOnly : 0);
        std::unordered_map<const void*, size_t> seen;
        std::vector<VZSDKJNObject> roots;  // alive, so no address is used twice
        for (int parse = 0; parse < 2; ++parse)
            decodedStringIdentities(
                roots.emplace_back(decoder.objectWithUTF8String(text.data(), text.size())), seen,
                identities[reader]);
    }
    EXPECT_EQ(identities[0], identities[1]);
}

// Bytes shared with the previous record's value were checked with it; a UTF-8 sequence
// that the end of the shared part cuts in two is checked whole (U+FDCF is a character,
// U+FDD0 is not).
TEST(VZSDKJSONDecoderTest, RecordValueCutInsideASequenceIsCheckedWhole) {
    const std::string text = "[{\"k\":\"ab\xEF\xB7\x8F\"},{\"k\":\"ab\xEF\xB7\x90\"}]";
    NSError fast, scanned;
    EXPECT_FALSE(decodeJSON(text, 0, &fast));
    EXPECT_FALSE(decodeJSON(text, kScannerOnly, &scanned));
    EXPECT_EQ(fast.localizedDescription(), scanned.localizedDescription());
    EXPECT_TRUE(decodeJSON("[{\"k\":\"ab\xEF\xB7\x8F\"},{\"k\":\"ab\xEF\xB7\x8E\"}]"));
}

// Equal strings of one decoder's parses are one object, within a parse and across
// parses; the empty string is always the shared one.
TEST(VZSDKJSONDecoderTest, TokenCacheSharesEqualStrings) {
    const std::string reply = R"({"list":[{"uid":"7","name":""},{"uid":"8","name":""}]})";
    for (VZSDKJNParseOptionFlags options : {VZSDKJNParseOptionFlags(0), kScannerOnly}) {
        VZSDKJSONDecoder decoder(options);
        const VZSDKJNObject first = decoder.objectWithUTF8String(reply.data(), reply.size());
        const VZSDKJNObject second = decoder.objectWithUTF8String(reply.data(), reply.size());
        auto keysOf = [](const VZSDKJNObject& dictionary) {
            std::vector<VZSDKJNObject> keys(dictionary.dictionary()->count());
            dictionary.dictionary()->getObjects(nullptr, keys.data());
            return keys;
        };
        const VZSDKJNObject a = first.objectForKey("list").objectAtIndex(0);
        const VZSDKJNObject b = first.objectForKey("list").objectAtIndex(1);
        const VZSDKJNObject c = second.objectForKey("list").objectAtIndex(0);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(keysOf(a)[i].identity(), keysOf(b)[i].identity());
            EXPECT_EQ(keysOf(a)[i].identity(), keysOf(c)[i].identity());
        }
        EXPECT_EQ(keysOf(first)[0].identity(), keysOf(second)[0].identity());
        EXPECT_EQ(a.objectForKey("name").identity(),
                  VZSDKJNObject::stringWithUTF8String("").identity());
        EXPECT_NE(a.objectForKey("uid").identity(), b.objectForKey("uid").identity());

        decoder.clearCache();
        const VZSDKJNObject third = decoder.objectWithUTF8String(reply.data(), reply.size());
        EXPECT_NE(keysOf(third)[0].identity(), keysOf(first)[0].identity());
        EXPECT_EQ(third, first);
    }
}

namespace {
// Every string of a tree, keys and values, in a fixed walk.
void decodedStringsOfTree(const VZSDKJNObject& object, std::vector<VZSDKJNObject>& out) {
    if (object.isString()) out.push_back(object);
    if (object.isArray())
        for (const VZSDKJNObject& item : *object.array()) decodedStringsOfTree(item, out);
    if (object.isDictionary())
        for (const auto& entry : *object.dictionary()) {
            out.push_back(entry.key);
            decodedStringsOfTree(entry.object, out);
        }
}
}  // namespace

// A decoded string's hash is worked out when first asked for; a key's is handed over by
// the reader. Strings met as values and then as keys (in arrays and as members), in one
// parse and over two, are one object: dictionaries must place their keys as the
// scanner's do, every string must hash as its bytes, and a value used as a key, in a
// lookup or added to a mutable dictionary, must find its member.
TEST(VZSDKJSONDecoderTest, StringsMetAsValuesAndAsKeysHashAsTheirBytes) {
    // Lengths below 4, 4 to 7, 8 to 16 and above: each is placed in the cache its own way.
    const std::string reply = R"([{"v":["id","name","screen_nm","profile_image_url_large"]},)"
                              R"({"id":1,"name":2,"screen_nm":3,"profile_image_url_large":4,)"
                              R"("v":"v"},{"w":"only ever a value, never a key","x":"name"}])";
    const VZSDKJNObject scanned = decodeJSON(reply, kScannerOnly);
    std::vector<std::string> scannedKeys;
    decodedKeysOfTree(scanned, scannedKeys);
    for (VZSDKJNParseOptionFlags options : {VZSDKJNParseOptionFlags(0), kScannerOnly}) {
        SCOPED_TRACE(options ? "scanner" : "fast reader");
        VZSDKJSONDecoder decoder(options);
        for (int parse = 0; parse < 2; ++parse) {
            SCOPED_TRACE(parse);
            const VZSDKJNObject root =
                decoder.mutableObjectWithUTF8String(reply.data(), reply.size());
            ASSERT_EQ(root, scanned);
            std::vector<std::string> keys;
            decodedKeysOfTree(root, keys);
            EXPECT_EQ(keys, scannedKeys);

            const VZSDKJNObject values = root.objectAtIndex(0).objectForKey("v");
            const VZSDKJNObject record = root.objectAtIndex(1);
            std::vector<VZSDKJNObject> recordKeys(record.dictionary()->count());
            record.dictionary()->getObjects(nullptr, recordKeys.data());
            for (size_t i = 0; i < values.array()->count(); ++i) {
                const VZSDKJNObject value = values.objectAtIndex(i);
                EXPECT_EQ(record.dictionary()->objectForKey(value).longLongValue(),
                          static_cast<int64_t>(i + 1));
                bool sharedWithKey = false;
                for (const VZSDKJNObject& key : recordKeys)
                    sharedWithKey |= key.identity() == value.identity();
                EXPECT_TRUE(sharedWithKey) << value.stringValue();
            }

            // A value no dictionary hashed yet, as the key of a new member.
            const VZSDKJNObject last = root.objectAtIndex(2);
            const VZSDKJNObject neverAKey = last.objectForKey("w");
            const VZSDKJNObject eager =
                decodeMutableJSON(R"({"w":"only ever a value, never a key","x":"name"})");
            last.dictionary()->setObject(VZSDKJNObject::null(), neverAKey);
            eager.dictionary()->setObject(
                VZSDKJNObject::null(),
                VZSDKJNObject::stringWithUTF8String(neverAKey.stringValue()));
            EXPECT_TRUE(last.objectForKey(neverAKey.stringValue()).isNull());
            EXPECT_EQ(decodedKeysInSlotOrder(last), decodedKeysInSlotOrder(eager));

            std::vector<VZSDKJNObject> strings;
            decodedStringsOfTree(root, strings);
            for (const VZSDKJNObject& string : strings)
                EXPECT_EQ(string.hash(), VZSDKJNString::hashBytes(string.stringValue().data(),
                                                                  string.stringValue().size()))
                    << string.stringValue();
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
// Strings are carved from blocks that hold many; one that is freed while its block lives
// on is still reported when used.
TEST(VZSDKJSONDecoderTest, UseOfAFreedStringIsReportedUnderAddressSanitizer) {
    EXPECT_DEATH(
        {
            VZSDKJSONDecoder decoder;
            const char text[] = R"(["kept","freed"])";
            VZSDKJNObject root = decoder.objectWithUTF8String(text, sizeof text - 1);
            const VZSDKJNObject kept = root.objectAtIndex(0);
            const char* freed = root.objectAtIndex(1).stringValue().data();
            root = VZSDKJNObject();
            decoder.clearCache();
            [[maybe_unused]] volatile char c = freed[0];
        },
        "use-after-poison");
}
#endif

// Results outlive their decoder, and its cache's hold on their strings.
TEST(VZSDKJSONDecoderTest, ResultsOutliveTheDecoder) {
    VZSDKJNObject root;
    {
        VZSDKJSONDecoder decoder;
        root = decoder.objectWithUTF8String(R"({"key":"value"})", 15);
    }
    EXPECT_EQ(root.objectForKey("key").stringValue(), "value");
}

// Trees of one decoder share their keys: taking two down on two threads at once, while
// a record of one is kept, frees every string once and none the record still holds.
TEST(VZSDKJSONDecoderTest, TreesSharingKeysAreFreedOnAnyThread) {
    std::string text = "[";
    for (int i = 0; i < 200; ++i)
        text += (i ? ",{" : "{") + std::string(R"("id":")") + std::to_string(i) +
                R"(","name":"","city":"c","score":1})";
    text += "]";
    VZSDKJSONDecoder decoder;
    for (int round = 0; round < 20; ++round) {
        VZSDKJNObject a = decoder.objectWithUTF8String(text.data(), text.size());
        VZSDKJNObject b = decoder.objectWithUTF8String(text.data(), text.size());
        const VZSDKJNObject kept = a.objectAtIndex(7);
        std::thread other([tree = std::move(a)]() mutable { tree = VZSDKJNObject(); });
        b = VZSDKJNObject();
        other.join();
        EXPECT_EQ(kept.objectForKey("id").stringValue(), "7");
        EXPECT_EQ(kept.objectForKey("city").stringValue(), "c");
    }
}

// Records share blocks of memory with the records beside them: a mutable record kept
// after its tree is gone still lives, grows past its first table, shrinks and is freed
// (AddressSanitizer checks the memory of each step).
TEST(VZSDKJSONDecoderTest, KeptMutableRecordGrowsAfterItsTreeIsGone) {
    std::string text = "[";
    for (int i = 0; i < 100; ++i)
        text += (i ? ",{" : "{") + std::string(R"("id":)") + std::to_string(i) + R"(,"n":"r"})";
    text += "]";
    for (VZSDKJNParseOptionFlags options : {VZSDKJNParseOptionFlags(0), kScannerOnly}) {
        VZSDKJNObject kept;
        {
            VZSDKJSONDecoder decoder(options);
            const VZSDKJNObject root =
                decoder.mutableObjectWithUTF8String(text.data(), text.size());
            kept = root.objectAtIndex(50);
        }
        VZSDKJNDictionary& record = *kept.dictionary();
        for (int i = 0; i < 40; ++i)
            record.setObject(VZSDKJNObject::numberWithLongLong(i),
                             VZSDKJNObject::stringWithUTF8String("k" + std::to_string(i)));
        record.removeObjectForKey(VZSDKJNObject::stringWithUTF8String("n"));
        EXPECT_EQ(record.count(), 41u);
        EXPECT_GT(record.capacity(), 3u);
        EXPECT_EQ(record.objectForKey("id"), jsonInteger(50));
        EXPECT_EQ(record.objectForKey("k39"), jsonInteger(39));
    }
}

TEST(VZSDKJSONDecoderTest, MutableAndImmutableResults) {
    const std::string text = R"({"a":[1,{"b":[]}]})";
    for (VZSDKJNParseOptionFlags options : {VZSDKJNParseOptionFlags(0), kScannerOnly}) {
        VZSDKJSONDecoder decoder(options);
        const VZSDKJNObject frozen = decoder.objectWithUTF8String(text.data(), text.size());
        const VZSDKJNObject open = decoder.mutableObjectWithUTF8String(text.data(), text.size());
        EXPECT_EQ(frozen, open);
        const VZSDKJNObject frozenInner =
            frozen.objectForKey("a").objectAtIndex(1).objectForKey("b");
        const VZSDKJNObject openInner = open.objectForKey("a").objectAtIndex(1).objectForKey("b");
        EXPECT_EQ(frozen.dictionary()->mutations(), 0u);
        EXPECT_EQ(frozenInner.array()->mutations(), 0u);
        EXPECT_EQ(open.dictionary()->mutations(), 1u);
        EXPECT_EQ(openInner.array()->mutations(), 1u);
        // A decoder may be reused, and each parse takes its own mode.
        EXPECT_FALSE(
            decoder.objectWithUTF8String(text.data(), text.size()).dictionary()->isMutable());
    }
}

TEST(VZSDKJSONDecoderTest, MisuseRaises) {
    EXPECT_EQ(raisedBy([] { VZSDKJSONDecoder decoder(16); }),
              "NSInvalidArgumentException: Invalid parse options.");
    EXPECT_EQ(raisedBy([] { VZSDKJSONDecoder::decoderWithParseOptions(15); }), "no exception");
    EXPECT_EQ(raisedBy([] { VZSDKJSONDecoder().objectWithUTF8String(nullptr, 0); }),
              "NSInvalidArgumentException: The string argument is NULL.");
    EXPECT_EQ(raisedBy([] {
                  VZSDKJSONDecoder decoder;
                  decoder.releaseParseState();
                  decoder.objectWithData(Data::fromString("[]"));
              }),
              "NSInternalInconsistencyException: parseState is NULL.");
}

// The size is checked before a byte is read, so a short buffer shows it.
TEST(VZSDKJSONDecoderTest, RefusesInputAboveTheKitsLimit) {
    NSError error;
    VZSDKJSONDecoder decoder;
    EXPECT_FALSE(decoder.objectWithUTF8String("[]", NSJSONSerialization::kMaxBytes + 1, &error));
    EXPECT_EQ(error.localizedDescription(),
              "The input is larger than the 268435456 bytes a JSON text may have.");
}

TEST(VZSDKJSONDecoderTest, EmptyDataIsInputNotMisuse) {
    NSError error;
    EXPECT_FALSE(VZSDKJSONDecoder().mutableObjectWithData(Data(), &error));
    EXPECT_EQ(error.localizedDescription(), "Reached the end of the buffer.");
}

// Large replies come in series (a friend list page after page): the buffers of the parse of
// one serve the next, up to 32 MB of input, until a memory warning lets go of them; a larger
// input's are freed with its parse.
TEST(VZSDKJSONDecoderTest, KeepsTheParserOfALargeInputUntilAMemoryWarning) {
    auto reply = [](size_t megabytes) {
        std::string text = "[\"" + std::string(megabytes << 20, 'x') + "\"]";
        return Data::fromString(text);
    };
    auto decodes = [](const Data& data) {
        return VZSDKJSONDecoder().objectWithData(data).array()->count() == 1;
    };
    auto warn = [] {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            UIApplicationDidReceiveMemoryWarningNotification);
    };
    warn();
    ASSERT_EQ(vzsdkjn::keptLargeParserCapacity(), 0u);
    const Data nine = reply(9);
    ASSERT_TRUE(decodes(nine));
    EXPECT_GE(vzsdkjn::keptLargeParserCapacity(), nine.length());
    warn();
    EXPECT_EQ(vzsdkjn::keptLargeParserCapacity(), 0u);
    ASSERT_TRUE(decodes(reply(33)));
    EXPECT_EQ(vzsdkjn::keptLargeParserCapacity(), 0u);
    ASSERT_TRUE(decodes(nine));
    EXPECT_GE(vzsdkjn::keptLargeParserCapacity(), nine.length());
    warn();
}
