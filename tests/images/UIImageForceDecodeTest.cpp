// Groups: the bitmap a force decode makes (alpha info, size, scale, orientation, pixels);
// images it leaves alone.
#include <gtest/gtest.h>

#include "images/UIImage+ForceDecode.h"
#include "tests/images/WebImageTestSupport.h"

// Builds small bitmaps by hand, passes them through decodedImageWithImage and compares the result
// with its source. The table pairs a source alpha layout with the layout expected afterwards, and
// the loop draws a 6 x 3 bitmap for each row. Scale 2 and a mirrored orientation differ from the
// usual 1 and Up, so a decode that dropped either would be noticed. The second test covers inputs
// that must come back as they went in.
TEST(UIImageForceDecode, RedrawsIntoARenderingFriendlyBitmap) {
    const struct {
        const char* name;
        CGImageAlphaInfo source;
        CGImageAlphaInfo decoded;
    } cases[] = {
        {"no alpha becomes none-skip-first", kCGImageAlphaNone, kCGImageAlphaNoneSkipFirst},
        {"skip-first stays", kCGImageAlphaNoneSkipFirst, kCGImageAlphaNoneSkipFirst},
        {"alpha becomes premultiplied-first", kCGImageAlphaPremultipliedFirst,
         kCGImageAlphaPremultipliedFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pixels(6 * 3 * 4);
        for (size_t i = 0; i < 6 * 3; ++i) {
            // Colours are stored already multiplied by alpha. At alpha 0x80 the last pixel's 170
            // becomes 170 * 128 / 255 = 85 and 0x40 becomes 32; at 0xFF the values stay as they
            // are.
            const uint8_t alpha = c.source == kCGImageAlphaPremultipliedFirst ? 0x80 : 0xFF;
            pixels[i * 4 + 0] = static_cast<uint8_t>(i * 10 * alpha / 255);
            pixels[i * 4 + 1] = 0;
            pixels[i * 4 + 2] = static_cast<uint8_t>(0x40 * alpha / 255);
            pixels[i * 4 + 3] = alpha;
        }
        auto bitmap = CGImage::createWithPixels(6, 3, pixels, c.source);
        auto image = UIImage::imageWithCGImage(bitmap, 2, UIImageOrientationLeftMirrored);
        auto decoded = decodedImageWithImage(image);
        ASSERT_TRUE(decoded);
        ASSERT_NE(decoded->CGImage(), bitmap) << "a new bitmap";
        EXPECT_EQ(decoded->CGImage()->data(), bitmap->data()) << "on the same pixels, not a copy";
        EXPECT_EQ(decoded->CGImage()->alphaInfo(), c.decoded);
        EXPECT_EQ(decoded->CGImage()->width(), 6u);
        EXPECT_EQ(decoded->CGImage()->height(), 3u);
        EXPECT_EQ(decoded->scale(), 2);
        EXPECT_EQ(decoded->imageOrientation(), UIImageOrientationLeftMirrored);
        for (size_t y = 0; y < 3; ++y)
            for (size_t x = 0; x < 6; ++x)
                EXPECT_EQ(decoded->CGImage()->pixelAt(x, y), bitmap->pixelAt(x, y))
                    << x << "," << y;
    }
}

TEST(UIImageForceDecode, LeavesAnimatedImagesAndNothingAlone) {
    auto frame = images_test::decode(images_test::png(2, 2, 0xFF0000));
    auto animated = UIImage::animatedImageWithImages({frame, frame}, 1);
    // Equality of the pointers means the very same object is returned, not a rebuilt animation.
    EXPECT_EQ(decodedImageWithImage(animated), animated);
    EXPECT_EQ(decodedImageWithImage(nullptr), nullptr);
}
