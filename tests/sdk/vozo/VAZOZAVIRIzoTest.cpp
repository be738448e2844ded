// Groups: reading text and data (empty input, text that is not UTF-8, mutable forms,
// options); writing strings, arrays and dictionaries (quotes, encode kinds, the hook
// through block and delegate, kit values); written trees read back equal.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/foundation/NSException.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"
#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "tests/sdk/vozo/VZSDKJNTestSupport.h"

using vzsdkjn_test::jsonString;

namespace {

// An error no operation makes, to tell "left alone" from "set".
NSError untouchedError() { return NSError("untouched", 1); }

}  // namespace

TEST(VAZOZAVIRIzoTest, ReadsTextAndData) {
    EXPECT_EQ(vozovava_objectFromVZSDKJSONString(R"({"a":[1]})").objectForKey("a").objectAtIndex(0),
              VZSDKJNObject::numberWithLongLong(1));
    EXPECT_EQ(vozovava_objectFromVZSDKJSONData(Data::fromString("[true]")).objectAtIndex(0),
              VZSDKJNObject::numberWithBool(true));
    EXPECT_FALSE(vozovava_objectFromVZSDKJSONString(R"({"a":[1]} x)"));
    EXPECT_TRUE(vozovava_objectFromVZSDKJSONStringWithParseOptions(
        R"({"a":[1]} x)", VZSDKJNParseOptionAllowTrailingText));
    EXPECT_TRUE(vozovava_objectFromVZSDKJSONDataWithParseOptions(Data::fromString("[1] // note"),
                                                                 VZSDKJNParseOptionAllowComments));

    // The outer array is checked in the frozen form and the inner one in the open forms: a mutable
    // read must reach nested containers, not the root alone.
    const VZSDKJNObject frozen = vozovava_objectFromVZSDKJSONString("[[]]");
    const VZSDKJNObject open = vozovava_mutableObjectFromVZSDKJSONString("[[]]");
    const VZSDKJNObject openData =
        vozovava_mutableObjectFromVZSDKJSONData(Data::fromString("[[]]"));
    EXPECT_FALSE(frozen.array()->isMutable());
    EXPECT_TRUE(open.objectAtIndex(0).array()->isMutable());
    EXPECT_TRUE(openData.objectAtIndex(0).array()->isMutable());
    EXPECT_TRUE(vozovava_mutableObjectFromVZSDKJSONStringWithParseOptions(
                    "[1] x", VZSDKJNParseOptionAllowTrailingText)
                    .array()
                    ->isMutable());
}

TEST(VAZOZAVIRIzoTest, EmptyAndUnconvertibleInput) {
    const std::string kEnd = "Reached the end of the buffer.";
    // The marker error is put back before each call, so that a call which sets no error cannot
    // pass with what the call before it left there.
    NSError error = untouchedError();
    EXPECT_FALSE(vozovava_objectFromVZSDKJSONStringWithParseOptions("", 0, &error));
    EXPECT_EQ(error.localizedDescription(), kEnd);

    error = untouchedError();
    // Empty data gives no object and leaves the caller's error as it was, while empty text above
    // and the mutable data form below do report the end of the buffer. A caller of this form can
    // tell the failure only by the result.
    EXPECT_FALSE(vozovava_objectFromVZSDKJSONDataWithParseOptions(Data(), 0, &error));
    EXPECT_EQ(error.domain, "untouched");
    EXPECT_FALSE(vozovava_objectFromVZSDKJSONData(Data()));

    error = untouchedError();
    EXPECT_FALSE(vozovava_mutableObjectFromVZSDKJSONDataWithParseOptions(Data(), 0, &error));
    EXPECT_EQ(error.localizedDescription(), kEnd);
    EXPECT_FALSE(vozovava_mutableObjectFromVZSDKJSONData(Data()));

    // Text holding an unpaired surrogate, as UTF-8 bytes.
    error = untouchedError();
    // UTF-8 has no valid encoding for a surrogate, so this is reported as a failed conversion with
    // its own domain and code, not as a parse error.
    EXPECT_FALSE(
        vozovava_objectFromVZSDKJSONStringWithParseOptions("[\"\xED\xA0\xBD\"]", 0, &error));
    EXPECT_EQ(error.domain, "VZSDKJNErrorDomain");
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.localizedDescription(),
              "An error occurred converting the contents of a NSString to UTF8.");
    error = untouchedError();
    EXPECT_FALSE(
        vozovava_mutableObjectFromVZSDKJSONStringWithParseOptions("[\"\xED\xA0\xBD\"]", 0, &error));
    EXPECT_EQ(error.localizedDescription(),
              "An error occurred converting the contents of a NSString to UTF8.");

    // An option value of 16 is answered with an exception, not through the error argument. The
    // second line passes no bytes at all, where option 0 would just give no object, so the options
    // are looked at even for empty input.
    EXPECT_THROW(vozovava_objectFromVZSDKJSONStringWithParseOptions("[]", 16), NSException);
    EXPECT_THROW(vozovava_mutableObjectFromVZSDKJSONDataWithParseOptions(Data(), 16), NSException);
}

