// Groups: round trips (a nested graph of coded objects, value roots of every kind,
// shared objects); layout (what another app's unarchiver expects); reading archives
// laid out by the platform; damage (hostile or broken archives answer nil); limits
// on writing.
#include <gtest/gtest.h>

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/detail/BinaryPropertyList.h"

namespace {

struct Person : NSCoding {
    std::string name;
    int32_t age = 0;
    std::shared_ptr<Person> buddy;
    std::string classForKeyedArchiver() const override { return "TestPerson"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override {
        coder.encodeString(name, "name");
        coder.encodeInt32(age, "age");
        if (buddy) coder.encodeObject(buddy, "buddy");
    }
    bool initWithCoder(NSKeyedUnarchiver& coder) override {
        name = coder.decodeStringForKey("name").value_or("");
        age = coder.decodeInt32ForKey("age");
        buddy = coder.decodeObjectOfClass<Person>("buddy");
        return true;
    }
};

struct Book : NSCoding {
    std::string title;
    std::shared_ptr<Person> owner;
    double price = 0;
    bool isSigned = false;
    int64_t serial = 0;
    Value extras;
    Data cover;
    std::string classForKeyedArchiver() const override { return "TestBook"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override {
        coder.encodeString(title, "title");
        coder.encodeObject(owner, "owner");
        coder.encodeDouble(price, "price");
        coder.encodeBool(isSigned, "signed");
        coder.encodeInt64(serial, "serial");
        coder.encodeObject(extras, "$extras");  // a key the archive must escape
        coder.encodeData(cover, "cover");
    }
    bool initWithCoder(NSKeyedUnarchiver& coder) override {
        title = coder.decodeStringForKey("title").value_or("");
        owner = coder.decodeObjectOfClass<Person>("owner");
        price = coder.decodeDoubleForKey("price");
        isSigned = coder.decodeBoolForKey("signed");
        serial = coder.decodeInt64ForKey("serial");
        extras = coder.decodeObjectForKey("$extras").value_or(Value());
        cover = coder.decodeDataForKey("cover").value_or(Data());
        return !title.empty();  // a book without a title is refused
    }
};

struct Shelf : NSCoding {
    std::vector<std::shared_ptr<Book>> books;
    std::vector<std::pair<std::string, std::shared_ptr<Person>>> readers;
    std::string classForKeyedArchiver() const override { return "TestShelf"; }
    std::vector<std::string> superclassesForKeyedArchiver() const override {
        return {"TestFurniture", "NSObject"};
    }
    void encodeWithCoder(NSKeyedArchiver& coder) const override {
        coder.encodeObject(books, "books");
        coder.encodeObject(readers, "readers");
    }
    bool initWithCoder(NSKeyedUnarchiver& coder) override {
        books = coder.decodeArrayOfObjectsOfClass<Book>("books").value_or(decltype(books){});
        readers =
            coder.decodeDictionaryOfObjectsOfClass<Person>("readers").value_or(decltype(readers){});
        return true;
    }
};

class NSKeyedArchiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSKeyedUnarchiver::setClass<Person>("TestPerson");
        NSKeyedUnarchiver::setClass<Book>("TestBook");
        NSKeyedUnarchiver::setClass<Shelf>("TestShelf");
    }

    static std::shared_ptr<Shelf> sampleShelf() {
        auto ann = std::make_shared<Person>();
        ann->name = "安娜";
        ann->age = 31;
        auto bob = std::make_shared<Person>();
        bob->name = "Bob";
        bob->age = -4;
        auto shelf = std::make_shared<Shelf>();
        for (int i = 0; i < 3; ++i) {
            auto book = std::make_shared<Book>();
            book->title = "记录字句 " + std::to_string(i);
            book->owner = ann;  // shared by every book
            book->price = 12.5 * i;
            book->isSigned = i == 1;
            book->serial = (int64_t(1) << 40) + i;
            book->extras = Value::dictionary({{"tags", Value::array({"a", "b"})},
                                              {"added", Value::date(1426325213.5)},
                                              {"missing", Value()}});
            book->cover = Data{0, 1, 2, uint8_t(i)};
            shelf->books.push_back(book);
        }
        shelf->readers = {{"ann", ann}, {"bob", bob}};
        return shelf;
    }

