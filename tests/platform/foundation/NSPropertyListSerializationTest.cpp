// Groups: round trips (every value kind, both forms); interchange (lists written by
// Python's plistlib, UIDs); hostile binary lists (truncated, out of range, cyclic,
// huge counts, deep, exponential sharing); hostile XML; writing refusals.
#include <expat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/SourceTree.h"

using PL = NSPropertyListSerialization;

namespace {

// A file that can't be opened gives empty Data and no error here; the test then fails where the
// list is parsed.
Data readFixture(const std::string& name) {
    std::ifstream in(SourceTree::path("tests/platform/foundation/data/" + name), std::ios::binary);
    return Data(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

// Shared by several tests. The one for Python's lists starts from this dictionary and removes or
// replaces entries, so a key added or changed here must also match the fixture files or be
// adjusted there.
Value everyKind() {
    Value::Dictionary d;
    d.set("string", "hello");
    d.set("unicode", "记录字句 😀 é");
    d.set("empty", "");
    d.set("int", 42);
    d.set("negative", -7);
    d.set("min", std::numeric_limits<int64_t>::min());
    d.set("max", std::numeric_limits<int64_t>::max());
    d.set("real", 3.25);
    d.set("tiny real", 1e-300);
    d.set("yes", true);
    d.set("no", false);
    d.set("date", Value::date(1426325213));
    d.set("date before 1970", Value::date(-2208988800));  // 1900
    // The last second of the year 9999 in UTC, counted from 1970.
    d.set("date in 9999", Value::date(253402300799));
    d.set("data", Value(Data{0, 1, 2, 255}));
    d.set("empty data", Value(Data()));
    d.set("array", Value::array({1, "two", 3.5, Value::emptyArray(), Value::emptyDictionary()}));
    Value::Array longArray;
    for (int i = 0; i < 300; ++i) longArray.push_back(i * 1000);  // counts and refs past one byte
    d.set("long", Value(longArray));
    // Longer than 65535, so the length doesn't fit in two bytes either.
    d.set("long string", std::string(70000, 'z'));
    d.set("nested", Value::dictionary({{"a", Value::dictionary({{"b", Value::array({true})}})}}));
    return Value(std::move(d));
}

// A binary list made by hand: objects in order, one-byte offsets and references.
struct Trailer {
    // offsetSize sets both the width handMade writes and the number in the trailer. refSize goes
    // into the trailer alone: the caller must already have written the references in the objects
    // at that width.
    int offsetSize = 1, refSize = 1;
    // Left unset, these take the true values: the number of objects, object 0 as the top, and the
    // real position of the offset table. Setting one makes the trailer lie about an otherwise
    // sound list.
    std::optional<uint64_t> count{}, top{}, table{};
};
// Writes the 8-byte header, the objects, the offset table and a 32-byte trailer (6 zero bytes, two
// sizes, three 8-byte numbers), all numbers big-endian. For the single object {0x10, 7} the object
// sits at 8 and the table at 10, holding the byte 8, and the whole is 8 + 2 + 1 + 32 = 43 bytes.
// The objects are copied as given, so malformed ones pass through unchanged.
Data handMade(const std::vector<std::vector<uint8_t>>& objects, Trailer t = {}) {
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), o.begin(), o.end());
    }
    const uint64_t table = out.size();
    // An offset keeps just its low offsetSize bytes, so a list with objects beyond byte 255 needs
    // a size of 2. A size of 0 writes no table at all.
    for (uint64_t off : offsets)
        for (int i = t.offsetSize - 1; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(off >> (8 * i)));
    auto be64 = [&](uint64_t v) {
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<uint8_t>(t.offsetSize));
    out.push_back(static_cast<uint8_t>(t.refSize));
    be64(t.count.value_or(objects.size()));
    be64(t.top.value_or(0));
    be64(t.table.value_or(table));
    return Data(std::move(out));
}

}  // namespace

