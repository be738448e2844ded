// Groups: measuring (no font, the attribute calls from system 7 on, the older font calls
// before it: one line, lines cut at the height, line-break modes); drawing (the colour, the
// 11-point system font for a missing font, line breaking and alignment). Every group runs on
// both generations of the system (6.1 and 8.1), through the text engine.
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/NSString+SizeWithFont.h"
#include "ui/QVDeviceChecks.h"

namespace {

// Mixes Chinese and Latin text and is long enough to overflow the limits of 120 and 180 points
// that the tests set with the 15-point font, so wrapping, cutting and truncation each have
// something to act on.
constexpr const char* kVerse = "Vesk 山中何事？松花酿酒，春水煎茶。 Cards for short texts, kept.";
// Pixels are read with alpha in the top byte, then red, green and blue, so opaque red is
// 0xFFFF0000 and opaque blue 0xFF0000FF.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The tests pick a system version, draw text on a small offscreen canvas and judge the picture by
// numbers: the box its ink fills, its darkest colour, or equality with another picture. The pixel
// helpers loop over 200 x 120, so they fit only pictures made by canvas().
class NSStringSizeWithFontTest : public UIKitTest {
protected:
    // A failed ASSERT in here leaves only this helper; the calling test carries on with whatever
    // version was set.
    void useSystemVersion(const char* version) {
        NSError error;
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& f) { f.systemVersion = version; }, &error));
        // This compares text, not numbers: "6.1" sorts before "7" and "8.1" after it, but "10.0"
        // would sort before it too. Versions passed in need a one-digit major number.
        ASSERT_EQ(QVIsIos7OrLater(), std::string(version) >= "7");
    }

    // Draws on a white 200 x 120 canvas at scale 1 and answers the picture.
    static std::shared_ptr<UIImage> canvas(const std::function<void(CGContext&)>& draw) {
        // Scale 1 makes one point one pixel, so text rectangles and pixel coordinates are the same
        // numbers in the checks.
        UIGraphics::beginImageContextWithOptions(CGSize{200, 120}, true, 1);
        auto context = UIGraphics::getCurrentContext();
        // The fill colour is still white when draw runs. A callback whose text takes the context's
        // fill colour has to set its own first, or it draws white on white.
        context->setRGBFillColor(1, 1, 1, 1);
        context->fillRect(CGRect::make(0, 0, 200, 120));
        draw(*context);
        // The picture has to be taken before the context ends, as ending it removes the current
        // context it is read from.
        auto image = UIGraphics::getImageFromCurrentImageContext();
        UIGraphics::endImageContext();
        return image;
    }
    // The box of the pixels that are not white.
    static CGRect inkBox(const UIImage& image) {
        // The null rectangle adds nothing to a union, so the box grows from the first inked pixel,
        // and a blank picture leaves it null. Each pixel counts as a 1 x 1 square: ink in columns
        // 12 to 40 gives minX 12 and maxX 41.
        CGRect box = CGRect::null();
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                if (!colorsNear(pixelAt(image, x, y), kWhite, 40))
                    box = box.unionRect(CGRect::make(x, y, 1, 1));
        return box;
    }
    // The colour of the darkest pixel: the core of a glyph.
    static uint32_t inkColor(const UIImage& image) {
        uint32_t darkest = kWhite;
        // Starts at the sum for white, 765, and only a smaller sum replaces it, so a blank picture
        // answers kWhite. Pure red sums to 255 while a half-blended red edge (255, 128, 128) sums
        // to 511, which is why the fully covered core of a glyph wins over its smooth edges.
        int least = 3 * 255;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint32_t p = pixelAt(image, x, y);
                const int sum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
                if (sum < least) least = sum, darkest = p;
            }
        return darkest;
    }
    // Compares exactly, with no tolerance, and stops at the first differing pixel; two blank
    // pictures also count as the same.
    static bool samePixels(const UIImage& a, const UIImage& b) {
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                if (pixelAt(a, x, y) != pixelAt(b, x, y)) return false;
        return true;
    }

    const std::shared_ptr<UIFont> font_ = UIFont::systemFontOfSize(15);
};

// One version on each side of 7, where the code under test changes from the font calls to the
// attribute calls.
constexpr const char* kSystems[] = {"6.1", "8.1"};

}  // namespace

