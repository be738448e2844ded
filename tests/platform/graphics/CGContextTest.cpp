// Groups: filling and stroking (rounded rectangles, caps); where images land in
// y-up and flipped contexts; CTM reporting; saved state; clipping to paths and
// image masks; gradients; alpha and blend modes; robustness (singular CTM, bad
// dashes).
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "ImageFixtures.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

using fixtures::alpha;
using fixtures::rgb;

namespace {
std::shared_ptr<CGBitmapContext> bitmap(size_t w, size_t h) {
    return CGBitmapContext::create(w, h, 8, 0, CGColorSpace::createDeviceRGB(),
                                   kCGImageAlphaPremultipliedFirst);
}

// Red over the top half, blue over the bottom half (as stored, row 0 at the top).
std::shared_ptr<CGImage> redOverBlue() {
    return fixtures::makeImage(4, 4,
                               [](size_t, size_t y) { return y < 2 ? 0xFF0000u : 0x0000FFu; });
}
}  // namespace

TEST(CGContextTest, FillsRoundedRectangleWithClearCorners) {
    UIGraphics::beginImageContextWithOptions({40, 40}, false, 2);
    UIGraphics::getCurrentContext()->setFillColorWithColor(UIColor::redColor()->CGColor());
    UIBezierPath::bezierPathWithRoundedRect(CGRect::make(5, 5, 30, 30), 8)->fill();
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    ASSERT_TRUE(image);
    const CGImage& px = *image->CGImage();
    ASSERT_EQ(px.width(), 80u);
    EXPECT_EQ(px.pixelAt(40, 40), 0xFFFF0000u);  // centre
    EXPECT_EQ(px.pixelAt(12, 40), 0xFFFF0000u);  // left edge, mid height
    EXPECT_EQ(px.pixelAt(40, 11), 0xFFFF0000u);  // top edge, mid width
    EXPECT_EQ(alpha(px.pixelAt(11, 11)), 0u);    // cut away by the corner's curve
    EXPECT_EQ(alpha(px.pixelAt(68, 68)), 0u);
    EXPECT_EQ(alpha(px.pixelAt(4, 40)), 0u);  // outside
}

