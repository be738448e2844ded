// Groups: round trips (every kind, number kinds kept); malformed input (errors, never
// a crash); writing (format rules, refusals); parsed documents (values kept after the
// document, writes copying out, repeated keys, lookups, copies read on threads, memory
// of documents let go on other threads).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/foundation/NSJSONSerialization.h"

namespace {

Value parse(std::string_view text, unsigned options = 0, NSError* error = nullptr) {
    auto v = NSJSONSerialization::JSONObjectWithData(text, options, error);
    return v ? *v : Value("<failed>");
}

std::string write(const Value& v, unsigned options = 0) {
    auto d = NSJSONSerialization::dataWithJSONObject(v, options);
    return d ? d->toString() : "<failed>";
}

}  // namespace

TEST(NSJSONSerializationTest, RoundTripsEveryKind) {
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
    EXPECT_EQ(write(v), "[2,2.0,100.0,true,18446744073709551616.0,0]");
}

// A repeated key keeps the place of its first appearance and the value of its last,
// in small objects and in ones large enough for the dictionary's index.
TEST(NSJSONSerializationTest, RepeatedKeyTakesTheLastValue) {
    for (int n : {2, 100}) {
        SCOPED_TRACE(n);
        std::string text = R"({"a":[1],)";
        for (int i = 0; i < n; ++i)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        text += R"("a":{"x":[true]},"k0":"again"})";
        const Value v = parse(text);
        const auto keys = v.asDictionary().keys();
        ASSERT_EQ(keys.size(), size_t(n) + 1);
        EXPECT_EQ(keys[0], "a");
        EXPECT_EQ(keys[1], "k0");
        EXPECT_EQ(v["a"], Value::dictionary({{"x", Value::array({true})}}));
        EXPECT_EQ(v["k0"], Value("again"));
        EXPECT_EQ(v["k" + std::to_string(n - 1)], Value(n - 1));
    }
}

TEST(NSJSONSerializationTest, RefusesMalformedInput) {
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
        EXPECT_EQ(error.code, 3840);
        EXPECT_FALSE(error.localizedDescription().empty());
    }
}

TEST(NSJSONSerializationTest, FragmentsNeedTheOption) {
    NSError error;
    EXPECT_FALSE(NSJSONSerialization::JSONObjectWithData("\"a\"", 0, &error));
    EXPECT_EQ(error.code, 3840);
    EXPECT_EQ(parse("\"a\"", NSJSONSerialization::NSJSONReadingAllowFragments), Value("a"));
    EXPECT_EQ(parse(" 12 ", NSJSONSerialization::NSJSONReadingAllowFragments), Value(12));
    EXPECT_EQ(parse("\xEF\xBB\xBF{}"), Value::emptyDictionary());  // byte-order mark skipped
    // Nesting just inside the limit is fine.
    EXPECT_TRUE(
        NSJSONSerialization::JSONObjectWithData(std::string(500, '[') + std::string(500, ']')));
}

TEST(NSJSONSerializationTest, WritesAsThePlatformWrites) {
    EXPECT_EQ(write(Value::dictionary({{"url", "http://a/b"}, {"n", 0.1}, {"s", "é"}})),
              R"({"url":"http:\/\/a\/b","n":0.1,"s":"é"})");
    EXPECT_EQ(write(Value::dictionary({{"a", 1}, {"b", Value::array({true, Value()})}}),
                    NSJSONSerialization::NSJSONWritingPrettyPrinted),
              "{\n  \"a\" : 1,\n  \"b\" : [\n    true,\n    null\n  ]\n}");
    EXPECT_EQ(write(Value::dictionary({{"b", 1}, {"a", 2}}),
                    NSJSONSerialization::NSJSONWritingSortedKeys),
              R"({"a":2,"b":1})");
    EXPECT_EQ(write(Value::array({"\x1f"})), R"(["\u001f"])");
}

TEST(NSJSONSerializationTest, RefusesWhatJSONCannotHold) {
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"top-level string", Value("a")},          {"data", Value::array({Value(Data{1})})},
        {"date", Value::array({Value::date(0)})},  {"infinity", Value::array({1.0 / 0.0})},
        {"invalid UTF-8", Value::array({"\xff"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        EXPECT_FALSE(NSJSONSerialization::dataWithJSONObject(c.value, 0, &error));
        EXPECT_EQ(error.domain, NSCocoaErrorDomain);
        EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(c.value));
    }
    EXPECT_EQ(write(Value("a"), NSJSONSerialization::NSJSONWritingFragmentsAllowed), "\"a\"");
}

