// Groups: charset names (IANA names and aliases to encodings and back); numbering
// (NSStringEncoding and CFStringEncoding); conversion (bytes to text and back, and
// the bytes or characters an encoding cannot carry).
#include <gtest/gtest.h>

#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"

// Follows an encoding from its charset name to its two numberings and then to the conversion of
// bytes. Names resolve to a CFStringEncoding, which maps to the NSStringEncoding that the NSString
// conversions take. Text is held as UTF-8 in std::string, and other encodings appear only as Data.
// Failure has a fixed form at each stage: an invalid id or 0 for numbers, nullopt for names, text
// and bytes.
TEST(NSStringEncodingTest, CharsetNamesMapToEncodings) {
    struct Case {
        const char* name;
        CFStringEncoding encoding;
        // Rows without a named NS constant expect a number with the top bit set, such as
        // 0x80000631 for GBK. An unknown name ends up as 0.
        NSStringEncoding ns;
    };
    const Case cases[] = {
        {.name = "utf-8", .encoding = kCFStringEncodingUTF8, .ns = NSUTF8StringEncoding},
        {.name = "UTF-8", .encoding = kCFStringEncodingUTF8, .ns = NSUTF8StringEncoding},
        {.name = " \"utf8\" ", .encoding = kCFStringEncodingUTF8, .ns = NSUTF8StringEncoding},
        {.name = "iso-8859-1",
         .encoding = kCFStringEncodingISOLatin1,
         .ns = NSISOLatin1StringEncoding},
        {.name = "Latin1", .encoding = kCFStringEncodingISOLatin1, .ns = NSISOLatin1StringEncoding},
        {.name = "windows-1252",
         .encoding = kCFStringEncodingWindowsLatin1,
         .ns = NSWindowsCP1252StringEncoding},
        {.name = "us-ascii", .encoding = kCFStringEncodingASCII, .ns = NSASCIIStringEncoding},
        {.name = "utf-16", .encoding = kCFStringEncodingUnicode, .ns = NSUnicodeStringEncoding},
        {.name = "utf-16le",
         .encoding = kCFStringEncodingUTF16LE,
         .ns = NSUTF16LittleEndianStringEncoding},
        {.name = "GBK", .encoding = kCFStringEncodingGBK_95, .ns = 0x80000631},
        {.name = "gb18030", .encoding = kCFStringEncodingGB_18030_2000, .ns = 0x80000632},
        {.name = "Shift_JIS", .encoding = kCFStringEncodingShiftJIS, .ns = 0x80000A01},
        {.name = "windows-31j",
         .encoding = kCFStringEncodingDOSJapanese,
         .ns = NSShiftJISStringEncoding},
        {.name = "x-unknown", .encoding = kCFStringEncodingInvalidId, .ns = 0},
        {.name = "", .encoding = kCFStringEncodingInvalidId, .ns = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lookup ignores letter case, and surrounding blanks and quotes, so a charset value such
        // as " \"utf8\" " still resolves.
        const CFStringEncoding encoding = CFString::convertIANACharSetNameToEncoding(c.name);
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(CFString::convertEncodingToNSStringEncoding(encoding), c.ns);
        // The way back starts from the NS number and must reach the same CF encoding, so no two
        // encodings in the table may share one. That is why Shift_JIS and windows-31j stay apart:
        // NSShiftJISStringEncoding belongs to windows-31j alone. The 0 of unknown names must lead
        // back to the invalid id.
        EXPECT_EQ(CFString::convertNSStringEncodingToEncoding(c.ns), c.encoding);
    }
    // Several aliases lead to UTF-8, but one lower-case name comes back.
    EXPECT_EQ(CFString::convertEncodingToIANACharSetName(kCFStringEncodingUTF8), "utf-8");
    EXPECT_EQ(CFString::convertEncodingToIANACharSetName(0x7777), std::nullopt);
    EXPECT_EQ(CFString::convertNSStringEncodingToEncoding(999), kCFStringEncodingInvalidId);
}

TEST(NSStringEncodingTest, BytesBecomeTextAndBack) {
    struct Case {
        const char* name;
        NSStringEncoding encoding;
        Data bytes;
        // Expected text is UTF-8 whatever the row's encoding. The UTF-16 row's units D83D DE00
        // join to U+1F600, which is the four bytes F0 9F 98 80 here.
        std::string text;
    };
    const Case cases[] = {
        {.name = "UTF-8",
         .encoding = NSUTF8StringEncoding,
         .bytes = Data::fromString("caf\xC3\xA9"),
         .text = "caf\xC3\xA9"},
        {.name = "Latin-1",
         .encoding = NSISOLatin1StringEncoding,
         .bytes = {'c', 'a', 'f', 0xE9},
         .text = "caf\xC3\xA9"},
        {.name = "Windows-1252 euro",
         .encoding = NSWindowsCP1252StringEncoding,
         .bytes = {0x80},
         .text = "\xE2\x82\xAC"},
        {.name = "GBK",
         .encoding = CFString::convertEncodingToNSStringEncoding(kCFStringEncodingGBK_95),
         .bytes = {0xD6, 0xD0},
         .text = "\xE4\xB8\xAD"},
        {.name = "Shift_JIS",
         .encoding = NSShiftJISStringEncoding,
         .bytes = {0x82, 0xA0},
         .text = "\xE3\x81\x82"},
        {.name = "UTF-16 big-endian",
         .encoding = NSUTF16BigEndianStringEncoding,
         .bytes = {0x00, 'h', 0xD8, 0x3D, 0xDE, 0x00},
         .text = "h\xF0\x9F\x98\x80"},
        {.name = "empty", .encoding = NSASCIIStringEncoding, .bytes = {}, .text = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSString::initWithData(c.bytes, c.encoding), c.text);
        // The bytes must match exactly, so big-endian UTF-16 is written without a byte-order mark:
        // "h" and the emoji give six bytes. Empty text gives empty data, not nullopt.
        EXPECT_EQ(NSString::dataUsingEncoding(c.text, c.encoding), c.bytes);
    }
    // A byte-order mark tells UTF-16 its order and is not part of the text.
    EXPECT_EQ(NSString::initWithData(Data{0xFF, 0xFE, 'o', 0, 'k', 0}, NSUnicodeStringEncoding),
              "ok");
}

// One bad byte or character fails the whole conversion with nullopt; no partial result or
// replacement character comes back.
TEST(NSStringEncodingTest, RefusesWhatTheEncodingCannotCarry) {
    // Bytes that are not text in the encoding.
    EXPECT_EQ(NSString::initWithData(Data{'a', 0xC3}, NSUTF8StringEncoding), std::nullopt);
    // The same byte 0xE9 is é in Latin-1, but ASCII ends at 0x7F.
    EXPECT_EQ(NSString::initWithData(Data{'a', 0xE9}, NSASCIIStringEncoding), std::nullopt);
    // 0x82 only opens a two-byte character, as in the pair 82 A0 above, so alone it is cut short.
    EXPECT_EQ(NSString::initWithData(Data{0x82}, NSShiftJISStringEncoding), std::nullopt);
    EXPECT_EQ(NSString::initWithData(Data{'a'}, 424242), std::nullopt) << "unknown encoding";
    // Characters without a form in the encoding, and text that is not UTF-8.
    EXPECT_EQ(NSString::dataUsingEncoding("\xE4\xB8\xAD", NSISOLatin1StringEncoding), std::nullopt);
    EXPECT_EQ(NSString::dataUsingEncoding("caf\xC3\xA9", NSASCIIStringEncoding), std::nullopt);
    // Source and target are both UTF-8 here, yet the text is still checked and not just copied
    // through.
    EXPECT_EQ(NSString::dataUsingEncoding("a\xC3", NSUTF8StringEncoding), std::nullopt);
}
