// Groups: integers (the width rule at each boundary, heads at high tags); other
// scalars (floats in full, booleans); strings and bytes (length rule, UTF-8 bytes);
// containers (lists, maps in key order); absent and wrong values (with their
// condition texts and log lines); the buffer (growth from a capacity of 1).
#include <gtest/gtest.h>

#include "TlvTestHelpers.h"
#include "platform/foundation/NSLog.h"
#include "sdk/push/PXTlvOutputStream.h"

using tlvtest::hexOf;
using tlvtest::tlvFailure;

namespace {

// Feeds values to PXTlvOutputStream and compares the result with hand-worked bytes printed as hex
// text. Cases with expected bytes go through written(), which builds a fresh stream per call, so a
// case's bytes don't depend on the ones before it. Cases expected to fail run under tlvFailure,
// whose text is compared with the condition that stopped the write, "" standing for success. The
// later tests use a stream directly to look at the log, the capacity and the printed form, since
// the bytes alone don't show these.
struct IntCase {
    const char* name;
    int64_t value;
    int32_t tag;
    const char* bytes;
};

// A head byte holds the tag in its high four bits and the form in its low four: 0 to 3 for
// integers of 1, 2, 4 and 8 bytes, C for zero, which has no value bytes. High bits of F mean that
// the tag follows in a byte of its own, so tag 14 with zero is EC but tag 15 is FC 0F. Value bytes
// run from high to low and are signed, which is why 128 needs 00 80.
constexpr IntCase kIntCases[] = {
    {.name = "zero is a bare head", .value = 0, .tag = 0, .bytes = "0C"},
    {.name = "1", .value = 1, .tag = 1, .bytes = "10 01"},
    {.name = "127 is the last Int1", .value = 127, .tag = 0, .bytes = "00 7F"},
    {.name = "128 needs Int2", .value = 128, .tag = 0, .bytes = "01 00 80"},
    {.name = "-128 is the first Int1", .value = -128, .tag = 0, .bytes = "00 80"},
    {.name = "-129 needs Int2", .value = -129, .tag = 0, .bytes = "01 FF 7F"},
    {.name = "32767 is the last Int2", .value = 32767, .tag = 0, .bytes = "01 7F FF"},
    {.name = "32768 needs Int4", .value = 32768, .tag = 0, .bytes = "02 00 00 80 00"},
    {.name = "-32768 is Int2", .value = -32768, .tag = 0, .bytes = "01 80 00"},
    {.name = "2147483647 is the last Int4",
     .value = 2147483647,
     .tag = 0,
     .bytes = "02 7F FF FF FF"},
    {.name = "2147483648 needs Int8",
     .value = 2147483648LL,
     .tag = 0,
     .bytes = "03 00 00 00 00 80 00 00 00"},
    {.name = "-2147483648 is Int4", .value = -2147483648LL, .tag = 0, .bytes = "02 80 00 00 00"},
    {.name = "-2147483649 needs Int8",
     .value = -2147483649LL,
     .tag = 0,
     .bytes = "03 FF FF FF FF 7F FF FF FF"},
    {.name = "tag 14 keeps one head byte", .value = 0, .tag = 14, .bytes = "EC"},
    {.name = "tag 15 takes two", .value = 0, .tag = 15, .bytes = "FC 0F"},
    {.name = "tag 200 takes two", .value = 5, .tag = 200, .bytes = "F0 C8 05"},
};

// The hex text is made while the local stream still exists, because bytesView() returns a view and
// not a copy. hexOf puts one space between bytes, so n bytes give 3n - 1 characters; the length
// checks below count on that.
std::string written(const std::function<void(PXTlvOutputStream&)>& write) {
    PXTlvOutputStream stream;
    write(stream);
    return hexOf(stream.bytesView());
}

}  // namespace

TEST(PXTlvOutputStreamTest, IntegersTakeTheSmallestForm) {
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written([&](PXTlvOutputStream& s) { s.writeInt(c.value, c.tag); }), c.bytes);
    }
}