// What is taken out of a parsed document keeps it: the reader's next document (which
// may reuse a freed document's block) changes nothing in it.
TEST(NSJSONSerializationTest, ValueTakenFromADocumentOutlivesIt) {
    Value card, title, tags;
    {
        auto doc = NSJSONSerialization::JSONObjectWithData(
            R"({"cards":[{"title":"a title longer than sixteen bytes","n":1}],"tags":["x","y"]})");
        ASSERT_TRUE(doc);
        card = (*doc)["cards"][0];
        title = card["title"];
        tags = (*doc)["tags"];
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            parse(
                R"({"cards":[{"title":"ANOTHER TITLE LONGER THAN SIXTEEN","n":2}],"tags":["p","q"]})")
                ["cards"][0]["n"],
            Value(2));
    EXPECT_EQ(title.asString(), "a title longer than sixteen bytes");
    EXPECT_EQ(card, Value::dictionary({{"title", "a title longer than sixteen bytes"}, {"n", 1}}));
    EXPECT_EQ(tags, Value::array({"x", "y"}));
    // A kept member outlives a copy of its container too.
    Value first;
    {
        Value list = tags;
        first = list[0];
    }
    tags = Value();
    EXPECT_EQ(first.asString(), "x");
}

// A reply read on one thread is often let go on another (read on a queue, dropped on the
// main thread): the memory of the document let go there serves the next one read here. Its
// strings are views of the parser's buffer, so the same buffer shows as the same address.
// The other thread stays alive until the end, so that nothing it keeps is freed meanwhile.
TEST(NSJSONSerializationTest, ADocumentLetGoOnAnotherThreadLeavesItsMemoryForTheNextRead) {
    const std::string text = R"({"title":"a title longer than sixteen bytes","n":[1,2,3]})";
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Value> handed;
    bool released = false, finish = false;
    std::thread other([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return handed.has_value(); });
        handed.reset();  // the document goes here
        released = true;
        changed.notify_all();
        changed.wait(lock, [&] { return finish; });
    });
    const char* first = nullptr;
    {
        Value doc = parse(text);
        first = doc["title"].stringView().data();
        std::lock_guard lock(mutex);
        handed = std::move(doc);
        changed.notify_all();
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
    }
    Value next = parse(text);
    EXPECT_EQ(next["title"].stringView().data(), first);
    EXPECT_EQ(next["title"].asString(), "a title longer than sixteen bytes");
    {
        std::lock_guard lock(mutex);
        finish = true;
        changed.notify_all();
    }
    other.join();
}

// `v = v[key]` where v is the only holder: the member must be taken before the
// old contents (and with them a parsed document) are dropped.
TEST(NSJSONSerializationTest, AValueCanBeReplacedByOneOfItsOwnMembers) {
    const char* text =
        R"({"n":7,"b":true,"z":null,"d":1.5,"s":"a string of more than sixteen bytes",)"
        R"("a":[1,2],"o":{"k":"v"}})";
    const std::pair<const char*, Value> members[] = {
        {"n", Value(7)},
        {"b", Value(true)},
        {"z", Value()},
        {"d", Value(1.5)},
        {"s", Value("a string of more than sixteen bytes")},
        {"a", Value::array({1, 2})},
        {"o", Value::dictionary({{"k", "v"}})},
    };
    for (const auto& [key, expected] : members) {
        Value parsed = parse(text);
        parsed = parsed[key];
        EXPECT_EQ(parsed, expected) << key;
        Value built = parse(text).deepCopy();
        built = built[key];
        EXPECT_EQ(built, expected) << key;
        Value moved = parse(text);
        moved = std::move(*moved.mutableDictionary().find(key));
        EXPECT_EQ(moved, expected) << key;
    }
}

TEST(NSJSONSerializationTest, WritesToValuesReadFromADocumentCopyThemOut) {
    const Value doc =
        parse(R"({"name":"a name of more than sixteen bytes","list":[1,"two"],"inner":{"k":"v"}})");
    const Value original = doc.deepCopy();
    Value copy = doc;
    copy.set("name", "second");
    Value list = doc["list"];
    list.push_back(3);
    Value inner = doc["inner"];
    inner.mutableDictionary().set("k", "changed");
    Value name = doc["name"];
    EXPECT_EQ(name.asString(), "a name of more than sixteen bytes");
    name = "other";
    EXPECT_EQ(doc, original);
    EXPECT_EQ(doc["name"].asString(), "a name of more than sixteen bytes");
    EXPECT_EQ(copy["name"], Value("second"));
    EXPECT_EQ(copy["list"], Value::array({1, "two"}));
    EXPECT_EQ(list, Value::array({1, "two", 3}));
    EXPECT_EQ(inner, Value::dictionary({{"k", "changed"}}));
    EXPECT_EQ(name, Value("other"));
}

