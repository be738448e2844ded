// Groups: round trips (every kind, number kinds kept); malformed input (errors, never
// a crash); writing (format rules, refusals).
#include "platform/foundation/NSJSONSerialization.h"

#include <gtest/gtest.h>

namespace {

// Feeds JSON text to the reader and Value trees to the writer, and compares the results with
// expected trees, texts and errors. The two helpers put a marker string in place of a failed
// result, so an unexpected failure shows up as a plain mismatch and no empty optional is
// dereferenced. Tests that care about the reason for a failure call NSJSONSerialization directly
// with an NSError. Number kinds matter throughout: an integer and a real are told apart on reading
// and must stay so on writing.
Value parse(std::string_view text, unsigned options = 0, NSError* error = nullptr) {
    auto v = NSJSONSerialization::JSONObjectWithData(text, options, error);
    return v ? *v : Value("<failed>");
}

// The marker is not valid JSON, so it cannot be mistaken for real output.
std::string write(const Value& v, unsigned options = 0) {
    auto d = NSJSONSerialization::dataWithJSONObject(v, options);
    return d ? d->toString() : "<failed>";
}

}  // namespace

TEST(NSJSONSerializationTest, RoundTripsEveryKind) {
    // The negative integer is -(2^53 + 1), which a double cannot hold, so reading it by way of a
    // double would change it. 2.0 must come back as a real and not as the integer 2.
    const Value v = Value::dictionary({
        {"null", Value()},
        {"t", true},
        {"f", false},
        {"int", 42},
        {"neg", -9007199254740993LL},
        {"real", 2.5},
        {"whole real", 2.0},
        {"tiny", 1e-300},
        {"text", "中文 \"quoted\" \\ / \n\t\x01 😀"},
        {"list", Value::array({1, "a", Value::array({}), Value::emptyDictionary()})},
        {"nested", Value::dictionary({{"deeper", Value::dictionary({{"k", "v"}})}})},
    });
    // The pretty form adds only whitespace between tokens, so both forms must read back to the
    // same tree.
    for (unsigned options : {0u, unsigned(NSJSONSerialization::NSJSONWritingPrettyPrinted)}) {
        SCOPED_TRACE(options);
        auto data = NSJSONSerialization::dataWithJSONObject(v, options);
        ASSERT_TRUE(data);
        EXPECT_EQ(parse(data->view()), v);
    }
}

TEST(NSJSONSerializationTest, KeepsNumberKinds) {
    const Value v = parse(R"([2, 2.0, 1e2, true, 18446744073709551615, -0])");
    EXPECT_TRUE(v[0].isInteger());
    EXPECT_TRUE(v[1].isReal());
    EXPECT_TRUE(v[2].isReal());
    EXPECT_TRUE(v[3].isBool());
    EXPECT_TRUE(v[4].isReal());  // beyond int64
    // 18446744073709551615 is 2^64 - 1; the nearest double is 2^64, hence the 616 at the end. The
    // exponent alone makes 1e2 a real, written as 100.0, while -0 is read as an integer and loses
    // its sign.
    EXPECT_EQ(write(v), "[2,2.0,100.0,true,18446744073709551616.0,0]");
}

// A repeated key keeps the place of its first appearance and the value of its last,
// in small objects and in ones large enough for the dictionary's index.
TEST(NSJSONSerializationTest, RepeatedKeyTakesTheLastValue) {
    for (int n : {2, 100}) {
        SCOPED_TRACE(n);
        std::string text = R"({"a":[1],)";
        for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        text += R"("a":{"x":[true]},"k0":"again"})";
        const Value v = parse(text);
        const auto keys = v.asDictionary().keys();
        // The keys are a and k0 up to k(n-1); the two repeats add none. For n = 2 that is a, k0,
        // k1, or 3 keys.
        ASSERT_EQ(keys.size(), size_t(n) + 1);
        EXPECT_EQ(keys[0], "a");
        EXPECT_EQ(keys[1], "k0");
        // The later object replaces the earlier array as a whole; nothing is merged.
        EXPECT_EQ(v["a"], Value::dictionary({{"x", Value::array({true})}}));
        EXPECT_EQ(v["k0"], Value("again"));
        EXPECT_EQ(v["k" + std::to_string(n - 1)], Value(n - 1));
    }
}

