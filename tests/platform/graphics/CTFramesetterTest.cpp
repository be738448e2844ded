// Groups: horizontal frames (wrapping by words, characters and UAX #14, punctuation
// that may not start or end a line, alignment, spacing, what fits); vertical frames
// (columns right to left, upright and sideways runs, column pitch); visible ranges at
// character boundaries; emoji (one colour picture per sequence, kept whole by wrapping);
// run delegates; suggested sizes; frames laid out on several threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NSString.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/CTRunDelegate.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/detail/FontFace.h"
#include "platform/graphics/detail/LineAccess.h"

namespace {

// The font size in points and so the width of one ideograph: expected lengths are written as
// multiples of it, 5 characters being 75 points.
constexpr double kSize = 15;

std::shared_ptr<UIFont> song(double size = kSize) {
    return UIFont::fontWithName("FZQKBYSJW--GB1-0", size);
}

// Builds a new paragraph style on every call, so no two texts share one that a test changes. The
// check on setUp is needed because calling an empty std::function throws; without it the style
// keeps its defaults.
TextAttributes withStyle(std::shared_ptr<UIFont> font,
                         const std::function<void(NSMutableParagraphStyle&)>& setUp = {}) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    if (setUp) setUp(*style);
    return {{NSFontAttributeName, font}, {NSParagraphStyleAttributeName, style}};
}

// An unsigned 32-bit number, as the platform takes it.
const TextAttributes kVerticalProgression{{kCTFrameProgressionAttributeName, uint32_t{1}}};

// Lays out the whole text: the range (0, 0) has length zero, which stands for everything up to the
// end. Null frame attributes give horizontal lines, and the progression value 1 gives columns from
// right to left.
std::shared_ptr<CTFrame> frame(const NSAttributedString& text, CGRect rect, bool vertical = false) {
    auto setter = CTFramesetter::createWithAttributedString(text);
    return setter->createFrame(NSMakeRange(0, 0), CGPath::createWithRect(rect),
                               vertical ? &kVerticalProgression : nullptr);
}

