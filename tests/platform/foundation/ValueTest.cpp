// Groups: kinds (construction keeps kinds apart); reads (typed reads across kinds);
// sharing (copies share until written); dictionaries (order, replace, index).
#include <gtest/gtest.h>

#include <limits>

#include "platform/foundation/Value.h"

TEST(ValueTest, KeepsNumberKindsApart) {
    EXPECT_EQ(Value(2).type(), Value::Type::Integer);
    EXPECT_EQ(Value(2.0).type(), Value::Type::Real);
    EXPECT_EQ(Value(true).type(), Value::Type::Bool);
    EXPECT_EQ(Value("2").type(), Value::Type::String);
    EXPECT_NE(Value(2), Value(2.0));
    EXPECT_NE(Value(1), Value(true));
    EXPECT_EQ(Value(uint64_t(1) << 63).type(), Value::Type::Real);  // beyond int64
    EXPECT_EQ(Value::date(5).type(), Value::Type::Date);
    EXPECT_EQ(Value(Data{1, 2}).type(), Value::Type::Data);
}

struct ValueReadCase {
    const char* name;
    Value value;
    int64_t integer;
    bool truth;
    std::string text;
};

TEST(ValueTest, TypedReadsConvertAsThePlatformDoes) {
    const ValueReadCase cases[] = {
        {.name = "integer", .value = Value(12), .integer = 12, .truth = true, .text = "12"},
        {.name = "zero", .value = Value(0), .integer = 0, .truth = false, .text = "0"},
        {.name = "real truncates",
         .value = Value(-7.9),
         .integer = -7,
         .truth = true,
         .text = "-7.9"},
        {.name = "real saturates",
         .value = Value(1e300),
         .integer = std::numeric_limits<int64_t>::max(),
         .truth = true,
         .text = "1e+300"},
        {.name = "numeric string",
         .value = Value("12"),
         .integer = 12,
         .truth = true,
         .text = "12"},
        {.name = "leading number",
         .value = Value("7 new"),
         .integer = 7,
         .truth = true,
         .text = "7 new"},
        {.name = "empty string", .value = Value(""), .integer = 0, .truth = false, .text = ""},
        {.name = "word true", .value = Value("true"), .integer = 0, .truth = true, .text = "true"},
        {.name = "string zero", .value = Value("0"), .integer = 0, .truth = false, .text = "0"},
        {.name = "bool", .value = Value(true), .integer = 1, .truth = true, .text = "1"},
        {.name = "null", .value = Value(), .integer = 0, .truth = false, .text = ""},
        {.name = "array", .value = Value::array({1}), .integer = 0, .truth = false, .text = ""},
    };
    for (const ValueReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.integerValue(), c.integer);
        EXPECT_EQ(c.value.boolValue(), c.truth);
        EXPECT_EQ(c.value.stringValue(), c.text);
    }
    EXPECT_EQ(Value().integerValue(-1), -1);
    EXPECT_EQ(Value(int64_t(1) << 40).intValue(), std::numeric_limits<int32_t>::max());
}

TEST(ValueTest, LookupsOnTheWrongKindGiveNull) {
    const Value v = Value::array({1, 2});
    EXPECT_TRUE(v["key"].isNull());
    EXPECT_TRUE(v[5].isNull());
    EXPECT_EQ(v[1], Value(2));
    EXPECT_TRUE(Value(3).asString().empty());
    EXPECT_TRUE(Value("x").asArray().empty());
    EXPECT_EQ(Value::dictionary({{"a", Value::dictionary({{"b", 1}})}})["a"]["b"], Value(1));
}

TEST(ValueTest, CopiesShareUntilWritten) {
    Value a = Value::dictionary({{"list", Value::array({1, 2})}});
    Value b = a;
    b.set("extra", "x");
    Value list = b["list"];
    list.push_back(3);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(a["list"].size(), 2u);
    EXPECT_EQ(list.size(), 3u);

    Value deep = a.deepCopy();
    EXPECT_EQ(deep, a);
    deep.mutableDictionary().find("list")->push_back(9);
    EXPECT_EQ(a["list"].size(), 2u);
}

TEST(ValueTest, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    for (int n : {3, 9, 40, 100}) {  // 9: key hashes kept from here; 100: the hash index
        SCOPED_TRACE(n);
        Value d;
        for (int i = n - 1; i >= 0; --i) d.set("k" + std::to_string(i), i);
        d.set("k1", "replaced");
        const auto keys = d.asDictionary().keys();
        ASSERT_EQ(keys.size(), static_cast<size_t>(n));
        EXPECT_EQ(keys.front(), "k" + std::to_string(n - 1));
        EXPECT_EQ(d["k1"], Value("replaced"));
        EXPECT_TRUE(d.mutableDictionary().remove("k0"));
        EXPECT_FALSE(d.asDictionary().contains("k0"));
        EXPECT_EQ(d["k2"], Value(2));
        EXPECT_EQ(d.size(), static_cast<size_t>(n - 1));
    }
}

// Readers build dictionaries with insertOrAssign: the same order and replacement
// rules as set(), with the value made from constructor arguments.
TEST(ValueTest, DictionaryInsertOrAssignActsAsSet) {
    for (int n : {3, 9, 100}) {
        SCOPED_TRACE(n);
        Value::Dictionary made;
        Value::Dictionary set;
        for (int i = 0; i < n; ++i) {
            made.insertOrAssign("k" + std::to_string(i), int64_t(i));
            set.set("k" + std::to_string(i), i);
        }
        Value& stored = made.insertOrAssign("k1", std::string_view("replaced"));
        set.set("k1", "replaced");
        EXPECT_EQ(&stored, made.find("k1"));
        made.insertOrAssign("new").mutableArray().push_back(1);
        set.set("new", Value::array({1}));
        EXPECT_EQ(made.keys(), set.keys());
        EXPECT_EQ(Value(made), Value(set));
        EXPECT_EQ(made.keys()[1], "k1");
    }
}

TEST(ValueTest, DictionaryEqualityIgnoresOrder) {
    const Value a = Value::dictionary({{"x", 1}, {"y", 2}});
    const Value b = Value::dictionary({{"y", 2}, {"x", 1}});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Value::dictionary({{"x", 1}, {"y", 3}}));
    EXPECT_NE(a, Value::dictionary({{"x", 1}}));
}