TEST(VAZOZAVIRIzoTest, WritesStringsAndCollections) {
    const VZSDKJNObject dictionary = vozovava_objectFromVZSDKJSONString(R"({"a":1})");
    EXPECT_EQ(vozovava_VZSDKJSONString(dictionary), R"({"a":1})");
    EXPECT_EQ(vozovava_VZSDKJSONData(dictionary), Data::fromString(R"({"a":1})"));
    EXPECT_EQ(vozovava_VZSDKJSONString(jsonString("x")), R"("x")");
    EXPECT_EQ(vozovava_VZSDKJSONData(jsonString("x")), Data::fromString(R"("x")"));
    // The bool decides whether the text gets its quotes. Without them the escapes still apply: x/y
    // comes out as x, backslash, slash, y.
    EXPECT_EQ(vozovava_VZSDKJSONStringWithOptions(
                  jsonString("x/y"), VZSDKJNSerializeOptionEscapeSlash, false, nullptr),
              "x\\/y");
    EXPECT_EQ(vozovava_VZSDKJSONDataWithOptions(jsonString("x"), 0, true, nullptr),
              Data::fromString(R"("x")"));
    EXPECT_EQ(vozovava_VZSDKJSONDataWithOptions(jsonString("x"), 0, false, nullptr),
              Data::fromString("x"));
    EXPECT_EQ(
        vozovava_VZSDKJSONStringWithOptions(dictionary, VZSDKJNSerializeOptionPretty, nullptr),
        "{\n  \"a\": 1\n}");
    EXPECT_EQ(vozovava_VZSDKJSONDataWithOptions(dictionary, 0, nullptr),
              Data::fromString(R"({"a":1})"));

    NSError error;
    // The form without the quotes argument takes an array or a dictionary at the root and refuses
    // a bare number. The form with it, used next, takes a string and refuses the dictionary. Each
    // message names the class that was passed.
    EXPECT_FALSE(
        vozovava_VZSDKJSONStringWithOptions(VZSDKJNObject::numberWithLongLong(1), 0, &error));
    EXPECT_EQ(error.localizedDescription(),
              "Unable to serialize object class NSNumber, expected a NSArray or NSDictionary.");
    EXPECT_FALSE(vozovava_VZSDKJSONStringWithOptions(dictionary, 0, true, &error));
    EXPECT_EQ(error.localizedDescription(),
              "Unable to serialize object class VZSDKJNDictionary, expected a NSString.");
}

namespace {

class ClassNameDelegate : public VZSDKJNSerializerDelegate {
public:
    // An unknown selector gets an empty Method, so the name must match exactly, colon included.
    // The reply holds the class name of the refused object, which lets a test see what the
    // serializer handed over.
    Method methodForSelector(std::string_view selector) override {
        if (selector != "jsonForObject:") return {};
        return [](const VZSDKJNObject& object) {
            return jsonString(std::string(object.className()) + " replaced");
        };
    }
};

}  // namespace