// Cuts the source text by each line's string range, so what the lines hold but do not show comes
// back too: trailing spaces and line feeds are part of the expected strings.
std::vector<std::string> lineTexts(const NSAttributedString& text, const CTFrame& f) {
    std::vector<std::string> lines;
    for (const auto& line : f.getLines())
        lines.push_back(text.attributedSubstringFromRange(line->getStringRange()).string());
    return lines;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// ---- horizontal ----

TEST(CTFramesetter, ChineseWrapsBetweenCharactersWithinTheWidth) {
    // Ideographs are one em wide: 5 fit in 5 ems (plus a little).
    NSAttributedString text(repeat("永", 12), withStyle(song()));
    // The line is 76 points long. Five characters take 75 and a sixth would need 90, so the extra
    // point only absorbs rounding.
    auto f = frame(text, CGRect::make(0, 0, 5 * kSize + 1, 500));
    EXPECT_EQ(lineTexts(text, *f),
              (std::vector<std::string>{repeat("永", 5), repeat("永", 5), repeat("永", 2)}));
    for (const auto& line : f->getLines())
        EXPECT_LE(line->getTypographicBounds(nullptr, nullptr, nullptr), 5 * kSize + 1);
    // Ranges count UTF-16 units. This character is one unit, so twelve characters give a length of
    // 12.
    EXPECT_EQ(f->getVisibleStringRange(), NSMakeRange(0, 12));
}

// Each case measures a piece of its own text to get the line width, then compares the lines with
// the ones it lists. The width thus follows the real advances of the font and no number has to be
// kept in step with it.
TEST(CTFramesetter, LineBreaksFollowTheParagraphsMode) {
    struct Case {
        const char* name;
        const char* text;
        NSLineBreakMode mode;
        const char* fitting;  // the line is just wide enough for this text
        std::vector<std::string> lines;
    };
    // With room for "aaa bbb c", word wrapping goes back to the last space and gives "aaa bbb "
    // and "ccc", while character wrapping cuts after the first "c". The space at the break stays
    // with the line it ends. Clipping ignores the width, so only the line feed ends its first
    // line, and "\r\n" counts as one break, not two.
    const Case kCases[] = {
        {.name = "words wrap at spaces",
         .text = "aaa bbb ccc",
         .mode = NSLineBreakMode::ByWordWrapping,
         .fitting = "aaa bbb c",
         .lines = {"aaa bbb ", "ccc"}},
        {.name = "a word longer than the line is cut",
         .text = "aaaaaaaaaaaa",
         .mode = NSLineBreakMode::ByWordWrapping,
         .fitting = "aaaaa",
         .lines = {"aaaaa", "aaaaa", "aa"}},
        {.name = "characters wrap anywhere",
         .text = "aaa bbb ccc",
         .mode = NSLineBreakMode::ByCharWrapping,
         .fitting = "aaa bbb c",
         .lines = {"aaa bbb c", "cc"}},
        {.name = "closing punctuation stays with its character",
         .text = "一二三四。五",
         .mode = NSLineBreakMode::ByWordWrapping,
         .fitting = "一二三",
         .lines = {"一二三", "四。五"}},
        {.name = "wrapping by characters keeps closing punctuation off a line's start",
         .text = "写成了一首 poem。",
         .mode = NSLineBreakMode::ByCharWrapping,
         .fitting = "写成了一首 poem",
         .lines = {"写成了一首 poe", "m。"}},
        {.name = "wrapping by words keeps closing punctuation with the word",
         .text = "写成了一首 poem。",
         .mode = NSLineBreakMode::ByWordWrapping,
         .fitting = "写成了一首 poem",
         .lines = {"写成了一首 ", "poem。"}},
        {.name = "clipping keeps one line",
         .text = "aaa bbb ccc\nd",
         .mode = NSLineBreakMode::ByClipping,
         .fitting = "a",
         .lines = {"aaa bbb ccc\n", "d"}},
        {.name = "hard breaks end lines",
         .text = "ab\r\ncd\n\ne",
         .mode = NSLineBreakMode::ByWordWrapping,
         .fitting = "abcdefgh",
         .lines = {"ab\r\n", "cd\n", "\n", "e"}},
    };
    auto font = UIFont::fontWithName("HelveticaNeue", kSize);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TextAttributes attributes = withStyle(font, [&](auto& s) { s.setLineBreakMode(c.mode); });
        NSAttributedString text(c.text, attributes);
        // Measured with the attributes of the text itself, since another font or style would give
        // a width at which the break falls elsewhere.
        const double width =
            CTLine::createWithAttributedString(NSAttributedString(c.fitting, attributes))
                ->getTypographicBounds(nullptr, nullptr, nullptr);
        // The added 0.1 keeps rounding from pushing out the last fitting character and is too
        // little to let another one in. The height of 1000 leaves room for every line, so none is
        // missing for lack of space.
        auto f = frame(text, CGRect::make(0, 0, width + 0.1, 1000));
        EXPECT_EQ(lineTexts(text, *f), c.lines);
    }
}

TEST(CTFramesetter, WrappingByCharactersFollowsThePunctuationPairRules) {
    // Columns and lines alike: closing punctuation never starts a line and an opening
    // bracket never ends one; the break moves before the character they hold to.
    struct Case {
        const char* name;
        const char* text;
        int ems;  // the line is this many ideographs long
        std::vector<std::string> lines;
    };
    // In the comma case three characters fit, but the comma would then start the second line, so
    // the break moves back before "三" and gives "一二", "三，四", "五". In the quote case the closing
    // quote holds to "好" and the opening quote may not end a line, so the break moves back two
    // characters, to just after "他说". With room for one character no pair can be kept together,
    // and the text is cut after each one.
    const Case kCases[] = {
        {"full stop", "一二三四。五", 4, {"一二三", "四。五"}},
        {"comma", "一二三，四五", 3, {"一二", "三，四", "五"}},
        {"closing quote and full stop", "他说「好」。", 4, {"他说", "「好」。"}},
        {"opening bracket", "一二（三）", 3, {"一二", "（三）"}},
        {"exclamation and question marks", "一二三！？", 3, {"一二", "三！？"}},
        {"iteration mark", "一二人々", 3, {"一二", "人々"}},
        {"a line too short for a pair cuts it", "一。。", 1, {"一", "。", "。"}},
    };
    for (const Case& c : kCases) {
        // The same lines are expected in both directions, because a column breaks by the same
        // rules as a line.
        for (bool vertical : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (vertical ? " vertical" : ""));
            NSAttributedString text(c.text, withStyle(song(), [](auto& s) {
                                        s.setLineBreakMode(NSLineBreakMode::ByCharWrapping);
                                    }));
            // The length along the line: 4 ems give 61 points. It becomes the height of the
            // rectangle for columns and the width for lines, while the other side is 500 so that
            // every line fits.
            const double along = c.ems * kSize + 1;
            auto f = frame(
                text, vertical ? CGRect::make(0, 0, 500, along) : CGRect::make(0, 0, along, 500),
                vertical);
            EXPECT_EQ(lineTexts(text, *f), c.lines);
        }
    }
}

