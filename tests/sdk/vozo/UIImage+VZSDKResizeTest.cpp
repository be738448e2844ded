// Groups: stretch caps; content-mode sizes and the upload reduction; redrawing all
// eight orientations upright (pixel probes against the kit's own oriented drawing);
// cropping; pure colour and filling a size; thumbnails and size probes from PNG and
// JPEG files (one EXIF-rotated) and from a damaged file.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "sdk/vozo/ui/UIImage+VZSDKResize.h"
#include "sdk/vozo/ui/UIImage+VZSDKStretch.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// A w x h bitmap whose every pixel has its own opaque colour, so any turn or flip shows.
std::shared_ptr<CGImage> vzsdkAsymmetricBitmap(size_t w, size_t h) {
    // Four bytes per pixel with no padding between rows, which the offset below relies on: in a
    // bitmap 3 wide, pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20.
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(y * w + x) * 4];
            // CGImage's layout: B, G, R, A in memory (0xAARRGGBB words).
            p[0] = static_cast<uint8_t>(40 * y);
            // The cast keeps the low 8 bits, so wider bitmaps wrap: x = 5 gives 300 and is stored
            // as 44. The 3 x 2 bitmap of the orientation test stays in range.
            p[1] = static_cast<uint8_t>(60 * x);
            // The arithmetic is unsigned, so going below zero wraps too: x = 7, y = 0 gives 200 -
            // 210, stored as 246.
            p[2] = static_cast<uint8_t>(200 - 30 * x - 50 * y);
            p[3] = 255;
        }
    }
    // This format tells readers to skip the fourth byte, so its value carries no meaning when
    // pixels are compared.
    return CGImage::createWithPixels(w, h, pixels, kCGImageAlphaNoneSkipFirst);
}

// Width and height are in points and the bitmap gets scale times as many pixels: 30 x 20 at scale
// 2 is backed by 60 x 40 pixels but still reports a size of 30 x 20.
std::shared_ptr<UIImage> vzsdkPlainImage(CGFloat w, CGFloat h, CGFloat scale = 1) {
    return UIImage::imageWithCGImage(
        vzsdkAsymmetricBitmap(static_cast<size_t>(w * scale), static_cast<size_t>(h * scale)),
        scale, UIImageOrientationUp);
}

// Forces the alpha byte to 255, so two images with the same colours compare equal even if one
// leaves that byte unused or fills it differently.
uint32_t vzsdkOpaquePixel(const UIImage& image, size_t x, size_t y) {
    return image.CGImage()->pixelAt(x, y) | 0xFF000000u;
}

}  // namespace