TEST_F(NSStringSizeWithFontTest, MeasuresNothingWithoutAFont) {
    for (const char* system : kSystems) {
        SCOPED_TRACE(system);
        useSystemVersion(system);
        // The three calls cover the forms with no limit, with a limit, and with a limit and a
        // mode. The 100 x 100 limit must not leak into the result.
        EXPECT_EQ(qvSizeWithFont(kVerse, nullptr), (CGSize{0, 0}));
        EXPECT_EQ(qvSizeWithFont(kVerse, nullptr, CGSize{100, 100}), (CGSize{0, 0}));
        EXPECT_EQ(qvSizeWithFont(kVerse, nullptr, CGSize{100, 100}, NSLineBreakMode::ByClipping),
                  (CGSize{0, 0}));
    }
}

// From system 7 on the sizes are the attribute calls' own; the height limit does not cut and
// the line-break mode plays no part.
TEST_F(NSStringSizeWithFontTest, MeasuresWithAttributesFromSystemSeven) {
    useSystemVersion("8.1");
    const TextAttributes attributes{{NSFontAttributeName, font_}};
    EXPECT_EQ(qvSizeWithFont(kVerse, font_), sizeWithAttributes(kVerse, attributes));

    // The height of 20 is far less than the wrapped text needs, so a result over three lines high
    // shows that the limit was not applied.
    const CGSize limit{120, 20};
    const CGSize wrapped = qvSizeWithFont(kVerse, font_, limit);
    EXPECT_EQ(wrapped,
              boundingRectWithSize(kVerse, limit, NSStringDrawingUsesLineFragmentOrigin, attributes)
                  .size);
    EXPECT_LE(wrapped.width, 120);
    EXPECT_GT(wrapped.height, 3 * font_->lineHeight()) << "all lines, past the height limit";
    // Either mode would change the result if it were honoured: the tail mode, for one, keeps a
    // single line in the test for 6.1.
    for (NSLineBreakMode mode : {NSLineBreakMode::ByTruncatingTail, NSLineBreakMode::ByClipping})
        EXPECT_EQ(qvSizeWithFont(kVerse, font_, limit, mode), wrapped);
}

// Before system 7 the font calls measure one line, or the lines that fit in the height, broken
// as the mode says.
TEST_F(NSStringSizeWithFontTest, MeasuresWithTheFontBeforeSystemSeven) {
    useSystemVersion("6.1");
    const CGSize line = qvSizeWithFont(kVerse, font_);
    EXPECT_GT(line.width, 200);
    EXPECT_NEAR(line.height, font_->lineHeight(), 1);

    struct Case {
        const char* name;
        CGSize limit;
        NSLineBreakMode mode;
        int lines;  // expected height in lines
    };
    // A height of 0 means no limit. In the second case 2.5 line heights leave room for two whole
    // lines and half of a third, and the expected height is 2 lines, not 2.5: a line that does not
    // fit is dropped whole.
    const Case cases[] = {
        {.name = "wrapped, no height limit",
         .limit = {120, 0},
         .mode = NSLineBreakMode::ByWordWrapping,
         .lines = -1},
        {.name = "wrapped, two lines fit",
         .limit = {120, 2.5 * font_->lineHeight()},
         .mode = NSLineBreakMode::ByWordWrapping,
         .lines = 2},
        {.name = "tail truncation keeps one line",
         .limit = {120, 0},
         .mode = NSLineBreakMode::ByTruncatingTail,
         .lines = 1},
    };
    const CGSize unbounded = qvSizeWithFont(kVerse, font_, CGSize{120, 0});
    EXPECT_GT(unbounded.height, 3 * font_->lineHeight());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGSize size = qvSizeWithFont(kVerse, font_, c.limit, c.mode);
        EXPECT_LE(size.width, 120);
        // A negative count stands for "same as unbounded", which was measured without a mode; the
        // case therefore also shows that word wrapping is the default.
        if (c.lines < 0) {
            EXPECT_EQ(size, unbounded);
        } else {
            EXPECT_NEAR(size.height, c.lines * font_->lineHeight(), 1);
        }
    }
}