    static Value plistOf(const Data& archive) {
        auto plist = NSPropertyListSerialization::propertyListWithData(archive);
        EXPECT_TRUE(plist);
        return plist.value_or(Value());
    }
    static Value uid(int64_t n) { return Value::dictionary({{"CF$UID", n}}); }
    static Data writeArchive(const Value& plist) {
        auto data = BinaryPropertyList::write(plist, true, BinaryPropertyList::Limits{});
        EXPECT_TRUE(data);
        return data.value_or(Data());
    }
    static Value archive(Value::Array objects, Value top) {
        return Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                                  {"$version", 100000},
                                  {"$top", std::move(top)},
                                  {"$objects", Value(std::move(objects))}});
    }
};

}  // namespace

TEST_F(NSKeyedArchiverTest, RoundTripsANestedObjectGraph) {
    const auto shelf = sampleShelf();
    auto data = NSKeyedArchiver::archivedDataWithRootObject(shelf);
    ASSERT_TRUE(data);
    NSError error;
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<Shelf>(*data, &error);
    ASSERT_TRUE(back) << error.stringForKey(NSDebugDescriptionErrorKey);
    ASSERT_EQ(back->books.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Book& want = *shelf->books[i];
        const Book& got = *back->books[i];
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.price, want.price);
        EXPECT_EQ(got.isSigned, want.isSigned);
        EXPECT_EQ(got.serial, want.serial);
        EXPECT_EQ(got.cover, want.cover);
        // Null has no place in a property list but does in an archive (NSNull).
        EXPECT_EQ(got.extras, want.extras);
        ASSERT_TRUE(got.owner);
        EXPECT_EQ(got.owner->name, "安娜");
        EXPECT_EQ(got.owner->age, 31);
    }
    // One person shared by the books and the readers comes back as one object.
    EXPECT_EQ(back->books[0]->owner, back->books[2]->owner);
    ASSERT_EQ(back->readers.size(), 2u);
    EXPECT_EQ(back->readers[0].first, "ann");
    EXPECT_EQ(back->readers[0].second, back->books[0]->owner);
    EXPECT_EQ(back->readers[1].second->age, -4);
    // Asked for the wrong class, or as a plain value, the root is nil.
    EXPECT_FALSE(NSKeyedUnarchiver::unarchivedObjectOfClass<Book>(*data));
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(*data));
    // An array root (as the login state keeps its books).
    auto books = NSKeyedArchiver::archivedDataWithRootObject(shelf->books);
    ASSERT_TRUE(books);
    auto booksBack = NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<Book>(*books);
    ASSERT_TRUE(booksBack);
    EXPECT_EQ(booksBack->size(), 3u);
    EXPECT_FALSE(NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<Person>(*books));
    auto none = NSKeyedArchiver::archivedDataWithRootObject(std::vector<std::shared_ptr<Book>>{});
    EXPECT_EQ(NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<Book>(*none)->size(), 0u);
}

TEST_F(NSKeyedArchiverTest, RoundTripsValueRootsOfEveryKind) {
    Value::Array many;
    for (int i = 0; i < 40; ++i) many.push_back(i % 2 ? Value("same text") : Value(i));
    const Value cases[] = {
        Value("text"),
        Value(""),
        Value(7),
        Value(-1),
        Value(2.5),
        Value(true),
        Value::date(-100.25),
        Value(Data{9, 8, 7}),
        Value(),
        Value::emptyArray(),
        Value::emptyDictionary(),
        Value(many),
        Value::dictionary({{"pxtoken", "e3a9"},
                           {"$dollar", 1},
                           {"nested", Value::dictionary({{"a", Value::array({Value(), 1.5})}})}}),
    };
    for (const Value& value : cases) {
        SCOPED_TRACE(value.description());
        auto data = NSKeyedArchiver::archivedDataWithRootObject(value);
        ASSERT_TRUE(data);
        auto back = NSKeyedUnarchiver::unarchiveObjectWithData(*data);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value);
    }
}