TEST(NSPropertyListSerializationTest, RoundTripsEveryValueKindInBothForms) {
    const Value value = everyKind();
    for (auto format : {PL::NSPropertyListBinaryFormat_v1_0, PL::NSPropertyListXMLFormat_v1_0}) {
        SCOPED_TRACE(format);
        NSError error;
        auto data = PL::dataWithPropertyList(value, format, 0, &error);
        ASSERT_TRUE(data) << error.localizedDescription();
        // Starts zeroed, so the comparison below depends on the reader reporting the format it
        // recognised.
        PL::NSPropertyListFormat found{};
        auto back = PL::propertyListWithData(*data, 0, &found, &error);
        ASSERT_TRUE(back) << error.stringForKey(NSDebugDescriptionErrorKey);
        EXPECT_EQ(found, format);
        EXPECT_EQ(*back, value);
    }
    // A top level of any kind, and the fractions of a date in the binary form.
    for (const Value& top : {Value("just text"), Value(-1), Value::date(1.25), Value(Data{7})}) {
        SCOPED_TRACE(top.description());
        auto data = PL::dataWithPropertyList(top, PL::NSPropertyListBinaryFormat_v1_0);
        ASSERT_TRUE(data);
        EXPECT_EQ(PL::propertyListWithData(*data), top);
    }
}

