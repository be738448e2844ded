// Groups: single lines (measures, offsets and hit positions over UTF-16 indexes);
// truncation at the end, start and middle with a token.
#include <gtest/gtest.h>

#include "platform/graphics/CTLine.h"
#include "platform/graphics/UIFont.h"

namespace {

// At the default 20 points an ideograph is 20 points wide, which the expected widths below rely
// on.
TextAttributes font(double size = 20) {
    return {{NSFontAttributeName, UIFont::fontWithName("FZSYJW--GB1-0", size)}};
}

// Reads a line back through the string indexes of its glyphs, which shows what is really drawn;
// the line's string range would not show what truncation removed. It takes one UTF-16 unit per
// index, so it suits texts without surrogate pairs.
std::string textOf(const CTLine& line, const NSAttributedString& source) {
    // The characters each glyph stands for, in order (the token counts once).
    std::string out;
    // Starts at a value that is no index, so that index 0 is not taken for a repeat.
    NSUInteger last = NSNotFound;
    for (const auto& run : line.getGlyphRuns())
        for (NSUInteger i : run->getStringIndices()) {
            if (i != last) out += source.attributedSubstringFromRange(NSMakeRange(i, 1)).string();
            last = i;
        }
    return out;
}

}  // namespace

TEST(CTLine, MeasuresOneUnbrokenLine) {
    NSAttributedString text("中文\n字", font());
    auto line = CTLine::createWithAttributedString(text);
    // The line feed does not break the line here. It counts in the range, giving 4, but adds
    // nothing to the width.
    EXPECT_EQ(line->getStringRange(), NSMakeRange(0, 4));
    EXPECT_FALSE(line->isVertical());
    CGFloat ascent, descent, leading;
    const double width = line->getTypographicBounds(&ascent, &descent, &leading);
    EXPECT_NEAR(width, 60, 1e-6);  // three ideographs; the line feed takes no room
    auto f = UIFont::fontWithName("FZSYJW--GB1-0", 20);
    EXPECT_DOUBLE_EQ(ascent, f->ascender());
    EXPECT_DOUBLE_EQ(descent, -f->descender());
    // The box starts below the baseline by the descent and is as high as ascent and descent
    // together.
    EXPECT_EQ(line->getBoundsWithOptions(0), CGRect::make(0, -descent, width, ascent + descent));
    const CGRect ink = line->getImageBounds(nullptr);
    // The ink is narrower than the 60 points of advance because glyphs have some space at their
    // sides.
    EXPECT_GT(ink.width(), 50);
    EXPECT_TRUE(line->getBoundsWithOptions(0).contains(ink));
}

TEST(CTLine, OffsetsAndPositionsMapToCharacterBoundaries) {
    // "a", "中" and the surrogate pair "😀" take different widths.
    NSAttributedString text("a中😀b", font());
    auto line = CTLine::createWithAttributedString(text);
    const double a = line->getOffsetForStringIndex(1);
    const double han = line->getOffsetForStringIndex(2);
    // The emoji takes indexes 2 and 3, so 4 is the first boundary after it and the text ends at 5.
    const double emoji = line->getOffsetForStringIndex(4);
    EXPECT_GT(a, 0);
    EXPECT_NEAR(han - a, 20, 1e-6);
    EXPECT_GT(emoji, han);
    EXPECT_EQ(line->getOffsetForStringIndex(0), 0);
    // An index past the end is held to the end of the line.
    EXPECT_EQ(line->getOffsetForStringIndex(99),
              line->getTypographicBounds(nullptr, nullptr, nullptr));
    // No offset in this line is negative, so -1 shows whether the call wrote a value.
    CGFloat secondary = -1;
    line->getOffsetForStringIndex(2, &secondary);
    EXPECT_EQ(secondary, a + 20);

    EXPECT_EQ(line->getStringIndexForPosition({-5, 0}), 0u);
    // A position goes to the nearer boundary. "中" is 20 wide, so 2 points in gives its start,
    // index 1, and 15 points in gives its end, index 2.
    EXPECT_EQ(line->getStringIndexForPosition({a + 2, 0}), 1u);    // left half of "中"
    EXPECT_EQ(line->getStringIndexForPosition({a + 15, 0}), 2u);   // right half
    EXPECT_EQ(line->getStringIndexForPosition({han + 1, 0}), 2u);  // the pair starts at 2
    EXPECT_EQ(line->getStringIndexForPosition({1e6, 0}), 5u);      // past the end
}

TEST(CTLine, TruncationKeepsTheStartTheEndOrBothAroundTheToken) {
    NSAttributedString text("一二三四五六七八九十", font());
    auto line = CTLine::createWithAttributedString(text);
    NSAttributedString dots("…", font());
    auto token = CTLine::createWithAttributedString(dots);
    const double tokenWidth = token->getTypographicBounds(nullptr, nullptr, nullptr);
    struct Case {
        const char* name;
        CTLineTruncationType type;
        const char* kept;  // the characters of the text that remain, token as "…"
    };
    const Case kCases[] = {
        {.name = "end", .type = CTLineTruncationType::End, .kept = "一二三四…"},
        {.name = "start", .type = CTLineTruncationType::Start, .kept = "…七八九十"},
        {.name = "middle", .type = CTLineTruncationType::Middle, .kept = "一二…九十"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Room for four characters, 80 points, and the token. The half point absorbs rounding, and
        // a fifth character would need 20 more. In the middle case the four are shared out as two
        // on each side.
        auto cut = line->createTruncatedLine(80 + tokenWidth + 0.5, c.type, token.get());
        ASSERT_NE(cut, nullptr);
        EXPECT_LE(cut->getTypographicBounds(nullptr, nullptr, nullptr), 80 + tokenWidth + 0.5);
        // The cut line still answers for the whole source range, including the characters it no
        // longer shows.
        EXPECT_EQ(cut->getStringRange(), line->getStringRange());
        // The token's glyph reads back as "…", every other glyph as its character.
        const CGGlyph tokenGlyph = token->getGlyphRuns()[0]->getGlyphs()[0];
        std::string kept;
        // Glyphs are compared with the token's first, because the token was made from another
        // string and its indexes do not point into this text.
        for (const auto& run : cut->getGlyphRuns())
            for (size_t g = 0; g < run->getGlyphs().size(); ++g)
                kept += run->getGlyphs()[g] == tokenGlyph
                            ? "…"
                            : text.attributedSubstringFromRange(
                                      NSMakeRange(run->getStringIndices()[g], 1))
                                  .string();
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(CTLine, TruncationOfALineThatFitsOrOfTooLittleRoom) {
    NSAttributedString text("一二三", font());
    auto line = CTLine::createWithAttributedString(text);
    auto token = CTLine::createWithAttributedString(NSAttributedString("…", font()));
    // The text takes 60 of the 100 points, so it comes back whole and without the token.
    auto same = line->createTruncatedLine(100, CTLineTruncationType::End, token.get());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(textOf(*same, text), "一二三");
    // With only 5 points the result is null and not an empty line, so callers have to check for
    // it.
    EXPECT_EQ(line->createTruncatedLine(5, CTLineTruncationType::End, token.get()), nullptr);
    // Without a token the line is only cut.
    auto bare = line->createTruncatedLine(45, CTLineTruncationType::End, nullptr);
    ASSERT_NE(bare, nullptr);
    // Two characters take 40 of the 45 points; a third would need 60.
    EXPECT_EQ(textOf(*bare, text), "一二");
}