// The kind held by the number picks the form, not its value alone. A float or double zero keeps
// all its bytes, while a boolean goes the integer way: true is 00 01 and false shrinks to the bare
// head 0C. A long long of -2 likewise takes one byte, FE.
TEST(PXTlvOutputStreamTest, NumbersByTheirKind) {
    struct Case {
        const char* name;
        PXTlvNumber number;
        const char* bytes;
    };
    const Case cases[] = {
        {.name = "float 0.0 in full",
         .number = PXTlvNumber::numberWithFloat(0.0f),
         .bytes = "04 00 00 00 00"},
        {.name = "float -1.5",
         .number = PXTlvNumber::numberWithFloat(-1.5f),
         .bytes = "04 BF C0 00 00"},
        {.name = "double 0.0 in full",
         .number = PXTlvNumber::numberWithDouble(0.0),
         .bytes = "05 00 00 00 00 00 00 00 00"},
        {.name = "double 1.0",
         .number = PXTlvNumber::numberWithDouble(1.0),
         .bytes = "05 3F F0 00 00 00 00 00 00"},
        {.name = "YES", .number = PXTlvNumber::numberWithBool(true), .bytes = "00 01"},
        {.name = "NO", .number = PXTlvNumber::numberWithBool(false), .bytes = "0C"},
        {.name = "a 64-bit small value",
         .number = PXTlvNumber::numberWithLongLong(-2),
         .bytes = "00 FE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written([&](PXTlvOutputStream& s) { s.writeNumber(c.number, 0); }), c.bytes);
    }
}

// Form 6 has one length byte and form 7 has four, so the switch lies between 255 and 256 bytes.
TEST(PXTlvOutputStreamTest, StringLengthCountsUTF8Bytes) {
    EXPECT_EQ(written([](PXTlvOutputStream& s) { s.writeString("", 0); }), "06 00");
    EXPECT_EQ(written([](PXTlvOutputStream& s) { s.writeString("中", 2); }), "26 03 E4 B8 AD");

    // 85 three-byte characters: 255 bytes although only 85 characters.
    std::string text255;
    for (int i = 0; i < 85; ++i) text255 += "中";
    const std::string out255 = written([&](PXTlvOutputStream& s) { s.writeString(text255, 0); });
    EXPECT_EQ(out255.substr(0, 5), "06 FF");
    // Two bytes of head and length plus 255 of text make 257 bytes, or 257 * 3 - 1 = 770
    // characters of hex.
    EXPECT_EQ(out255.size(), (2 + 255) * 3 - 1);

    // One byte more than form 6 can count: 256 is written as 00 00 01 00 after the head 07.
    const std::string text256(256, 'a');
    const std::string out256 = written([&](PXTlvOutputStream& s) { s.writeString(text256, 0); });
    EXPECT_EQ(out256.substr(0, 14), "07 00 00 01 00");
    EXPECT_EQ(out256.size(), (5 + 256) * 3 - 1);
}

TEST(PXTlvOutputStreamTest, BytesAndContainers) {
    // The length is itself an integer with a head at tag 0. In 1D 00 00 02 AB CD, 1D is form D at
    // tag 1, the next 00 is the head for single-byte elements, and 00 02 is the length 2. With no
    // bytes the length becomes the zero form, 0C.
    EXPECT_EQ(written([](PXTlvOutputStream& s) {
                  s.writeData(Data{0xAB, 0xCD}, 1);
              }),
              "1D 00 00 02 AB CD");
    EXPECT_EQ(written([](PXTlvOutputStream& s) { s.writeData(Data(), 0); }), "0D 00 0C");
    EXPECT_EQ(written([](PXTlvOutputStream& s) { s.writeArray(PXTlvList(), 0); }), "09 0C");
    // After the count 00 02 each element is written at tag 0: the text as 06 01 61, and 300, which
    // is 0x012C, as 01 01 2C.
    EXPECT_EQ(written([](PXTlvOutputStream& s) {
                  s.writeArray(
                      PXTlvList{PXTlvValue("a"), PXTlvValue(PXTlvNumber::numberWithInt(300))}, 3);
              }),
              "39 00 02 06 01 61 01 01 2C");

    // Keys inserted out of order are written in key order, so the bytes are fixed.
    PXTlvMap map;
    map.insertOrAssign("b", PXTlvNumber::numberWithInt(2));
    map.insertOrAssign("a", PXTlvNumber::numberWithInt(1));
    // Replaces the 2 stored under "b", so the count stays at two entries and 3 is the value
    // written.
    map.insertOrAssign("b", PXTlvNumber::numberWithInt(3));
    // Each key goes at tag 0 and its value at tag 1, hence 06 01 61 followed by 10 01 for "a".
    EXPECT_EQ(written([&](PXTlvOutputStream& s) { s.writeDictionary(map, 0); }),
              "08 00 02 06 01 61 10 01 06 01 62 10 03");
}

TEST(PXTlvOutputStreamTest, AbsentAndWrongValues) {
    // The lambdas below capture these two by reference, so they must outlive the loop that runs
    // the cases.
    const PXTlvValue number(PXTlvNumber::numberWithInt(1));
    const PXTlvValue text("x");
    struct Case {
        const char* name;
        std::function<void(PXTlvOutputStream&)> write;
        const char* condition;  // "" when the write succeeds
    };
    // An optional absent value is skipped without a trace, but writeAnything refuses null even
    // when it is optional, with the condition "0". The wrong-kind cases pass a value that is
    // present, so they get past the required check and fail on the kind.
    const Case cases[] = {
        {"optional string absent", [](auto& s) { s.writeString(nullptr, 3, false); }, ""},
        {"optional list absent", [](auto& s) { s.writeArray(nullptr, 3, false); }, ""},
        {"required number absent", [](auto& s) { s.writeNumber(nullptr, 3, true); },
         "required == __objc_no"},
        {"required record absent", [](auto& s) { s.writeObject(nullptr, 3, true); },
         "required == __objc_no"},
        {"anything absent, optional", [](auto& s) { s.writeAnything(nullptr, 3, false); }, "0"},
        {"number given text", [&](auto& s) { s.writeNumber(&text, 0, true); },
         "[number isKindOfClass:[NSNumber class]]"},
        {"string given a number", [&](auto& s) { s.writeString(&number, 0, true); },
         "[string isKindOfClass:[NSString class]]"},
        {"data given text", [&](auto& s) { s.writeData(&text, 0, true); },
         "[data isKindOfClass:[NSData class]]"},
        {"record given text", [&](auto& s) { s.writeObject(&text, 0, true); },
         "[object isKindOfClass:[PXTlvObject class]]"},
        {"array given text", [&](auto& s) { s.writeArray(&text, 0, true); },
         "[array isKindOfClass:[NSArray class]]"},
        {"dictionary given text", [&](auto& s) { s.writeDictionary(&text, 0, true); },
         "[dictionary isKindOfClass:[NSDictionary class]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PXTlvOutputStream stream;
        EXPECT_EQ(tlvFailure([&] { c.write(stream); }), c.condition);
        // An empty condition text marks a case that succeeds. Where the cursor stands after a
        // failed write is left unchecked.
        if (!*c.condition) {
            EXPECT_EQ(stream.cursor(), 0);  // nothing at all, no head
        }
    }
}

TEST(PXTlvOutputStreamTest, FailureLogsNameAndReasonThenRaises) {
    LogCapture log;
    PXTlvOutputStream stream;
    try {
        stream.writeString(nullptr, 0, true);
        FAIL() << "no exception";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.name(), "TlvSerializableException");
        // Only the two ends of the reason are fixed here; what stands between them is left open.
        EXPECT_TRUE(
            exception.reason().starts_with("-[PXTlvOutputStream writeString:tag:required:], "));
        EXPECT_TRUE(exception.reason().ends_with(": assert(required == __objc_no) fail!"));
        const auto lines = log.lines();
        // Has to stop the test on a mismatch, because the lines are indexed next.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "exception.name= TlvSerializableException");
        EXPECT_EQ(lines[1], "exception.reason= " + exception.reason());
    }
}

TEST(PXTlvOutputStreamTest, BufferGrowsByDoublingFromOne) {
    // A capacity of 0 is raised to 1, which gives the doubling something to start from.
    PXTlvOutputStream stream(0);
    EXPECT_EQ(stream.streamSize(), 1);
    stream.writeInt1(7);
    EXPECT_EQ(stream.streamSize(), 1);
    // One byte is used and four more are needed, so the capacity goes 1, 2, 4, 8 until 5 bytes
    // fit.
    stream.writeInt4(0x01020304);
    EXPECT_EQ(stream.streamSize(), 8);
    // Fills the buffer to exactly 8 bytes; the single byte after it is the ninth and forces the
    // step to 16.
    stream.fillWithZero(3);
    stream.writeBytes("\xAA", 1);
    EXPECT_EQ(stream.streamSize(), 16);
    // writeInt1 and writeInt4 put down bare values without heads, and data() covers the 9 bytes
    // written, not the capacity of 16.
    EXPECT_EQ(hexOf(*stream.data()), "07 01 02 03 04 00 00 00 AA");

    // The factory adds 64 to the capacity asked for, 10 + 64 = 74, whereas the constructor above
    // took its argument without that extra.
    EXPECT_EQ(PXTlvOutputStream::streamWithCapability(10)->streamSize(), 74);
    EXPECT_EQ(PXTlvOutputStream().streamSize(), 4096);
    EXPECT_EQ(tlvFailure([&] { stream.writeBytes("", -1); }), "size >= 0");
}

TEST(PXTlvOutputStreamTest, DescriptionMarksTheCursor) {
    PXTlvOutputStream stream;
    stream.writeInt4(0x0A0B0C0D);
    stream.writeInt1(0x0E);
    // Bytes print in groups of four, so the fifth stands apart. The cursor is after the last byte
    // written, and the unused capacity does not show up in the second pair of brackets.
    EXPECT_EQ(stream.description(), "<0a0b0c0d 0e> ^cursor <>");
}
