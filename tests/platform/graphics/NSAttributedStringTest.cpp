// Groups: construction and UTF-16 counting; attribute lookup with effective ranges;
// substrings; enumeration (order, reverse, stop, per-attribute stretches); equality
// of attribute values.
#include <gtest/gtest.h>

#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

namespace {

// "ab中😀c": the emoji is a surrogate pair, so the string counts 6 units.
NSMutableAttributedString sample() {
    // Units: a 0, b 1, 中 2, the emoji 3 and 4, c 5. The colour covers 2 to 4, so the runs are {0,
    // 2}, {2, 3} and {5, 1}, with "k" in all three.
    NSMutableAttributedString s("ab中😀c", {{"k", 1}});
    s.addAttribute("color", UIColor::redColor(), NSMakeRange(2, 3));
    return s;
}

}  // namespace

TEST(NSAttributedString, CountsUtf16UnitsAndKeepsUtf8Text) {
    NSAttributedString s = sample();
    // Six units, though the same text takes 10 bytes in UTF-8: 1 + 1 + 3 + 4 + 1.
    EXPECT_EQ(s.length(), 6u);
    EXPECT_EQ(s.string(), "ab中😀c");
    EXPECT_EQ(NSAttributedString().length(), 0u);
    EXPECT_EQ(NSAttributedString("").string(), "");
}

TEST(NSAttributedString, AttributesAtIndexGiveTheRunAndItsRange) {
    NSAttributedString s = sample();
    NSRange range;
    // Index 3 is the first half of the emoji, inside the coloured run. The range is the whole run
    // holding the index, not the part from the index on.
    const TextAttributes& a = s.attributesAtIndex(3, &range);
    EXPECT_EQ(range, NSMakeRange(2, 3));
    EXPECT_EQ(a.size(), 2u);
    EXPECT_TRUE(a.contains("color"));
    EXPECT_EQ(s.attributesAtIndex(5, &range).size(), 1u);
    EXPECT_EQ(range, NSMakeRange(5, 1));
    // Past the end: nothing, and an empty range there.
    EXPECT_TRUE(s.attributesAtIndex(6, &range).empty());
    EXPECT_EQ(range, NSMakeRange(6, 0));
}

TEST(NSAttributedString, AttributeRangeSpansRunsWithTheSameValue) {
    NSAttributedString s = sample();
    NSRange range;
    // Unlike attributesAtIndex, which stops at the ends of one run, this looks at a single key and
    // joins neighbouring runs where its value is equal.
    const AttributeValue* k = s.attributeAtIndex("k", 4, &range);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->doubleValue(), 1);
    EXPECT_EQ(range, NSMakeRange(0, 6));  // "k" runs across the colour run
    // A missing attribute gives null, yet the range is still filled in: the stretch over which it
    // is missing.
    EXPECT_EQ(s.attributeAtIndex("color", 0, &range), nullptr);
    EXPECT_EQ(range, NSMakeRange(0, 2));  // absent over "ab"
    // The full stretch {0, 6} is cut to units 1 to 3, although the index asked for, 4, lies just
    // outside that limit.
    s.attributeAtIndex("k", 4, &range, NSMakeRange(1, 3));
    EXPECT_EQ(range, NSMakeRange(1, 3));  // cut to the limit
}

TEST(NSAttributedString, SubstringKeepsAttributesAndCutsRangesToTheString) {
    NSAttributedString s = sample();
    // Units 1 and 2, one on each side of the colour's start. Indexes in the result count from its
    // own start, so the colour begins at 1.
    NSAttributedString sub = s.attributedSubstringFromRange(NSMakeRange(1, 2));
    EXPECT_EQ(sub.string(), "b中");
    EXPECT_FALSE(sub.attributesAtIndex(0).contains("color"));
    EXPECT_TRUE(sub.attributesAtIndex(1).contains("color"));
    // Units, not characters: half a pair reads back as U+FFFD.
    EXPECT_EQ(s.attributedSubstringFromRange(NSMakeRange(4, 100)).string(), "\uFFFDc");
    // The range is cut to units 4 and 5. The lone half of the pair still counts as one unit, so
    // the length is 2 even though its text is replaced.
    EXPECT_EQ(s.attributedSubstringFromRange(NSMakeRange(4, 100)).length(), 2u);
    // A range that starts past the end gives an empty string, not an error.
    EXPECT_EQ(s.attributedSubstringFromRange(NSMakeRange(40, 2)).length(), 0u);
}

