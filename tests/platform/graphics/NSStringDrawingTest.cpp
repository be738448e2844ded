// Groups: measuring (sizes grow with the font and are stable; bounding rectangles
// wrap at the width; single-line measuring); drawing (ink inside the rectangle,
// truncation with "…", drawing at a point).
#include <gtest/gtest.h>

#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

namespace {

TextAttributes withFont(const char* name, double size) {
    return {{NSFontAttributeName, UIFont::fontWithName(name, size)}};
}

// An image context (y down, scale 1) for the test's drawing; ink probes by pixel.
class ImageCanvas {
public:
    explicit ImageCanvas(CGSize size) : size_(size) {
        UIGraphics::beginImageContextWithOptions(size, true, 1);
        auto context = UIGraphics::getCurrentContext();
        context->setRGBFillColor(1, 1, 1, 1);
        context->fillRect(CGRect::make(0, 0, size.width, size.height));
    }
    ~ImageCanvas() { UIGraphics::endImageContext(); }

    // The box of dark pixels, in points from the top left.
    CGRect inkBox() {
        auto image = UIGraphics::getImageFromCurrentImageContext()->CGImage();
        auto ctx = CGBitmapContext::create(image->width(), image->height(), 8, 0,
                                           CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaPremultipliedFirst);
        ctx->drawImage(CGRect::make(0, 0, double(image->width()), double(image->height())), *image);
        CGRect box = CGRect::null();
        for (size_t y = 0; y < image->height(); ++y)
            for (size_t x = 0; x < image->width(); ++x) {
                const uint32_t p = ctx->pixelAt(x, y);
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 160)
                    box = box.unionRect(CGRect::make(double(x), double(y), 1, 1));
            }
        return box;
    }

private:
    CGSize size_;
};

}  // namespace

TEST(NSStringDrawing, SizeGrowsWithTheFontAndIsStable) {
    struct Case {
        const char* name;
        const char* font;
        const char* text;
    };
    const Case kCases[] = {
        {.name = "Chinese", .font = "FZQKBYSJW--GB1-0", .text = "人生若只如初见"},
        {.name = "Latin", .font = "HelveticaNeue", .text = "Hello, world"},
        {.name = "mixed", .font = "HelveticaNeue-Light", .text = "Vesk 文字卡片"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CGSize previous{0, 0};
        for (double size : {10.0, 14.0, 21.0}) {
            const CGSize s = sizeWithAttributes(c.text, withFont(c.font, size));
            EXPECT_GT(s.width, previous.width);
            EXPECT_GT(s.height, previous.height);
            EXPECT_EQ(s, sizeWithAttributes(c.text, withFont(c.font, size)));
            previous = s;
        }
        // At least the font's line; a fallback face for Chinese may be taller.
        EXPECT_GE(previous.height, UIFont::fontWithName(c.font, 21)->lineHeight());
    }
    EXPECT_EQ(sizeWithAttributes("", withFont("HelveticaNeue", 12)), CGSizeZero);
    // No font attribute: Helvetica 12.
    EXPECT_DOUBLE_EQ(sizeWithAttributes("x", {}).height, UIFont::defaultFont()->lineHeight());
    // Hard breaks stack lines.
    EXPECT_DOUBLE_EQ(sizeWithAttributes("a\nb", withFont("HelveticaNeue", 12)).height,
                     2 * UIFont::fontWithName("HelveticaNeue", 12)->lineHeight());
}

TEST(NSStringDrawing, BoundingRectWrapsAtTheWidth) {
    const auto attributes = withFont("FZQKBYSJW--GB1-0", 15);
    const double lineHeight = UIFont::fontWithName("FZQKBYSJW--GB1-0", 15)->lineHeight();
    const std::string text = "人生若只如初见何事秋风悲画扇等闲变却故人心";  // 21 ideographs
    const CGRect r =
        boundingRectWithSize(text, {100, 1e300}, NSStringDrawingUsesLineFragmentOrigin, attributes);
    EXPECT_EQ(r.origin, CGPointZero);
    EXPECT_NEAR(r.size.width, 90, 1e-6);  // 6 ideographs a line
    EXPECT_NEAR(r.size.height, 4 * lineHeight, 1e-6);

    // Latin words wrap at spaces.
    const auto latin = withFont("HelveticaNeue", 15);
    const double oneWord = sizeWithAttributes("wrapping", latin).width;
    const CGRect words = boundingRectWithSize("wrapping wrapping wrapping", {oneWord + 1, 0},
                                              NSStringDrawingUsesLineFragmentOrigin, latin);
    EXPECT_NEAR(words.size.width, oneWord, 1e-6);
    EXPECT_NEAR(words.size.height, 3 * UIFont::fontWithName("HelveticaNeue", 15)->lineHeight(),
                1e-6);

    // Without the line-fragment option: one line, the origin on its baseline.
    auto f = UIFont::fontWithName("FZQKBYSJW--GB1-0", 15);
    const CGRect single = boundingRectWithSize(text, {100, 1e300}, 0, attributes);
    EXPECT_NEAR(single.size.width, 21 * 15, 1e-6);
    EXPECT_DOUBLE_EQ(single.origin.y, -f->ascender());
    EXPECT_DOUBLE_EQ(single.size.height, f->ascender() - f->descender());
}

TEST(NSStringDrawing, ParagraphStyleSpacingCountsInTheHeight) {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineSpacing(8);
    style->setLineBreakMode(NSLineBreakMode::ByCharWrapping);
    auto f = UIFont::fontWithName("FZSYJW--GB1-0", 15);
    NSAttributedString text("一二三四五六",
                            {{NSFontAttributeName, f}, {NSParagraphStyleAttributeName, style}});
    const CGRect r = boundingRectWithSize(text, {46, 0}, NSStringDrawingUsesLineFragmentOrigin);
    EXPECT_NEAR(r.size.height, 2 * f->lineHeight() + 8, 1e-6);
}

TEST(NSStringDrawing, DrawInRectKeepsInkInsideAndTruncatesTheTail) {
    ImageCanvas canvas({200, 100});
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineBreakMode(NSLineBreakMode::ByTruncatingTail);
    auto f = UIFont::fontWithName("HelveticaNeue", 16);
    const TextAttributes attributes{{NSFontAttributeName, f},
                                    {NSParagraphStyleAttributeName, style}};
    const CGRect rect = CGRect::make(20, 30, 100, 40);
    drawInRect("mmmmmmmmmmmmmmmmmmmmmmmmmmmm", rect, attributes);
    const CGRect ink = canvas.inkBox();
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(rect.contains(ink)) << NSStringFromCGRect(ink);
    EXPECT_GT(ink.width(), 80);
    // The line ends in "…": its dots sit on the baseline, below the letters' tops.
    const double baseline = rect.origin.y + f->ascender();
    EXPECT_NEAR(ink.maxY(), baseline, 1.5);
    ImageCanvas dotsOnly({200, 100});
    drawInRect("…", rect, attributes);
    const CGRect dots = dotsOnly.inkBox();
    EXPECT_LT(dots.height(), 0.3 * f->pointSize());
}

TEST(NSStringDrawing, DrawAtPointPutsTheFirstLineTopAtThePoint) {
    ImageCanvas canvas({200, 100});
    auto f = UIFont::fontWithName("HelveticaNeue", 20);
    drawAtPoint("HIH", {30, 10}, {{NSFontAttributeName, f}});
    const CGRect ink = canvas.inkBox();
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.maxY(), 10 + f->ascender(), 1.5);                   // baseline
    EXPECT_NEAR(ink.minY(), 10 + f->ascender() - f->capHeight(), 1.5);  // cap height
    EXPECT_NEAR(ink.minX(), 30, 3);
}

