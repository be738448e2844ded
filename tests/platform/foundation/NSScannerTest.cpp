// Groups: reading an int (skipped characters, signs, digits, saturation, failure keeping
// the location); the end test after a read.
#include <gtest/gtest.h>

#include <climits>

#include "platform/foundation/NSScanner.h"

// Pins down how NSScanner reads decimal ints and where it stands afterwards. The table case builds
// a fresh scanner per row, scans once, and then checks the result, the value, the location and the
// end test, the last two depending on what the scan consumed. The second case keeps one scanner
// through a failed read, a manual move and two reads, so each step starts from the location the
// step before left.
TEST(NSScanner, ScanIntReadsSignAndDigitsAfterSkippedCharacters) {
    struct Case {
        const char* name;
        const char* text;
        bool read;
        int value;
        // Skipped characters before the number count towards the location, those after it do not.
        // In " \t\n12 \n" three blanks and two digits give 5 of 7 units, yet the end test is true
        // because only skippable characters remain.
        NSUInteger location;  // after the scan
        bool atEnd;
    };
    const Case cases[] = {
        {.name = "digits",
         .text = "13700005821",
         .read = true,
         .value = INT_MAX,
         .location = 11,
         .atEnd = true},
        {.name = "small",
         .text = "123456",
         .read = true,
         .value = 123456,
         .location = 6,
         .atEnd = true},
        {.name = "plus sign",
         .text = "+86",
         .read = true,
         .value = 86,
         .location = 3,
         .atEnd = true},
        {.name = "minus sign",
         .text = "-42",
         .read = true,
         .value = -42,
         .location = 3,
         .atEnd = true},
        {.name = "negative saturates",
         .text = "-99999999999",
         .read = true,
         .value = INT_MIN,
         .location = 12,
         .atEnd = true},
        {.name = "leading and trailing blanks",
         .text = " \t\n12 \n",
         .read = true,
         .value = 12,
         .location = 5,
         .atEnd = true},
        {.name = "letter after digits",
         .text = "12a",
         .read = true,
         .value = 12,
         .location = 2,
         .atEnd = false},
        {.name = "letter first",
         .text = "a12",
         .read = false,
         .value = 0,
         .location = 0,
         .atEnd = false},
        {.name = "sign alone",
         .text = "+",
         .read = false,
         .value = 0,
         .location = 0,
         .atEnd = false},
        {.name = "blank between sign and digits",
         .text = "- 1",
         .read = false,
         .value = 0,
         .location = 0,
         .atEnd = false},
        {.name = "full-width digits are not digits",
         .text = "１２",
         .read = false,
         .value = 0,
         .location = 0,
         .atEnd = false},
        {.name = "empty", .text = "", .read = false, .value = 0, .location = 0, .atEnd = true},
        {.name = "blanks only",
         .text = "  ",
         .read = false,
         .value = 0,
         .location = 0,
         .atEnd = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSScanner scanner = NSScanner::scannerWithString(c.text);
        // Failing rows expect this starting 0, so a scan that gives up after a sign must not leave
        // another number here.
        int value = 0;
        EXPECT_EQ(scanner.scanInt(&value), c.read);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(scanner.scanLocation(), c.location);
        EXPECT_EQ(scanner.isAtEnd(), c.atEnd);
    }
}

TEST(NSScanner, LocationCountsUTF16UnitsAndReadsGoOnFromIt) {
    NSScanner scanner("😀 7 8");
    // A null result pointer is accepted. The emoji is neither skipped nor a digit, so the read
    // fails.
    EXPECT_FALSE(scanner.scanInt(nullptr));
    scanner.setScanLocation(2);  // past the surrogate pair
    int first = 0, second = 0;
    EXPECT_TRUE(scanner.scanInt(&first));
    // Starts at unit 4, the blank after the 7, and skips it without help from the caller.
    EXPECT_TRUE(scanner.scanInt(&second));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
    EXPECT_TRUE(scanner.isAtEnd());
    // Past the end the location is clamped to the length in UTF-16 units: 2 for the emoji plus 4
    // others is 6, while the UTF-8 text has 8 bytes.
    scanner.setScanLocation(99);
    EXPECT_EQ(scanner.scanLocation(), 6u);
}