// Two paragraphs of one line each, so that both the line spacing and the paragraph spacing fall
// between the two baselines.
TEST(CTFramesetter, LinesStackDownFromTheTopWithSpacingAndAlignment) {
    auto font = song();
    NSAttributedString text("一二\n三四五六", withStyle(font, [](auto& s) {
                                s.setLineSpacing(4);
                                s.setParagraphSpacing(10);
                                s.setAlignment(NSTextAlignment::Center);
                            }));
    auto f = frame(text, CGRect::make(0, 0, 100, 200));
    ASSERT_EQ(f->getLines().size(), 2u);
    const auto& origins = f->lineOrigins();
    // The descender is negative, as it lies below the baseline, so its sign is turned to get a
    // distance.
    const double ascent = font->ascender(), descent = -font->descender();
    // Origins are measured upwards from the bottom of the frame. The first baseline lies one
    // ascent below the top edge at 200, with no spacing above it.
    EXPECT_NEAR(origins[0].y, 200 - ascent, 1e-9);
    // From one baseline to the next: the first line's descent, 4 of line spacing, 10 of paragraph
    // spacing, then the second line's ascent.
    EXPECT_NEAR(origins[0].y - origins[1].y, descent + 4 + 10 + ascent, 1e-9);
    // Centred: the visible width (without the line feed) sits in the middle.
    EXPECT_NEAR(origins[0].x, (100 - 2 * kSize) / 2, 1e-9);
    // Four characters take 60 of the 100 points, leaving 20 on each side; the first line takes 30
    // and starts at 35.
    EXPECT_NEAR(origins[1].x, (100 - 4 * kSize) / 2, 1e-9);
}

TEST(CTFramesetter, OnlyWholeLinesFitAndTheVisibleRangeEndsWithThem) {
    auto font = song();
    // The height one line takes up here, with no leading added.
    const double lineHeight = font->ascender() - font->descender();
    NSAttributedString text(repeat("字", 30), withStyle(font));
    // Ten characters fill a line exactly. Two lines and one spare point of height therefore show
    // 20 of the 30 characters, and the third line is left out whole instead of being cut.
    auto two = frame(text, CGRect::make(0, 0, 10 * kSize, 2 * lineHeight + 1));
    EXPECT_EQ(two->getLines().size(), 2u);
    EXPECT_EQ(two->getVisibleStringRange(), NSMakeRange(0, 20));
    // One point less than a line needs: the frame has no lines, and its visible range is empty at
    // the start of the text.
    auto none = frame(text, CGRect::make(0, 0, 10 * kSize, lineHeight - 1));
    EXPECT_TRUE(none->getLines().empty());
    EXPECT_EQ(none->getVisibleStringRange(), NSMakeRange(0, 0));
    // An empty text still gives a frame, one without lines, so callers need no special case for
    // it.
    auto empty = frame(NSAttributedString(""), CGRect::make(0, 0, 100, 100));
    EXPECT_TRUE(empty->getLines().empty());
}