TEST(VZSDKImageStretchTest, CapsLeaveOneMiddleRowAndColumn) {
    struct Case {
        const char* name;
        CGFloat width, height;
        int64_t leftCap, topCap, rightCap, bottomCap;
    };
    // In each row the left cap, one middle column and the right cap add up to the width, and the
    // same holds for the height. The left and top caps are (n - 1) / 2 rounded down, so the odd
    // pixel of an even size goes to the right or bottom: 20 gives 9 + 1 + 10.
    const Case cases[] = {
        {.name = "odd",
         .width = 21,
         .height = 7,
         .leftCap = 10,
         .topCap = 3,
         .rightCap = 10,
         .bottomCap = 3},
        {.name = "even",
         .width = 20,
         .height = 8,
         .leftCap = 9,
         .topCap = 3,
         .rightCap = 10,
         .bottomCap = 4},
        {.name = "three",
         .width = 3,
         .height = 3,
         .leftCap = 1,
         .topCap = 1,
         .rightCap = 1,
         .bottomCap = 1},
        {.name = "two",
         .width = 2,
         .height = 2,
         .leftCap = 0,
         .topCap = 0,
         .rightCap = 1,
         .bottomCap = 1},
        {.name = "one",
         .width = 1,
         .height = 1,
         .leftCap = 0,
         .topCap = 0,
         .rightCap = 0,
         .bottomCap = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = vzsdkPlainImage(c.width, c.height);
        auto stretched = vzsdk_stretchableImageByCenter(*image);
        EXPECT_EQ(stretched->leftCapWidth(), c.leftCap);
        EXPECT_EQ(stretched->topCapHeight(), c.topCap);
        EXPECT_EQ(vzsdk_rightCapWidth(*stretched), c.rightCap);
        EXPECT_EQ(vzsdk_bottomCapHeight(*stretched), c.bottomCap);
        // The one-direction variants leave the cap of the other axis at 0.
        EXPECT_EQ(vzsdk_stretchableImageByHeightCenter(*image)->leftCapWidth(), 0);
        EXPECT_EQ(vzsdk_stretchableImageByWidthCenter(*image)->topCapHeight(), 0);
    }
}

TEST(VZSDKImageResizeTest, ContentModeSizesAndTheUploadReduction) {
    struct Case {
        const char* name;
        CGSize source;
        int mode;
        CGSize bounds, expected;
    };
    // Fit takes the smaller of the two ratios and fill the larger. Fitting 300 x 100 into 160 x
    // 160 scales by 0.533 and 53.3 becomes 53; filling 45 x 45 scales by 0.45 to 135 x 45, wider
    // than the bounds, so the result is not cropped to them.
    const Case cases[] = {
        {.name = "fit, rounded",
         .source = {300, 100},
         .mode = 1,
         .bounds = {160, 160},
         .expected = {160, 53}},
        {.name = "fill, rounded half up",
         .source = {300, 100},
         .mode = 2,
         .bounds = {45, 45},
         .expected = {135, 45}},
        {.name = "fit, upscaled",
         .source = {10, 20},
         .mode = 1,
         .bounds = {30, 30},
         .expected = {15, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = vzsdkPlainImage(c.source.width, c.source.height);
        auto resized =
            vzsdk_resizedImageWithContentMode(*image, c.mode, c.bounds, kCGInterpolationDefault);
        ASSERT_TRUE(resized);
        EXPECT_EQ(resized->size(), c.expected);
    }
    auto image = vzsdkPlainImage(3, 1);
    // Mode 0 is refused with an exception, not with a null image, so callers must pass a supported
    // mode.
    EXPECT_THROW(vzsdk_resizedImageWithContentMode(*image, 0, {10, 10}, kCGInterpolationDefault),
                 NSException);
    try {
        vzsdk_resizedImageWithContentMode(*image, 4, {10, 10}, kCGInterpolationDefault);
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        EXPECT_EQ(e.reason(), "Unsupported content mode: 4");
    }

    auto wide = vzsdk_resizedImageWithCompressionLevelHighResolution(*vzsdkPlainImage(3000, 1000));
    // The longer side is brought down to 1600 and the other follows: 1000 * 1600 / 3000 = 533.3,
    // kept as 533.
    EXPECT_EQ(wide->size(), (CGSize{1600, 533}));
    // A small image at scale 2 is redrawn at its point size, at scale 1.
    auto small =
        vzsdk_resizedImageWithCompressionLevelHighResolution(*vzsdkPlainImage(400, 300, 2));
    EXPECT_EQ(small->size(), (CGSize{400, 300}));
    EXPECT_EQ(small->scale(), 1);
    // The source bitmap was 800 pixels wide, so the reduction saves pixels even where the size in
    // points stays the same.
    EXPECT_EQ(small->CGImage()->width(), 400u);
}

TEST(VZSDKImageResizeTest, RedrawsEveryOrientationUpright) {
    // The sides differ on purpose: a quarter turn changes 3 x 2 into 2 x 3, so a mix-up of width
    // and height shows in the size as well as in the pixels.
    const auto bitmap = vzsdkAsymmetricBitmap(3, 2);
    // The loop relies on the orientation constants being consecutive, from Up to RightMirrored.
    for (int o = UIImageOrientationUp; o <= UIImageOrientationRightMirrored; ++o) {
        SCOPED_TRACE(o);
        auto image = UIImage::imageWithCGImage(bitmap, 1, static_cast<UIImageOrientation>(o));
        // This size already includes the orientation. Using it as the target makes the redraw one
        // to one, and without interpolation each pixel keeps its exact colour.
        const CGSize size = image->size();
        auto upright = vzsdk_resizedImage(*image, size, kCGInterpolationNone);
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->imageOrientation(), UIImageOrientationUp);
        // Fatal on a mismatch, because the loops below use this size to index the pixels of both
        // images.
        ASSERT_EQ(upright->size(), size);
        // The kit draws an oriented image upright: the redraw must match it pixel for pixel.
        UIGraphics::beginImageContextWithOptions(size, true, 1);
        image->drawInRect(CGRect::make(0, 0, size.width, size.height));
        // The image has to be taken before the context ends, as it comes from whichever context is
        // current.
        auto reference = UIGraphics::getImageFromCurrentImageContext();
        UIGraphics::endImageContext();
        for (size_t y = 0; y < static_cast<size_t>(size.height); ++y) {
            for (size_t x = 0; x < static_cast<size_t>(size.width); ++x) {
                EXPECT_EQ(vzsdkOpaquePixel(*upright, x, y), vzsdkOpaquePixel(*reference, x, y))
                    << x << "," << y;
            }
        }
    }
    // And one by hand: turned 180 degrees, the first pixel is the raw last one.
    auto down = vzsdk_resizedImage(*UIImage::imageWithCGImage(bitmap, 1, UIImageOrientationDown),
                                   {3, 2}, kCGInterpolationNone);
    // This check does not depend on drawInRect, so it would catch an error that the redraw and the
    // reference had in common.
    EXPECT_EQ(vzsdkOpaquePixel(*down, 0, 0), bitmap->pixelAt(2, 1) | 0xFF000000u);
}

TEST(VZSDKImageResizeTest, CroppingAndFilling) {
    auto image = vzsdkPlainImage(30, 20, 2);  // 60 x 40 pixels
    // The rectangle is in points and the scale is kept: origin (5, 5) means pixel (10, 10), and
    // the 10 x 5 result is backed by 20 x 10 pixels.
    auto cropped = vzsdk_croppedImage(*image, CGRect::make(5, 5, 10, 5));
    EXPECT_EQ(cropped->size(), (CGSize{10, 5}));
    EXPECT_EQ(cropped->scale(), 2);
    EXPECT_EQ(cropped->CGImage()->pixelAt(0, 0), image->CGImage()->pixelAt(10, 10));
    // Here the same rectangle is read in pixels and the scale is dropped, so the crop starts at
    // pixel (5, 5) and covers a quarter of the area taken above.
    auto raw = vzsdk_cropImageWithSourceImage(*image, CGRect::make(5, 5, 10, 5));
    EXPECT_EQ(raw->size(), (CGSize{10, 5}));
    EXPECT_EQ(raw->scale(), 1);
    EXPECT_EQ(raw->CGImage()->pixelAt(0, 0), image->CGImage()->pixelAt(5, 5));

    auto red =
        vzsdk_imageWithPureColorBackgroundImage(CGColor::createGenericRGB(1, 0, 0, 1), {4.5, 3});
    ASSERT_TRUE(red);
    // The fractional width 4.5 becomes 5 whole pixels. The probe at (4, 2) is the last one and
    // must be full red, not a half-covered blend.
    EXPECT_EQ(red->size(), (CGSize{5, 3}));
    EXPECT_EQ(red->CGImage()->pixelAt(4, 2), 0xFFFF0000u);

    struct Case {
        const char* name;
        CGSize size;
        bool made;
    };
    // A side of zero or less yields a null image instead of an exception, so the caller has to
    // check the result.
    const Case cases[] = {
        {.name = "zero width", .size = {0, 10}, .made = false},
        {.name = "negative height", .size = {10, -1}, .made = false},
        {.name = "square", .size = {10, 10}, .made = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto filled = vzsdk_imageWithSize(*image, c.size);
        ASSERT_EQ(filled != nullptr, c.made);
        if (!filled) continue;
        EXPECT_EQ(filled->size(), c.size);
        // The result takes the scale of the main screen, not the source image's scale of 2.
        EXPECT_EQ(filled->scale(), UIGraphics::mainScreenScale());
    }
    auto covered = vzsdk_imageByScalingAndCroppingForSize(*image, {10, 10});
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->size(), (CGSize{10, 10}));
    // The top byte is alpha. A copy of the 30 x 20 image merely fitted into 10 x 10 would be about
    // 6.7 high and leave transparent rows.
    EXPECT_EQ(covered->CGImage()->pixelAt(9, 9) >> 24, 0xFFu);  // covered to the corner
}

TEST(VZSDKImageResizeTest, ThumbnailsAndSizesFromFiles) {
    TemporaryDirectory dir;
    auto manager = NSFileManager::defaultManager();
    auto image = vzsdkPlainImage(40, 20);
    ASSERT_TRUE(manager->createFileAtPath(dir.file("wide.png"), *image->PNGRepresentation()));
    // Stored 40 x 20, shown turned clockwise: 20 x 40.
    auto turned = UIImage::imageWithCGImage(image->CGImage(), 1, UIImageOrientationRight);
    ASSERT_TRUE(
        manager->createFileAtPath(dir.file("turned.jpg"), *turned->JPEGRepresentation(0.9)));
    // The bytes begin like a JPEG, so the file passes a look at its signature and fails only when
    // it is read further.
    ASSERT_TRUE(manager->createFileAtPath(dir.file("damaged.jpg"),
                                          Data::fromString("\xFF\xD8\xFF garbage")));

    struct Case {
        const char* name;
        std::string file;
        CGSize stored;
        bool thumbnail;
        CGSize thumbnailSize;
    };
    // The size probe reports the pixels as stored and ignores rotation, so turned.jpg gives 40 x
    // 20. The thumbnail applies it: 20 x 40 as shown, limited to 10 on the longer side, becomes 5
    // x 10. Damaged and missing files give a zero size and no thumbnail.
    const Case cases[] = {
        {.name = "png",
         .file = "wide.png",
         .stored = {40, 20},
         .thumbnail = true,
         .thumbnailSize = {10, 5}},
        {.name = "rotated jpeg",
         .file = "turned.jpg",
         .stored = {40, 20},
         .thumbnail = true,
         .thumbnailSize = {5, 10}},
        {.name = "damaged",
         .file = "damaged.jpg",
         .stored = {0, 0},
         .thumbnail = false,
         .thumbnailSize = {}},
        {.name = "missing",
         .file = "missing.png",
         .stored = {0, 0},
         .thumbnail = false,
         .thumbnailSize = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vzsdk_imageSizeWithoutLoadingWithPath(dir.file(c.file)), c.stored);
        auto thumbnail = vzsdk_resizeImageToMaxSize(10, dir.file(c.file));
        // Comparing against null first lets the failing files share the loop; the size is read
        // only when there is a thumbnail.
        ASSERT_EQ(thumbnail != nullptr, c.thumbnail);
        if (thumbnail) {
            EXPECT_EQ(thumbnail->size(), c.thumbnailSize);
        }
    }
    // An empty path is answered with the same zero size as a missing file.
    EXPECT_EQ(vzsdk_imageSizeWithoutLoadingWithPath(""), CGSizeZero);
    // Never scaled up.
    EXPECT_EQ(vzsdk_resizeImageToMaxSize(1000, dir.file("wide.png"))->size(), (CGSize{40, 20}));
}