// Keys are told apart by a fingerprint of their length and first and last eight
// bytes, and compared when fingerprints meet.
TEST(NSJSONSerializationTest, RepeatedKeysOfEveryShape) {
    const struct {
        const char* name;
        const char* text;
        Value expected;
        std::vector<std::string> order;
    } cases[] = {
        {"adjacent", R"({"a":1,"a":2})", Value::dictionary({{"a", 2}}), {"a"}},
        {"three times",
         R"({"k":1,"j":0,"k":2,"k":3})",
         Value::dictionary({{"k", 3}, {"j", 0}}),
         {"k", "j"}},
        {"empty key",
         R"({"":1,"b":2,"":[3]})",
         Value::dictionary({{"", Value::array({3})}, {"b", 2}}),
         {"", "b"}},
        {"same ends, other middle",
         R"({"aaaaaaaaXaaaaaaaa":1,"aaaaaaaaYaaaaaaaa":2,"aaaaaaaaXaaaaaaaa":3})",
         Value::dictionary({{"aaaaaaaaXaaaaaaaa", 3}, {"aaaaaaaaYaaaaaaaa", 2}}),
         {"aaaaaaaaXaaaaaaaa", "aaaaaaaaYaaaaaaaa"}},
        {"prefix of another",
         R"({"abc":1,"abcd":2,"ab":3})",
         Value::dictionary({{"abc", 1}, {"abcd", 2}, {"ab", 3}}),
         {"abc", "abcd", "ab"}},
        {"escaped spelling", R"({"\u0061":1,"a":2})", Value::dictionary({{"a", 2}}), {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value v = parse(c.text);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(v.size(), c.order.size());
        EXPECT_EQ(v.asDictionary().keys(), c.order);
    }
}

// Small dictionaries are scanned; a larger one gets its index on the first lookup.
TEST(NSJSONSerializationTest, LooksUpKeysBeforeAndAfterTheIndexIsMade) {
    for (int n : {3, 8, 9, 300}) {
        SCOPED_TRACE(n);
        std::string text = "{";
        Value expected = Value::emptyDictionary();
        for (int i = 0; i < n; ++i) {
            const std::string key =
                i % 2 ? "k" + std::to_string(i) : "a rather long key, number " + std::to_string(i);
            text += (i ? ",\"" : "\"") + key + "\":" + std::to_string(i);
            expected.set(key, i);
        }
        const Value v = parse(text + "}");
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round ? "after" : "before");
            EXPECT_EQ(v.find("absent"), nullptr);
            EXPECT_EQ(v.find(""), nullptr);
            for (const auto& [key, value] : expected.asDictionary())
                EXPECT_EQ(v[key], value) << key;
        }
        EXPECT_EQ(v, expected);
        EXPECT_EQ(v.asDictionary(), expected.asDictionary());
    }
}

// Copies of one document read on several threads: what each asks for (a string's
// text, an array's vector, a dictionary's index) is made once, by whichever comes
// first, and the last copy let go frees the document.
TEST(NSJSONSerializationTest, CopiesOfADocumentAreReadOnSeveralThreads) {
    std::string text = R"({"list":["one","two","three"])";
    for (int i = 0; i < 20; ++i)
        text += ",\"key " + std::to_string(i) + "\":\"a value long enough to be allocated " +
                std::to_string(i) + "\"";
    auto doc = NSJSONSerialization::JSONObjectWithData(text + "}");
    ASSERT_TRUE(doc);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([copy = *doc] {
            for (int i = 0; i < 20; ++i) {
                EXPECT_EQ(copy["key " + std::to_string(i)].asString(),
                          "a value long enough to be allocated " + std::to_string(i));
            }
            EXPECT_EQ(copy["list"].asArray().size(), 3u);
            EXPECT_EQ(copy["list"].asArray()[2].asString(), "three");
            EXPECT_EQ(copy.asDictionary().size(), 21u);
        });
    }
    doc.reset();
    for (auto& t : threads) t.join();
}
