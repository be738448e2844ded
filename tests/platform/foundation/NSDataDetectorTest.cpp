// Groups: what each kind finds and reads (table of texts); what is not found; overlaps
// between kinds; searching a range; the kinds a detector can be made for.
#include <gtest/gtest.h>

#include "platform/foundation/NSDataDetector.h"
#include "platform/foundation/NSString.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// The fixed year completes dates written without one, and the fixed zone turns written times into
// absolute ones; the expected seconds below depend on both.
class NSDataDetectorTest : public VirtualTimeTest {};  // clock: 2015, Asia/Shanghai

constexpr NSTextCheckingTypes kAllKinds = NSTextCheckingTypeLink | NSTextCheckingTypeDate |
                                          NSTextCheckingTypeAddress | NSTextCheckingTypePhoneNumber;

// Searches the whole text for the four kinds at once, so a test also notices a finding of a kind
// it did not expect.
std::vector<NSTextCheckingResult> detectAll(std::string_view text) {
    auto detector = NSDataDetector::dataDetectorWithTypes(kAllKinds);
    return detector->matchesInString(text, 0, NSMakeRange(0, NSString::length(text)));
}

// Ranges count UTF-16 units, not UTF-8 bytes, so the text is converted before it is cut. In the
// www host case the link starts at 2, although the two characters before it take 6 bytes.
std::string foundText(std::string_view text, NSRange r) {
    return NSString::fromUTF16(NSString::toUTF16(text).substr(r.location, r.length));
}

// type decides which of value and date is compared; for dates value stays empty, for the others
// date keeps its default of 0.
struct FindingCase {
    const char* name;
    const char* text;
    NSTextCheckingType type;
    const char* found;  // the text of the one finding
    const char* value;  // URL, phone number, or "Street|City|State|ZIP"; dates: unused
    double date = 0;    // seconds since 1970
};

const FindingCase kFindingCases[] = {
    {"https URL in Chinese text", "详情见https://vozo.example/a?b=1#c了解", NSTextCheckingTypeLink,
     "https://vozo.example/a?b=1#c", "https://vozo.example/a?b=1#c"},
    {"sentence stop left out", "Go to http://vesk.test/x.", NSTextCheckingTypeLink,
     "http://vesk.test/x", "http://vesk.test/x"},
    {"balanced bracket kept", "(see http://w.org/a_(b))", NSTextCheckingTypeLink,
     "http://w.org/a_(b)", "http://w.org/a_(b)"},
    {"www host", "访问www.vozo.com/app吧", NSTextCheckingTypeLink, "www.vozo.com/app",
     "http://www.vozo.com/app"},
    {"bare host", "官网vozo.com.cn，欢迎", NSTextCheckingTypeLink, "vozo.com.cn",
     "http://vozo.com.cn"},
    {"e-mail", "写信给lin@vesk.test。", NSTextCheckingTypeLink, "lin@vesk.test",
     "mailto:lin@vesk.test"},
    {"mobile number", "电话13700005821转人工", NSTextCheckingTypePhoneNumber, "13700005821",
     "13700005821"},
    {"grouped with country code", "call +86 10-6275-1234 now", NSTextCheckingTypePhoneNumber,
     "+86 10-6275-1234", "+86 10-6275-1234"},
    {"area code in brackets", "(010) 6275 1234", NSTextCheckingTypePhoneNumber, "(010) 6275 1234",
     "(010) 6275 1234"},
    {"numeric date at noon", "on 2024-05-01.", NSTextCheckingTypeDate, "2024-05-01", "",
     1714536000},
    {"date with time", "开会2024/5/1 14:30开始", NSTextCheckingTypeDate, "2024/5/1 14:30", "",
     1714545000},
    {"leap day", "2024.02.29", NSTextCheckingTypeDate, "2024.02.29", "", 1709179200},
    {"Chinese date, this year, afternoon", "2月28日下午3点半见", NSTextCheckingTypeDate,
     "2月28日下午3点半", "", 1425108600},
    {"English month first with pm", "Dec 25th, 2023 2:30:05 pm", NSTextCheckingTypeDate,
     "Dec 25th, 2023 2:30:05 pm", "", 1703485805},
    {"English day first", "on 1 May 2024", NSTextCheckingTypeDate, "1 May 2024", "", 1714536000},
    {"US address", "Visit 1 Infinite Loop, Cupertino, CA 95014 today", NSTextCheckingTypeAddress,
     "1 Infinite Loop, Cupertino, CA 95014", "1 Infinite Loop|Cupertino|CA|95014"},
    {"Chinese address with province", "地址：广东省深圳市南山区科技园路1号",
     NSTextCheckingTypeAddress, "广东省深圳市南山区科技园路1号",
     "南山区科技园路1号|深圳市|广东省|"},
    {"Chinese address with city", "北京市海淀区中关村大街27号", NSTextCheckingTypeAddress,
     "北京市海淀区中关村大街27号", "海淀区中关村大街27号|北京市||"},
};

// Joins the parts in a fixed order and leaves a missing one empty, so the bars are always there: a
// Chinese address with only a city and a street ends in two bars.
std::string addressValue(const NSTextCheckingAddressComponents& c) {
    auto get = [&](const char* key) {
        auto it = c.find(key);
        return it == c.end() ? std::string() : it->second;
    };
    return get(NSTextCheckingStreetKey) + "|" + get(NSTextCheckingCityKey) + "|" +
           get(NSTextCheckingStateKey) + "|" + get(NSTextCheckingZIPKey);
}