// Text drawn under a clip shows, inside it, exactly what it shows drawn whole: glyphs whose
// origin lies outside the clip but whose ink reaches in (large ones, at the clip's edges)
// are drawn. Outside the clip nothing is.
TEST(NSStringDrawing, TextUnderAClipShowsWhatTheWholeDrawingShowsThere) {
    const CGSize size{300, 300};
    const CGRect rect = CGRect::make(4, 4, 292, 292);
    const TextAttributes attributes = withFont("FZQKBYSJW--GB1-0", 46);
    const std::string text = "山中何事 Pine 松花酿酒，春水煎茶。Wg 行到水穷处，坐看云起时。";
    auto picture = [&](const CGRect* clip) {
        ImageCanvas canvas(size);
        if (clip) UIGraphics::getCurrentContext()->clipToRect(*clip);
        drawInRect(text, rect, attributes);
        return UIGraphics::getImageFromCurrentImageContext()->CGImage();
    };
    const auto whole = picture(nullptr);
    // A band that cuts through the first line's glyphs, their origins (on the baseline)
    // below it and, at its ends, beside it.
    const CGRect band = CGRect::make(37.5, 21.25, 180.5, 9.5);
    const auto clipped = picture(&band);
    size_t inked = 0;
    for (size_t y = 0; y < size_t(size.height); ++y)
        for (size_t x = 0; x < size_t(size.width); ++x) {
            const bool inside = x >= 38 && x < 218 && y >= 22 && y < 30;  // whole pixels
            const bool outside = x < 37 || x >= 219 || y < 21 || y >= 31;
            const uint32_t p = clipped->pixelAt(x, y);
            if (inside) {
                EXPECT_EQ(p, whole->pixelAt(x, y)) << x << "," << y;
                inked += p != 0xFFFFFFFF;
            }
            if (outside) {
                EXPECT_EQ(p, 0xFFFFFFFFu) << x << "," << y;
            }
        }
    EXPECT_GT(inked, 100u);  // the band holds ink
}
