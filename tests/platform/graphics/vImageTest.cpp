// Groups: box convolution (spread of one pixel, edges, in place, arguments);
// fixed-point colour matrix (divisor, truncation, clamping, biases).
#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/vImage.h"

namespace {
// Owns zeroed pixels together with the descriptor that vImage takes. The descriptor holds a raw
// pointer into the vector, so the vector must not be resized, and a copied Buffer would still
// point at the pixels of the first.
struct Buffer {
    // The descriptor's order is data, height, width, row bytes, with height before width. Rows
    // have no padding, which at() relies on when it computes offsets from the width.
    Buffer(size_t w, size_t h) : pixels(w * h * 4, 0), buffer{nullptr, h, w, w * 4} {
        buffer.data = pixels.data();
    }
    uint8_t* at(size_t x, size_t y) { return &pixels[(y * buffer.width + x) * 4]; }
    std::vector<uint8_t> pixels;
    vImage_Buffer buffer;
};
}  // namespace

TEST(vImageTest, BoxBlurSpreadsOneWhitePixelOverTheKernel) {
    for (uint32_t k : {3u, 5u}) {
        SCOPED_TRACE("kernel " + std::to_string(k));
        Buffer src(11, 11), dst(11, 11);
        // Sets the four channels, alpha included, since the blur treats them alike.
        std::fill_n(src.at(5, 5), 4, 255);
        ASSERT_EQ(vImage::boxConvolve_ARGB8888(&src.buffer, &dst.buffer, nullptr, 0, 0, k, k,
                                               nullptr, kvImageEdgeExtend),
                  kvImageNoError);
        // Adding half the divisor rounds to nearest: (255 + 4) / 9 = 28 for kernel 3 and (255 +
        // 12) / 25 = 10 for kernel 5.
        const uint8_t share = static_cast<uint8_t>((255 + k * k / 2) / (k * k));  // 28 or 10
        // The box reaches r pixels to each side, at most from 3 to 7, so in an 11 x 11 image the
        // white pixel's spread stays clear of the borders.
        const int r = static_cast<int>(k / 2);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) {
                const bool inBox = std::abs(x - 5) <= r && std::abs(y - 5) <= r;
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(dst.at(x, y)[c], inBox ? share : 0) << x << "," << y;
            }
    }
}

TEST(vImageTest, EdgesExtendOrFillAndInPlaceMatchesACopy) {
    // A white left column: at the edge, the extended column counts twice.
    Buffer src(6, 4), extended(6, 4), filled(6, 4);
    for (size_t y = 0; y < 4; ++y) std::fill_n(src.at(0, y), 4, 255);
    vImage::boxConvolve_ARGB8888(&src.buffer, &extended.buffer, nullptr, 0, 0, 3, 3, nullptr,
                                 kvImageEdgeExtend);
    // Column -1 repeats column 0, so two of the three columns are white: 6 * 255 / 9 = 170. One
    // pixel further in, a single white column is left: 3 * 255 / 9 = 85.
    EXPECT_EQ(extended.at(0, 0)[0], 170);  // 6 of 9 samples white
    EXPECT_EQ(extended.at(1, 2)[0], 85);   // 3 of 9
    EXPECT_EQ(extended.at(2, 2)[0], 0);
    const uint8_t grey[4] = {90, 90, 90, 90};
    vImage::boxConvolve_ARGB8888(&src.buffer, &filled.buffer, nullptr, 0, 0, 3, 3, grey,
                                 kvImageBackgroundColorFill);
    // In row 1 the kernel leaves the image on the left side only. Three samples are the grey fill,
    // three are white and three black: (270 + 765 + 4) / 9 = 115.
    EXPECT_EQ(filled.at(0, 1)[0], (3 * 90 + 3 * 255 + 4) / 9);

    // In place gives what a separate destination gives.
    Buffer noisy(9, 7), copy(9, 7);
    // A fixed arithmetic pattern makes neighbouring bytes differ while every run sees the same
    // data.
    for (size_t i = 0; i < noisy.pixels.size(); ++i)
        noisy.pixels[i] = static_cast<uint8_t>(i * 37 % 251);
    // The separate destination has to be filled first, because the second call overwrites its own
    // source. If that call read pixels it had already blurred, the two results would differ.
    vImage::boxConvolve_ARGB8888(&noisy.buffer, &copy.buffer, nullptr, 0, 0, 5, 3, nullptr,
                                 kvImageEdgeExtend);
    vImage::boxConvolve_ARGB8888(&noisy.buffer, &noisy.buffer, nullptr, 0, 0, 5, 3, nullptr,
                                 kvImageEdgeExtend);
    EXPECT_EQ(noisy.pixels, copy.pixels);
}