// Kit values go through VZSDKJNObject::fromValue: their dates and data reach the hook
// as objects of the classes "NSDate" and "NSData".
TEST(VAZOZAVIRIzoTest, KitValuesAndTheHook) {
    const Value record = Value::dictionary({{"time", Value::date(1000)}});
    EXPECT_EQ(vozovava_VZSDKJSONString(Value::dictionary({{"a", 1}})), R"({"a":1})");
    EXPECT_EQ(vozovava_VZSDKJSONString(Value("x")), R"("x")");
    // A date or data value has no JSON form, so without a hook the whole write gives nothing, even
    // though the dictionary or array around it could be written.
    EXPECT_FALSE(vozovava_VZSDKJSONString(record));
    EXPECT_FALSE(vozovava_VZSDKJSONData(Value::array({Data::fromString("raw")})));

    const VZSDKJNObject withDate = VZSDKJNObject::fromValue(record);
    // The hook gets a wrapper and takes the kit value out of it through unsupportedContents. What
    // it returns is written in the object's place: the double 1000 appears as 1000, without a
    // decimal point.
    auto block = [](const VZSDKJNObject& object) {
        return VZSDKJNObject::numberWithDouble(object.unsupportedContents()->dateValue());
    };
    EXPECT_EQ(vozovava_VZSDKJSONStringWithOptionsSerializeUnsupportedClassesUsingBlock(
                  withDate, 0, block, nullptr),
              R"({"time":1000})");
    EXPECT_EQ(vozovava_VZSDKJSONDataWithOptionsSerializeUnsupportedClassesUsingBlock(
                  withDate, 0, block, nullptr),
              Data::fromString(R"({"time":1000})"));
    ClassNameDelegate formatter;
    EXPECT_EQ(vozovava_VZSDKJSONStringWithOptionsSerializeUnsupportedClassesUsingDelegate(
                  withDate, 0, &formatter, "jsonForObject:", nullptr),
              R"({"time":"NSDate replaced"})");
    EXPECT_EQ(vozovava_VZSDKJSONDataWithOptionsSerializeUnsupportedClassesUsingDelegate(
                  VZSDKJNObject::fromValue(Value::array({Data::fromString("raw")})), 0, &formatter,
                  "jsonForObject:", nullptr),
              Data::fromString(R"(["NSData replaced"])"));

    NSError error;
    // The date sits one level down, so the message names only its class; the hint about expected
    // classes belongs to a refused root.
    EXPECT_FALSE(vozovava_VZSDKJSONStringWithOptions(withDate, 0, &error));
    EXPECT_EQ(error.localizedDescription(), "Unable to serialize object class NSDate.");
}

TEST(VAZOZAVIRIzoTest, ValueConversionBothWays) {
    const Value v = Value::dictionary({
        {"n", Value()},
        {"b", true},
        {"i", -3},
        {"r", 2.5},
        {"s", "text"},
        {"a", Value::array({1, "two", Value::emptyDictionary()})},
    });
    EXPECT_EQ(VZSDKJNObject::fromValue(v).toValue(), v);
    // The first number is the largest unsigned 64-bit value, too big for a signed one, so it comes
    // back as a real, rounded to the nearest double. The second must keep its sign, and since -0.0
    // == 0.0 holds, a plain comparison could not show that; signbit does.
    const VZSDKJNObject decoded =
        vozovava_objectFromVZSDKJSONString(R"({"u":18446744073709551615,"z":-0})");
    const Value back = decoded.toValue();
    EXPECT_TRUE(back["u"].isReal());
    EXPECT_EQ(back["u"].doubleValue(), 18446744073709551615.0);
    EXPECT_TRUE(std::signbit(back["z"].doubleValue()));
}

namespace {

// Random trees of every kind the decoder makes, with repeated keys and strings that
// need escapes.
class RandomTreeMaker {
public:
    explicit RandomTreeMaker(uint32_t seed) : random_(seed) {}

