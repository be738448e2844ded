/*
 * Puts ten kinds of value into one dictionary and reads each key, plus an absent one, both as text
 * and as a truth value. Strings and numbers have a text form; containers, dates and absent keys
 * give nullopt and false.
 */
#include <gtest/gtest.h>

#include "sdk/vozo/NSDictionary+VozovAVATypeCastUtl.h"

TEST(VozovAVATypeCastUtlTest, ReadsTextAndTruthOfWhatTheKeyHolds) {
    const Value reply = Value::dictionary({
        {"text", "v1"},
        {"number", 12},
        {"real", 1.5},
        {"true", true},
        {"array", Value::array({"12"})},
        {"dictionary", Value::dictionary({{"a", 1}})},
        {"yes", "YES"},
        {"zero", "0"},
        {"seven", "7 new"},
        {"date", Value::date(0)},
    });
    struct Case {
        const char* key;
        std::optional<std::string> text;
        bool truth;
    };
    // Text counts as true by how it begins: "YES" and "7 new" do, "0" and "v1" do not. The array
    // holding "12" stays false because its element is not looked at.
    const Case cases[] = {
        {.key = "text", .text = "v1", .truth = false},
        {.key = "number", .text = "12", .truth = true},
        {.key = "real", .text = "1.5", .truth = true},
        {.key = "true", .text = "1", .truth = true},
        {.key = "array", .text = std::nullopt, .truth = false},
        {.key = "dictionary", .text = std::nullopt, .truth = false},
        {.key = "yes", .text = "YES", .truth = true},
        {.key = "zero", .text = "0", .truth = false},
        {.key = "seven", .text = "7 new", .truth = true},
        {.key = "date", .text = std::nullopt, .truth = false},
        {.key = "absent", .text = std::nullopt, .truth = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(vozovava_stringForKey(reply, c.key), c.text);
        EXPECT_EQ(vozovava_boolForKey(reply, c.key), c.truth);
    }
    // A value that is no dictionary is answered like an absent key.
    EXPECT_EQ(vozovava_stringForKey(Value("not a dictionary"), "text"), std::nullopt);
}
