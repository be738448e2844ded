// Groups: image context size and scale; the stack of current contexts (nesting,
// per thread, bad sizes); opaque and transparent contexts; opaque images drawn directly,
// and their pixels reused by the next of their size.
#include <gtest/gtest.h>

#include <thread>

#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

TEST(UIGraphicsTest, ImageContextHasPointSizeAndScale) {
    UIGraphics::beginImageContextWithOptions({10.5, 4}, false, 2);
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CGImage()->width(), 21u);
    EXPECT_EQ(image->CGImage()->height(), 8u);
    EXPECT_EQ(image->size(), (CGSize{10.5, 4}));
    EXPECT_EQ(image->scale(), 2);

    // Scale 0 means the main screen's.
    const CGFloat screen = UIGraphics::mainScreenScale();
    UIGraphics::setMainScreenScale(3);
    UIGraphics::beginImageContextWithOptions({2, 2}, false, 0);
    EXPECT_EQ(UIGraphics::getImageFromCurrentImageContext()->CGImage()->width(), 6u);
    UIGraphics::endImageContext();
    UIGraphics::setMainScreenScale(screen);
}

TEST(UIGraphicsTest, ContextsNestAndEachThreadHasItsOwn) {
    EXPECT_EQ(UIGraphics::getCurrentContext(), nullptr);
    UIGraphics::beginImageContext({4, 4});
    auto outer = UIGraphics::getCurrentContext();
    UIGraphics::beginImageContext({2, 2});
    EXPECT_NE(UIGraphics::getCurrentContext(), outer);
    std::shared_ptr<CGContext> seenByOtherThread = outer;
    std::thread([&] { seenByOtherThread = UIGraphics::getCurrentContext(); }).join();
    EXPECT_EQ(seenByOtherThread, nullptr);
    UIGraphics::endImageContext();
    EXPECT_EQ(UIGraphics::getCurrentContext(), outer);
    UIGraphics::endImageContext();
    UIGraphics::endImageContext();  // nothing left: ignored
    EXPECT_EQ(UIGraphics::getCurrentContext(), nullptr);
}

TEST(UIGraphicsTest, BadSizesGiveNoContextButStillBalance) {
    for (CGSize size : {CGSize{0, 5}, CGSize{-1, 5}, CGSize{NAN, 1}, CGSize{40000, 1}}) {
        UIGraphics::beginImageContextWithOptions(size, false, 1);
        EXPECT_EQ(UIGraphics::getCurrentContext(), nullptr);
        EXPECT_EQ(UIGraphics::getImageFromCurrentImageContext(), nullptr);
        UIImage::imageWithCGImage(
            CGImage::createWithPixels(1, 1, {0, 0, 0, 255}, kCGImageAlphaNone))
            ->drawAtPoint({0, 0});  // no context: nothing happens
        UIGraphics::endImageContext();
    }
    EXPECT_EQ(UIGraphics::getCurrentContext(), nullptr);
}

TEST(UIGraphicsTest, OpaqueContextsGiveOpaqueImagesAndTransparentOnesKeepAlpha) {
    UIGraphics::beginImageContextWithOptions({2, 2}, true, 1);
    auto opaque = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    EXPECT_EQ(opaque->CGImage()->alphaInfo(), kCGImageAlphaNoneSkipFirst);
    EXPECT_EQ(opaque->CGImage()->pixelAt(0, 0), 0xFF000000u);

    // A half-transparent colour fill stays half transparent.
    UIGraphics::beginImageContextWithOptions({2, 2}, false, 1);
    auto ctx = UIGraphics::getCurrentContext();
    ctx->setFillColorWithColor(UIColor::colorWithRed(0, 0, 1, 0.5)->CGColor());
    ctx->fillRect(CGRect::make(0, 0, 2, 2));
    auto half = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    EXPECT_EQ(half->CGImage()->alphaInfo(), kCGImageAlphaPremultipliedFirst);
    EXPECT_EQ(half->CGImage()->pixelAt(1, 1), 0x80000080u);
}