TEST_F(NSDataDetectorTest, FindsAndReadsEachKind) {
    for (const FindingCase& c : kFindingCases) {
        SCOPED_TRACE(c.name);
        const auto found = detectAll(c.text);
        // Exactly one finding: a second one would mean that another kind also claimed part of the
        // text. The assertion also guards the access to found[0].
        ASSERT_EQ(found.size(), 1u);
        const NSTextCheckingResult& r = found[0];
        EXPECT_EQ(r.resultType, c.type);
        EXPECT_EQ(foundText(c.text, r.range), c.found);
        switch (c.type) {
            case NSTextCheckingTypeLink:
                ASSERT_TRUE(r.URL);
                EXPECT_EQ(r.URL->absoluteString(), c.value);
                break;
            case NSTextCheckingTypePhoneNumber:
                EXPECT_EQ(r.phoneNumber, c.value);
                break;
            case NSTextCheckingTypeDate:
                ASSERT_TRUE(r.date);
                // The expected times are whole seconds, which a double holds exactly, so no
                // tolerance is needed.
                EXPECT_EQ(r.date->timeIntervalSince1970, c.date);
                // None of the texts names a zone, so none is reported, although the clock's zone
                // was used to read the time.
                EXPECT_FALSE(r.timeZone);
                break;
            // Addresses are the one kind left in the table. A row of a new kind would land here
            // and be compared as an address, so it needs its own case.
            default:
                EXPECT_EQ(addressValue(r.addressComponents), c.value);
        }
    }
}

TEST_F(NSDataDetectorTest, LeavesAloneWhatIsNoFinding) {
    for (const char* text : {
             "2024-02-30",          // no such day
             "2023-13-01",          // no such month
             "pi is 3.14159265",    // a decimal, not a phone number
             "version 1.2.3",       // neither
             "12345",               // too few digits for a phone number
             "明天下午3点",         // a relative day
             "file.txt and a.b",    // not hosts
             "ftp://",              // a scheme alone
             "请到中关村大街27号",  // a street without a city
         }) {
        SCOPED_TRACE(text);
        // All four kinds are searched, so an empty result means that each of them refused the
        // text.
        EXPECT_TRUE(detectAll(text).empty());
    }
}

TEST_F(NSDataDetectorTest, OverlapsGoToTheStrongerKindAndResultsFollowTheText) {
    const std::string text = "13700005821 或 2024-05-01 或 http://a.com/13912345678";
    // The date's eight digits and the eleven at the end of the link could also pass for phone
    // numbers. Each stretch of text must be reported once, and in the order of the text rather
    // than grouped by kind.
    const auto found = detectAll(text);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].resultType, NSTextCheckingTypePhoneNumber);
    EXPECT_EQ(found[1].resultType, NSTextCheckingTypeDate);  // not a phone number
    EXPECT_EQ(found[2].resultType, NSTextCheckingTypeLink);  // no number inside it
    EXPECT_EQ(foundText(text, found[2].range), "http://a.com/13912345678");

    // A detector for phone numbers alone finds the one inside the link, never the date.
    auto phones = NSDataDetector::dataDetectorWithTypes(NSTextCheckingTypePhoneNumber);
    // The two are the number at the start and the one inside the link. The date stays out even
    // though this detector was not asked for dates.
    EXPECT_EQ(phones->numberOfMatchesInString(text, 0, NSMakeRange(0, NSString::length(text))), 2u);
}

TEST_F(NSDataDetectorTest, SearchesOnlyTheRangeAndSeesAroundIt) {
    auto detector = NSDataDetector::dataDetectorWithTypes(NSTextCheckingTypePhoneNumber);
    // The numbers occupy units 2 to 12 and 16 to 26. The range from 14 with length 13 covers "b"
    // and the whole second number. The range from 5 with length 8 holds only "00005821", which
    // must be refused because digits stand right before it.
    const std::string text = "a 13700005821 b 13912345678";
    auto found = detector->matchesInString(text, 0, NSMakeRange(14, 13));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].phoneNumber, "13912345678");
    // A range that cuts a number finds nothing of its tail.
    EXPECT_FALSE(detector->firstMatchInString(text, 0, NSMakeRange(5, 8)));
    // A length of NSNotFound reaches far past the end of the text and must act as "to the end", so
    // both numbers are found.
    EXPECT_EQ(detector->matchesInString(text, 0, NSMakeRange(0, NSNotFound)).size(), 2u);
}

TEST_F(NSDataDetectorTest, MadeOnlyForKindsItFinds) {
    EXPECT_TRUE(NSDataDetector::dataDetectorWithTypes(kAllKinds));
    // Refused are an empty set, a kind that belongs to regular expressions, and a set with one
    // further bit: a supported kind in the mask does not make up for an unsupported one.
    for (NSTextCheckingTypes types : std::initializer_list<NSTextCheckingTypes>{
             NSTextCheckingTypes(0), NSTextCheckingTypes(NSTextCheckingTypeRegularExpression),
             NSTextCheckingTypeLink | (1ull << 1)}) {
        // A new error for each turn, so a code left by the previous set cannot pass for this
        // one's.
        NSError error;
        EXPECT_FALSE(NSDataDetector::dataDetectorWithTypes(types, &error));
        EXPECT_EQ(error.code, NSRegularExpression::NSFormattingError);
    }
}

}  // namespace
