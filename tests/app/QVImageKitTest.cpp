// Groups: the quality step for uploads (0.5 within the limit, else 0.3 whatever its length).
#include <gtest/gtest.h>

#include "app/QVImageKit.h"
#include "platform/foundation/NSLog.h"
#include "platform/graphics/CGImage.h"
#include "tests/app/AppLogOn.h"

namespace {

// A noisy picture: JPEG cannot squeeze it much, so the two qualities differ in size.
std::shared_ptr<UIImage> noisyImage(size_t width, size_t height) {
    std::vector<uint8_t> pixels(width * height * 4);
    // The fixed seed gives the same pixels on every run, so the encoded lengths that the limits
    // are built from do not drift between runs.
    uint32_t seed = 12345;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            // The unsigned product wraps modulo 2^32, which is well defined. The top byte is taken
            // because the low bits of such a generator repeat after very few steps.
            seed = seed * 1664525u + 1013904223u;
            pixels[i + c] = static_cast<uint8_t>(seed >> 24);
        }
        pixels[i + 3] = 0xFF;
    }
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(width, height, pixels, kCGImageAlphaNoneSkipFirst));
}

}  // namespace

TEST(QVImageKitTest, StepsDownToLowerQualityOnlyWhenOverTheLimit) {
    auto picture = noisyImage(200, 150);
    ASSERT_TRUE(picture);
    const Data half = *picture->JPEGRepresentation(0.5);
    const Data low = *picture->JPEGRepresentation(0.3);
    // If both qualities gave equal lengths, the cases below could not tell which one was chosen.
    ASSERT_LT(low.length(), half.length());
    const int64_t halfLength = static_cast<int64_t>(half.length());

    struct Case {
        const char* name;
        int64_t limit;
        const Data* expected;
    };
    // The limit is inclusive: a limit of halfLength keeps 0.5, and halfLength - 1 drops to 0.3.
    const Case cases[] = {
        {.name = "well within", .limit = 81920 * 100, .expected = &half},
        {.name = "exactly the limit", .limit = halfLength, .expected = &half},
        {.name = "one byte over", .limit = halfLength - 1, .expected = &low},
        {.name = "0.3 is still too long", .limit = 10, .expected = &low},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppLogOn appLog;
        // A new capture for each case matters because the last two expect the same length, so a
        // shared one could match the earlier case's line.
        LogCapture log;
        auto data = QVImageKit::getCompressedImageData(*picture, c.limit);
        ASSERT_TRUE(data);
        EXPECT_EQ(*data, *c.expected);
        EXPECT_TRUE(
            log.contains("image compressed data length: " + std::to_string(c.expected->length())));
        // What comes back is a JPEG picture of the same size.
        auto decoded = UIImage::imageWithData(*data);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size().width, 200);
    }
}
