// Groups: heads and numbers (every type code and its sign, keeping the sent width);
// lookup (foreign heads, required misses, mismatched types and their texts); nested
// records (empty, undeclared trailing fields skipped); strings (invalid UTF-8);
// bounds (lengths, counts and skips past the end fail without reading outside the
// data, nesting stops); containers (negative counts, repeated map keys); counts as signed
// 32-bit numbers in every reader of one.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <string>

#include "TlvTestHelpers.h"
#include "sdk/push/PXTlvInputStream.h"
#include "sdk/push/PXTpRecords.h"

using tlvtest::ExactBytes;
using tlvtest::hex;
using tlvtest::tlvFailure;

namespace {

// A reader over an exact-size copy of the bytes, so reads past the end would show
// under AddressSanitizer rather than land in spare capacity.
class Reader {
public:
    explicit Reader(const char* hexText)
        : bytes_(hex(hexText)), stream_(bytes_.bytes(), bytes_.length()) {}
    PXTlvInputStream* operator->() { return &stream_; }
    PXTlvInputStream& operator*() { return stream_; }

private:
    ExactBytes bytes_;
    PXTlvInputStream stream_;
};

const PXTlvClass* cls(const char* name) { return PXTlvClass::named(name); }

}  // namespace

TEST(PXTlvInputStreamTest, NumbersKeepTheirTypeAndSign) {
    struct Case {
        const char* name;
        const char* bytes;
        PXTlvNumber::Type type;
        int64_t integer;
        double real;
    };
    using T = PXTlvNumber::Type;
    const Case cases[] = {
        {"Int1 0x80", "00 80", T::Int8, -128, 0},
        {"Int1 0x7F", "00 7F", T::Int8, 127, 0},
        {"Int2 FF FE", "01 FF FE", T::Int16, -2, 0},
        {"Int4 -1", "02 FF FF FF FF", T::Int32, -1, 0},
        {"Int4 0x80000000", "02 80 00 00 00", T::Int32, std::numeric_limits<int32_t>::min(), 0},
        {"Int8 max", "03 7F FF FF FF FF FF FF FF", T::Int64, std::numeric_limits<int64_t>::max(),
         0},
        {"Int8 min", "03 80 00 00 00 00 00 00 00", T::Int64, std::numeric_limits<int64_t>::min(),
         0},
        {"Float -1.5", "04 BF C0 00 00", T::Float, -1, -1.5},
        {"Double 2.5", "05 40 04 00 00 00 00 00 00", T::Double, 2, 2.5},
        {"Zero", "0C", T::Int8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(c.bytes);
        auto number = reader->readNumber(0, true);
        ASSERT_TRUE(number);
        EXPECT_EQ(number->type(), c.type);
        EXPECT_EQ(number->longLongValue(), c.integer);
        if (number->isFloatingPoint()) {
            EXPECT_EQ(number->doubleValue(), c.real);
        }
        EXPECT_EQ(reader->cursor(), reader->streamSize());
    }
}

TEST(PXTlvInputStreamTest, HeadsCarryTagsUpTo255) {
    Reader reader("F6 20 02 68 69  E0 05");
    EXPECT_EQ(reader->headType(), 14);  // no head yet
    ASSERT_TRUE(reader->peakHead());
    EXPECT_EQ(reader->headType(), 6);
    EXPECT_EQ(reader->headTag(), 32);
    EXPECT_EQ(reader->cursor(), 0);
    EXPECT_EQ(reader->readString(32, true), "hi");
    EXPECT_EQ(reader->readInt(14), 5);
    EXPECT_FALSE(reader->peakHead());
    EXPECT_FALSE(reader->readHead());
}

TEST(PXTlvInputStreamTest, LookupStopsAtAForeignHead) {
    Reader reader("4C 50 07");
    EXPECT_EQ(reader->readNumber(3, false), std::nullopt);
    EXPECT_EQ(reader->cursor(), 0);  // still on the tag-4 head
    EXPECT_EQ(reader->headTag(), 4);
    EXPECT_EQ(reader->readNumber(4, false)->longLongValue(), 0);
    EXPECT_EQ(reader->readString(3, false), std::nullopt);  // tag 5 comes next
    EXPECT_EQ(reader->readNumber(5, false)->longLongValue(), 7);
    // At the end of the data every field is absent.
    EXPECT_EQ(reader->readData(6, false), std::nullopt);
    EXPECT_EQ(tlvFailure([&] { reader->readNumber(6, true); }), "required == __objc_no");
}

TEST(PXTlvInputStreamTest, MismatchesFailWithTheirTexts) {
    struct Case {
        const char* name;
        const char* bytes;
        std::function<void(PXTlvInputStream&)> read;
        const char* condition;
    };
    const Case cases[] = {
        {"required field behind a foreign tag", "4C", [](auto& s) { s.readString(3, true); },
         "required == __objc_no"},
        {"readFloat of a Double", "05 00 00 00 00 00 00 00 00", [](auto& s) { s.readFloat(0); },
         "_headType == (4)"},
        {"readDouble of a Float", "04 00 00 00 00", [](auto& s) { s.readDouble(0); },
         "_headType == (5)"},
        {"readInt of a Float", "04 00 00 00 00", [](auto& s) { s.readInt(0); }, "0"},
        {"readInt of another tag", "1C", [](auto& s) { s.readInt(0); }, "_headTag == tag"},
        {"readInt at the end", "", [](auto& s) { s.readInt(0); }, "_cursor < _streamSize"},
        {"readNumber of a string", "06 00", [](auto& s) { s.readNumber(0, true); }, "0"},
        {"readString of a number", "0C", [](auto& s) { s.readString(0, true); }, "0"},
        {"readData of a list", "09 0C", [](auto& s) { s.readData(0, true); }, "_headType == (13)"},
        {"bytes without their Int1 head", "0D 1C 0C", [](auto& s) { s.readData(0, true); },
         "_headType == (0) && _headTag == 0"},
        {"record of a string", "06 00", [](auto& s) { s.readObject(0, true, cls("PXAppInfo")); },
         "_headType == (10)"},
        {"list of a map", "08 0C", [](auto& s) { s.readArray(0, true, cls("NSString")); },
         "_headType == (9)"},
        {"map of a list", "09 0C",
         [](auto& s) {
             s.readDictionary(0, true, *PXTlvPair::pairFromExtStr("M09ONSStringONSString"));
         },
         "_headType == (8)"},
        {"an array class", "09 0C", [](auto& s) { s.readAnything(0, true, cls("NSArray")); }, "0"},
        {"an unknown class", "0C", [](auto& s) { s.readAnything(0, true, cls("NoSuchClass")); },
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(c.bytes);
        EXPECT_EQ(tlvFailure([&] { c.read(*reader); }), c.condition);
    }
}

TEST(PXTlvInputStreamTest, EmptyNestedRecordKeepsItsDefaults) {
    Reader reader("0A 0B 1C");
    auto record =
        std::dynamic_pointer_cast<PXUnregInfo>(reader->readObject(0, true, cls("PXUnregInfo")));
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->tlv_appInfo);
    EXPECT_EQ(record->tlv_appInfo->tlv_accessKey, "");
    EXPECT_EQ(reader->cursor(), 2);
    EXPECT_EQ(reader->readInt(1), 0);
}

// A newer peer may send fields this record does not know, after the ones it does.
TEST(PXTlvInputStreamTest, UndeclaredTrailingFieldsOfANestedRecordAreSkipped) {
    struct Case {
        const char* name;
        const char* extra;
    };
    const Case cases[] = {
        {"a String1 at tag 20", "F6 14 03 61 62 63"},
        {"a whole record at tag 20", "FA 14 0C F6 10 01 7A 0A 0B 0B"},
        {"every kind of field",
         "F0 14 01 F1 14 00 01 F2 14 00 00 00 01 F3 14 00 00 00 00 00 00 00 01 "
         "F4 14 00 00 00 00 F5 14 00 00 00 00 00 00 00 00 F7 14 00 00 00 01 61 "
         "F8 14 00 01 06 01 61 10 01 F9 14 00 01 0C FD 14 00 00 02 AB CD FC 14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PXUnregInfo: its appInfo carries the extra fields, then isUninstall 1 follows.
        const std::string bytes =
            std::string("0A  0A 00 05 16 01 6B 26 00 3C ") + c.extra + " 0B  10 01 0B";
        Reader reader(bytes.c_str());
        auto record =
            std::dynamic_pointer_cast<PXUnregInfo>(reader->readObject(0, true, cls("PXUnregInfo")));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->tlv_appInfo->tlv_accessId, 5u);
        EXPECT_EQ(record->tlv_appInfo->tlv_accessKey, "k");
        EXPECT_EQ(record->tlv_isUninstall, 1);
        EXPECT_EQ(reader->cursor(), reader->streamSize());
    }
}

TEST(PXTlvInputStreamTest, InvalidUTF8ReadsAsEmpty) {
    Reader reader("06 02 C3 28  16 03 E4 B8 AD  26 01 FF");
    EXPECT_EQ(reader->readString(0, true), "");
    EXPECT_EQ(reader->cursor(), 4);  // past the bytes all the same
    EXPECT_EQ(reader->readString(1, true), "中");
    EXPECT_EQ(reader->readString(2, true), "");
}

TEST(PXTlvInputStreamTest, NothingIsReadPastTheEnd) {
    const std::string pastEnd = "_cursor + length <= _streamSize";
    const std::string cutHead = "_cursor + 1 < _streamSize";
    struct Case {
        const char* name;
        const char* bytes;
        std::function<void(PXTlvInputStream&)> read;
        std::string condition;
    };
    const Case cases[] = {
        {"String4 length past the end", "07 00 00 00 10 61", [](auto& s) { s.readString(0, true); },
         pastEnd},
        {"String4 length over 2^31", "07 FF FF FF FF 61", [](auto& s) { s.readString(0, true); },
         pastEnd},
        {"String1 length past the end", "06 05 61 62", [](auto& s) { s.readString(0, true); },
         pastEnd},
        {"String1 without its length", "06", [](auto& s) { s.readString(0, true); }, pastEnd},
        {"bytes past the end", "0D 00 00 09 61", [](auto& s) { s.readData(0, true); }, pastEnd},
        {"negative byte count", "0D 00 00 FF", [](auto& s) { s.readData(0, true); }, pastEnd},
        // A two-byte head cut after its first byte fails, whether a field is looked up
        // (optional or not) or a head is read, at the top level as in a nested record.
        {"two-byte head cut, optional field", "F6", [](auto& s) { s.readNumber(0, false); },
         cutHead},
        {"two-byte head cut after a field", "4C F0",
         [](auto& s) {
             s.readNumber(4, true);
             s.readNumber(5, false);
         },
         cutHead},
        {"two-byte head cut, peeked", "F6", [](auto& s) { s.peakHead(); }, cutHead},
        {"two-byte head cut in a nested record", "0A F6",
         [](auto& s) { s.readObject(0, true, cls("PXTpTokenTagRsp")); }, cutHead},
        {"Int8 cut short", "03 00 00", [](auto& s) { s.readNumber(0, true); }, pastEnd},
        {"Double cut short", "05 00", [](auto& s) { s.readDouble(0); }, pastEnd},
        {"readBytes past the end", "61 62 63", [](auto& s) { s.readBytes(4); }, pastEnd},
        {"readBytes of a negative count", "61", [](auto& s) { s.readBytes(-1); }, pastEnd},
        {"list count past the data", "09 02 7F FF FF FF",
         [](auto& s) { s.readArray(0, true, cls("NSNumber")); }, "count <= _streamSize - _cursor"},
        {"map count past the data", "08 00 02 06 00 1C",
         [](auto& s) {
             s.readDictionary(0, true, *PXTlvPair::pairFromExtStr("M09ONSStringONSNumber"));
         },
         "count <= _streamSize - _cursor"},
        {"skip of a String1 past the end", "0A 00 05 F6 14 09 61",
         [](auto& s) { s.readObject(0, true, cls("PXTpTokenTagRsp")); }, pastEnd},
        {"skip of bytes past the end", "0A F0 14 00 FD 14 00 00 7F",
         [](auto& s) { s.readObject(0, true, cls("PXTpTokenTagRsp")); }, pastEnd},
        {"skip with no end", "0A 0C F6 14 00",
         [](auto& s) { s.readObject(0, true, cls("PXTpTokenTagRsp")); }, "_cursor < _streamSize"},
        {"skip of a type 14 head", "0A 0C 1E",
         [](auto& s) { s.readObject(0, true, cls("PXTpTokenTagRsp")); }, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(c.bytes);
        EXPECT_EQ(tlvFailure([&] { c.read(*reader); }), c.condition);
    }
}

TEST(PXTlvInputStreamTest, RawReadsAndSkip) {
    Reader reader("FF FE 80 00 00 01 00 00 00 00 00 00 00 02 3F C0 00 00 AA BB");
    EXPECT_EQ(reader->readInt2(), -2);
    EXPECT_EQ(reader->readInt4(), static_cast<int32_t>(0x80000001));
    EXPECT_EQ(reader->readInt8(), 2);
    EXPECT_EQ(reader->readFloat(), 1.5f);
    EXPECT_EQ(reader->readBytes(1), Data{0xAA});
    reader->skip(100);  // never past the end
    EXPECT_EQ(reader->cursor(), reader->streamSize());
    EXPECT_EQ(reader->data(), hex("FF FE 80 00 00 01 00 00 00 00 00 00 00 02 3F C0 00 00 AA BB"));
    EXPECT_EQ(PXTlvInputStream::streamWithData(nullptr), nullptr);
}

TEST(PXTlvInputStreamTest, ContainerCounts) {
    Reader empty("09 00 FF");  // a count below zero is an empty list
    auto list = empty->readArray(0, true, cls("NSString"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());

    // A repeated key keeps the later value.
    Reader repeated("08 00 02 06 01 61 10 01 06 01 61 10 02");
    auto map = repeated->readAnything(0, true, PXTlvPair::pairFromExtStr("M09ONSStringONSNumber"));
    ASSERT_TRUE(map && map->asMap());
    ASSERT_EQ(map->asMap()->size(), 1u);
    EXPECT_EQ(map->asMap()->find("a")->asNumber()->longLongValue(), 2);

    // A list of lists of bytes.
    Reader nested("09 00 02 09 00 01 0D 00 00 01 AB 09 0C");
    auto lists = nested->readAnything(0, true, PXTlvPair::pairFromExtStr("VVONSData"));
    ASSERT_TRUE(lists && lists->asList());
    ASSERT_EQ(lists->asList()->size(), 2u);
    EXPECT_EQ(*(*lists->asList())[0].asList()->at(0).asData(), Data{0xAB});
    EXPECT_TRUE((*lists->asList())[1].asList()->empty());
}

// Counts are signed 32-bit, sent as an integer field of any width; a wider field gives its
// low 32 bits, so 0xFFFFFFFF00000001 counts one (its 64-bit value, below zero, would make
// an empty list and leave the element unread). In every reader of a count: a count below
// zero is an empty list or map and fails as a byte count; one the data cannot hold fails.
TEST(PXTlvInputStreamTest, CountsAreSigned32BitInEveryReader) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Count {
        const char* name;
        std::string field;
        int32_t value;
    };
    const Count counts[] = {
        {"Int8 0xFFFFFFFF00000001", "03 FF FF FF FF 00 00 00 01", 1},
        {"Int8 0x0000000100000001", "03 00 00 00 01 00 00 00 01", 1},
        {"Int8 0x0000000080000000", "03 00 00 00 00 80 00 00 00", kMin},
        {"Int4 0x7FFFFFFF", "02 7F FF FF FF", std::numeric_limits<int32_t>::max()},
        {"Int4 0x80000000", "02 80 00 00 00", kMin},
        {"Int1 -1", "00 FF", -1},
        {"Int1 1", "00 01", 1},
    };
    struct CountReader {
        const char* name;
        std::string head, element;  // the field is head, count, one element
        bool bytes;                 // a byte count: zero or less fails rather than reads nothing
        std::function<size_t(PXTlvInputStream&)> read;  // how many entries were read
    };
    const CountReader readers[] = {
        {"list", "09", "0C", false,
         [](auto& s) { return s.readArray(0, true, cls("NSNumber"))->size(); }},
        {"list of records", "09", "0A 0B", false,
         [](auto& s) { return s.readRecords(0, true, cls("PXTpTokenTagRsp"))->size(); }},
        {"map", "08", "0C 1C", false,
         [](auto& s) {
             const auto pair = PXTlvPair::pairFromExtStr("M09ONSNumberONSNumber");
             return s.readDictionary(0, true, *pair)->size();
         }},
        {"bytes", "0D 00", "AB", true, [](auto& s) { return s.readData(0, true)->length(); }},
        {"bytes skipped in a nested record", "0A FD 14 00", "AB 0B", true,
         [](auto& s) { return s.readObject(0, true, cls("PXTpTokenTagRsp")) ? size_t{1} : 0; }},
    };
    const std::string pastEnd = "_cursor + length <= _streamSize";
    const std::string tooMany = "count <= _streamSize - _cursor";
    for (const CountReader& r : readers) {
        for (const Count& c : counts) {
            SCOPED_TRACE(std::string(r.name) + ", " + c.name);
            const std::string bytes = r.head + " " + c.field + " " + r.element;
            Reader reader(bytes.c_str());
            size_t read = 0;
            const std::string failure = tlvFailure([&] { read = r.read(*reader); });
            if (c.value == 1) {
                EXPECT_EQ(failure, "");
                EXPECT_EQ(read, 1u);
                EXPECT_EQ(reader->cursor(), reader->streamSize());
            } else if (c.value > 1) {
                EXPECT_EQ(failure, r.bytes ? pastEnd : tooMany);
            } else if (r.bytes) {
                EXPECT_EQ(failure, pastEnd);
            } else {
                EXPECT_EQ(failure, "");
                EXPECT_EQ(read, 0u);
                const auto unread = static_cast<int32_t>(hex(r.element).length());
                EXPECT_EQ(reader->cursor(), reader->streamSize() - unread);
            }
        }
    }
}

// A record nested in itself, as deep as the data says, must not exhaust the stack.
TEST(PXTlvInputStreamTest, NestingStops) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += "09 00 01 ";
    Reader deep(bytes.c_str());
    auto description = PXTlvPair::analyzeExtStr(std::string(100, 'V') + "ONSString");
    EXPECT_EQ(tlvFailure([&] { deep->readAnything(0, true, description); }),
              "_nesting < kMaxNesting");
}
