// Groups: trimming and line breaks; number readings with defaults; e-mail checks.
#include <gtest/gtest.h>

#include "app/QVStringKit.h"

// Only the two ends are trimmed: blanks and line breaks between words stay. The blanks include the
// ideographic space U+3000, three bytes in UTF-8, which a byte-wise check for ASCII white space
// would miss.
TEST(QVStringKitTest, TrimsWhiteSpaceAndLineBreaksAtBothEnds) {
    struct Case {
        const char* name;
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {.name = "spaces and tabs", .text = " \t a b \t ", .trimmed = "a b"},
        {.name = "trailing line break", .text = "  card\n", .trimmed = "card"},
        {.name = "line breaks around",
         .text = "\r\n\nline one\nline two\n\r\n",
         .trimmed = "line one\nline two"},
        {.name = "ideographic space", .text = "\u3000卡片\u3000", .trimmed = "卡片"},
        {.name = "only blanks", .text = " \n\t ", .trimmed = ""},
        {.name = "empty", .text = "", .trimmed = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVStringKit::stringByTrimString(c.text), c.trimmed);
    }
}

// Each line break becomes exactly one blank, so "a\nb\n" keeps a blank at its end unless the
// trimming variant is used.
TEST(QVStringKitTest, ReplacesLineBreaksWithBlanks) {
    EXPECT_EQ(QVStringKit::replaceBreakLine("a\nb\n"), "a b ");
    EXPECT_EQ(QVStringKit::replaceBreakLine(""), "");
    // Two lines ending in a line break become one line with nothing after it.
    EXPECT_EQ(QVStringKit::replaceBreakLineAndTrim("first line\nsecond line\n"),
              "first line second line");
    // Replacement leaves blanks on both sides of the word, and the trim then removes them together
    // with those already there.
    EXPECT_EQ(QVStringKit::replaceBreakLineAndTrim(" \n padded \n"), "padded");
}

TEST(QVStringKitTest, ReadsLeadingNumbersOrTheDefault) {
    struct Case {
        const char* name;
        const char* text;
        int32_t integer;
        double real;
    };
    // The default serves empty text only; "abc" reads as 0. The integer reading clamps at
    // INT32_MAX, while the real one goes through a float, whose steps near 99999999999 are 8192
    // wide, so the nearest value is 99999997952.
    const Case cases[] = {
        {.name = "empty gives the default", .text = "", .integer = 7, .real = 7.5},
        {.name = "plain", .text = "12", .integer = 12, .real = 12},
        {.name = "letters after", .text = "12abc", .integer = 12, .real = 12},
        {.name = "not a number", .text = "abc", .integer = 0, .real = 0},
        {.name = "negative with blanks", .text = "  -3 new", .integer = -3, .real = -3},
        {.name = "fraction", .text = "2.5", .integer = 2, .real = 2.5},
        {.name = "beyond 32 bits saturates",
         .text = "99999999999",
         .integer = INT32_MAX,
         .real = 99999997952.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults 7 and 7.5 differ from what the other rows expect, so a default returned by
        // mistake shows up.
        EXPECT_EQ(QVStringKit::getIntFromString(c.text, 7), c.integer);
        EXPECT_EQ(QVStringKit::getFloatFromString(c.text, 7.5), c.real);
    }
    // Single precision, widened: 0.1 is not the double 0.1.
    EXPECT_EQ(QVStringKit::getFloatFromString("0.1", 0), static_cast<double>(0.1f));
    EXPECT_EQ(QVStringKit::stringWithInt(-42), "-42");
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first would
    // overflow here.
    EXPECT_EQ(QVStringKit::stringWithInt(INT32_MIN), "-2147483648");
}

TEST(QVStringKitTest, RecognisesMailAddresses) {
    struct Case {
        const char* text;
        bool mail;
    };
    // The part after the last dot takes two to six letters: "cn" and "museum" pass, "c" and
    // "abcdefg" do not.
    const Case cases[] = {
        {"reader@vesk.cn", true},
        {"first.last+tag@mail.example.com", true},
        {"a_b%c-d@x-y.museum", true},
        {"reader@vesk", false},          // no dot after the at sign
        {"reader@vesk.c", false},        // final part of one letter
        {"reader@vesk.abcdefg", false},  // final part of seven letters
        {"reader.vesk.cn", false},
        {"read er@vesk.cn", false},
        {"reader@vesk.cn ", false},  // the whole text must match
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QVStringKit::isMail(c.text), c.mail);
    }
}