TEST(NSJSONSerializationTest, RefusesMalformedInput) {
    // In the invalid UTF-8 case, 0xC3 opens a two-byte sequence but 0x28 cannot continue it. The
    // deep case has 600 levels, beyond a limit that still lets 500 through.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"truncated object", R"({"a": [1, 2)"},
        {"truncated string", R"(["abc)"},
        {"bad escape", R"(["\q"])"},
        {"bad unicode escape", R"(["\u12G4"])"},
        {"invalid UTF-8", "[\"\xC3\x28\"]"},
        {"lone continuation byte", "[\"\x80\"]"},
        {"trailing garbage", "[1] x"},
        {"trailing comma", "[1,]"},
        {"single quotes", "['a']"},
        {"too deep", std::string(600, '[') + std::string(600, ']')},
        {"NaN", "[NaN]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData(c.text, 0, &error));
        EXPECT_EQ(error.domain, NSCocoaErrorDomain);
        // Every kind of malformed text gives this one code, so callers can tell the cases apart
        // only by the description.
        EXPECT_EQ(error.code, 3840);
        EXPECT_FALSE(error.localizedDescription().empty());
    }
}

TEST(NSJSONSerializationTest, FragmentsNeedTheOption) {
    NSError error;
    // The text is valid JSON, but its top level is neither an array nor an object, which is
    // refused unless the option is given.
    EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData("\"a\"", 0, &error));
    EXPECT_EQ(error.code, 3840);
    EXPECT_EQ(parse("\"a\"", NSJSONSerialization::NSJSONReadingAllowFragments), Value("a"));
    EXPECT_EQ(parse(" 12 ", NSJSONSerialization::NSJSONReadingAllowFragments), Value(12));
    EXPECT_EQ(parse("\xEF\xBB\xBF{}"), Value::emptyDictionary());  // byte-order mark skipped
    // Nesting just inside the limit is fine.
    EXPECT_TRUE(NSJSONSerialization::JSONObjectWithData(std::string(500, '[') + std::string(500, ']')));
}

TEST(NSJSONSerializationTest, WritesAsThePlatformWrites) {
    // Slashes are escaped, é stays as plain UTF-8, and the keys keep the order in which they were
    // added.
    EXPECT_EQ(write(Value::dictionary({{"url", "http://a/b"}, {"n", 0.1}, {"s", "é"}})),
              R"({"url":"http:\/\/a\/b","n":0.1,"s":"é"})");
    EXPECT_EQ(write(Value::dictionary({{"a", 1}, {"b", Value::array({true, Value()})}}),
                    NSJSONSerialization::NSJSONWritingPrettyPrinted),
              "{\n  \"a\" : 1,\n  \"b\" : [\n    true,\n    null\n  ]\n}");
    // Without this option the output would begin with b, the key added first.
    EXPECT_EQ(write(Value::dictionary({{"b", 1}, {"a", 2}}), NSJSONSerialization::NSJSONWritingSortedKeys),
              R"({"a":2,"b":1})");
    EXPECT_EQ(write(Value::array({"\x1f"})), R"(["\u001f"])");
}

TEST(NSJSONSerializationTest, RefusesWhatJSONCannotHold) {
    // The string at the top level is refused only for its place: the last check writes the same
    // value once fragments are allowed. The others sit inside an array, so it is the element that
    // is refused.
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"top-level string", Value("a")},
        {"data", Value::array({Value(Data{1})})},
        {"date", Value::array({Value::date(0)})},
        {"infinity", Value::array({1.0 / 0.0})},
        {"invalid UTF-8", Value::array({"\xff"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        EXPECT_FALSE(NSJSONSerialization::dataWithJSONObject(c.value, 0, &error));
        EXPECT_EQ(error.domain, NSCocoaErrorDomain);
        // The validity check has to agree with the writer, so that a caller can ask before
        // writing.
        EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(c.value));
    }
    EXPECT_EQ(write(Value("a"), NSJSONSerialization::NSJSONWritingFragmentsAllowed), "\"a\"");
}