TEST(CTFramesetter, FrameOverARangeStartsThere) {
    NSAttributedString text(repeat("字", 10), withStyle(song()));
    auto setter = CTFramesetter::createWithAttributedString(text);
    // Characters 4, 5 and 6 take 45 of the 200 points and so make one line.
    auto f = setter->createFrame(NSMakeRange(4, 3),
                                 CGPath::createWithRect(CGRect::make(0, 0, 200, 100)));
    EXPECT_EQ(f->getStringRange(), NSMakeRange(4, 3));
    EXPECT_EQ(f->getVisibleStringRange(), NSMakeRange(4, 3));
    ASSERT_EQ(f->getLines().size(), 1u);
    // The line's range counts from the start of the whole string, not from the start of the frame;
    // a range counted from the frame would be (0, 3).
    EXPECT_EQ(f->getLines()[0]->getStringRange(), NSMakeRange(4, 3));
}

// ---- vertical ----

TEST(CTFramesetter, VerticalTextRunsInColumnsFromTheRightEdge) {
    // 20 ideographs, 5 to a column: 4 columns, right to left, each one em wide.
    auto font = song();
    // In columns the line spacing becomes the gap between one column and the next on its left.
    NSAttributedString text(repeat("永", 20),
                            withStyle(font, [](auto& s) { s.setLineSpacing(8); }));
    // The height is what limits a column: 75.5 points hold five characters, and a sixth would need
    // 90.
    const double width = 200, height = 5 * kSize + 0.5;
    auto f = frame(text, CGRect::make(0, 0, width, height), true);
    ASSERT_EQ(f->getLines().size(), 4u);
    EXPECT_EQ(f->getVisibleStringRange(), NSMakeRange(0, 20));
    const auto& origins = f->lineOrigins();
    // The origin is on the centre line of the column, so the first one is half an em in from the
    // edge: 200 - 7.5 = 192.5.
    EXPECT_NEAR(origins[0].x, width - kSize / 2, 1e-9);  // the first column at the right edge
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& line = *f->getLines()[i];
        EXPECT_TRUE(line.isVertical());
        EXPECT_EQ(line.getStringRange(), NSMakeRange(5 * i, 5));
        EXPECT_NEAR(origins[i].y, height, 1e-9);  // columns start at the top
        CGFloat ascent, descent;
        // For a column the typographic width is its length from top to bottom, here 75 points.
        EXPECT_NEAR(line.getTypographicBounds(&ascent, &descent, nullptr), 5 * kSize, 1e-6);
        // The baseline runs down the middle of the column, so ascent and descent are half an em to
        // either side and add up to the column's width.
        EXPECT_NEAR(ascent, kSize / 2, 1e-9);
        EXPECT_NEAR(descent, kSize / 2, 1e-9);
        if (i > 0) {
            // One column and one gap make a pitch of 23, which puts the four centre lines at
            // 192.5, 169.5, 146.5 and 123.5.
            EXPECT_NEAR(origins[i - 1].x - origins[i].x, kSize + 8, 1e-9);
        }
    }
    // The columns that do not fit in a narrow frame are left out.
    auto narrow = frame(text, CGRect::make(0, 0, 2 * kSize + 8 + 1, height), true);
    // The frame is 39 points wide. Two columns and the gap between them take 38, and a third
    // column would need 61.
    EXPECT_EQ(narrow->getLines().size(), 2u);
    EXPECT_EQ(narrow->getVisibleStringRange(), NSMakeRange(0, 10));
}

TEST(CTFramesetter, ParagraphsInVerticalTextAreColumnsOfOnePitch) {
    // A blank line is a column of its own, as wide as the others; paragraph spacing
    // adds between the columns of two paragraphs.
    NSAttributedString text("一\n\n二\n三", withStyle(song(), [](auto& s) {
                                s.setLineSpacing(5);
                                s.setParagraphSpacing(3);
                            }));
    // The columns hold "一\n", "\n", "二\n" and "三". The blank one has no visible character to take
    // its width from, yet it must keep the pitch.
    auto f = frame(text, CGRect::make(0, 0, 300, 100), true);
    ASSERT_EQ(f->getLines().size(), 4u);
    const auto& o = f->lineOrigins();
    // Each column here ends a paragraph of its own, so both spacings apply at every step: 15 + 5 +
    // 3 = 23.
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(o[i - 1].x - o[i].x, kSize + 5 + 3, 1e-9) << i;
}