TEST_F(NSKeyedArchiverTest, WritesThePlatformsLayout) {
    NSKeyedArchiver archiver;
    archiver.encodeObject(
        Value::dictionary({{"k", Value::array({"v", Value::date(978307200 + 60)})}}), "dict");
    archiver.encodeObject(Value(Data{1}), "data");
    archiver.encodeBool(true, "flag");
    archiver.encodeInt32(5, "$count");
    auto data = archiver.encodedData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(BinaryPropertyList::hasMagic(data->bytes(), data->length()));
    const Value plist = plistOf(*data);
    EXPECT_EQ(plist["$archiver"], Value("NSKeyedArchiver"));
    EXPECT_EQ(plist["$version"], Value(100000));
    const Value& objects = plist["$objects"];
    EXPECT_EQ(objects[0], Value("$null"));
    const Value& top = plist["$top"];
    EXPECT_EQ(top["flag"], Value(true));
    EXPECT_EQ(top["$$count"], Value(5));  // "$" keys escaped
    auto at = [&](const Value& ref) -> const Value& {
        return objects[ref["CF$UID"].integerValue()];
    };
    EXPECT_EQ(at(top["data"]), Value(Data{1}));  // data stored plain

    const Value& dict = at(top["dict"]);
    EXPECT_EQ(at(dict["$class"])["$classname"], Value("NSMutableDictionary"));
    EXPECT_EQ(at(dict["$class"])["$classes"],
              Value::array({"NSMutableDictionary", "NSDictionary", "NSObject"}));
    EXPECT_EQ(at(dict["NS.keys"][0]), Value("k"));
    const Value& array = at(dict["NS.objects"][0]);
    EXPECT_EQ(at(array["$class"])["$classname"], Value("NSMutableArray"));
    EXPECT_EQ(at(array["NS.objects"][0]), Value("v"));  // strings stored plain
    const Value& date = at(array["NS.objects"][1]);
    EXPECT_EQ(at(date["$class"])["$classname"], Value("NSDate"));
    EXPECT_EQ(date["NS.time"], Value(60.0));  // seconds since 2001

    // A coded object: its keys, and "$classes" with the superclasses it names.
    auto shelf = NSKeyedArchiver::archivedDataWithRootObject(sampleShelf());
    const Value shelfPlist = plistOf(*shelf);
    const Value& root = shelfPlist["$objects"][shelfPlist["$top"]["root"]["CF$UID"].integerValue()];
    const Value& shelfClass = shelfPlist["$objects"][root["$class"]["CF$UID"].integerValue()];
    EXPECT_EQ(shelfClass["$classes"], Value::array({"TestShelf", "TestFurniture", "NSObject"}));
    EXPECT_TRUE(root.find("books") && root.find("readers"));
}

TEST_F(NSKeyedArchiverTest, ReadsArchivesAsThePlatformLaysThemOut) {
    // Forms our archiver does not write but other apps' archivers do: mutable
    // strings and data in dictionaries, a set, a date with an integer time, an
    // immutable NSArray with inline members, and an XML archive.
    const Value objects = Value::array({
        "$null",
        Value::dictionary({{"NS.keys", Value::array({uid(2), uid(3), uid(4), uid(5)})},
                           {"NS.objects", Value::array({uid(6), uid(8), uid(9), uid(11)})},
                           {"$class", uid(12)}}),
        "s",
        "d",
        "set",
        "when",
        Value::dictionary({{"NS.string", "mutable"}, {"$class", uid(7)}}),
        Value::dictionary(
            {{"$classname", "NSMutableString"},
             {"$classes", Value::array({"NSMutableString", "NSString", "NSObject"})}}),
        Value::dictionary({{"NS.data", Value(Data{4, 2})}, {"$class", uid(13)}}),
        Value::dictionary({{"NS.objects", Value::array({uid(10)})}, {"$class", uid(14)}}),
        1,
        Value::dictionary({{"NS.time", 0}, {"$class", uid(15)}}),
        Value::dictionary({{"$classname", "NSDictionary"},
                           {"$classes", Value::array({"NSDictionary", "NSObject"})}}),
        Value::dictionary({{"$classname", "NSMutableData"},
                           {"$classes", Value::array({"NSMutableData", "NSData", "NSObject"})}}),
        Value::dictionary(
            {{"$classname", "NSSet"}, {"$classes", Value::array({"NSSet", "NSObject"})}}),
        Value::dictionary(
            {{"$classname", "NSDate"}, {"$classes", Value::array({"NSDate", "NSObject"})}}),
    });
    const Value plist = archive(objects.asArray(), Value::dictionary({{"root", uid(1)}}));
    const Value expected = Value::dictionary({{"s", "mutable"},
                                              {"d", Value(Data{4, 2})},
                                              {"set", Value::array({1})},
                                              {"when", Value::date(978307200)}});
    EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithData(writeArchive(plist)), expected);
    auto xml = NSPropertyListSerialization::dataWithPropertyList(
        plist, NSPropertyListSerialization::NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(xml);
    EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithData(*xml), expected);
}

