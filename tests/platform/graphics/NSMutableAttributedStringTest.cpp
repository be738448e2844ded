// Groups: replacing characters (which attributes new text takes, ranges shifting);
// setting, adding and removing attributes over ranges (runs split and merge).
#include <gtest/gtest.h>

#include "platform/graphics/NSAttributedString.h"

namespace {

// "aaBBcc" with a=1 over "aa", b=2 over "BB", nothing over "cc".
NSMutableAttributedString threeRuns() {
    NSMutableAttributedString s("aaBBcc");
    s.addAttribute("a", 1, NSMakeRange(0, 2));
    s.addAttribute("b", 2, NSMakeRange(2, 2));
    return s;
}

std::vector<NSRange> runRanges(const NSAttributedString& s) {
    std::vector<NSRange> ranges;
    s.enumerateAttributesInRange(
        NSMakeRange(0, s.length()), 0,
        [&](const TextAttributes&, NSRange r, bool*) { ranges.push_back(r); });
    return ranges;
}

}  // namespace

TEST(NSMutableAttributedString, NewPlainTextTakesTheAttributesOfItsPlace) {
    struct Case {
        const char* name;
        NSRange range;
        const char* expectText;
        NSUInteger probe;       // an index of the new text
        const char* expectKey;  // the attribute it carries, or "" for none
    };
    const Case kCases[] = {
        {.name = "replacing takes the first replaced",
         .range = {2, 2},
         .expectText = "aaXYcc",
         .probe = 2,
         .expectKey = "b"},
        {.name = "inserting takes the one before",
         .range = {2, 0},
         .expectText = "aaXYBBcc",
         .probe = 3,
         .expectKey = "a"},
        {.name = "inserting at the start takes the one after",
         .range = {0, 0},
         .expectText = "XYaaBBcc",
         .probe = 0,
         .expectKey = "a"},
        {.name = "appending takes the last",
         .range = {6, 0},
         .expectText = "aaBBccXY",
         .probe = 7,
         .expectKey = ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NSMutableAttributedString s = threeRuns();
        s.replaceCharactersInRange(c.range, "XY");
        EXPECT_EQ(s.string(), c.expectText);
        const TextAttributes& a = s.attributesAtIndex(c.probe);
        if (*c.expectKey) {
            EXPECT_TRUE(a.contains(c.expectKey));
            EXPECT_EQ(a.size(), 1u);
        } else {
            EXPECT_TRUE(a.empty());
        }
    }
}

TEST(NSMutableAttributedString, ReplacingShiftsTheRunsAfterIt) {
    NSMutableAttributedString s = threeRuns();
    s.replaceCharactersInRange(NSMakeRange(0, 2), "中文字");  // 2 units become 3
    EXPECT_EQ(s.string(), "中文字BBcc");
    NSRange range;
    EXPECT_TRUE(s.attributesAtIndex(3, &range).contains("b"));
    EXPECT_EQ(range, NSMakeRange(3, 2));
    s.deleteCharactersInRange(NSMakeRange(0, 3));
    EXPECT_EQ(s.string(), "BBcc");
    EXPECT_EQ(runRanges(s), (std::vector<NSRange>{{0, 2}, {2, 2}}));
    s.deleteCharactersInRange(NSMakeRange(0, 99));
    EXPECT_EQ(s.length(), 0u);
    EXPECT_TRUE(runRanges(s).empty());
}

TEST(NSMutableAttributedString, InsertingAnAttributedStringKeepsItsOwnAttributes) {
    NSMutableAttributedString s = threeRuns();
    NSMutableAttributedString inner("xyz", {{"i", 9}});
    inner.addAttribute("j", 1, NSMakeRange(1, 1));
    s.insertAttributedString(inner, 4);
    EXPECT_EQ(s.string(), "aaBBxyzcc");
    EXPECT_EQ(runRanges(s), (std::vector<NSRange>{{0, 2}, {2, 2}, {4, 1}, {5, 1}, {6, 1}, {7, 2}}));
    EXPECT_FALSE(s.attributesAtIndex(4).contains("b"));
    // A string may be appended to itself.
    NSMutableAttributedString twice = threeRuns();
    twice.appendAttributedString(twice);
    EXPECT_EQ(twice.string(), "aaBBccaaBBcc");
    EXPECT_TRUE(twice.attributesAtIndex(8).contains("b"));
}

TEST(NSMutableAttributedString, AttributesChangeOverRangesAndEqualNeighboursMerge) {
    NSMutableAttributedString s = threeRuns();
    s.addAttribute("k", 1, NSMakeRange(1, 4));
    EXPECT_EQ(runRanges(s), (std::vector<NSRange>{{0, 1}, {1, 1}, {2, 2}, {4, 1}, {5, 1}}));
    s.removeAttribute("k", NSMakeRange(0, 6));
    EXPECT_EQ(runRanges(s), (std::vector<NSRange>{{0, 2}, {2, 2}, {4, 2}}));
    s.setAttributes({{"z", true}}, NSMakeRange(0, 6));
    EXPECT_EQ(runRanges(s), (std::vector<NSRange>{{0, 6}}));
    // A null value removes, as setting nil does; ranges past the end are cut.
    s.addAttribute("z", AttributeValue(), NSMakeRange(3, 100));
    EXPECT_EQ(runRanges(s), (std::vector<NSRange>{{0, 3}, {3, 3}}));
    EXPECT_TRUE(s.attributesAtIndex(5).empty());
}

TEST(NSMutableAttributedString, CopiesAreIndependent) {
    NSMutableAttributedString s = threeRuns();
    NSMutableAttributedString copy = s.mutableCopy();
    copy.addAttribute("a", 5, NSMakeRange(0, 6));
    copy.replaceCharactersInRange(NSMakeRange(0, 1), "Z");
    EXPECT_EQ(s.string(), "aaBBcc");
    EXPECT_EQ(s.attributesAtIndex(0).number("a"), 1);
    EXPECT_FALSE(s.attributesAtIndex(5).contains("a"));
}

// Edits merge their runs with the neighbours they touch, wherever in a long string they
// fall: the result has the runs of the same string built in one go.
TEST(NSMutableAttributedString, EditsAnywhereLeaveTheFewestRuns) {
    NSMutableAttributedString edited(std::string(40, 'x'));
    for (NSUInteger i = 0; i < 40; i += 4) edited.addAttribute("w", 1, NSMakeRange(i, 2));
    for (NSUInteger i = 0; i < 40; i += 4) edited.addAttribute("w", 1, NSMakeRange(i + 2, 2));
    EXPECT_EQ(runRanges(edited), (std::vector<NSRange>{NSMakeRange(0, 40)}));

    edited.removeAttribute("w", NSMakeRange(38, 2));         // at the end
    edited.replaceCharactersInRange(NSMakeRange(0, 3), "");  // at the start
    edited.setAttributes({}, NSMakeRange(10, 5));
    edited.setAttributes({{"w", 1}}, NSMakeRange(10, 5));  // back as it was
    EXPECT_EQ(runRanges(edited), (std::vector<NSRange>{NSMakeRange(0, 35), NSMakeRange(35, 2)}));
    edited.replaceCharactersInRange(NSMakeRange(33, 4), "yy");  // the run at the end goes
    EXPECT_EQ(runRanges(edited), (std::vector<NSRange>{NSMakeRange(0, 35)}));
}

// A change over many ranges at once leaves what the same change over each range in turn
// leaves: pieces cut where ranges start and end inside runs, ranges spanning runs, ranges
// cut at the end of the text, empty ones, and ranges out of order (taken one by one).
TEST(NSMutableAttributedString, ChangesOverManyRangesEqualTheSameChangesOneByOne) {
    struct Case {
        const char* name;
        std::vector<NSRange> ranges;
    };
    const Case kCases[] = {
        {.name = "inside one run each", .ranges = {{0, 1}, {3, 1}, {10, 2}}},
        {.name = "across runs", .ranges = {{1, 4}, {7, 6}}},
        {.name = "touching", .ranges = {{2, 2}, {4, 2}, {6, 1}}},
        {.name = "whole text and past it", .ranges = {{0, 100}}},
        {.name = "empty and past the end", .ranges = {{3, 0}, {5, 2}, {40, 3}}},
        {.name = "out of order", .ranges = {{8, 2}, {1, 2}}},
        {.name = "overlapping", .ranges = {{1, 5}, {3, 5}}},
        {.name = "none", .ranges = {}},
    };
    // "aaBBccddEEffgg": a over aa, b over BB, a again over dd, k over EE.
    NSMutableAttributedString base("aaBBccddEEffgg");
    base.addAttribute("a", 1, NSMakeRange(0, 2));
    base.addAttribute("b", 2, NSMakeRange(2, 2));
    base.addAttribute("a", 1, NSMakeRange(6, 2));
    base.addAttribute("k", 3, NSMakeRange(8, 2));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NSMutableAttributedString together = base, oneByOne = base;
        together.addAttribute("v", true, c.ranges);
        together.removeAttribute("k", c.ranges);
        for (const NSRange& r : c.ranges) oneByOne.addAttribute("v", true, r);
        for (const NSRange& r : c.ranges) oneByOne.removeAttribute("k", r);
        EXPECT_EQ(runRanges(together), runRanges(oneByOne));
        EXPECT_TRUE(together == oneByOne);
    }
    // The original is untouched and a piece outside every range keeps its attributes.
    NSMutableAttributedString changed = base;
    changed.addAttribute("v", true, std::vector<NSRange>{{9, 3}});
    EXPECT_FALSE(base.attributesAtIndex(9).contains("v"));
    EXPECT_TRUE(changed.attributesAtIndex(9).contains("v"));
    EXPECT_TRUE(changed.attributesAtIndex(8).contains("k"));
    EXPECT_FALSE(changed.attributesAtIndex(8).contains("v"));
}