TEST(CTFramesetter, VerticalFormsDecideWhichCharactersStandUpright) {
    struct Case {
        const char* name;
        // Empty leaves the attribute off the text, which is a third state: it gives a different
        // result from false for the Chinese characters and from true for the Latin ones.
        std::optional<bool> verticalForms;
        CTRunOrientation latin;
        CTRunOrientation chinese;
    };
    const Case kCases[] = {
        {.name = "absent: by Unicode orientation",
         .verticalForms = std::nullopt,
         .latin = CTRunOrientation::Sideways,
         .chinese = CTRunOrientation::Upright},
        {.name = "true: all upright",
         .verticalForms = true,
         .latin = CTRunOrientation::Upright,
         .chinese = CTRunOrientation::Upright},
        {.name = "false: all sideways",
         .verticalForms = false,
         .latin = CTRunOrientation::Sideways,
         .chinese = CTRunOrientation::Sideways},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TextAttributes attributes = withStyle(song());
        if (c.verticalForms) attributes.set(kCTVerticalFormsAttributeName, *c.verticalForms);
        NSAttributedString text("Ab永字", attributes);
        auto f = frame(text, CGRect::make(0, 0, 100, 200), true);
        ASSERT_EQ(f->getLines().size(), 1u);
        // Orientation is looked up by string index, so the check does not depend on how the line
        // is divided into runs. Index 0 is "A" and index 2 is "永".
        std::map<NSUInteger, CTRunOrientation> byIndex;
        for (const auto& run : f->getLines()[0]->getGlyphRuns())
            for (NSUInteger i : run->getStringIndices()) byIndex[i] = run->orientation();
        EXPECT_EQ(byIndex[0], c.latin);
        EXPECT_EQ(byIndex[2], c.chinese);
    }
}

TEST(CTFramesetter, UprightPunctuationTakesItsVerticalForm) {
    // The vertical form of the ideographic full stop is another glyph.
    NSMutableAttributedString text("。", withStyle(song()));
    // The same text is laid out both ways, so the direction is the one thing that can change the
    // glyph.
    auto horizontal = frame(text, CGRect::make(0, 0, 100, 100));
    auto vertical = frame(text, CGRect::make(0, 0, 100, 100), true);
    EXPECT_NE(horizontal->getLines()[0]->getGlyphRuns()[0]->getGlyphs(),
              vertical->getLines()[0]->getGlyphRuns()[0]->getGlyphs());
}

TEST(CTFramesetter, LatinWordsStaySidewaysInAColumnOfUprightCharacters) {
    // The column keeps the pitch of its upright characters whatever its Latin words.
    TextAttributes attributes = withStyle(song());
    attributes.set(kCTVerticalFormsAttributeName, true);
    NSMutableAttributedString text("永永Word永永永永永永", attributes);
    // The later, narrower attribute replaces the one set on the whole text: the four letters at
    // indexes 2 to 5 lie sideways, and the characters around them stay upright.
    text.addAttribute(kCTVerticalFormsAttributeName, false, NSMakeRange(2, 4));
    // A baseline offset of 10 is more than the half em on either side of the centre line. The
    // ascent and descent checked below must stay at 7.5 all the same, or the columns would move
    // apart wherever such a word occurs.
    text.addAttribute(NSBaselineOffsetAttributeName, 10, NSMakeRange(2, 4));
    auto f = frame(text, CGRect::make(0, 0, 200, 5 * kSize), true);
    ASSERT_GE(f->getLines().size(), 2u);
    CGFloat ascent, descent;
    f->getLines()[0]->getTypographicBounds(&ascent, &descent, nullptr);
    EXPECT_NEAR(ascent, kSize / 2, 1e-9);
    EXPECT_NEAR(descent, kSize / 2, 1e-9);
    const auto& runs = f->getLines()[0]->getGlyphRuns();
    // The second run is read next, so the test has to stop here if the letters were not split off
    // from the characters before them.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[1]->orientation(), CTRunOrientation::Sideways);
    EXPECT_EQ(runs[1]->getStringRange(), NSMakeRange(2, 4));
    // Turned letters carry a matrix of their own. Comparing the whole status also shows that no
    // other flag is set on the run.
    EXPECT_EQ(runs[1]->getStatus(), kCTRunStatusHasNonIdentityMatrix);
    // Sideways letters advance by their horizontal widths: "Word" is shorter than
    // four ideographs.
    EXPECT_LT(runs[1]->getTypographicBounds({}, nullptr, nullptr, nullptr), 4 * kSize);
}

