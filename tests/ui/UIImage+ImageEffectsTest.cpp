// Groups: parameters (kernel sizes, fixed-point saturation matrices, tints); refusals
// (too small, no bitmap); composition (presets as the general form, mask and tint, the
// effect on a frame, a frame outside the image).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/foundation/NSLog.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/UIImage+BlurredFrame.h"
#include "ui/UIImage+ImageEffects.h"

namespace {

// The fixture's static helpers make the source picture and read results back. Images are compared
// as whole bitmaps, colours as plain components.
class ImageEffectsTest : public WidgetTest {
protected:
    // Left half red, right half blue, points w x h at scale 2.
    static std::shared_ptr<UIImage> twoColours(double w, double h) {
        // Both fills are opaque and together cover the canvas, so an effect shows up as a
        // departure from pure red or blue. At scale 2, 40 x 30 points become 80 x 60 pixels, with
        // the colours meeting at pixel column 40.
        return drawnImage(CGSize{w, h}, 2, [&](CGContext& c) {
            c.setRGBFillColor(1, 0, 0, 1);
            c.fillRect(CGRect::make(0, 0, w / 2, h));
            c.setRGBFillColor(0, 0, 1, 1);
            c.fillRect(CGRect::make(w / 2, 0, w / 2, h));
        });
    }
    static bool samePixels(const UIImage& a, const UIImage& b) {
        const auto& x = a.CGImage();
        const auto& y = b.CGImage();
        // The sizes must match before memcmp runs, because the byte count comes from a alone; the
        // && keeps it from reading past a smaller b. Both bitmaps need the same row stride.
        return x->width() == y->width() && x->height() == y->height() &&
               std::memcmp(x->data(), y->data(), x->bytesPerRow() * x->height()) == 0;
    }
    static std::array<double, 4> rgbaOf(const std::shared_ptr<UIColor>& colour) {
        std::array<double, 4> v{};
        colour->getRed(&v[0], &v[1], &v[2], &v[3]);
        return v;
    }
};

TEST_F(ImageEffectsTest, KernelSizesAreOddAndGrowWithTheRadius) {
    struct Case {
        double radius, scale;
        uint32_t size;
    };
    // The sizes fit floor(radius * scale * 3 * sqrt(2 * pi) / 4 + 0.5), with an even result raised
    // by one. Radius 10 at scale 2 gives 38.1, so 38 becomes 39; radius 20 at scale 2 gives 75.7,
    // and 75 is already odd.
    for (const Case& c : {Case{20, 2, 75}, Case{10, 2, 39}, Case{30, 2, 113}, Case{10, 1, 19}}) {
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(ImageEffects::boxKernelSize(c.radius, c.scale), c.size);
    }
}

TEST_F(ImageEffectsTest, SaturationMatricesInFixedPoint) {
    struct Case {
        double s;
        std::array<int16_t, 16> matrix;
    };
    // Entries are fixed point, 256 standing for 1: the first is (0.0722 + 0.9278 * 1.8) * 256 =
    // 446. For a colour channel, entries four apart add up to 256, give or take one (446 - 146 -
    // 44), so greys keep their level at these saturations.
    const Case cases[] = {
        {1.8, {446, -15, -15, 0, -146, 314, -146, 0, -44, -44, 417, 0, 0, 0, 0, 256}},
        {-1, {-219, 37, 37, 0, 366, 110, 366, 0, 109, 109, -147, 0, 0, 0, 0, 256}},
        {0.45, {125, 10, 10, 0, 101, 216, 101, 0, 30, 30, 145, 0, 0, 0, 0, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        // Exact equality pins the rounding to nearest: at 1.8 the second entry is -14.79 before
        // rounding and must become -15, not -14.
        EXPECT_EQ(ImageEffects::saturationMatrix(c.s), c.matrix);
    }
}

TEST_F(ImageEffectsTest, TintKeepsTheColourAtAlphaSixTenths) {
    const auto grey = ImageEffects::effectTintColor(UIColor::colorWithWhite(0.3, 1));
    CGFloat white = 0, alpha = 0;
    ASSERT_TRUE(grey->getWhite(&white, &alpha));
    EXPECT_DOUBLE_EQ(white, 0.3);
    EXPECT_DOUBLE_EQ(alpha, 0.6);
    const auto rgb = rgbaOf(ImageEffects::effectTintColor(UIColor::colorWithRed(0.1, 0.5, 0.9, 1)));
    // Compared without tolerance, so the components have to pass through as given, with no detour
    // through 8-bit values.
    EXPECT_EQ(rgb, (std::array<double, 4>{0.1, 0.5, 0.9, 0.6}));
}

TEST_F(ImageEffectsTest, PresetsAreTheGeneralFormWithTheirSettings) {
    const auto image = twoColours(40, 30);
    struct Case {
        const char* name;
        std::shared_ptr<UIImage> preset, general;
    };
    // The general calls spell out radius, tint, saturation and an absent mask. In the last case
    // the preset gets alpha 1 but the general form 0.6, the alpha that effectTintColor gives.
    const Case cases[] = {
        {"light", applyLightEffect(*image),
         applyBlurWithRadius(*image, 30, UIColor::colorWithWhite(1.0, 0.3), 1.8, nullptr)},
        {"extra light", applyExtraLightEffect(*image),
         applyBlurWithRadius(*image, 20, UIColor::colorWithWhite(0.97, 0.82), 1.8, nullptr)},
        {"dark", applyDarkEffect(*image),
         applyBlurWithRadius(*image, 20, UIColor::colorWithWhite(0.11, 0.73), 1.8, nullptr)},
        {"tint", applyTintEffectWithColor(*image, UIColor::colorWithRed(0, 1, 0, 1)),
         applyBlurWithRadius(*image, 10, UIColor::colorWithRed(0, 1, 0, 0.6), -1, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.preset && c.general);
        // samePixels looks only at pixels, so two results could agree and still have the wrong
        // point size or scale; these are checked against the source.
        EXPECT_EQ(c.preset->size(), image->size());
        EXPECT_EQ(c.preset->scale(), 2);
        EXPECT_TRUE(samePixels(*c.preset, *c.general));
    }
}

TEST_F(ImageEffectsTest, RefusesImagesItCannotWorkOn) {
    LogCapture log;
    // Half a point at scale 2 is still one whole pixel, so the refusal goes by the size in points,
    // which is also what the message prints.
    const auto thin = drawnImage(CGSize{0.5, 10}, 2, [](CGContext&) {});
    EXPECT_FALSE(applyLightEffect(*thin));
    EXPECT_TRUE(
        log.contains("*** error: invalid size: (0.50 x 10.00). Both dimensions must be >= 1"));
    const UIImage bare(nullptr, 1, UIImageOrientationUp);
    EXPECT_FALSE(applyDarkEffect(bare));
    const UIImage bareMask(nullptr, 1, UIImageOrientationUp);
    const auto image = twoColours(20, 20);
    // The image itself is usable here, which leaves the mask without a bitmap as the reason for
    // the refusal.
    EXPECT_FALSE(applyBlurWithRadius(*image, 5, nullptr, 1, std::make_shared<UIImage>(bareMask)));
    EXPECT_TRUE(log.contains("*** error: maskImage must be backed by a CGImage"));
}

TEST_F(ImageEffectsTest, MaskLimitsTheEffectButNotTheTint) {
    const auto image = twoColours(40, 20);
    // The mask shows the top half only.
    const auto mask = drawnImage(CGSize{40, 20}, 2, [](CGContext& c) {
        c.setRGBFillColor(1, 1, 1, 1);
        c.fillRect(CGRect::make(0, 0, 40, 10));
    });
    // Saturation 0 greys the colours where the effect shows; the tint covers everything.
    const auto result = applyBlurWithRadius(*image, 0, UIColor::colorWithWhite(1, 0.5), 0, mask);
    ASSERT_TRUE(result);
    // Both points lie in the red half; y 4 is within the mask's 10 points and y 16 is below them.
    const uint32_t greyed = pixelAt(*result, 5, 4), kept = pixelAt(*result, 5, 16);
    auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
    EXPECT_NEAR(channel(greyed, 16), channel(greyed, 8), 3);  // grey under the tint
    EXPECT_GT(channel(kept, 16), channel(kept, 8) + 60);      // still red under the tint
    EXPECT_GT(channel(kept, 8), 100);                         // tinted whiter
}

TEST_F(ImageEffectsTest, NothingToDoGivesAPlainCopy) {
    const auto image = twoColours(20, 20);
    // Each argument is neutral: no radius, no tint, saturation 1 and no mask.
    const auto copy = applyBlurWithRadius(*image, 0, nullptr, 1, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(samePixels(*copy, *image));
}

TEST_F(ImageEffectsTest, FrameEffectsChangeOnlyTheirFrame) {
    const auto image = twoColours(40, 40);
    // A frame that misses the image still yields an image, not null.
    const auto outside = applyDarkEffectAtFrame(*image, CGRect::make(100, 100, 10, 10));
    ASSERT_TRUE(outside);
    EXPECT_TRUE(samePixels(*outside, *image));

    const auto framed = applyDarkEffectAtFrame(*image, CGRect::make(0, 0, 40, 20));
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->size(), image->size());
    // Exact equality ten points below the edge shows that the effect does not spill over it.
    EXPECT_EQ(pixelAt(*framed, 5, 30), pixelAt(*image, 5, 30));  // below the frame
    EXPECT_NE(pixelAt(*framed, 5, 10), pixelAt(*image, 5, 10));  // darkened inside
    const auto cut = croppedImageAtFrame(*image, CGRect::make(20, 0, 20, 40));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), (CGSize{20, 40}));
    // The crop has its own origin, so (2, 2) here is (22, 2) in the source, in the blue half.
    EXPECT_EQ(pixelAt(*cut, 2, 2), 0xFF0000FFu);
}

}  // namespace