// Frames are drawn straight into their image: the pixels, size and scale equal those of an
// opaque image context given the same drawing, every alpha byte is set (also in a row
// that is not a whole number of vector blocks), and the drawing sees its context as current.
TEST(UIGraphicsTest, DrawingAnOpaqueImageDirectlyMatchesAnOpaqueImageContext) {
    auto draw = [](CGContext& ctx) {
        ctx.setFillColorWithColor(UIColor::colorWithRed(0, 0, 1, 0.5)->CGColor());
        ctx.fillRect(CGRect::make(1, 0, 3.5, 2));
        ctx.setFillColorWithColor(UIColor::colorWithRed(1, 0.5, 0, 1)->CGColor());
        ctx.fillRect(CGRect::make(6, 1, 5, 2));
    };
    UIGraphics::beginImageContextWithOptions({11, 3}, true, 2);
    draw(*UIGraphics::getCurrentContext());
    auto expected = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();

    std::shared_ptr<CGContext> current;
    auto image = UIGraphics::imageByDrawingOpaque({11, 3}, 2, [&](CGContext& ctx) {
        current = UIGraphics::getCurrentContext();
        EXPECT_EQ(current.get(), &ctx);
        draw(ctx);
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(UIGraphics::getCurrentContext(), nullptr);
    EXPECT_EQ(image->size(), (CGSize{11, 3}));
    EXPECT_EQ(image->scale(), 2);
    const CGImage& got = *image->CGImage();
    const CGImage& want = *expected->CGImage();
    ASSERT_EQ(got.width(), 22u);
    ASSERT_EQ(got.height(), 6u);
    EXPECT_EQ(got.alphaInfo(), kCGImageAlphaNoneSkipFirst);
    for (size_t y = 0; y < 6; ++y) {
        for (size_t x = 0; x < 22; ++x) {
            EXPECT_EQ(got.pixelAt(x, y), want.pixelAt(x, y)) << x << "," << y;
            EXPECT_EQ(got.pixelAt(x, y) >> 24, 0xFFu) << x << "," << y;
        }
    }
    EXPECT_EQ(got.pixelAt(0, 0), 0xFF000000u);  // nothing drawn: black

    // A context kept past the drawing keeps pixels of its own: what it draws or reads later
    // is not the image's.
    auto kept = std::static_pointer_cast<CGBitmapContext>(current);
    kept->setFillColorWithColor(UIColor::colorWithRed(0, 1, 0, 1)->CGColor());
    kept->fillRect(CGRect::make(0, 0, 11, 3));
    EXPECT_EQ(kept->pixelAt(0, 0) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(got.pixelAt(0, 0), 0xFF000000u);
    image.reset();
    expected.reset();
    EXPECT_EQ(kept->pixelAt(21, 5) & 0xFFFFFFu, 0x00FF00u);
    kept.reset();
    current.reset();

    // A drawing that covers its size starts on pixels not made black first (a frame
    // bought fresh shows whatever memory held where the drawing failed to cover); where the
    // size is no whole number of pixels, the part-covered edge still starts black.
    for (const CGSize size : {CGSize{64, 48}, CGSize{10.25, 7.5}}) {
        SCOPED_TRACE(size.width);
        auto covered = UIGraphics::imageByDrawingOpaque(
            size, 2,
            [&](CGContext& ctx) {
                ctx.setRGBFillColor(0, 0, 1, 1);
                ctx.fillRect(CGRect::make(0, 0, size.width, size.height));
            },
            UIGraphics::OpaqueStart::Covered);
        ASSERT_TRUE(covered);
        const CGImage& pixels = *covered->CGImage();
        for (size_t y = 0; y < pixels.height(); ++y)
            for (size_t x = 0; x < pixels.width(); ++x)
                ASSERT_EQ(pixels.pixelAt(x, y) & 0xFF00FF00u, 0xFF000000u) << x << "," << y;
        EXPECT_EQ(pixels.pixelAt(0, 0), 0xFF0000FFu);
        if (size.width == 10.25) {
            EXPECT_EQ(pixels.pixelAt(20, 0) >> 24, 0xFFu);
        }
    }

    bool drawn = false;
    for (CGSize size : {CGSize{0, 5}, CGSize{NAN, 1}, CGSize{40000, 1}}) {
        EXPECT_EQ(UIGraphics::imageByDrawingOpaque(size, 1, [&](CGContext&) { drawn = true; }),
                  nullptr);
    }
    EXPECT_FALSE(drawn);
}

// A frame's pixels, once its image is gone, are the next frame's of the same size: no new
// memory a frame (frames large enough to be kept; a screen's are far larger). The next frame still
// starts black, whatever the last one drew; pixels an image still holds (or shares with a copy) are
// never handed out.
TEST(UIGraphicsTest, OpaqueImagesReuseTheLastFramesPixels) {
    auto frame = [](CGSize size, double red) {
        return UIGraphics::imageByDrawingOpaque(size, 1, [red](CGContext& ctx) {
            if (red > 0) {
                ctx.setRGBFillColor(red, 0, 0, 1);
                ctx.fillRect(CGRect::make(0, 0, 40, 30));
            }
        });
    };
    auto first = frame({200, 100}, 1);
    auto second = frame({200, 100}, 0.5);
    ASSERT_TRUE(first && second);
    const uint8_t* firstPixels = first->CGImage()->data();
    const uint8_t* secondPixels = second->CGImage()->data();
    EXPECT_NE(firstPixels, secondPixels);
    EXPECT_EQ(first->CGImage()->pixelAt(5, 5), 0xFFFF0000u);

    auto copy = first->CGImage()->createCopyWithBitmapInfo(kCGImageAlphaNoneSkipLast);
    first.reset();
    auto third = frame({200, 100}, 0);  // the first's pixels are still the copy's
    const uint8_t* thirdPixels = third->CGImage()->data();
    EXPECT_NE(thirdPixels, firstPixels);
    EXPECT_EQ(copy->pixelAt(5, 5), 0xFFFF0000u);
    copy.reset();
    third.reset();
    EXPECT_GE(GraphicsMemory::current().sparePixelBytes, 200u * 100 * 4);  // counted as spare

    // The newest spare is taken first; the next frame starts black, not the last red.
    auto fourth = frame({200, 100}, 0);
    EXPECT_EQ(fourth->CGImage()->data(), thirdPixels);
    for (size_t y = 0; y < 100; ++y)
        for (size_t x = 0; x < 200; ++x) ASSERT_EQ(fourth->CGImage()->pixelAt(x, y), 0xFF000000u);
}

TEST(UIGraphicsTest, DrawingATranslucentImageDirectlyMatchesAnImageContext) {
    auto draw = [](CGContext& ctx) {
        ctx.setFillColorWithColor(UIColor::colorWithRed(0, 0, 1, 0.5)->CGColor());
        ctx.fillRect(CGRect::make(1, 0, 3.5, 2));
        ctx.setFillColorWithColor(UIColor::colorWithRed(1, 0.5, 0, 1)->CGColor());
        ctx.fillRect(CGRect::make(6, 1, 5, 2));
    };
    UIGraphics::beginImageContextWithOptions({11, 3}, false, 2);
    draw(*UIGraphics::getCurrentContext());
    auto expected = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();

    std::shared_ptr<CGContext> current;
    auto image = UIGraphics::imageByDrawing({11, 3}, 2, [&](CGContext& ctx) {
        current = UIGraphics::getCurrentContext();
        EXPECT_EQ(current.get(), &ctx);
        draw(ctx);
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(UIGraphics::getCurrentContext(), nullptr);
    EXPECT_EQ(image->scale(), 2);
    const CGImage& got = *image->CGImage();
    const CGImage& want = *expected->CGImage();
    ASSERT_EQ(got.width(), 22u);
    ASSERT_EQ(got.height(), 6u);
    EXPECT_EQ(got.alphaInfo(), kCGImageAlphaPremultipliedFirst);
    for (size_t y = 0; y < 6; ++y)
        for (size_t x = 0; x < 22; ++x)
            EXPECT_EQ(got.pixelAt(x, y), want.pixelAt(x, y)) << x << "," << y;
    EXPECT_EQ(got.pixelAt(0, 0), 0u);           // nothing drawn: clear
    EXPECT_EQ(got.pixelAt(4, 0) >> 24, 0x80u);  // half-transparent blue stays so

    // A context kept past the drawing draws on pixels of its own, not the image's.
    auto kept = std::static_pointer_cast<CGBitmapContext>(current);
    kept->setFillColorWithColor(UIColor::colorWithRed(0, 1, 0, 1)->CGColor());
    kept->fillRect(CGRect::make(0, 0, 11, 3));
    EXPECT_EQ(got.pixelAt(0, 0), 0u);
    image.reset();
    EXPECT_EQ(kept->pixelAt(21, 5) & 0xFFFFFFu, 0x00FF00u);

    bool drawn = false;
    EXPECT_EQ(UIGraphics::imageByDrawing({0, 5}, 1, [&](CGContext&) { drawn = true; }), nullptr);
    EXPECT_FALSE(drawn);
}