// ---- character boundaries ----

TEST(CTFramesetter, VisibleRangeNeverSplitsASurrogatePair) {
    // Ideographs outside the basic plane are two UTF-16 units each.
    const std::string wide = "𠀀";  // U+20000
    // The odd and even checks below hold only if each character is two units long, so this is
    // settled first.
    ASSERT_EQ(NSString::length(wide), 2u);
    for (NSLineBreakMode mode :
         {NSLineBreakMode::ByWordWrapping, NSLineBreakMode::ByCharWrapping}) {
        for (bool vertical : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + (vertical ? " vertical" : ""));
            // The leading "a" moves every pair to an odd index. Character boundaries after it are
            // then 1, 3, 5 and so on up to 19, and an even end would lie inside a pair.
            NSAttributedString text("a" + repeat(wide, 9),
                                    withStyle(song(), [&](auto& s) { s.setLineBreakMode(mode); }));
            const double lineHeight = song()->lineHeight();
            // Both shapes allow about three and a half ems along the line and two lines across, so
            // the text is too long for the frame and has to be cut somewhere.
            const CGRect rect = vertical ? CGRect::make(0, 0, 2 * kSize, 3.5 * kSize)
                                         : CGRect::make(0, 0, 3.5 * kSize, 2 * lineHeight + 1);
            auto f = frame(text, rect, vertical);
            const NSRange visible = f->getVisibleStringRange();
            // More than the "a" alone and less than the whole text: without these two bounds the
            // odd length could be met by a frame that shows almost nothing or everything.
            EXPECT_GT(visible.length, 1u);
            EXPECT_LT(visible.length, text.length());
            EXPECT_EQ(visible.length % 2, 1u);  // "a" and whole pairs
            ASSERT_GE(f->getLines().size(), 2u);
            for (const auto& line : f->getLines()) EXPECT_EQ(line->getStringRange().end() % 2, 1u);
        }
    }
}

// ---- emoji ----

// Each emoji sequence is one picture of the colour face, shaped whole, in lines and in
// columns (upright there); characters shown as text by default, or asked for as text with
// U+FE0E, stay with the text faces.
TEST(CTFramesetter, EmojiSequencesAreOneColourPictureEach) {
    struct Case {
        const char* name;
        const char* text;
        // Whether the sequence is expected to be drawn from the colour face, as exactly one glyph.
        bool picture;
    };
    const Case kCases[] = {
        {.name = "only the emoji face has it", .text = "🌙", .picture = true},
        {.name = "a text face has an outline too", .text = "😀", .picture = true},
        {.name = "asked for with U+FE0F", .text = "❤️", .picture = true},
        {.name = "keycap", .text = "1️⃣", .picture = true},
        {.name = "skin tone", .text = "👍🏽", .picture = true},
        {.name = "flag", .text = "🇨🇳", .picture = true},
        {.name = "joined family", .text = "👨‍👩‍👧", .picture = true},
        {.name = "text by default", .text = "☺", .picture = false},
        {.name = "asked for as text", .text = "☺\uFE0E", .picture = false},
        {.name = "a digit", .text = "1", .picture = false},
    };
    for (bool vertical : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (vertical ? " vertical" : ""));
            NSAttributedString text(std::string("月") + c.text + "月", withStyle(song()));
            // The text between the two "月", in UTF-16 units. For the heart with U+FE0F the text is
            // 4 units long, so the range is (1, 2).
            const NSRange middle = NSMakeRange(1, text.length() - 2);
            auto f = frame(text, CGRect::make(0, 0, 300, 300), vertical);
            ASSERT_EQ(f->getLines().size(), 1u);
            NSInteger pictures = 0;
            for (const auto& run : f->getLines()[0]->getGlyphRuns()) {
                // Runs of the text faces are passed over. A case that expects no picture must
                // therefore skip every run and end with a count of 0.
                if (!textengine::LineAccess::face(*run)->hasColorGlyphs()) continue;
                EXPECT_EQ(run->getStringRange(), middle);  // the sequence is a run of its own
                if (vertical) {
                    EXPECT_EQ(run->orientation(), CTRunOrientation::Upright);
                }
                // Glyph 0 stands for a missing character and is not counted. A family drawn as
                // separate people would count 3 instead of 1.
                for (const CGGlyph g : run->getGlyphs()) pictures += g != 0;
            }
            EXPECT_EQ(pictures, c.picture ? 1 : 0);
        }
    }
}

