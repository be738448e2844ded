// Groups: what each kind is written as (escapes, numbers, literals); options (pretty
// with sorted keys, escaping of non-ASCII and slashes); encode options (result kinds,
// root checks, quotes); the hook for other classes (block, delegate, their errors);
// refusals (NaN, non-string keys, nesting, text that is not UTF-8); misuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/NSException.h"
#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJNSerializer.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"
#include "tests/sdk/vozo/VZSDKJNTestSupport.h"

using vzsdkjn_test::raisedBy;

namespace {

// The default for serializedText: a string result, with an array or dictionary required as the
// root. Single values therefore have to be wrapped with arrayHolding first.
constexpr VZSDKJNEncodeOptionType kCollectionString =
    VZSDKJNEncodeOptionResultString | VZSDKJNEncodeOptionCollectionObj;

// Unlike the helper in the collections test, this one does not check that decoding worked. Ask for
// a mutable result when the test goes on to add or replace something.
VZSDKJNObject decodeForWriting(std::string_view text, bool mutableContainers = false) {
    return mutableContainers ? vzsdkjn_test::decodeMutableJSON(text)
                             : vzsdkjn_test::decodeJSON(text);
}

// The text written, or "error: <description>".
std::string serializedText(const VZSDKJNObject& object, VZSDKJNSerializeOptionFlags options = 0,
                           VZSDKJNEncodeOptionType encode = kCollectionString,
                           const VZSDKJNSerializer::UnsupportedClassBlock& block = {},
                           VZSDKJNSerializerDelegate* delegate = nullptr,
                           const char* selector = nullptr) {
    // The three outcomes share one string type, told apart by a prefix: "error: ", "data: ", or
    // none for plain text. An expected value thus also checks which kind of result came back.
    // Exceptions are not caught here, and MisuseRaises depends on that.
    NSError error;
    auto result = VZSDKJNSerializer::serializeObject(object, options, encode, block, delegate,
                                                     selector, &error);
    if (!result) return "error: " + error.localizedDescription();
    if (const auto* data = std::get_if<Data>(&*result)) return "data: " + data->toString();
    return std::get<std::string>(*result);
}

// An array of one element, for writing values that may not be roots.
VZSDKJNObject arrayHolding(const VZSDKJNObject& element) {
    // The array is built by hand because the element may be something no JSON text decodes to,
    // such as NaN or a date.
    VZSDKJNObject a = decodeForWriting("[]", true);
    a.array()->addObject(element);
    return a;
}

VZSDKJNObject sampleDate() {
    // The class name is what the error texts print, and the date inside is what the hooks read
    // through unsupportedContents().
    return VZSDKJNObject::unsupportedObject("NSDate", Value::date(86400));
}

}  // namespace