TEST_F(NSKeyedArchiverTest, UnknownClassesAndRefusedObjectsAreNil) {
    auto shelf = sampleShelf();
    shelf->books[1]->title.clear();  // initWithCoder refuses it
    auto data = NSKeyedArchiver::archivedDataWithRootObject(shelf);
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<Shelf>(*data);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->books.empty());  // a collection holding nil is not an array of books

    const Value plist =
        archive(Value::Array{"$null", Value::dictionary({{"$class", uid(2)}}),
                             Value::dictionary({{"$classname", "NoSuchClass"},
                                                {"$classes", Value::array({"NoSuchClass"})}})},
                Value::dictionary({{"root", uid(1)}}));
    NSError error;
    EXPECT_FALSE(NSKeyedUnarchiver::unarchivedObjectOfClass<Person>(writeArchive(plist), &error));
    EXPECT_TRUE(error.domain.empty());  // nil, but no damage
}

struct DamageCase {
    const char* name;
    Data data;
};

TEST_F(NSKeyedArchiverTest, DamagedArchivesAnswerNil) {
    const Data good = *NSKeyedArchiver::archivedDataWithRootObject(sampleShelf());
    const Value plist = plistOf(good);
    auto edited = [&](auto change) {
        Value copy = plist.deepCopy();
        change(copy);
        return writeArchive(copy);
    };
    auto rootObject = [](Value& p) -> Value& {
        const int64_t root = p["$top"]["root"]["CF$UID"].integerValue();
        return p.mutableDictionary().find("$objects")->mutableArray()[root];
    };
    const size_t count = plist["$objects"].size();

    std::vector<DamageCase> cases = {
        {.name = "empty", .data = Data()},
        {.name = "not a property list", .data = Data::fromString("NSKeyedArchiver")},
        {.name = "truncated", .data = good.subdataWithRange(NSMakeRange(0, good.length() / 2))},
        {.name = "other archiver",
         .data = edited([](Value& p) { p.set("$archiver", "NSArchiver"); })},
        {.name = "other version", .data = edited([](Value& p) { p.set("$version", 99); })},
        {.name = "no $null first", .data = edited([](Value& p) {
                                       p.mutableDictionary().find("$objects")->mutableArray()[0] =
                                           Value("x");
                                   })},
        {.name = "no $top", .data = edited([](Value& p) { p.mutableDictionary().remove("$top"); })},
        {.name = "root out of range",
         .data = edited([&](Value& p) {
             p.set("$top", Value::dictionary({{"root", uid(int64_t(count) + 5)}}));
         })},
        {.name = "class out of range",
         .data = edited([&](Value& p) { rootObject(p).set("$class", uid(int64_t(count))); })},
        {.name = "no class",
         .data = edited([&](Value& p) { rootObject(p).mutableDictionary().remove("$class"); })},
        {.name = "class is a string",
         .data = edited([&](Value& p) { rootObject(p).set("$class", uid(0)); })},
        {.name = "object refers to itself",
         .data = edited([&](Value& p) { rootObject(p).set("books", p["$top"]["root"]); })},
        {.name = "object is an inline array",
         .data = edited([&](Value& p) { rootObject(p) = Value::array({1}); })},
    };
    // A chain of 300 arrays, each inside the next: deeper than the cap.
    Value::Array chain{"$null"};
    for (int i = 1; i <= 300; ++i)
        chain.push_back(
            Value::dictionary({{"NS.objects", Value::array({uid(i + 1)})}, {"$class", uid(302)}}));
    chain.push_back(1);
    chain.push_back(
        Value::dictionary({{"$classname", "NSArray"}, {"$classes", Value::array({"NSArray"})}}));
    cases.push_back({.name = "too deep",
                     .data = writeArchive(archive(chain, Value::dictionary({{"root", uid(1)}})))});
    // 40 levels of [next, next]: a few hundred bytes that would expand to 2^40 values.
    Value::Array doubling{"$null"};
    for (int i = 1; i <= 40; ++i)
        doubling.push_back(Value::dictionary(
            {{"NS.objects", Value::array({uid(i + 1), uid(i + 1)})}, {"$class", uid(42)}}));
    doubling.push_back(1);
    doubling.push_back(
        Value::dictionary({{"$classname", "NSArray"}, {"$classes", Value::array({"NSArray"})}}));
    cases.push_back(
        {.name = "exponential sharing",
         .data = writeArchive(archive(doubling, Value::dictionary({{"root", uid(1)}})))});
    // A dictionary whose keys and objects do not pair up, and an array holding nil.
    const Value classes = Value::dictionary(
        {{"$classname", "NSDictionary"}, {"$classes", Value::array({"NSDictionary"})}});
    cases.push_back({.name = "keys and objects differ",
                     .data = writeArchive(archive(
                         Value::Array{"$null",
                                      Value::dictionary({{"NS.keys", Value::array({uid(2)})},
                                                         {"NS.objects", Value::emptyArray()},
                                                         {"$class", uid(3)}}),
                                      "k", classes},
                         Value::dictionary({{"root", uid(1)}})))});
    cases.push_back({.name = "array holding nil",
                     .data = writeArchive(archive(
                         Value::Array{"$null",
                                      Value::dictionary({{"NS.objects", Value::array({uid(0)})},
                                                         {"$class", uid(2)}}),
                                      Value::dictionary({{"$classname", "NSArray"},
                                                         {"$classes", Value::array({"NSArray"})}})},
                         Value::dictionary({{"root", uid(1)}})))});

    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        EXPECT_FALSE(NSKeyedUnarchiver::unarchivedObjectOfClass<Shelf>(c.data, &error));
        EXPECT_EQ(error.code, NSKeyedUnarchiver::NSCoderReadCorruptError);
        EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(c.data));
    }

    // Our own archiver writes a cycle it is given, and the reader refuses it.
    auto narcissus = std::make_shared<Person>();
    narcissus->name = "N";
    narcissus->buddy = narcissus;
    auto cyclic = NSKeyedArchiver::archivedDataWithRootObject(narcissus);
    narcissus->buddy.reset();
    ASSERT_TRUE(cyclic);
    EXPECT_FALSE(NSKeyedUnarchiver::unarchivedObjectOfClass<Person>(*cyclic));
}

TEST_F(NSKeyedArchiverTest, RefusesToArchiveWhatNoArchiveHolds) {
    Value deep = Value(1);
    for (size_t i = 0; i < NSKeyedArchiver::kMaxDepth + 1; ++i) deep = Value::array({deep});
    EXPECT_FALSE(NSKeyedArchiver::archivedDataWithRootObject(deep));
    EXPECT_FALSE(NSKeyedArchiver::archivedDataWithRootObject(Value(std::string("\xFF"))));
    // Encoding after the end is ignored; the data stays what it was.
    NSKeyedArchiver archiver;
    archiver.encodeInt32(1, "a");
    auto first = archiver.encodedData();
    archiver.encodeInt32(2, "b");
    EXPECT_EQ(archiver.encodedData(), first);
}