// Lines wrapped between characters end between emoji sequences, never inside one.
TEST(CTFramesetter, WrappingKeepsEmojiSequencesWhole) {
    // Three emoji and two joiners, 8 UTF-16 units in all, with several places inside where a break
    // by single characters could fall.
    const std::string family = "👨‍👩‍👧";
    for (NSLineBreakMode mode :
         {NSLineBreakMode::ByWordWrapping, NSLineBreakMode::ByCharWrapping}) {
        SCOPED_TRACE(static_cast<int>(mode));
        NSAttributedString text(repeat(family, 3),
                                withStyle(song(), [&](auto& s) { s.setLineBreakMode(mode); }));
        // Two ems are the room for one picture per line, so both modes have to break twice, and
        // the breaks may come only between families.
        auto f = frame(text, CGRect::make(0, 0, 2 * kSize, 500));
        EXPECT_EQ(lineTexts(text, *f), (std::vector<std::string>{family, family, family}));
    }
}

// ---- run delegates ----

TEST(CTFramesetter, RunDelegateSetsWidthAscentAndDescent) {
    // Counts how often the token is destroyed; it is read after the inner scope has let go of the
    // string, the line and the delegate.
    int released = 0;
    {
        auto token = std::shared_ptr<int>(new int(0), [&](int* p) {
            ++released;
            delete p;
        });
        // The ascent callback captures the token, so the token lives as long as something still
        // holds the delegate's callbacks.
        auto delegate = CTRunDelegate::create({.getAscent = [token] { return 30.0; },
                                               .getDescent = [] { return 1.0; },
                                               .getWidth = [] { return 42.5; }});
        // U+FFFC is the object replacement character. It gives the delegate one index in the text,
        // here 1, whose measures the callbacks then supply.
        NSMutableAttributedString text("字\uFFFC字", withStyle(song()));
        text.addAttribute(kCTRunDelegateAttributeName, delegate, NSMakeRange(1, 1));
        auto line = frame(text, CGRect::make(0, 0, 500, 100))->getLines().at(0);
        // The offset after the delegate is one character and the delegate's width: 15 + 42.5 =
        // 57.5. The whole line, with the last character, is 72.5.
        EXPECT_NEAR(line->getOffsetForStringIndex(2), kSize + 42.5, 1e-6);
        EXPECT_NEAR(line->getTypographicBounds(nullptr, nullptr, nullptr), 2 * kSize + 42.5, 1e-6);
        CGFloat ascent = 0;
        line->getTypographicBounds(&ascent, nullptr, nullptr);
        // The line takes the tallest ascent among its runs, and 30 is well above that of a 15
        // point font.
        EXPECT_EQ(ascent, 30);
        const auto& runs = line->getGlyphRuns();
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_TRUE(runs[1]->getAttributes().contains(kCTRunDelegateAttributeName));
        EXPECT_NEAR(runs[1]->getTypographicBounds({}, nullptr, nullptr, nullptr), 42.5, 1e-9);
    }
    EXPECT_EQ(released, 1);  // the delegate's reference goes with the last string holding it
}

TEST(CTFramesetter, KerningAddsAfterEveryCharacter) {
    TextAttributes attributes = withStyle(song());
    NSAttributedString plain("一二三", attributes);
    attributes.set(kCTKernAttributeName, 2);
    NSAttributedString kerned("一二三", attributes);
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical);
        const CGRect rect = CGRect::make(0, 0, 200, 200);
        const double a = frame(plain, rect, vertical)
                             ->getLines()[0]
                             ->getTypographicBounds(nullptr, nullptr, nullptr);
        const double b = frame(kerned, rect, vertical)
                             ->getLines()[0]
                             ->getTypographicBounds(nullptr, nullptr, nullptr);
        // Three characters with 2 points each make 6, not 4: the last character gets its kerning
        // as well, although nothing follows it.
        EXPECT_NEAR(b - a, 6, 1e-9);
    }
}

