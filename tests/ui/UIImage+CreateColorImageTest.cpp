// Groups: the image's size and scale; colour and alpha kept (the context is not opaque);
// sizes no image can have.
#include <gtest/gtest.h>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "ui/UIImage+CreateColorImage.h"

TEST(UIImageCreateColorImageTest, FillsTheWholeImageWithTheColourAndItsAlpha) {
    auto image = imageWithColor(*UIColor::colorWithRed(1, 0, 0, 0.5), CGSize{3, 2});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    ASSERT_EQ(image->CGImage()->width(), 3u);
    ASSERT_EQ(image->CGImage()->height(), 2u);
    EXPECT_FALSE(image->CGImage()->isOpaque());
    for (size_t y = 0; y < 2; ++y) {
        for (size_t x = 0; x < 3; ++x) {
            const uint32_t pixel = image->CGImage()->pixelAt(x, y);  // premultiplied ARGB
            EXPECT_NEAR(pixel >> 24, 128, 1) << x << "," << y;
            EXPECT_NEAR((pixel >> 16) & 0xFF, 128, 1);
            EXPECT_EQ(pixel & 0xFFFF, 0u);
        }
    }
}

TEST(UIImageCreateColorImageTest, AnswersNoImageForAnEmptySize) {
    EXPECT_FALSE(imageWithColor(*UIColor::redColor(), CGSize{0, 10}));
    EXPECT_FALSE(imageWithColor(*UIColor::redColor(), CGSize{-4, 4}));
}