// A list with large data: written in pieces that are, one after another, the list
// dataWithPropertyList writes, the large data a piece sharing the value's bytes; read
// back, the large data shares the list's bytes and the small data is copied.
TEST(NSPropertyListSerializationTest, LargeDataIsWrittenAndReadWithoutCopies) {
    // The sizes are chosen around half the list. The whole is a little over 270,000 bytes, so
    // 200,000 is more than half and is shared when read, while 70,000 is less and is copied.
    const Data large(std::vector<uint8_t>(200'000, 0x5A));
    const Value list = Value::dictionary({{"large", large},
                                          {"small", Data{1, 2, 3}},
                                          {"again", Data(std::vector<uint8_t>(70'000, 7))},
                                          {"text", "tekst"}});
    const auto whole = PL::dataWithPropertyList(list, PL::NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(whole);
    const auto pieces = PL::binaryPiecesWithPropertyList(list);
    ASSERT_TRUE(pieces);
    Data joined;
    bool sharesLarge = false;
    for (const Data& piece : *pieces) {
        joined.appendData(piece);
        // Compares addresses, not contents: it holds only if neither building the dictionary nor
        // cutting the pieces copied the large bytes.
        sharesLarge = sharesLarge || piece.bytes() == large.bytes();
    }
    EXPECT_EQ(joined, *whole);
    EXPECT_TRUE(sharesLarge);
    // The order is list, data, list, data, list. The 70,000 bytes get a piece of their own when
    // written although they are copied when read, so the two directions don't use the same limit.
    EXPECT_EQ(pieces->size(), 5u);  // two large data, each between parts of the list

    const auto back = PL::propertyListWithData(*whole);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
    const uint8_t* start = whole->bytes();
    // Tells shared from copied bytes by where they start. It points into the bytes of whole, which
    // must stay alive and unchanged while this is used.
    const auto within = [&](const Data& d) {
        return d.bytes() >= start && d.bytes() < start + whole->length();
    };
    EXPECT_TRUE(within((*back)["large"].asData()));
    EXPECT_FALSE(within((*back)["small"].asData()));
    EXPECT_FALSE(within((*back)["again"].asData()));  // under half the list: copied
}

// Whether a conforming XML parser (expat) takes the bytes as well-formed.
bool isWellFormedXML(const Data& xml) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    // The final 1 says that no more input follows, so a document that breaks off counts as an
    // error instead of as waiting for the rest.
    const bool ok = XML_Parse(parser, reinterpret_cast<const char*>(xml.bytes()),
                              static_cast<int>(xml.length()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// The XML form keeps each value exactly, in a file XML parsers accept, or refuses to
// write it; it never writes something else.
TEST(NSPropertyListSerializationTest, XMLFormKeepsValuesExactlyOrRefuses) {
    // readBack is kept apart from value because a date may come back changed: the XML form holds
    // whole seconds.
    struct Case {
        const char* name;
        Value value;
        std::optional<Value> readBack;  // nullopt: refused
    };
    const double lateIn1999 = 946684799.5;  // 1999-12-31 23:59:59.5 UTC
    // Dates go down to the whole second, on either side of 1970 and 2001: -0.5 becomes -1, not 0,
    // and 946684799.5 becomes 946684799. The strings with a NUL are built with an explicit length,
    // since a plain literal would end at the NUL. Cut there, the keys "k\0a" and "k\0b" would both
    // be "k" and one entry would be lost, which is why such a list is refused.
    const Case cases[] = {
        {"keys apart only after a NUL",
         Value::dictionary({{std::string("k\0a", 3), 1}, {std::string("k\0b", 3), 2}}),
         std::nullopt},
        {"text with a NUL", Value(std::string("a\0b", 3)), std::nullopt},
        {"control character", Value("bell\x07"), std::nullopt},
        {"U+FFFF", Value("\xEF\xBF\xBF"), std::nullopt},
        {"fraction of a second before 2001", Value::date(lateIn1999), Value::date(946684799)},
        {"fraction of a second before 1970", Value::date(-0.5), Value::date(-1)},
        {"fraction after 2001", Value::date(1426325213.75), Value::date(1426325213)},
        {"negative zero", Value(-0.0), Value(-0.0)},
        {"line ends and markup", Value("a\r\nb\rc & <d> ]]> \t"), Value("a\r\nb\rc & <d> ]]> \t")},
        {"infinity", Value::array({HUGE_VAL, -HUGE_VAL}), Value::array({HUGE_VAL, -HUGE_VAL})},
        {"shortest reals", Value::array({0.1, 1e-300, 1.7976931348623157e308, 3.0}),
         Value::array({0.1, 1e-300, 1.7976931348623157e308, 3.0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        auto data = PL::dataWithPropertyList(c.value, PL::NSPropertyListXMLFormat_v1_0, 0, &error);
        // The question whether a value can be written must get the same answer as writing it: yes
        // exactly where something is expected back.
        EXPECT_EQ(PL::propertyList(c.value, PL::NSPropertyListXMLFormat_v1_0),
                  c.readBack.has_value());
        if (!c.readBack) {
            EXPECT_FALSE(data) << data->toString();
            EXPECT_EQ(error.code, PL::NSPropertyListWriteInvalidError);
            // The binary form holds any text.
            auto binary = PL::dataWithPropertyList(c.value, PL::NSPropertyListBinaryFormat_v1_0);
            ASSERT_TRUE(binary);
            // Shows that the refusal belongs to the XML form and that the value itself is sound.
            EXPECT_EQ(PL::propertyListWithData(*binary), c.value);
            continue;
        }
        ASSERT_TRUE(data) << error.stringForKey(NSDebugDescriptionErrorKey);
        EXPECT_TRUE(isWellFormedXML(*data)) << data->toString();
        auto back = PL::propertyListWithData(*data, 0, nullptr, &error);
        ASSERT_TRUE(back) << error.stringForKey(NSDebugDescriptionErrorKey) << data->toString();
        EXPECT_EQ(*back, *c.readBack) << data->toString();
        // -0.0 == 0.0 is true, so the comparison above can't notice a lost sign; the sign bit is
        // compared separately.
        if (c.value.isReal()) {
            EXPECT_EQ(std::signbit(back->doubleValue()), std::signbit(c.value.doubleValue()));
        }
    }
}

// Both fixtures, binary and XML, must read as one and the same value, built here from everyKind
// with some entries removed, replaced or added. A change to it means changing both fixture files.
TEST(NSPropertyListSerializationTest, ReadsListsWrittenByPythonsPlistlib) {
    Value::Dictionary expected = everyKind().asDictionary();
    for (const char* gone :
         {"tiny real", "date before 1970", "date in 9999", "empty data", "long string"})
        expected.remove(gone);
    expected.set("big", int64_t(1) << 40);
    expected.set("huge", Value(std::numeric_limits<uint64_t>::max()));  // beyond int64: a real
    Value::Array twenty;
    // Twenty elements are more than the 14 a marker's low four bits can count, so in the binary
    // file the count follows as an integer of its own. The twenty bytes of "data" do the same for
    // data.
    for (int i = 0; i < 20; ++i) twenty.push_back(i);
    expected.set("long", Value(twenty));
    expected.set("array",
                 Value::array({1, "two", 3.0, Value::emptyArray(), Value::emptyDictionary()}));
    expected.set("data", [] {
        Data d;
        for (uint8_t i = 0; i < 20; ++i) d.appendBytes(&i, 1);
        return Value(d);
    }());
    expected.set(
        "nested",
        Value::dictionary(
            {{"a", Value::dictionary({{"b", Value::dictionary({{"c", Value::array({true})}})}})}}));
    const Value pair = Value::array({"x", "y"});
    expected.set("shared", Value::array({pair, pair}));

    for (const char* name : {"python.bplist", "python.xml.plist"}) {
        SCOPED_TRACE(name);
        NSError error;
        auto value = PL::propertyListWithData(readFixture(name), 0, nullptr, &error);
        ASSERT_TRUE(value) << error.stringForKey(NSDebugDescriptionErrorKey);
        EXPECT_EQ(*value, Value(expected));
    }
}

TEST(NSPropertyListSerializationTest, ReadsUIDsAsTheirXMLForm) {
    // [UID 5] as keyed archives hold them.
    const Data data = handMade({{0xA1, 1}, {0x80, 5}});
    // 0xA1 is an array of one element, whose reference is object 1; 0x80 is a UID stored in one
    // byte, here 5. It is read as a dictionary with the single key CF$UID.
    EXPECT_EQ(PL::propertyListWithData(data), Value::array({Value::dictionary({{"CF$UID", 5}})}));
}

struct HostileCase {
    const char* name;
    Data data;
};

TEST(NSPropertyListSerializationTest, RefusesHostileBinaryLists) {
    // 0xA2 is an array of two that refers to objects 1 and 2, 0x51 a string of one character, 0x10
    // a one-byte integer. It is read successfully first, so that the refusals below come from what
    // each case changes and not from how handMade builds lists. It is 50 bytes long: 8 of header,
    // 7 of objects, 3 of offsets, 32 of trailer.
    const Data good = handMade({{0xA2, 1, 2}, {0x51, 'a'}, {0x10, 7}});
    ASSERT_EQ(PL::propertyListWithData(good), Value::array({"a", 7}));

    // A marker's high four bits give the kind and the low four the count; 0xF there means that an
    // integer with the count follows. So 0xAF 0x13 announces an array with an eight-byte count,
    // 2^62 - 1, and for integers the low bits are a power of two: 0x15 means 32 bytes. The 16-byte
    // integer has a 1 just above its low eight bytes, which makes it 2^64. In several of the
    // cut-off cases the offset table and trailer would supply the missing bytes, so an object has
    // to be held to the end of the objects, not of the file.
    std::vector<HostileCase> cases = {
        {.name = "magic only", .data = Data::fromString("bplist00")},
        {.name = "empty", .data = Data()},
        {.name = "unknown version",
         .data = Data::fromString("bplist15 and more bytes than a trailer holds....")},
        {.name = "offset table past the end",
         .data = handMade({{0xA2, 1, 2}, {0x51, 'a'}, {0x10, 7}}, {.table = 200})},
        {.name = "offset table inside the header", .data = handMade({{0x10, 7}}, {.table = 3})},
        {.name = "count larger than the table", .data = handMade({{0x10, 7}}, {.count = 1000})},
        {.name = "huge object count", .data = handMade({{0x10, 7}}, {.count = uint64_t(1) << 62})},
        {.name = "no objects", .data = handMade({{0x10, 7}}, {.count = 0})},
        {.name = "top object out of range", .data = handMade({{0x10, 7}}, {.top = 1})},
        {.name = "offset size zero", .data = handMade({{0x10, 7}}, {.offsetSize = 0})},
        {.name = "reference size nine", .data = handMade({{0x10, 7}}, {.refSize = 9})},
        {.name = "reference out of range", .data = handMade({{0xA1, 9}})},
        {.name = "array refers to itself", .data = handMade({{0xA1, 0}})},
        {.name = "cycle through a dictionary",
         .data = handMade({{0xA1, 1}, {0xD1, 2, 0}, {0x51, 'k'}})},
        {.name = "huge array count",
         .data = handMade({{0xAF, 0x13, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})},
        {.name = "negative count",
         .data = handMade({{0x4F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})},
        {.name = "string longer than the data", .data = handMade({{0x5F, 0x11, 0xFF, 0xFF, 'a'}})},
        {.name = "UTF-16 string longer than the data", .data = handMade({{0x64, 0, 'a'}})},
        {.name = "count marker cut off", .data = handMade({{0x5F}})},
        {.name = "integer cut off", .data = handMade({{0x13, 1, 2}})},
        {.name = "integer of 32 bytes", .data = handMade({{0x15, 0}})},
        {.name = "16-byte integer beyond 64 bits",
         .data = handMade({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}})},
        {.name = "unknown marker", .data = handMade({{0x70}})},
        {.name = "fill byte as object", .data = handMade({{0x0F}})},
        {.name = "dictionary key is a number", .data = handMade({{0xD1, 1, 1}, {0x10, 7}})},
        {.name = "UID of 9 bytes", .data = handMade({{0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9}})},
    };
    // Cut the good list at every length.
    for (size_t cut = 0; cut < good.length(); ++cut)
        cases.push_back({.name = "truncated", .data = good.subdataWithRange(NSMakeRange(0, cut))});
    // An offset pointing into the trailer.
    Data intoTrailer = good;
    // The offset table starts at 50 - 32 - 3 = 15, and its first entry belongs to the top array.
    // It now says 40, which is inside the file but past the trailer's start at 18.
    intoTrailer.mutableBytes()[good.length() - 32 - 3] = static_cast<uint8_t>(good.length() - 10);
    cases.push_back({.name = "offset into the trailer", .data = intoTrailer});

    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        EXPECT_FALSE(PL::propertyListWithData(c.data, 0, nullptr, &error));
        EXPECT_EQ(error.domain, NSCocoaErrorDomain);
        // Either code passes for any case, because the cases mix damaged lists with one of an
        // unknown version. What counts is that nothing is returned and that the error is filled
        // in.
        EXPECT_TRUE(error.code == PL::NSPropertyListReadCorruptError ||
                    error.code == PL::NSPropertyListReadUnknownVersionError);
    }
}

TEST(NSPropertyListSerializationTest, CapsNestingAndSharedExpansion) {
    // 600 arrays, each holding the next: deeper than the cap.
    std::vector<std::vector<uint8_t>> deep;
    // Object i refers to object i + 1. Six hundred objects don't fit one-byte references, so two
    // bytes are written, high byte first: object 255 refers to 256 as 0x01 0x00. The last array
    // refers to the integer added after the loop, which ends the chain properly.
    for (int i = 0; i < 600; ++i)
        deep.push_back({0xA1, static_cast<uint8_t>((i + 1) >> 8), static_cast<uint8_t>(i + 1)});
    deep.push_back({0x10, 1});
    NSError error;
    // Offsets need two bytes as well, as the objects take about 1800 bytes. The reference size
    // must agree with the bytes written above.
    EXPECT_FALSE(PL::propertyListWithData(handMade(deep, {.offsetSize = 2, .refSize = 2}), 0,
                                          nullptr, &error));
    // The text is checked because a mistake in the hand-made list would also be refused; "deep"
    // shows that the nesting was the reason.
    EXPECT_NE(error.stringForKey(NSDebugDescriptionErrorKey).find("deep"), std::string::npos);

    // 40 levels of [next, next]: 80 bytes that expand to 2^40 values.
    std::vector<std::vector<uint8_t>> doubling;
    // Each array names the next one twice, so the values double at each level while only 41
    // objects are stored. A limit on stored objects or on depth wouldn't catch this; the expanded
    // values have to be counted.
    for (int i = 0; i < 40; ++i)
        doubling.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
    doubling.push_back({0x10, 1});
    EXPECT_FALSE(PL::propertyListWithData(handMade(doubling), 0, nullptr, &error));
    EXPECT_NE(error.stringForKey(NSDebugDescriptionErrorKey).find("too many"), std::string::npos);

    // Ten levels of the same sharing is fine: shared objects are read once.
    doubling.erase(doubling.begin(), doubling.begin() + 30);
    // Eleven objects are left, but the ten arrays among them still refer to 31 up to 40, which are
    // now out of range. They are renumbered to refer to 1 up to 10.
    for (size_t i = 0; i < doubling.size() - 1; ++i)
        doubling[i] = {0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)};
    auto shared = PL::propertyListWithData(handMade(doubling));
    ASSERT_TRUE(shared);
    // This counts the top array's own two elements; expanded fully, the list would hold 2^10 =
    // 1024 integers.
    EXPECT_EQ(shared->size(), 2u);
}

TEST(NSPropertyListSerializationTest, RefusesHostileXML) {
    std::string deep = "<plist version=\"1.0\">";
    for (int i = 0; i < 1000; ++i) deep += "<array>";
    // The two closing tags are inside a comment and close nothing, so the real depth reaches 601.
    // A count that included them would come out two too low.
    std::string hiddenClose = "<plist><array><!-- </array></array> -->";
    for (int i = 0; i < 600; ++i) hiddenClose += "<array>";
    const std::pair<const char*, std::string> cases[] = {
        {"deep nesting", deep},
        {"closing tags hidden in a comment", hiddenClose},
        {"unterminated comment", "<plist><!-- <array>"},
        {"not a property list", "<html><body>hi</body></html>"},
        {"text", "hello"},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><str"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        NSError error;
        EXPECT_FALSE(PL::propertyListWithData(Data::fromString(text), 0, nullptr, &error));
        EXPECT_EQ(error.code, PL::NSPropertyListReadCorruptError);
    }
}

TEST(NSPropertyListSerializationTest, RefusesToWriteWhatNoListHolds) {
    // 0xFF can't occur in UTF-8, and 0xC3 opens a two-byte character whose second byte is absent.
    // Unlike text with a NUL, which the binary form holds, these are refused in both forms.
    const std::pair<const char*, Value> cases[] = {
        {"null", Value()},
        {"null inside", Value::array({1, Value()})},
        {"text that is not UTF-8", Value(std::string("\xFF\xFE"))},
        {"key that is not UTF-8", Value::dictionary({{std::string("\xC3"), 1}})},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        for (auto format :
             {PL::NSPropertyListBinaryFormat_v1_0, PL::NSPropertyListXMLFormat_v1_0}) {
            NSError error;
            EXPECT_FALSE(PL::dataWithPropertyList(value, format, 0, &error));
            EXPECT_EQ(error.code, PL::NSPropertyListWriteInvalidError);
        }
        EXPECT_FALSE(PL::propertyList(value, PL::NSPropertyListXMLFormat_v1_0));
    }
    // A plain integer can be written in the other forms, so this refusal is about the format.
    EXPECT_FALSE(PL::dataWithPropertyList(Value(1), PL::NSPropertyListOpenStepFormat));
    EXPECT_TRUE(PL::propertyList(everyKind(), PL::NSPropertyListBinaryFormat_v1_0));
}