// ---- suggested sizes ----

TEST(CTFramesetter, SuggestedSizeCoversTheLinesThatFit) {
    auto font = song();
    NSAttributedString text(repeat("字", 7), withStyle(font));
    auto setter = CTFramesetter::createWithAttributedString(text);
    NSRange fit;
    // Null attributes ask for horizontal lines, and the huge height means no limit. With 46 points
    // of width the seven characters wrap as 3, 3 and 1.
    CGSize size = setter->suggestFrameSizeWithConstraints(NSMakeRange(0, 0), nullptr,
                                                          {3 * kSize + 1, 1e300}, &fit);
    EXPECT_EQ(fit, NSMakeRange(0, 7));
    // The size is that of the text, not of the space offered: the widest line is 45 points
    // although 46 were allowed.
    EXPECT_NEAR(size.width, 3 * kSize, 1e-6);
    EXPECT_NEAR(size.height, 3 * (font->ascender() - font->descender()), 1e-6);
    // For columns the limits change places: the height bounds the column and the width is open.
    // Again there are three of them, 15 points wide each, which makes 45 by 45.
    size = setter->suggestFrameSizeWithConstraints(NSMakeRange(0, 0), &kVerticalProgression,
                                                   {1e300, 3 * kSize + 1}, &fit);
    EXPECT_NEAR(size.width, 3 * kSize, 1e-6);
    EXPECT_NEAR(size.height, 3 * kSize, 1e-6);
}

// ---- threads ----

TEST(CTFramesetter, FramesLaidOutOnSeveralThreadsAtOnceMatchThoseLaidOutAlone) {
    // A pager lays the next card's text out on a background queue while the main thread
    // lays out and draws its own: the same fonts, the same shaping cache, texts that share
    // runs, none shaped before. Each thread's frames are those one thread alone makes.
    struct Job {
        NSAttributedString text;
        bool vertical;
    };
    std::vector<Job> jobs;
    // The texts differ in number, length and size (15, 16 or 17 points), and every second one is
    // vertical, so the threads mix directions and font sizes while they run.
    for (int i = 0; i < 6; ++i) {
        NSAttributedString text(
            repeat("春江潮水连海平 river " + std::to_string(i) + "，", 20 + 7 * i),
            withStyle(song(kSize + i % 3)));
        jobs.push_back({text, i % 2 == 0});
    }
    const CGRect rect = CGRect::make(0, 0, 180, 240);
    // Reduces a frame to values that can be compared: the text of each line and its place across
    // the lines, which is x for columns and y for horizontal lines.
    auto summary = [&](const Job& job) {
        auto f = frame(job.text, rect, job.vertical);
        std::vector<double> offsets;
        for (const auto& origin : f->lineOrigins())
            offsets.push_back(job.vertical ? origin.x : origin.y);
        return std::make_pair(lineTexts(job.text, *f), offsets);
    };
    constexpr int kThreads = 4;
    // One list per thread, all made before the threads start. Each thread appends to its own list
    // alone, so the results need no lock.
    std::vector<std::vector<decltype(summary(jobs[0]))>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Every thread goes through all the texts but starts at a different one: thread 1
            // begins with text 1 and ends with text 0. Different texts are thus laid out side by
            // side, and each text is laid out by all four threads.
            for (size_t i = 0; i < jobs.size(); ++i)
                got[size_t(t)].push_back(summary(jobs[(i + size_t(t)) % jobs.size()]));
        });
    // The lists may be read only after every thread has ended.
    for (auto& thread : threads) thread.join();
    // Then alone, from the shapes the threads left.
    std::vector<decltype(summary(jobs[0]))> alone;
    for (const Job& job : jobs) alone.push_back(summary(job));

    // Result i of thread t belongs to text (i + t) % 6, so the same shift is needed to find its
    // partner: result 3 of thread 3 is compared with text 0.
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < jobs.size(); ++i)
            EXPECT_EQ(got[size_t(t)][i], alone[(i + size_t(t)) % jobs.size()])
                << "thread " << t << ", text " << (i + size_t(t)) % jobs.size();
}