TEST(VZSDKJNSerializerTest, WritesEachKind) {
    struct Row {
        const char* name;
        VZSDKJNObject element;
        std::string written;  // inside "[...]"
    };
    const Row rows[] = {
        {"null", VZSDKJNObject::null(), "null"},
        {"true", VZSDKJNObject::numberWithBool(true), "true"},
        {"false", VZSDKJNObject::numberWithBool(false), "false"},
        {"negative", VZSDKJNObject::numberWithLongLong(-5), "-5"},
        {"positive", VZSDKJNObject::numberWithLongLong(42), "42"},
        {"smallest", VZSDKJNObject::numberWithLongLong(INT64_MIN), "-9223372036854775808"},
        {"unsigned", VZSDKJNObject::numberWithUnsignedLongLong(UINT64_MAX), "18446744073709551615"},
        {"half", VZSDKJNObject::numberWithDouble(0.5), "0.5"},
        {"tenth, 17 digits", VZSDKJNObject::numberWithDouble(0.1), "0.10000000000000001"},
        {"whole double", VZSDKJNObject::numberWithDouble(1.0), "1"},
        {"negative zero", VZSDKJNObject::numberWithDouble(-0.0), "-0"},
        {"large double", VZSDKJNObject::numberWithDouble(1e20), "1e+20"},
        {"small double", VZSDKJNObject::numberWithDouble(1.5e-7), "1.4999999999999999e-07"},
        {"empty string", VZSDKJNObject::stringWithUTF8String(""), R"("")"},
        {"escapes", VZSDKJNObject::stringWithUTF8String("\"\\\n\x01\b\t\f\r\x0B\x1F\x7F/"),
         R"("\"\\\n\u0001\b\t\f\r\u000b\u001f)"
         "\x7F"
         R"(/")"},
        {"UTF-8 as it is", VZSDKJNObject::stringWithUTF8String("\xC3\xA9\xF0\x9F\x98\x80"),
         "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {"empty array", decodeForWriting("[]"), "[]"},
        {"empty dictionary", decodeForWriting("{}"), "{}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Most of these values may not be roots under the default options, so each one is written
        // inside an array and the brackets are added to the expected text.
        EXPECT_EQ(serializedText(arrayHolding(row.element)), "[" + row.written + "]");
    }
    EXPECT_EQ(serializedText(decodeForWriting(R"({"a":1})")), R"({"a":1})");
}

TEST(VZSDKJNSerializerTest, EscapeOptions) {
    // One string holds a slash and characters of two, four and three UTF-8 bytes, so each option
    // below shows both what it changes and what it leaves alone.
    const VZSDKJNObject text =
        arrayHolding(VZSDKJNObject::stringWithUTF8String("a/\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBF"));
    EXPECT_EQ(serializedText(text), "[\"a/\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBF\"]");
    // A character above U+FFFF needs two escapes. For U+1F600, subtracting 0x10000 leaves 0xF600;
    // its upper bits 0x3D give d83d and its lower ten bits 0x200 give de00. U+FFFF is the last
    // that fits in one. The slash stays plain, because it has an option of its own.
    EXPECT_EQ(serializedText(text, VZSDKJNSerializeOptionEscapeNonASCII),
              R"(["a/\u00e9\ud83d\ude00\uffff"])");
    EXPECT_EQ(serializedText(text, VZSDKJNSerializeOptionEscapeSlash),
              "[\"a\\/\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBF\"]");
}

TEST(VZSDKJNSerializerTest, PrettyPrintingSortsKeys) {
    EXPECT_EQ(serializedText(decodeForWriting("[1,2]"), VZSDKJNSerializeOptionPretty),
              "[\n  1,\n  2\n]");
    // Each level indents by two spaces, and a colon is followed by one space. The empty dictionary
    // sits two levels down, so it still gets a line of six spaces between its braces, and the
    // closing brace returns to four. Key "a" comes before "b" although the source text has them
    // the other way round.
    EXPECT_EQ(
        serializedText(decodeForWriting(R"({"b":1,"a":[true,{}]})"), VZSDKJNSerializeOptionPretty),
        "{\n  \"a\": [\n    true,\n    {\n      \n    }\n  ],\n  \"b\": 1\n}");
    // An empty root array also keeps its inner line, here with the two spaces of the first level.
    EXPECT_EQ(serializedText(decodeForWriting("[]"), VZSDKJNSerializeOptionPretty), "[\n  \n]");
    // Keys sort as the platform compares strings, by UTF-16 units: U+1F600 (D83D DE00)
    // comes before U+FF01, though its UTF-8 bytes come after.
    EXPECT_EQ(
        serializedText(decodeForWriting("{\"\xEF\xBC\x81\":1,\"\xF0\x9F\x98\x80\":2,\"z\":3}"),
                       VZSDKJNSerializeOptionPretty),
        "{\n  \"z\": 3,\n  \"\xF0\x9F\x98\x80\": 2,\n  \"\xEF\xBC\x81\": 1\n}");
}

// Unpretty dictionaries come in their own (slot) order, which decoding repeats.
TEST(VZSDKJNSerializerTest, DictionaryOrderIsSlotOrder) {
    const VZSDKJNObject d = decodeForWriting(R"({"one":1,"two":2,"three":3,"four":4,"five":5})");
    const std::string written = serializedText(d);
    std::string expected = "{";
    // The expected text is built from the dictionary's own enumeration, so no hash order is
    // written into the test. A length above 1 means that an entry already follows the opening
    // brace and a comma is due.
    for (const auto& entry : *d.dictionary())
        expected += (expected.size() > 1 ? ",\"" : "\"") + std::string(entry.key.stringValue()) +
                    "\":" + std::to_string(entry.object.longLongValue());
    EXPECT_EQ(written, expected + "}");
    // Reading the text back must give an equal dictionary, which shows that nothing was lost or
    // doubled on the way out.
    EXPECT_EQ(decodeForWriting(written), d);
}

TEST(VZSDKJNSerializerTest, EncodeOptions) {
    // The inner quote shows that leaving out the quotes removes only the outer pair: the result is
    // x\"y, with the escape still in place.
    const VZSDKJNObject x = VZSDKJNObject::stringWithUTF8String("x\"y");
    const VZSDKJNObject list = decodeForWriting("[1]");
    struct Row {
        const char* name;
        VZSDKJNObject root;
        VZSDKJNEncodeOptionType encode;
        std::string written;
    };
    // The numbers are sums of flags: 1 asks for data, 2 for text, 8 for a collection root, 16 for
    // a string root, and 32 drops the outer quotes, so 49 is 32 + 16 + 1. With 2 alone the root is
    // not checked and a bare null is written. With 8 alone no result kind is chosen, which is an
    // error of its own.
    const Row rows[] = {
        {"9: collection as data", list, 9, "data: [1]"},
        {"10: collection as text", list, 10, "[1]"},
        {"17: string as data", x, 17, R"(data: "x\"y")"},
        {"18: string as text", x, 18, R"("x\"y")"},
        {"49: string as data, no quotes", x, 49, R"(data: x\"y)"},
        {"50: string as text, no quotes", x, 50, R"(x\"y)"},
        {"9 refuses a string", x, 9,
         "error: Unable to serialize object class NSString, expected a NSArray or NSDictionary."},
        {"10 refuses a number", VZSDKJNObject::numberWithLongLong(1), 10,
         "error: Unable to serialize object class NSNumber, expected a NSArray or NSDictionary."},
        {"18 refuses an array", list, 18,
         "error: Unable to serialize object class VZSDKJNArray, expected a NSString."},
        {"no result kind", list, 8, "error: Unknown encode as type."},
        {"any root, as text", VZSDKJNObject::null(), 2, "null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(serializedText(row.root, 0, row.encode), row.written);
    }
}

TEST(VZSDKJNSerializerTest, RefusesWhatJSONCannotHold) {
    // JSON text cannot express a number as a key, so this entry has to be set by hand.
    VZSDKJNObject numberKeyed = decodeForWriting("{}", true);
    numberKeyed.dictionary()->setObject(VZSDKJNObject::numberWithLongLong(1),
                                        VZSDKJNObject::numberWithLongLong(1));
    struct Row {
        const char* name;
        VZSDKJNObject root;
        std::string error;
    };
    // The last two strings hold bytes that UTF-8 forbids: ED A0 80 would encode a surrogate, and
    // C3 opens a two-byte sequence that never ends. Creating such a string is allowed; the refusal
    // comes only when it is written.
    const Row rows[] = {
        {"NaN", arrayHolding(VZSDKJNObject::numberWithDouble(std::nan(""))),
         "Floating point values must be finite.  VZSDKJSON does not support NaN or Infinity."},
        {"infinity",
         arrayHolding(VZSDKJNObject::numberWithDouble(-std::numeric_limits<double>::infinity())),
         "Floating point values must be finite.  VZSDKJSON does not support NaN or Infinity."},
        {"number key", numberKeyed, "Key must be a string object."},
        {"date without a hook", arrayHolding(sampleDate()),
         "Unable to serialize object class NSDate."},
        {"text that is not UTF-8",
         arrayHolding(VZSDKJNObject::stringWithUTF8String("a\xED\xA0\x80")),
         "An error occurred converting the contents of a NSString to UTF8."},
        {"cut UTF-8", arrayHolding(VZSDKJNObject::stringWithUTF8String("a\xC3")),
         "An error occurred converting the contents of a NSString to UTF8."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(serializedText(row.root), "error: " + row.error);
        // Escaping and sorted keys treat strings and keys differently from plain output, so every
        // refusal is checked again with both options on. The text must be the same, even where
        // sorting meets a key that is not a string.
        EXPECT_EQ(serializedText(row.root, VZSDKJNSerializeOptionEscapeNonASCII |
                                               VZSDKJNSerializeOptionPretty),
                  "error: " + row.error);
    }
}

TEST(VZSDKJNSerializerTest, NestingIsBounded) {
    Value deep = Value::emptyArray();
    // The empty array is already the first level, so the loop starts at 1 and wraps it 511 times,
    // for 512 levels in all. That is the deepest nesting still written.
    for (int i = 1; i < 512; ++i) deep = Value(Value::Array{deep});
    EXPECT_EQ(serializedText(VZSDKJNObject::fromValue(deep)),
              std::string(512, '[') + std::string(512, ']'));
    // One more wrapping makes 513 levels, the first depth to be refused.
    deep = Value(Value::Array{deep});
    EXPECT_EQ(serializedText(VZSDKJNObject::fromValue(deep)),
              "error: Arrays and objects are nested more than 512 levels deep.");

    // A container that holds itself is refused for its depth, not written for ever.
    VZSDKJNObject loop = decodeForWriting("[]", true);
    // The array is now its own element, so following it down has no end and only the depth limit
    // stops the writer.
    loop.array()->addObject(loop);
    EXPECT_EQ(serializedText(loop),
              "error: Arrays and objects are nested more than 512 levels deep.");
    loop.array()->removeLastObject();  // lets the array go
}

namespace {

// A delegate that replaces dates by strings and counts how often it did so. The serializer asks it
// for a method by selector and then calls that method once for each object it cannot write itself.
class DateReplacingDelegate : public VZSDKJNSerializerDelegate {
public:
    Method methodForSelector(std::string_view selector) override {
        // An empty Method means that the selector is not handled. MisuseRaises uses this answer to
        // bring about the "does not respond" exception.
        if (selector != "stringForDate:") return {};
        // The returned function holds this, so the delegate must outlive the call that serializes
        // with it.
        return [this](const VZSDKJNObject& object) {
            ++calls;
            return VZSDKJNObject::stringWithUTF8String("date " +
                                                       object.unsupportedContents()->description());
        };
    }
    int calls = 0;
};

}  // namespace

TEST(VZSDKJNSerializerTest, HookReplacesOtherClasses) {
    // Four dates in one call, each replaced by a string made for it alone: every one is
    // written as its own text.
    VZSDKJNObject root = decodeForWriting(R"({"when":null})", true);
    VZSDKJNObject dates = decodeForWriting("[]", true);
    std::string expectedDates;
    // The days differ, so their texts differ too. A replacement kept from an earlier date and
    // written again would show up as a repeated text.
    for (int day = 1; day <= 4; ++day) {
        dates.array()->addObject(
            VZSDKJNObject::unsupportedObject("NSDate", Value::date(86400 * day)));
        expectedDates += std::string(day > 1 ? "," : "") + "\"date " +
                         Value::date(86400 * day).description() + "\"";
    }
    // Takes the place of the null that was decoded under "when", so the dictionary still has a
    // single entry.
    root.dictionary()->setObject(dates, VZSDKJNObject::stringWithUTF8String("when"));
    const std::string expected = R"({"when":[)" + expectedDates + "]}";

    auto byBlock = [](const VZSDKJNObject& object) {
        return VZSDKJNObject::stringWithUTF8String("date " +
                                                   object.unsupportedContents()->description());
    };
    EXPECT_EQ(serializedText(root, 0, kCollectionString, byBlock), expected);

    DateReplacingDelegate formatter;
    // The delegate builds the same text as the block, so both ways into the hook must produce
    // identical output.
    EXPECT_EQ(serializedText(root, 0, kCollectionString, {}, &formatter, "stringForDate:"),
              expected);
    // One call for each of the four dates: no object is offered twice.
    EXPECT_EQ(formatter.calls, 4);

    root.dictionary()->setObject(sampleDate(), VZSDKJNObject::stringWithUTF8String("when"));
    // A replacement is written as any value; objects inside it go to the hook again.
    auto byArray = [](const VZSDKJNObject& object) {
        // The first call turns the date into an array that holds an NSData object, and that object
        // brings the hook back a second time. Without this class check every answer would be
        // another array with another unsupported object, and the nesting would run on to the depth
        // limit.
        if (object.className() == "NSDate")
            return arrayHolding(VZSDKJNObject::unsupportedObject("NSData"));
        return VZSDKJNObject::stringWithUTF8String("data");
    };
    EXPECT_EQ(serializedText(root, 0, kCollectionString, byArray), R"({"when":["data"]})");

    // A replacement that is itself unsupported does not go to the hook again. The error names both
    // the class returned and the class it stood for.
    auto unsupportedAgain = [](const VZSDKJNObject&) {
        return VZSDKJNObject::unsupportedObject("NSURL");
    };
    EXPECT_EQ(serializedText(root, 0, kCollectionString, unsupportedAgain),
              "error: Unable to serialize object class NSURL that was returned by the unsupported "
              "class formatter.  "
              "Original object class was NSDate.");
    // An empty object from the hook means that it has no replacement, and the error is then the
    // same as with no hook at all.
    auto nothing = [](const VZSDKJNObject&) { return VZSDKJNObject(); };
    EXPECT_EQ(serializedText(root, 0, kCollectionString, nothing),
              "error: Unable to serialize object class NSDate.");
}

TEST(VZSDKJNSerializerTest, MisuseRaises) {
    const VZSDKJNObject list = decodeForWriting("[1]");
    DateReplacingDelegate formatter;
    // This block is there only to be passed along. The list holds just a number, so no hook would
    // be needed to write it, and the refusals below depend on the arguments alone.
    auto block = [](const VZSDKJNObject& o) { return o; };
    struct Row {
        const char* name;
        std::function<void()> call;
        std::string raised;
    };
    // These are mistakes of the caller, so they raise instead of filling in the NSError as
    // unwritable content does. The delegate rows differ only in the selector: null in one, and in
    // the other a name for which methodForSelector returns an empty Method.
    const Row rows[] = {
        {"nil object", [&] { serializedText(VZSDKJNObject()); },
         "NSInternalInconsistencyException: Invalid parameter not satisfying: object != NULL"},
        {"block and delegate",
         [&] { serializedText(list, 0, kCollectionString, block, &formatter, "stringForDate:"); },
         "NSInternalInconsistencyException: Invalid parameter not satisfying: delegate == NULL || "
         "block == NULL"},
        {"collection and string roots", [&] { serializedText(list, 0, 8 | 16 | 2); },
         "NSInternalInconsistencyException: Invalid parameter not satisfying: ((encodeOption & "
         "VZSDKJNEncodeOptionCollectionObj) == 0) || ((encodeOption & "
         "(VZSDKJNEncodeOptionStringObj | "
         "VZSDKJNEncodeOptionStringObjTrimQuotes)) == 0)"},
        {"delegate without selector",
         [&] { serializedText(list, 0, kCollectionString, {}, &formatter, nullptr); },
         "NSInvalidArgumentException: The delegate argument is not NULL, but the selector argument "
         "is NULL."},
        {"delegate that does not respond",
         [&] { serializedText(list, 0, kCollectionString, {}, &formatter, "other:"); },
         "NSInvalidArgumentException: The serializeUnsupportedClassesUsingDelegate: delegate does "
         "not respond to "
         "the selector argument."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(raisedBy(row.call), row.raised);
    }

    // A hook may not call back into the serializer that is writing.
    VZSDKJNSerializer serializer;
    auto reentering = [&](const VZSDKJNObject&) {
        serializer.serialize(list, 0, kCollectionString, {}, nullptr, nullptr);
        return VZSDKJNObject::null();
    };
    EXPECT_EQ(
        raisedBy([&] {
            // The hook runs only for something that cannot be written directly, hence the date.
            // The exception raised by the inner call travels out through the outer one.
            serializer.serialize(arrayHolding(sampleDate()), 0, kCollectionString, reentering,
                                 nullptr, nullptr);
        }),
        "NSInternalInconsistencyException: Invalid parameter not satisfying: encodeState == NULL");
    // The raise must not leave the serializer marked as busy, or this call would meet the same
    // encodeState check. It has to use the same instance, after the exception.
    EXPECT_TRUE(
        serializer.serialize(list, 0, kCollectionString, {}, nullptr, nullptr));  // usable again
}