TEST(vImageTest, BoxBlurRefusesBadArguments) {
    Buffer a(4, 4), b(4, 4), wide(5, 4);
    // A kernel side must be odd so that the box has a centre pixel; 4 is refused.
    EXPECT_EQ(vImage::boxConvolve_ARGB8888(&a.buffer, &b.buffer, nullptr, 0, 0, 4, 3, nullptr,
                                           kvImageEdgeExtend),
              kvImageInvalidKernelSize);
    // An edge style has to be named. Passing no flags is an error and does not select a default.
    EXPECT_EQ(vImage::boxConvolve_ARGB8888(&a.buffer, &b.buffer, nullptr, 0, 0, 3, 3, nullptr,
                                           kvImageNoFlags),
              kvImageInvalidEdgeStyle);
    // The destination is one pixel wider than the source, so the region to read does not fit and
    // the horizontal offset is reported.
    EXPECT_EQ(vImage::boxConvolve_ARGB8888(&a.buffer, &wide.buffer, nullptr, 0, 0, 3, 3, nullptr,
                                           kvImageEdgeExtend),
              kvImageInvalidOffset_X);
    // Two edge styles at once are refused in the same way as none.
    EXPECT_EQ(vImage::boxConvolve_ARGB8888(&a.buffer, &b.buffer, nullptr, 0, 0, 3, 3, nullptr,
                                           kvImageEdgeExtend | kvImageCopyInPlace),
              kvImageInvalidEdgeStyle);
    // A kernel far larger than the image is fine: everything becomes the mean of the edges.
    EXPECT_EQ(vImage::boxConvolve_ARGB8888(&a.buffer, &b.buffer, nullptr, 0, 0, 75, 75, nullptr,
                                           kvImageEdgeExtend),
              kvImageNoError);
}

TEST(vImageTest, MatrixMultiplyUsesIntegerDivisionAndClamps) {
    // The saturation matrix for factor 1.8 in fixed point (divisor 256), rows by
    // source channel in memory order (blue, green, red, alpha).
    const int16_t saturate[16] = {446, -15, -15, 0, -146, 314, -146, 0,
                                  -44, -44, 417, 0, 0,    0,   0,    256};
    // Pure red reaches both limits: blue would be -44 * 255 / 256, below 0, and red 417 * 255 /
    // 256 = 415, above 255.
    const struct {
        const char* name;
        uint8_t in[4];
        uint8_t out[4];
    } cases[] = {
        // The green column sums to 255, not 256: 100 * 255 / 256 = 99.6 truncates to 99.
        {"grey keeps its level up to truncation", {100, 100, 100, 255}, {100, 99, 100, 255}},
        {"pure red saturates and clamps", {0, 0, 255, 255}, {0, 0, 255, 255}},
        // r = (-15*60 - 146*100 + 417*140) / 256 = 42880 / 256 = 167.5 -> 167 (truncated)
        {"mixed colour truncates", {60, 100, 140, 200}, {23, 95, 167, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer src(1, 1), dst(1, 1);
        std::copy_n(c.in, 4, src.at(0, 0));
        ASSERT_EQ(vImage::matrixMultiply_ARGB8888(&src.buffer, &dst.buffer, saturate, 256, nullptr,
                                                  nullptr, kvImageNoFlags),
                  kvImageNoError);
        // Comparing vectors makes a failure print the four channels together.
        EXPECT_EQ(std::vector<uint8_t>(dst.at(0, 0), dst.at(0, 0) + 4),
                  std::vector<uint8_t>(c.out, c.out + 4));
    }
    // Biases: post-bias adds before the division, pre-bias to each source channel.
    const int16_t identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // With the identity matrix and divisor 1 the biases show directly: blue is 100 + 10, green is
    // 100 + 5, red stays at 100, and alpha is 100 - 300 = -200, clamped to 0.
    const int16_t pre[4] = {10, 0, 0, 0};
    const int32_t post[4] = {0, 5, 0, -300};
    Buffer src(1, 1), dst(1, 1);
    std::fill_n(src.at(0, 0), 4, 100);
    vImage::matrixMultiply_ARGB8888(&src.buffer, &dst.buffer, identity, 1, pre, post,
                                    kvImageNoFlags);
    EXPECT_EQ(std::vector<uint8_t>(dst.at(0, 0), dst.at(0, 0) + 4),
              (std::vector<uint8_t>{110, 105, 100, 0}));
    // A zero divisor is reported through the return code instead of being divided by.
    EXPECT_EQ(
        vImage::matrixMultiply_ARGB8888(&src.buffer, &dst.buffer, identity, 0, nullptr, nullptr, 0),
        kvImageDivideByZero);
}
