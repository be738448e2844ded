// Groups: filtering to what JSON holds (scalars, nesting, order); text <-> dictionary;
// objects <-> dictionaries through property tables (nesting, skipped names, unknown keys,
// conversions, classes that are not registered, rings of objects).
#include <gtest/gtest.h>

#include <cmath>

#include "app/QVJsonKit.h"

namespace {

Value someData() { return Value(Data{1, 2, 3}); }
Value someDate() { return Value::date(1433118600); }

// A nested class, registered under its name.
class JsonAuthor : public QVJsonBaseProtocol {
public:
    std::string name;
    int32_t age = 0;
    std::shared_ptr<JsonAuthor> mentor;
    const std::vector<QVJsonProperty>& jsonProperties() const override {
        static const std::vector<QVJsonProperty> table = {
            QVJsonProperty::field("name", &JsonAuthor::name),
            QVJsonProperty::field("age", &JsonAuthor::age),
            QVJsonProperty::field("mentor", &JsonAuthor::mentor, "JsonAuthor"),
        };
        return table;
    }
};

// A class whose nested member names a class nobody registered.
class JsonStray : public QVJsonBaseProtocol {
public:
    std::shared_ptr<JsonAuthor> author;
    const std::vector<QVJsonProperty>& jsonProperties() const override {
        static const std::vector<QVJsonProperty> table = {
            QVJsonProperty::field("author", &JsonStray::author, "NoSuchClass"),
        };
        return table;
    }
};

class JsonCard : public QVJsonBaseProtocol {
public:
    std::string title;
    std::optional<std::string> subtitle;
    bool liked = false;
    int64_t views = 0;
    double score = 0;
    Value extra;
    std::string description = "never written";
    std::shared_ptr<JsonAuthor> author;
    const std::vector<QVJsonProperty>& jsonProperties() const override {
        static const std::vector<QVJsonProperty> table = {
            QVJsonProperty::field("title", &JsonCard::title),
            QVJsonProperty::field("subtitle", &JsonCard::subtitle),
            QVJsonProperty::field("liked", &JsonCard::liked),
            QVJsonProperty::field("views", &JsonCard::views),
            QVJsonProperty::field("score", &JsonCard::score),
            QVJsonProperty::field("extra", &JsonCard::extra),
            QVJsonProperty::field("description", &JsonCard::description),
            QVJsonProperty::field("author", &JsonCard::author, "JsonAuthor"),
        };
        return table;
    }
};

}  // namespace

class QVJsonKitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QVJsonKit::registerClass<JsonAuthor>("JsonAuthor"); }
};

TEST_F(QVJsonKitTest, KeepsOnlyWhatJsonHolds) {
    EXPECT_TRUE(QVJsonKit::isValidJsonObjectValue("text"));
    EXPECT_TRUE(QVJsonKit::isValidJsonObjectValue(3));
    EXPECT_TRUE(QVJsonKit::isValidJsonObjectValue(2.5));
    EXPECT_TRUE(QVJsonKit::isValidJsonObjectValue(true));
    EXPECT_TRUE(QVJsonKit::isValidJsonObjectValue(Value()));
    EXPECT_FALSE(QVJsonKit::isValidJsonObjectValue(someData()));
    EXPECT_FALSE(QVJsonKit::isValidJsonObjectValue(someDate()));
    EXPECT_FALSE(QVJsonKit::isValidJsonObjectValue(Value::emptyArray()));
    EXPECT_FALSE(QVJsonKit::isValidJsonObjectValue(Value::emptyDictionary()));

    // A number, an inner array of a number and a date, and a string: the date goes, the
    // order stays.
    Value array = Value::array({1, Value::array({2, someDate()}), "s", someData()});
    EXPECT_EQ(QVJsonKit::filterJsonArray(array), Value::array({1, Value::array({2}), "s"}));

    Value dictionary = Value::dictionary({
        {"n", 1},
        {"d", someDate()},
        {"inner", Value::dictionary({{"s", "x"}, {"blob", someData()}})},
        {"list", Value::array({someData(), Value::dictionary({{"t", "y"}, {"d", someDate()}})})},
        {"null", Value()},
    });
    EXPECT_EQ(QVJsonKit::filterJsonDic(dictionary),
              Value::dictionary({
                  {"n", 1},
                  {"inner", Value::dictionary({{"s", "x"}})},
                  {"list", Value::array({Value::dictionary({{"t", "y"}})})},
                  {"null", Value()},
              }));
}

TEST_F(QVJsonKitTest, WritesCompactJsonOfTheFilteredDictionary) {
    Value dictionary = Value::dictionary(
        {{"n", 1}, {"inner", Value::dictionary({{"s", "x"}, {"when", someDate()}})}});
    EXPECT_EQ(QVJsonKit::dictionaryToJsonString(dictionary), R"({"n":1,"inner":{"s":"x"}})");
    EXPECT_EQ(QVJsonKit::dictionaryToJsonString(Value::emptyDictionary()), "{}");
    // Nothing that is a dictionary: no text.
    EXPECT_EQ(QVJsonKit::dictionaryToJsonString(Value()), std::nullopt);
    EXPECT_EQ(QVJsonKit::dictionaryToJsonString(Value::array({1})), std::nullopt);
    // The writer refuses a number JSON cannot hold.
    EXPECT_EQ(QVJsonKit::dictionaryToJsonString(Value::dictionary({{"x", std::nan("")}})),
              std::nullopt);
}