TEST(NSAttributedString, EnumeratesRunsInOrderBackwardsAndStops) {
    NSAttributedString s = sample();
    std::vector<NSRange> seen;
    // The first run, {0, 2}, is cut to {1, 1} by the range asked for; the other two lie wholly
    // inside it.
    s.enumerateAttributesInRange(
        NSMakeRange(1, 5), 0, [&](const TextAttributes&, NSRange r, bool*) { seen.push_back(r); });
    EXPECT_EQ(seen, (std::vector<NSRange>{{1, 1}, {2, 3}, {5, 1}}));

    seen.clear();
    // Reverse changes the order of the runs, while each range still gives its start and length
    // forwards. Stop is set during the second call, so {0, 2} is never visited.
    s.enumerateAttributesInRange(NSMakeRange(0, 6), NSAttributedStringEnumerationReverse,
                                 [&](const TextAttributes&, NSRange r, bool* stop) {
                                     seen.push_back(r);
                                     *stop = seen.size() == 2;
                                 });
    EXPECT_EQ(seen, (std::vector<NSRange>{{5, 1}, {2, 3}}));
}

TEST(NSAttributedString, EnumeratesOneAttributeOverStretchesOfEqualValue) {
    NSMutableAttributedString s("abcdef");
    s.addAttribute("n", 1, NSMakeRange(0, 2));
    s.addAttribute("other", 5, NSMakeRange(1, 1));  // splits runs, not the "n" stretch
    s.addAttribute("n", 1, NSMakeRange(2, 1));      // equal value: same stretch
    std::vector<std::pair<bool, NSRange>> seen;
    // The runs are {0, 1}, {1, 1}, {2, 1} and {3, 3}. The first three share n = 1 and are reported
    // once as {0, 3}; the stretch without "n" is reported too, with a null value.
    s.enumerateAttribute("n", NSMakeRange(0, 6), 0, [&](const AttributeValue* v, NSRange r, bool*) {
        seen.emplace_back(v != nullptr, r);
    });
    EXPECT_EQ(seen, (std::vector<std::pair<bool, NSRange>>{{true, {0, 3}}, {false, {3, 3}}}));
}

TEST(NSAttributedString, EqualityComparesTextRunsAndValues) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineSpacing(3);
    auto sameStyle = std::make_shared<NSMutableParagraphStyle>();
    sameStyle->setLineSpacing(3);
    // The two strings hold different style objects, and reds made in different ways, so equality
    // here must come from the values and not from shared pointers.
    NSAttributedString a("文字",
                         {{NSParagraphStyleAttributeName, style},
                          {NSForegroundColorAttributeName, UIColor::colorWithRed(1, 0, 0, 1)},
                          {NSFontAttributeName, UIFont::systemFontOfSize(8)}});
    NSAttributedString b("文字", {{NSParagraphStyleAttributeName, sameStyle},
                                  {NSForegroundColorAttributeName, UIColor::redColor()},
                                  {NSFontAttributeName, UIFont::systemFontOfSize(8)}});
    EXPECT_TRUE(a.isEqualToAttributedString(b));
    // The kern covers only the second character, which is enough to make the strings differ. The
    // copy is changed, not b.
    NSMutableAttributedString c = b.mutableCopy();
    c.addAttribute(NSKernAttributeName, 1, NSMakeRange(1, 1));
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == NSAttributedString("文字"));
    // A paragraph style set as mutable is read back as NSParagraphStyle.
    EXPECT_EQ(a.attributesAtIndex(0)
                  .object<NSParagraphStyle>(NSParagraphStyleAttributeName)
                  ->lineSpacing(),
              3);
}

TEST(NSAttributedString, CustomObjectsCompareByIdentityUnlessTheyDefineEquality) {
    // Has no equality operator, so two separate tags differ even though both are empty.
    struct Tag {};
    auto tag = std::make_shared<Tag>();
    EXPECT_TRUE(AttributeValue(tag) == AttributeValue(tag));
    EXPECT_FALSE(AttributeValue(tag) == AttributeValue(std::make_shared<Tag>()));
    auto english = std::make_shared<NSAttributedString>("word");
    // NSAttributedString defines equality, so separate objects with the same text match.
    EXPECT_TRUE(AttributeValue(english) ==
                AttributeValue(std::make_shared<NSAttributedString>("word")));
    EXPECT_EQ(AttributeValue(english).object<NSAttributedString>()->string(), "word");
    // Asking for a type other than the one stored gives null instead of a wrongly cast pointer.
    EXPECT_EQ(AttributeValue(english).object<Tag>(), nullptr);
}
