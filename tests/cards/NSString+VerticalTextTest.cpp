/*
 * Checks that verticalText ends each character, the last one included, with a line feed and leaves
 * empty text empty.
 */
#include <gtest/gtest.h>

#include "cards/NSString+VerticalText.h"

TEST(NSStringVerticalTextTest, PutsEachCharacterOnALineOfItsOwn) {
    struct Case {
        const char* name;
        const char* text;
        const char* vertical;
    };
    // A line feed in the input counts as a character too: "a\nb" gives "a\n", "\n\n" and "b\n" in
    // turn.
    const Case cases[] = {
        {.name = "empty", .text = "", .vertical = ""},
        {.name = "two letters", .text = "ab", .vertical = "a\nb\n"},
        {.name = "ideographs", .text = "中文", .vertical = "中\n文\n"},
        {.name = "a line feed of its own", .text = "a\nb", .vertical = "a\n\n\nb\n"},
        // A character outside the basic plane is two UTF-16 units but one character.
        {.name = "surrogate pair", .text = "😀x", .vertical = "😀\nx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verticalText(c.text), c.vertical);
    }
}