// System 7 on draws in the colour given; before it, in the context's fill colour.
TEST_F(NSStringSizeWithFontTest, DrawsInTheGivenColourOrTheContextsFillColour) {
    const struct {
        const char* system;
        uint32_t expected;
    } cases[] = {{"8.1", 0xFFFF0000}, {"6.1", 0xFF0000FF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        useSystemVersion(c.system);
        // Each form is one overload: without a mode, with a mode, and with a mode and an
        // alignment. All three must choose the colour alike.
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE(form);
            auto image = canvas([&](CGContext& context) {
                // The context is filled with blue and the argument is red, so the darkest pixel
                // tells which of the two was used.
                context.setRGBFillColor(0, 0, 1, 1);
                const CGRect rect = CGRect::make(10, 10, 180, 100);
                auto red = UIColor::redColor();
                auto font = UIFont::boldSystemFontOfSize(30);
                // The solid square gives pixels that are fully covered, so the darkest one carries
                // the text colour unblended.
                if (form == 0) qvDrawInRect("■ Vesk", rect, font, red);
                if (form == 1)
                    qvDrawInRect("■ Vesk", rect, font, NSLineBreakMode::ByWordWrapping, red);
                if (form == 2)
                    qvDrawInRect("■ Vesk", rect, font, NSLineBreakMode::ByWordWrapping,
                                 NSTextAlignment::Center, red);
            });
            EXPECT_TRUE(colorsNear(inkColor(*image), c.expected, 8))
                << std::hex << inkColor(*image);
        }
    }
}

TEST_F(NSStringSizeWithFontTest, DrawsInTheElevenPointSystemFontWithoutAFont) {
    for (const char* system : kSystems) {
        SCOPED_TRACE(system);
        useSystemVersion(system);
        auto drawn = [&](std::shared_ptr<UIFont> font) {
            return canvas([&](CGContext& context) {
                // On 6.1 the text takes this fill colour and on 8.1 the argument; both are black,
                // so one helper serves both systems.
                context.setRGBFillColor(0, 0, 0, 1);
                qvDrawInRect(kVerse, CGRect::make(5, 5, 190, 110), font, UIColor::blackColor());
            });
        };
        auto missing = drawn(nullptr);
        // Without this check two blank pictures would pass the comparison that follows.
        EXPECT_FALSE(inkBox(*missing).isEmpty());
        EXPECT_TRUE(samePixels(*missing, *drawn(UIFont::systemFontOfSize(11))));
        // Shows that the comparison does notice a different font size.
        EXPECT_FALSE(samePixels(*missing, *drawn(UIFont::systemFontOfSize(14))));
    }
}

TEST_F(NSStringSizeWithFontTest, BreaksAndAlignsLinesAsAsked) {
    for (const char* system : kSystems) {
        SCOPED_TRACE(system);
        useSystemVersion(system);
        auto drawn = [&](const char* text, NSLineBreakMode mode, NSTextAlignment alignment) {
            return inkBox(*canvas([&](CGContext& context) {
                context.setRGBFillColor(0, 0, 0, 1);
                qvDrawInRect(text, CGRect::make(10, 10, 180, 100), font_, mode, alignment,
                             UIColor::blackColor());
            }));
        };
        // The rectangle runs from x = 10 to 190 with its middle at 100, so the word must start
        // near 10, centre on 100 or end near 190.
        const CGRect left = drawn("Vesk", NSLineBreakMode::ByWordWrapping, NSTextAlignment::Left);
        const CGRect centre =
            drawn("Vesk", NSLineBreakMode::ByWordWrapping, NSTextAlignment::Center);
        const CGRect right = drawn("Vesk", NSLineBreakMode::ByWordWrapping, NSTextAlignment::Right);
        EXPECT_LT(left.minX(), 15);
        EXPECT_NEAR(centre.midX(), 100, 3);
        EXPECT_GT(right.maxX(), 185);

        const CGRect wrapped =
            drawn(kVerse, NSLineBreakMode::ByWordWrapping, NSTextAlignment::Left);
        const CGRect oneLine =
            drawn(kVerse, NSLineBreakMode::ByTruncatingTail, NSTextAlignment::Left);
        // The same text and width differ only in the mode: wrapping needs more than two lines,
        // while tail truncation stays within one.
        EXPECT_GT(wrapped.height(), 2 * font_->lineHeight());
        EXPECT_LT(oneLine.height(), font_->lineHeight() + 1);
    }
}