TEST(CGContextTest, StrokesLinesWithTheirWidthAndCap) {
    const struct {
        const char* name;
        CGLineCap cap;
        bool paintsBeforeStart;
    } cases[] = {
        {"butt", kCGLineCapButt, false},
        {"square", kCGLineCapSquare, true},
        {"round", kCGLineCapRound, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = bitmap(50, 50);
        ctx->setStrokeColorWithColor(UIColor::blueColor()->CGColor());
        ctx->setLineWidth(6);
        ctx->setLineCap(c.cap);
        ctx->moveToPoint(10, 25);
        ctx->addLineToPoint(40, 25);
        ctx->strokePath();
        // y-up: user y 25 is the pixel row 25 from the top as well (50 - 25).
        EXPECT_EQ(ctx->pixelAt(25, 23), 0xFF0000FFu);
        EXPECT_EQ(ctx->pixelAt(25, 26), 0xFF0000FFu);
        EXPECT_EQ(alpha(ctx->pixelAt(25, 29)), 0u);  // beyond half the width
        EXPECT_EQ(alpha(ctx->pixelAt(8, 25)) == 255, c.paintsBeforeStart);
        EXPECT_TRUE(ctx->isPathEmpty());  // stroking consumed the path
    }
}

TEST(CGContextTest, DrawImageIsUprightInYUpSpaceAndUIImageInFlippedSpace) {
    auto image = redOverBlue();
    // A bitmap context is y-up: drawImage shows the image as stored.
    auto ctx = bitmap(4, 4);
    ctx->drawImage(CGRect::make(0, 0, 4, 4), *image);
    EXPECT_EQ(rgb(ctx->pixelAt(1, 0)), 0xFF0000u);
    EXPECT_EQ(rgb(ctx->pixelAt(1, 3)), 0x0000FFu);

    // An image context is flipped: drawImage lands upside down, UIImage upright.
    UIGraphics::beginImageContextWithOptions({4, 4}, true, 1);
    auto flipped = UIGraphics::getCurrentContext();
    flipped->drawImage(CGRect::make(0, 0, 4, 4), *image);
    auto cgDrawn = UIGraphics::getImageFromCurrentImageContext();
    UIImage::imageWithCGImage(image)->drawInRect(CGRect::make(0, 0, 4, 4));
    auto uiDrawn = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    EXPECT_EQ(rgb(cgDrawn->CGImage()->pixelAt(1, 0)), 0x0000FFu);
    EXPECT_EQ(rgb(uiDrawn->CGImage()->pixelAt(1, 0)), 0xFF0000u);
    EXPECT_EQ(rgb(uiDrawn->CGImage()->pixelAt(1, 3)), 0x0000FFu);
}

TEST(CGContextTest, ReportsTheCTMInYUpDeviceSpace) {
    UIGraphics::beginImageContextWithOptions({10, 20}, false, 2);
    auto ctx = UIGraphics::getCurrentContext();
    EXPECT_EQ(ctx->getCTM(), CGAffineTransform::make(2, 0, 0, -2, 0, 40));
    ctx->translateCTM(1, 1);
    EXPECT_EQ(ctx->convertPointToDeviceSpace({0, 0}), (CGPoint{2, 38}));
    UIGraphics::endImageContext();
    EXPECT_TRUE(bitmap(5, 5)->getCTM().isIdentity());
}

TEST(CGContextTest, RestoreBringsBackStateButNotTheTextMatrix) {
    auto ctx = bitmap(20, 20);
    ctx->setFillColorWithColor(UIColor::greenColor()->CGColor());
    ctx->saveGState();
    ctx->setFillColorWithColor(UIColor::redColor()->CGColor());
    ctx->translateCTM(10, 0);
    ctx->clipToRect(CGRect::make(0, 0, 5, 5));
    ctx->setAlpha(0.5);
    ctx->setTextMatrix(CGAffineTransform::makeScale(1, -1));
    ctx->restoreGState();
    ctx->restoreGState();  // unbalanced: ignored
    ctx->fillRect(CGRect::make(0, 0, 20, 20));
    EXPECT_EQ(ctx->pixelAt(15, 15), 0xFF00FF00u);  // green, opaque, unclipped, unshifted
    EXPECT_EQ(ctx->pixelAt(0, 0), 0xFF00FF00u);
    EXPECT_EQ(ctx->getTextMatrix(), CGAffineTransform::makeScale(1, -1));
}

TEST(CGContextTest, ClipsToPathsAndImageMasks) {
    // Even-odd clip: a ring.
    auto ring = bitmap(30, 30);
    ring->addRect(CGRect::make(0, 0, 30, 30));
    ring->addRect(CGRect::make(10, 10, 10, 10));
    ring->eoClip();
    ring->setGrayFillColor(0, 1);
    ring->fillRect(CGRect::make(0, 0, 30, 30));
    EXPECT_EQ(alpha(ring->pixelAt(2, 2)), 255u);
    EXPECT_EQ(alpha(ring->pixelAt(15, 15)), 0u);

    // An opaque mask clips by luminance: white left half shows, black right half hides.
    auto lumMask =
        fixtures::makeImage(2, 1, [](size_t x, size_t) { return x == 0 ? 0xFFFFFFu : 0u; });
    // A mask with alpha clips by alpha: opaque top row shows, clear bottom row hides.
    std::vector<uint8_t> pixels = {0, 0, 0, 255, 0, 0, 0, 0};
    auto alphaMask = CGImage::createWithPixels(1, 2, pixels, kCGImageAlphaPremultipliedFirst);
    for (const auto& [name, mask, shown, hidden] :
         {std::tuple{"luminance", lumMask, CGPoint{2, 10}, CGPoint{17, 10}},
          std::tuple{"alpha", alphaMask, CGPoint{10, 2}, CGPoint{10, 17}}}) {
        SCOPED_TRACE(name);
        auto ctx = bitmap(20, 20);
        ctx->clipToMask(CGRect::make(0, 0, 20, 20), *mask);
        ctx->setRGBFillColor(1, 0, 0, 1);
        ctx->fillRect(CGRect::make(0, 0, 20, 20));
        EXPECT_EQ(ctx->pixelAt(shown.x, shown.y), 0xFFFF0000u);
        EXPECT_EQ(alpha(ctx->pixelAt(hidden.x, hidden.y)), 0u);
    }
}

TEST(CGContextTest, LinearGradientExtendsOnlyAsAsked) {
    auto gradient = CGGradient::createWithColorComponents(CGColorSpace::createDeviceGray(),
                                                          {0, 1, 1, 1}, {0, 1});
    ASSERT_TRUE(gradient);
    const struct {
        const char* name;
        CGGradientDrawingOptions options;
        uint32_t left, right;  // alpha beyond each end
    } cases[] = {
        {"no extension", 0, 0, 0},
        {"before start", kCGGradientDrawsBeforeStartLocation, 255, 0},
        {"both", kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation, 255, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = bitmap(100, 4);
        ctx->drawLinearGradient(*gradient, {20, 0}, {80, 0}, c.options);
        EXPECT_EQ(alpha(ctx->pixelAt(5, 1)), c.left);
        EXPECT_EQ(alpha(ctx->pixelAt(95, 1)), c.right);
        EXPECT_TRUE(fixtures::near(rgb(ctx->pixelAt(50, 1)), 0x808080, 6));
        EXPECT_LT(rgb(ctx->pixelAt(25, 1)) & 0xFF, rgb(ctx->pixelAt(75, 1)) & 0xFF);
    }
}

TEST(CGContextTest, AppliesAlphaAndBlendModes) {
    const struct {
        const char* name;
        CGBlendMode mode;
        CGFloat alpha;
        uint32_t expected;  // painting 50% grey over opaque red
    } cases[] = {
        {"normal", kCGBlendModeNormal, 1, 0xFF808080},
        {"half alpha", kCGBlendModeNormal, 0.5, 0xFFC04040},
        {"multiply", kCGBlendModeMultiply, 1, 0xFF800000},
        {"clear", kCGBlendModeClear, 1, 0x00000000},
        {"destination over", kCGBlendModeDestinationOver, 1, 0xFFFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = bitmap(4, 4);
        ctx->setRGBFillColor(1, 0, 0, 1);
        ctx->fillRect(CGRect::make(0, 0, 4, 4));
        ctx->setBlendMode(c.mode);
        ctx->setAlpha(c.alpha);
        ctx->setGrayFillColor(0.5, 1);
        ctx->fillRect(CGRect::make(0, 0, 4, 4));
        const uint32_t p = ctx->pixelAt(1, 1);
        EXPECT_EQ(alpha(p), alpha(c.expected));
        EXPECT_TRUE(fixtures::near(rgb(p), rgb(c.expected), 2)) << std::hex << p;
    }
}

TEST(CGContextTest, StaysUsableAfterSingularTransformsAndBadDashes) {
    auto ctx = bitmap(10, 10);
    ctx->saveGState();
    ctx->scaleCTM(0, 0);  // a layer animated from scale 0
    ctx->setRGBFillColor(1, 0, 0, 1);
    ctx->fillRect(CGRect::make(0, 0, 10, 10));
    ctx->addLineToPoint(NAN, 1);
    ctx->restoreGState();
    EXPECT_EQ(alpha(ctx->pixelAt(5, 5)), 0u);  // nothing drawn while singular
    ctx->setLineDash(0, {0, 0});
    ctx->setLineDash(0, {-1, 2});
    ctx->setLineWidth(-3);
    ctx->fillRect(CGRect::make(0, 0, 10, 10));
    EXPECT_EQ(ctx->pixelAt(5, 5), 0xFF000000u);
}

TEST(CGContextTest, TransparencyLayerCompositesOverlapsOnce) {
    for (bool layered : {true, false}) {
        SCOPED_TRACE(layered ? "in a layer" : "directly");
        auto ctx = bitmap(30, 10);
        ctx->setGrayFillColor(1, 1);
        ctx->fillRect(CGRect::make(0, 0, 30, 10));
        ctx->setAlpha(0.5);
        if (layered) ctx->beginTransparencyLayer();
        ctx->setRGBFillColor(1, 0, 0, 1);
        ctx->fillRect(CGRect::make(0, 0, 20, 10));
        ctx->fillRect(CGRect::make(10, 0, 20, 10));
        if (layered) {
            ctx->saveGState();  // left open: the layer's end drops it
            ctx->endTransparencyLayer();
        }
        const uint32_t single = rgb(ctx->pixelAt(5, 5)), overlap = rgb(ctx->pixelAt(15, 5));
        EXPECT_TRUE(fixtures::near(single, 0xFF8080, 2)) << std::hex << single;
        EXPECT_EQ(overlap == single, layered) << std::hex << overlap;
    }
    bitmap(2, 2)->endTransparencyLayer();  // without a begin: ignored
}

TEST(CGContextTest, BitmapMemoryChangesShowInLaterImages) {
    auto ctx = bitmap(3, 2);
    uint8_t* data = ctx->data();
    ASSERT_NE(data, nullptr);
    ASSERT_GE(ctx->bytesPerRow(), 12u);
    uint8_t* p = data + ctx->bytesPerRow() + 2 * 4;  // pixel (2, 1)
    p[0] = 0x30, p[1] = 0x20, p[2] = 0x10, p[3] = 0xFF;
    EXPECT_EQ(ctx->createImage()->pixelAt(2, 1), 0xFF102030u);
    ctx->setRGBFillColor(0, 0, 1, 1);
    ctx->fillRect(CGRect::make(0, 1, 1, 1));  // y-up: the top row
    EXPECT_EQ(ctx->createImage()->pixelAt(0, 0), 0xFF0000FFu);
    EXPECT_EQ(ctx->createImage()->pixelAt(2, 1), 0xFF102030u);
}

// A bitmap made larger holds the old pixels at the place asked and is clear around them: in
// the old memory where it has the room and nothing else holds the old bitmap, else in new
// memory, the old bitmap then left as it was to whoever holds it.
TEST(CGContextTest, ABitmapMadeLargerKeepsItsPixelsWhereAsked) {
    constexpr size_t kWidth = 200, kHeight = 300, kLarger = 330, kTaller = 320;
    constexpr size_t kLeft = 100, kTop = 12;
    const auto mark = [](size_t x, size_t y) { return uint32_t(0xFF000000u | x << 12 | y); };
    const auto painted = [&](size_t room) {
        auto ctx =
            CGBitmapContext::createWithRoom(kWidth, kHeight, kCGImageAlphaPremultipliedFirst, room);
        uint8_t* data = ctx->data();
        for (size_t y = 0; y < kHeight; ++y) {
            for (size_t x = 0; x < kWidth; ++x) {
                const uint32_t v = mark(x, y);
                std::memcpy(data + y * ctx->bytesPerRow() + x * 4, &v, 4);
            }
        }
        return ctx;
    };
    for (const auto& [name, room, shared, inPlace] :
         {std::tuple{"with room", kLarger * kTaller * 4, false, true},
          std::tuple{"without room", size_t(0), false, false},
          std::tuple{"held elsewhere", kLarger * kTaller * 4, true, false}}) {
        SCOPED_TRACE(name);
        auto from = painted(room);
        const auto other = shared ? from : nullptr;
        const uint8_t* before = from->data();
        auto larger = CGBitmapContext::createEnlarging(from, kLarger, kTaller, kLeft, kTop, 0);
        ASSERT_NE(larger, nullptr);
        EXPECT_EQ(from, nullptr);
        EXPECT_EQ(larger->data() == before, inPlace);
        size_t wrong = 0;
        for (size_t y = 0; y < kTaller; ++y) {
            for (size_t x = 0; x < kLarger; ++x) {
                const bool old =
                    x >= kLeft && x < kLeft + kWidth && y >= kTop && y < kTop + kHeight;
                wrong += larger->pixelAt(x, y) != (old ? mark(x - kLeft, y - kTop) : 0u);
            }
        }
        EXPECT_EQ(wrong, 0u);
        if (other) {
            EXPECT_EQ(other->pixelAt(kWidth - 1, kHeight - 1), mark(kWidth - 1, kHeight - 1));
        }
    }
    // Pixels that would not fit at the place: nothing made, the bitmap left as it was.
    auto from = painted(0);
    EXPECT_EQ(CGBitmapContext::createEnlarging(from, kLarger, kTaller, kLarger - kWidth + 1, 0, 0),
              nullptr);
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->pixelAt(3, 4), mark(3, 4));
}