    VZSDKJNObject tree(int depth = 0) {
        // Down to depth 4 all nine kinds can come up; deeper, only 0 to 6, which leaves out arrays
        // (7) and dictionaries (the default). That bounds the recursion: nothing at depth 5 has
        // children.
        const int kind = pick(depth > 4 ? 7 : 9);
        switch (kind) {
            case 0:
                return VZSDKJNObject::null();
            case 1:
                return VZSDKJNObject::numberWithBool(pick(2));
            case 2:
                // The generator yields 0 to 2^32 - 1; taking off 2^31 gives -2^31 to 2^31 - 1. The
                // cast to a signed 64-bit type comes first so that the subtraction cannot wrap.
                return VZSDKJNObject::numberWithLongLong(static_cast<int64_t>(random_()) -
                                                         (1LL << 31));
            case 3:
                // Close to the top of the unsigned range, far above the signed maximum, so the
                // unsigned path of the writer and reader is used.
                return VZSDKJNObject::numberWithUnsignedLongLong(UINT64_MAX - pick(1000));
            case 4: {
                const double values[] = {0.1, -2.5e-300, 1e300, 3.0, -0.0, 123456.789};
                return VZSDKJNObject::numberWithDouble(values[pick(6)]);
            }
            case 5:
            case 6:
                return jsonString(text());
            case 7: {
                // The decoder is the source of an empty mutable array; the 2 is the length of the
                // text. Up to four children are then added in place.
                VZSDKJNObject a = containers_.mutableObjectWithUTF8String("[]", 2);
                for (int n = pick(5); n > 0; --n) a.array()->addObject(tree(depth + 1));
                return a;
            }
            default: {
                VZSDKJNObject d = containers_.mutableObjectWithUTF8String("{}", 2);
                for (int n = pick(6); n > 0; --n)
                    d.dictionary()->setObject(tree(depth + 1), jsonString(text()));
                return d;
            }
        }
    }

private:
    // Gives 0 to n - 1. n must be positive, as a remainder by zero is undefined.
    int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    std::string text() {
        static const char* const pieces[] = {
            "id",           "name", "\"", "\\", "/", "\n", "\x01", "\xC3\xA9", "\xF0\x9F\x98\x80",
            "\xEF\xBF\xBD", " ",    ""};
        std::string s;
        // 12 must stay the number of entries in the table above. Each entry is valid UTF-8 by
        // itself, so a join of up to three stays valid too.
        for (int n = pick(4); n > 0; --n) s += pieces[pick(12)];
        return s;
    }
    std::mt19937 random_;
    VZSDKJSONDecoder containers_;  // makes the empty mutable containers
};

}  // namespace

// Written trees read back equal (a double written without point or exponent reads back
// as the integer of the same value, which isEqual allows), in every output form.
TEST(VAZOZAVIRIzoTest, WrittenTreesReadBackEqual) {
    // The fixed seed repeats the same draws, so a failing tree can be met again by a second run.
    RandomTreeMaker maker(2024);
    const VZSDKJNSerializeOptionFlags optionSets[] = {
        0, VZSDKJNSerializeOptionPretty,
        VZSDKJNSerializeOptionEscapeNonASCII | VZSDKJNSerializeOptionEscapeSlash};
    for (int i = 0; i < 200; ++i) {
        // Odd rounds wrap a tree of whatever kind in a mutable array, which can put bare numbers,
        // strings and nulls just below the root. Even rounds start from an empty object and draw
        // until a container comes up, because the writer takes nothing else as a root here.
        VZSDKJNObject tree =
            i % 2 ? vozovava_mutableObjectFromVZSDKJSONString("[]") : VZSDKJNObject();
        if (tree) {
            tree.array()->addObject(maker.tree());
        } else {
            do tree = maker.tree();
            while (!tree.isArray() && !tree.isDictionary());
        }
        for (VZSDKJNSerializeOptionFlags options : optionSets) {
            NSError error;
            const auto text = vozovava_VZSDKJSONStringWithOptions(tree, options, &error);
            ASSERT_TRUE(text) << error.localizedDescription() << " " << tree;
            const VZSDKJNObject back = vozovava_objectFromVZSDKJSONString(*text);
            // The tree's containers are mutable while the text was read into frozen ones, so
            // equality must not depend on mutability.
            ASSERT_TRUE(back.isEqual(tree)) << *text;
        }
    }
}