TEST_F(QVJsonKitTest, ReadsJsonTextOrNothing) {
    EXPECT_EQ(QVJsonKit::jsonStringToDictionary(R"({"a":"1","b":[2,3.5]})"),
              Value::dictionary({{"a", "1"}, {"b", Value::array({2, 3.5})}}));
    EXPECT_EQ(QVJsonKit::jsonStringToDictionary("[1,2]"), Value::array({1, 2}));
    for (const char* text : {"", "not json", "{\"a\":", "12", "\"text\""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(QVJsonKit::jsonStringToDictionary(text), std::nullopt);
    }
    // A dictionary survives the round trip.
    Value dictionary = Value::dictionary({{"t", "卡片"}, {"n", -3}, {"f", false}});
    EXPECT_EQ(QVJsonKit::jsonStringToDictionary(*QVJsonKit::dictionaryToJsonString(dictionary)),
              dictionary);
}

TEST_F(QVJsonKitTest, ObjectsBecomeNestedDictionaries) {
    JsonCard card;
    card.title = "Title";
    card.liked = true;
    card.views = 1LL << 40;
    card.score = 0.5;
    card.author = std::make_shared<JsonAuthor>();
    card.author->name = "Li";
    card.author->age = 30;

    // Table order; nil values (subtitle, extra, the author's mentor) and "description" are
    // left out.
    Value dictionary = QVJsonKit::getPropertyDictionary(card);
    EXPECT_EQ(dictionary.asDictionary().keys(),
              (std::vector<std::string>{"title", "liked", "views", "score", "author"}));
    EXPECT_EQ(dictionary["author"], Value::dictionary({{"name", "Li"}, {"age", 30}}));
    EXPECT_EQ(dictionary["views"], Value(1LL << 40));
    EXPECT_EQ(QVJsonKit::objectToJsonString(card),
              R"({"title":"Title","liked":true,"views":1099511627776,"score":0.5,)"
              R"("author":{"name":"Li","age":30}})");
}

TEST_F(QVJsonKitTest, FillsObjectsFromDictionariesRecursively) {
    auto card = QVJsonKit::jsonStringToObject<JsonCard>(
        R"({"title":"T","subtitle":"S","liked":"1","views":"12","score":"2.5","extra":[1],)"
        R"("author":{"name":"Li","age":"30","mentor":{"name":"Wang"}},"unknown":1,)"
        R"("description":"ignored"})");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, "T");
    EXPECT_EQ(card->subtitle, "S");
    EXPECT_TRUE(card->liked);
    EXPECT_EQ(card->views, 12);
    EXPECT_EQ(card->score, 2.5);
    EXPECT_EQ(card->extra, Value::array({1}));
    ASSERT_TRUE(card->author);
    EXPECT_EQ(card->author->name, "Li");
    EXPECT_EQ(card->author->age, 30);
    ASSERT_TRUE(card->author->mentor);
    EXPECT_EQ(card->author->mentor->name, "Wang");
    // Filling sets by name, as the platform's key-value setter does, "description" too.
    EXPECT_EQ(card->description, "ignored");

    // A nested value that is no dictionary still makes a fresh, empty object.
    JsonCard other;
    other.author = std::make_shared<JsonAuthor>();
    other.author->name = "old";
    QVJsonKit::initObject(other, Value::dictionary({{"author", "not an object"}}));
    ASSERT_TRUE(other.author);
    EXPECT_EQ(other.author->name, "");

    // Text that does not parse gives an empty object; an empty dictionary changes nothing.
    auto empty = QVJsonKit::jsonStringToObject<JsonCard>("not json");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title, "");
    QVJsonKit::initObject(other, Value::emptyDictionary());
    EXPECT_EQ(other.author->name, "");
}

TEST_F(QVJsonKitTest, FindsTheClassNamedInPropertyAttributes) {
    JsonCard card;
    const QVJsonProperty& author = card.jsonProperties().back();
    EXPECT_EQ(author.attributes, "T@\"JsonAuthor\"");
    auto make = QVJsonKit::getPropertyClass(author);
    ASSERT_TRUE(make);
    EXPECT_TRUE(std::dynamic_pointer_cast<JsonAuthor>(make()));
    // Text and plain numbers name no registered class.
    EXPECT_FALSE(QVJsonKit::getPropertyClass(card.jsonProperties().front()));
    EXPECT_FALSE(QVJsonKit::getPropertyClass(card.jsonProperties()[2]));
    // The last match counts; the match is case-insensitive on the pattern only.
    QVJsonProperty two{
        .name = "x", .attributes = "T@\"NSString\",@\"JsonAuthor\"", .get = {}, .set = {}};
    EXPECT_TRUE(QVJsonKit::getPropertyClass(two));
    QVJsonProperty none{.name = "x", .attributes = "", .get = {}, .set = {}};
    EXPECT_FALSE(QVJsonKit::getPropertyClass(none));

    // A class that is not registered is set as a plain value, which an object member ignores.
    JsonStray stray;
    QVJsonKit::initObject(stray,
                          Value::dictionary({{"author", Value::dictionary({{"name", "x"}})}}));
    EXPECT_FALSE(stray.author);
}

TEST_F(QVJsonKitTest, ObjectsInARingStopNesting) {
    auto a = std::make_shared<JsonAuthor>();
    a->name = "a";
    a->mentor = a;  // a ring of one
    Value dictionary = QVJsonKit::getPropertyDictionary(*a);
    size_t depth = 0;
    for (const Value* level = &dictionary; level->find("mentor"); level = level->find("mentor"))
        ++depth;
    EXPECT_EQ(depth, 64u);
    a->mentor.reset();  // break the ring so the test leaks nothing
}
