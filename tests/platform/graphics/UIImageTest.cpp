// Groups: codec round trips (PNG with and without alpha, JPEG, JPEG quality);
// JPEG orientation and CMYK; animated GIF; refused data (damaged, cut, oversized);
// named resources with scale variants; resizable drawing; cropping; copies with another
// bitmap info.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>

#include "ImageFixtures.h"
#include "platform/foundation/NSBundle.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/TemporaryDirectory.h"

using fixtures::alpha;
using fixtures::rgb;

namespace {
// Draws the image upright into a transparent context of its point size at scale 1.
std::shared_ptr<CGImage> rendered(const UIImage& image, CGSize size) {
    // At scale 1 one point is one pixel, so tests can probe the result with plain pixel
    // coordinates.
    UIGraphics::beginImageContextWithOptions(size, false, 1);
    image.drawInRect(CGRect{CGPointZero, size});
    // The image has to be taken before the context is ended, because it comes from whichever
    // context is current. Begin and end must stay paired, or later drawing would land in the wrong
    // context.
    auto result = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return result->CGImage();
}

// Bottom adds 2 and right adds 1 to the index, giving red, green, blue and white in reading order.
// In a 32 x 16 image, (8, 12) is left and bottom, so the index is 2 and the colour blue.
uint32_t quadrantColour(size_t x, size_t y, size_t w, size_t h) {
    static const uint32_t kColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    return kColours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
}

// A PNG whose header claims width x height, followed by an empty image data chunk.
Data pngHeaderClaiming(uint32_t width, uint32_t height) {
    // The eight signature bytes are followed by the chunk length 13 and the chunk type, so the
    // type starts at offset 12.
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // PNG stores integers with the high byte first, hence the shifts from 24 down to 0.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(v >> shift));
    // Eight bits per sample, colour type 6 (RGB with alpha), then the compression, filter and
    // interlace methods. With the two sizes this makes up the 13 bytes announced above.
    for (uint8_t b : {8, 6, 0, 0, 0}) bytes.push_back(b);
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12. It has to be right, or a decoder could refuse the header as damaged before it
    // looks at the claimed size.
    const uLong crc = crc32(0, &bytes[12], 17);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(crc >> shift));
    const uint8_t idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    bytes.insert(bytes.end(), std::begin(idat), std::end(idat));
    // The chunk has no data, so its checksum covers just the four letters of the type.
    const uLong idatCrc = crc32(0, idat + 4, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(idatCrc >> shift));
    return Data(std::move(bytes));
}

// A real JPEG whose frame header is rewritten to claim width x height.
Data jpegClaiming(uint16_t width, uint16_t height) {
    Data data = fixtures::jpegWithOrientation(*fixtures::photoLikeImage(16, 16), 0);
    std::vector<uint8_t>& b = data.mutableVector();
    // The search starts after the two-byte start marker, and the bound keeps the write to b[i + 8]
    // inside the vector.
    for (size_t i = 2; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            // After the marker come two length bytes and one precision byte, so the height sits at
            // i + 5 and the width at i + 7, both high byte first. 30000 is 0x7530 and is written
            // as 0x75, 0x30.
            b[i + 5] = height >> 8, b[i + 6] = height & 0xFF;
            b[i + 7] = width >> 8, b[i + 8] = width & 0xFF;
            break;
        }
    return data;
}

// Points the main bundle and the screen scale elsewhere for one test, and back.
class ResourcesOverride {
public:
    // Setting the bundle path returns the previous one, which is kept for the destructor. The
    // screen scale is just read here; the test sets it for each case itself.
    explicit ResourcesOverride(const std::string& dir)
        : old_(NSBundle::setMainBundlePath(dir)), scale_(UIGraphics::mainScreenScale()) {}
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
    // later tests find the path and scale they expect.
    ~ResourcesOverride() {
        NSBundle::setMainBundlePath(old_);
        UIGraphics::setMainScreenScale(scale_);
    }

private:
    std::string old_;
    CGFloat scale_;
};

Data cut(const Data& data, size_t length) { return data.subdataWithRange(NSMakeRange(0, length)); }
}  // namespace

TEST(UIImageTest, PNGRoundTripKeepsPixelsAndAlpha) {
    // Premultiplied pixels with every alpha level along x.
    std::vector<uint8_t> pixels(256 * 2 * 4);
    // Bytes lie in memory as blue, green, red, alpha. Premultiplied colour may not exceed its
    // alpha, so red equal to alpha is the strongest valid red, and x / 2 stays valid at each
    // level.
    for (size_t x = 0; x < 256; ++x)
        for (size_t y = 0; y < 2; ++y) {
            uint8_t* p = &pixels[(y * 256 + x) * 4];
            p[3] = static_cast<uint8_t>(x);
            p[2] = static_cast<uint8_t>(x);      // red fully saturated
            p[1] = static_cast<uint8_t>(x / 2);  // green half
            p[0] = 0;
        }
    auto source = CGImage::createWithPixels(256, 2, pixels, kCGImageAlphaPremultipliedFirst);
    auto png = UIImage::imageWithCGImage(source)->PNGRepresentation();
    ASSERT_TRUE(png);
    EXPECT_EQ(CGImageSource::typeOfData(*png), "public.png");
    auto decoded = UIImage::imageWithData(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->CGImage()->alphaInfo(), kCGImageAlphaPremultipliedFirst);
    for (size_t x = 0; x < 256; ++x) {
        const uint32_t expected = source->pixelAt(x, 1), got = decoded->CGImage()->pixelAt(x, 1);
        // Alpha has to survive exactly. Colour may be off by one, because PNG stores colour that
        // is not premultiplied: encoding divides by alpha, decoding multiplies again, and both
        // round.
        ASSERT_EQ(alpha(got), alpha(expected)) << x;
        ASSERT_TRUE(fixtures::near(rgb(got), rgb(expected), 1)) << x;
    }
    // An opaque image is written without alpha and reads back as opaque.
    auto opaque = fixtures::photoLikeImage(20, 10);
    auto again = UIImage::imageWithData(*UIImage::imageWithCGImage(opaque)->PNGRepresentation());
    EXPECT_EQ(again->CGImage()->alphaInfo(), kCGImageAlphaNone);
    // With no alpha to divide by and a lossless format, this pixel is compared without a
    // tolerance.
    EXPECT_EQ(again->CGImage()->pixelAt(7, 3), opaque->pixelAt(7, 3));
}

// The orientation must travel as metadata while the stored pixels stay unturned. That is why
// source and decoded bitmap can be compared below at the same x and y.
TEST(UIImageTest, JPEGRoundTripStaysCloseAndKeepsOrientation) {
    auto source = fixtures::photoLikeImage(64, 48);
    auto jpeg =
        UIImage::imageWithCGImage(source, 2, UIImageOrientationRight)->JPEGRepresentation(0.9);
    ASSERT_TRUE(jpeg);
    auto decoded = UIImage::imageWithData(*jpeg, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->imageOrientation(), UIImageOrientationRight);
    // The stored 64 x 48 pixels show as 48 x 64 when turned, and dividing by scale 2 gives 24 x 32
    // points. The scale comes from the argument to imageWithData.
    EXPECT_EQ(decoded->size(), (CGSize{24, 32}));  // turned sideways, at scale 2
    long total = 0;
    for (size_t y = 0; y < 48; ++y)
        for (size_t x = 0; x < 64; ++x) {
            const uint32_t a = source->pixelAt(x, y), b = decoded->CGImage()->pixelAt(x, y);
            // Shifts 0, 8 and 16 visit the three colour channels and leave out alpha in the top
            // byte.
            for (int s = 0; s < 24; s += 8)
                total += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
        }
    // The sum runs over 64 * 48 * 3 = 9216 samples, so an average below 8 means a total below
    // 73728. An average tolerates single samples that are far off, while a turned or shifted
    // picture would raise it as a whole.
    EXPECT_LT(total / (64.0 * 48 * 3), 8.0);  // noise and 4:2:0 chroma cost a little
}

// Quality climbs from 0 to 1 in steps of 0.05, and each file must be at least as long as the one
// before. Equal lengths pass, since neighbouring qualities may lead to the same encoding.
TEST(UIImageTest, LowerJPEGQualityNeverGivesALargerFile) {
    auto image = UIImage::imageWithCGImage(fixtures::photoLikeImage(160, 120));
    size_t previous = 0;
    for (int step = 0; step <= 20; ++step) {
        const CGFloat quality = step / 20.0;
        auto jpeg = image->JPEGRepresentation(quality);
        ASSERT_TRUE(jpeg);
        EXPECT_GE(jpeg->length(), previous) << "quality " << quality;
        previous = jpeg->length();
    }
    // Qualities outside 0 to 1 are clamped to the nearer end instead of being refused; the
    // comparison is by file length.
    EXPECT_EQ(image->JPEGRepresentation(-3)->length(), image->JPEGRepresentation(0)->length());
    EXPECT_EQ(image->JPEGRepresentation(7)->length(), image->JPEGRepresentation(1)->length());
}

// The stored picture is painted so that, once its orientation is applied, the same four quadrants
// must appear for each EXIF value. Four different colours tell all eight turns and mirrorings
// apart, so a wrong one shows up in at least one probe.
TEST(UIImageTest, JPEGWithEachEXIFOrientationDrawsUpright) {
    const size_t W = 32, H = 16;  // stored size; orientations 5...8 display 16 x 32
    for (int exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE("EXIF orientation " + std::to_string(exif));
        const bool sideways = exif >= 5;
        const size_t dw = sideways ? H : W, dh = sideways ? W : H;
        // Where stored pixel (x, y) shows, by the EXIF definition of each value.
        auto shown = [&](size_t x, size_t y) -> std::pair<size_t, size_t> {
            switch (exif) {
                case 2:
                    return {W - 1 - x, y};
                case 3:
                    return {W - 1 - x, H - 1 - y};
                case 4:
                    return {x, H - 1 - y};
                case 5:
                    return {y, x};
                case 6:
                    return {H - 1 - y, x};
                case 7:
                    return {H - 1 - y, W - 1 - x};
                case 8:
                    return {y, W - 1 - x};
                default:
                    return {x, y};
            }
        };
        // Each stored pixel takes the colour of the place where it will show. For value 6 the
        // stored top left pixel is therefore green, the colour of the top right quadrant.
        auto stored = fixtures::makeImage(W, H, [&](size_t x, size_t y) {
            const auto [dx, dy] = shown(x, y);
            return quadrantColour(dx, dy, dw, dh);
        });
        auto image = UIImage::imageWithData(fixtures::jpegWithOrientation(*stored, exif));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imageOrientation(), UIImage::orientationFromEXIF(exif));
        EXPECT_EQ(image->size(), (CGSize{CGFloat(dw), CGFloat(dh)}));
        auto upright = rendered(*image, image->size());
        // The probes sit in the middle of the quadrants, for example x = 4 and 12 in a width of
        // 16. JPEG smears colour across the quadrant borders, and the tolerance of 40 takes up
        // what loss is left.
        for (size_t qy : {dh / 4, dh * 3 / 4})
            for (size_t qx : {dw / 4, dw * 3 / 4})
                EXPECT_TRUE(fixtures::near(rgb(upright->pixelAt(qx, qy)),
                                           quadrantColour(qx, qy, dw, dh), 40))
                    << "at " << qx << "," << qy << std::hex << " got " << upright->pixelAt(qx, qy);
    }
}

TEST(UIImageTest, DecodesCMYKJPEGWithAndWithoutAdobeInversion) {
    // Ink values run from 0 for none to 255 for full. A black of 128 leaves 255 - 128 = 127, which
    // is 0x7F in each colour channel.
    const struct {
        const char* name;
        uint8_t c, m, y, k;
        uint32_t expected;
    } inks[] = {
        {"cyan", 255, 0, 0, 0, 0x00FFFF},
        {"magenta and yellow", 0, 255, 255, 0, 0xFF0000},
        {"half black", 0, 0, 0, 128, 0x7F7F7F},
        {"paper", 0, 0, 0, 0, 0xFFFFFF},
    };
    // Both kinds of file must give the same colours, so the decoder has to tell from the file
    // whether its ink values are inverted. Getting this wrong would, for instance, turn the paper
    // case dark.
    for (bool adobe : {true, false}) {
        for (const auto& ink : inks) {
            SCOPED_TRACE(std::string(ink.name) + (adobe ? ", Adobe" : ", plain"));
            auto image =
                UIImage::imageWithData(fixtures::cmykJpeg(8, 8, ink.c, ink.m, ink.y, ink.k, adobe));
            ASSERT_TRUE(image);
            // The image has one uniform colour, so a single pixel away from the border stands for
            // it; the tolerance of 6 allows for JPEG rounding.
            EXPECT_TRUE(fixtures::near(rgb(image->CGImage()->pixelAt(4, 4)), ink.expected, 6))
                << std::hex << image->CGImage()->pixelAt(4, 4);
            EXPECT_EQ(alpha(image->CGImage()->pixelAt(4, 4)), 255u);
        }
    }
}

TEST(UIImageTest, AnimatedGIFGivesEveryFrameWithItsDelay) {
    using fixtures::GifFrame;
    // The four frames cover a full picture, a partial one with a transparent pixel and background
    // disposal, a delay of one hundredth of a second, and a delay of -1. The last of these is
    // reported as no delay at all further down.
    const std::vector<GifFrame> frames = {
        {.left = 0,
         .top = 0,
         .width = 4,
         .height = 4,
         .indices = std::vector<uint8_t>(16, 1),
         .delayCentiseconds = 10},
        // Green 2 x 2 at (1, 1), over the red frame that stays.
        {.left = 1,
         .top = 1,
         .width = 2,
         .height = 2,
         .indices = {2, 2, 2, 0},
         .delayCentiseconds = 25,
         .transparentIndex = 0,
         .disposal = 2},
        // After the background disposal the green square is cleared.
        {.left = 0, .top = 0, .width = 1, .height = 1, .indices = {3}, .delayCentiseconds = 1},
        {.left = 3, .top = 3, .width = 1, .height = 1, .indices = {3}, .delayCentiseconds = -1},
    };
    const Data data = fixtures::gif(4, 4, frames);
    auto image = UIImage::imageWithData(data);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->images().size(), 4u);
    // The 0.01 s of the third frame is raised to 0.1, and the fourth, which has no delay, also
    // counts as 0.1. The total is 0.55 s.
    EXPECT_DOUBLE_EQ(image->duration(), 0.1 + 0.25 + 0.1 + 0.1);
    EXPECT_EQ(image->size(), (CGSize{4, 4}));

    // The frames are complete 4 x 4 pictures with earlier frames already composed in, not the
    // small rectangles stored in the file. That is why frame 1 has a red pixel at (0, 0), outside
    // its own rectangle.
    const auto& f = image->images();
    EXPECT_EQ(f[1]->CGImage()->pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(f[1]->CGImage()->pixelAt(1, 1), 0xFF00FF00u);
    EXPECT_EQ(f[1]->CGImage()->pixelAt(2, 2), 0xFFFF0000u);  // transparent index kept red
    // Disposal clears to transparent, a pixel value of 0, and not to a palette colour.
    EXPECT_EQ(f[2]->CGImage()->pixelAt(1, 1), 0u);           // disposed to background
    EXPECT_EQ(f[2]->CGImage()->pixelAt(0, 0), 0xFF0000FFu);
    // The last frame draws at (3, 3) alone, so this blue is carried over from the frame before.
    EXPECT_EQ(f[3]->CGImage()->pixelAt(0, 0), 0xFF0000FFu);

    auto source = CGImageSource::createWithData(data);
    ASSERT_EQ(source->count(), 4u);
    // The source reports both the delay as stored and the raised one, so 0.01 differs between the
    // two lists. A missing delay stays missing in both; the default of 0.1 appears in the image's
    // duration, not here.
    const std::optional<double> unclamped[] = {0.1, 0.25, 0.01, std::nullopt};
    const std::optional<double> clamped[] = {0.1, 0.25, 0.1, std::nullopt};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        auto p = source->copyPropertiesAtIndex(i);
        // The GIF properties must be present even for the frame without a delay.
        ASSERT_TRUE(p && p->gif);
        EXPECT_EQ(p->gif->unclampedDelayTime, unclamped[i]);
        EXPECT_EQ(p->gif->delayTime, clamped[i]);
    }
    // One frame is a still image.
    auto still = UIImage::imageWithData(fixtures::gif(2, 2, {frames[0]}));
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->images().empty());
}

// Each case must give no image and also the right error code, so that truncated, damaged, unknown
// and oversized data stay distinguishable for callers.
TEST(UIImageTest, RefusesDamagedCutAndOversizedData) {
    const Data png =
        *UIImage::imageWithCGImage(fixtures::photoLikeImage(40, 40))->PNGRepresentation();
    const Data jpeg = fixtures::jpegWithOrientation(*fixtures::photoLikeImage(40, 40), 0);
    const Data gif = fixtures::gif(4, 4,
                                   {{.left = 0,
                                     .top = 0,
                                     .width = 4,
                                     .height = 4,
                                     .indices = std::vector<uint8_t>(16, 1),
                                     .delayCentiseconds = 10}});
    // The flip is made in a copy, as the intact file is still needed for the cut cases. The length
    // does not change, so the expected answer is damaged and not truncated.
    Data flippedPng = png;
    flippedPng.mutableVector()[png.length() / 2] ^= 0xFF;  // breaks a checksum
    Data badPrecision = jpeg;
    // This walks to the same frame header as jpegClaiming; the precision is the byte after the
    // marker and its two length bytes.
    for (size_t i = 2; i + 4 < jpeg.length(); ++i)
        if (jpeg.bytes()[i] == 0xFF && jpeg.bytes()[i + 1] == 0xC0) {
            badPrecision.mutableVector()[i + 4] = 7;  // 7-bit samples do not exist
            break;
        }
    // The size cases differ in kind. 20000 x 20000 is a legal header that asks for 400 million
    // pixels and is refused as too large. 40000 x 1 needs few pixels, but its width alone is out
    // of range, and it counts as damaged.
    const struct {
        const char* name;
        Data data;
        int64_t code;
    } cases[] = {
        {"empty", Data(), kCGImageErrorUnknownType},
        {"text", Data::fromString("hello, not a picture"), kCGImageErrorUnknownType},
        {"TIFF is recognised but not decoded", Data({'I', 'I', 42, 0, 8, 0, 0, 0}),
         kCGImageErrorUnknownType},
        {"PNG signature only", cut(png, 8), kCGImageErrorTruncated},
        {"PNG cut in half", cut(png, png.length() / 2), kCGImageErrorTruncated},
        {"PNG with a broken byte", flippedPng, kCGImageErrorDamaged},
        {"JPEG cut in half", cut(jpeg, jpeg.length() / 2), kCGImageErrorTruncated},
        {"JPEG header only", cut(jpeg, 20), kCGImageErrorTruncated},
        {"JPEG with a bad sample precision", badPrecision, kCGImageErrorDamaged},
        {"GIF header only", cut(gif, 13), kCGImageErrorDamaged},
        {"PNG of 20000 x 20000", pngHeaderClaiming(20000, 20000), kCGImageErrorTooLarge},
        {"PNG wider than any bitmap", pngHeaderClaiming(40000, 1), kCGImageErrorDamaged},
        {"JPEG of 30000 x 30000", jpegClaiming(30000, 30000), kCGImageErrorTooLarge},
        {"GIF of 30000 x 30000",
         [&] {
             // A GIF keeps its width at offset 6 and its height at offset 8, low byte first, so
             // 0x30, 0x75 reads as 0x7530 = 30000.
             Data big = gif;
             big.mutableVector()[6] = 0x30, big.mutableVector()[7] = 0x75;
             big.mutableVector()[8] = 0x30, big.mutableVector()[9] = 0x75;
             return big;
         }(),
         kCGImageErrorTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh error for each case keeps the code of an earlier refusal from satisfying a later
        // check.
        NSError error;
        EXPECT_EQ(UIImage::imageWithData(c.data, &error), nullptr);
        EXPECT_EQ(error.domain, CGImageErrorDomain);
        EXPECT_EQ(error.code, c.code) << error.localizedDescription();
    }
}

TEST(UIImageTest, ImageNamedPicksTheVariantForTheScreenScale) {
    TemporaryDirectory dir;
    // The colour identifies the file that was loaded. The icon sides 2, 4 and 6 divided by their
    // scales 1, 2 and 3 give the same 2 x 2 points.
    auto write = [&](const std::string& name, size_t side, uint32_t colour) {
        auto image = UIImage::imageWithCGImage(
            fixtures::makeImage(side, side, [=](size_t, size_t) { return colour; }));
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a lookup reads it.
        std::ofstream(dir.file(name), std::ios::binary) << image->PNGRepresentation()->toString();
    };
    write("icon.png", 2, 0xFF0000);
    write("icon@2x.png", 4, 0x00FF00);
    write("icon@3x.png", 6, 0x0000FF);
    write("plain.png", 3, 0xFFFFFF);
    std::ofstream(dir.file("photo.jpg"), std::ios::binary)
        << fixtures::jpegWithOrientation(*fixtures::photoLikeImage(8, 8), 0).toString();
    // Declared after dir and therefore destroyed first, so the bundle path is put back while the
    // directory object still exists.
    ResourcesOverride resources(dir.path());

    // With just a 1x file on a 3x screen, the image keeps scale 1 and measures 3 x 3 points; the
    // screen scale is not forced on it. A variant written out in the name wins over the screen,
    // even on a 1x screen.
    const struct {
        const char* name;
        CGFloat screen;
        const char* file;
        CGFloat scale;
        uint32_t colour;
        CGSize size;
    } cases[] = {
        {"2x screen", 2, "icon", 2, 0x00FF00, {2, 2}},
        {"3x screen", 3, "icon", 3, 0x0000FF, {2, 2}},
        {"1x screen", 1, "icon", 1, 0xFF0000, {2, 2}},
        {"only a 1x file", 3, "plain", 1, 0xFFFFFF, {3, 3}},
        {"extension given", 2, "icon.png", 2, 0x00FF00, {2, 2}},
        {"explicit variant", 1, "icon@3x", 3, 0x0000FF, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scale must be set before the lookup, which chooses the file by it.
        UIGraphics::setMainScreenScale(c.screen);
        auto image = UIImage::imageNamed(c.file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->size(), c.size);
        EXPECT_EQ(rgb(image->CGImage()->pixelAt(0, 0)), c.colour);
    }
    EXPECT_TRUE(UIImage::imageNamed("photo.jpg"));
    // A name that cannot be resolved gives null, not a placeholder image.
    EXPECT_EQ(UIImage::imageNamed("missing"), nullptr);
    EXPECT_EQ(UIImage::imageNamed("../icon"), nullptr);  // never outside the bundle
    EXPECT_EQ(UIImage::imageNamed(""), nullptr);
}

TEST(UIImageTest, ResizableImagesKeepCapsAndStretchOrTileTheRest) {
    // 3 x 3: red corners, green edges, blue centre.
    auto nine = UIImage::imageWithCGImage(fixtures::makeImage(3, 3, [](size_t x, size_t y) {
        // Counts the axes on which the pixel lies at the border: two for a corner, one for an
        // edge, none for the centre.
        const int edges = (x != 1) + (y != 1);
        return edges == 2 ? 0xFF0000u : edges == 1 ? 0x00FF00u : 0x0000FFu;
    }));
    auto stretched = nine->resizableImageWithCapInsets({1, 1, 1, 1}, UIImageResizingModeStretch);
    // One-pixel caps in a 9 x 7 target leave a centre covering x 1 to 7 and y 1 to 5. The probe at
    // (7, 5) is the last blue pixel and (8, 3) lies just inside the right cap, so a cap that was
    // scaled would show.
    auto big = rendered(*stretched, {9, 7});
    const struct {
        size_t x, y;
        uint32_t colour;
    } probes[] = {{0, 0, 0xFF0000}, {8, 6, 0xFF0000}, {4, 0, 0x00FF00}, {0, 3, 0x00FF00},
                  {4, 3, 0x0000FF}, {7, 5, 0x0000FF}, {8, 3, 0x00FF00}};
    for (const auto& p : probes)
        EXPECT_EQ(rgb(big->pixelAt(p.x, p.y)), p.colour) << p.x << "," << p.y;

    // Tiling with no caps repeats the whole image.
    auto stripes = UIImage::imageWithCGImage(
        fixtures::makeImage(4, 1, [](size_t x, size_t) { return x < 2 ? 0xFF0000u : 0x0000FFu; }));
    // Without a mode argument the image tiles. Ten pixels hold two and a half copies, so the last
    // one is cut and pixels 8 and 9 are red again.
    auto tiled = rendered(*stripes->resizableImageWithCapInsets(UIEdgeInsetsZero), {10, 1});
    for (size_t x = 0; x < 10; ++x)
        EXPECT_EQ(rgb(tiled->pixelAt(x, 0)), (x % 4) < 2 ? 0xFF0000u : 0x0000FFu) << x;
    // A plain image stretches: its left half covers the left half of the rectangle.
    auto plain = rendered(*stripes, {10, 1});
    EXPECT_EQ(rgb(plain->pixelAt(1, 0)), 0xFF0000u);
    EXPECT_EQ(rgb(plain->pixelAt(8, 0)), 0x0000FFu);

    // The older call keeps one column between the caps, so the right cap is 3 - 1 - 1 = 1. A top
    // cap of 0 gives no vertical insets at all. The insets are in the order top, left, bottom,
    // right.
    auto legacy = nine->stretchableImageWithLeftCapWidth(1, 0);
    EXPECT_EQ(legacy->capInsets(), (UIEdgeInsets{0, 1, 0, 1}));
    EXPECT_EQ(legacy->leftCapWidth(), 1);
    EXPECT_EQ(legacy->resizingMode(), UIImageResizingModeStretch);
}

TEST(UIImageTest, CropsByPixelRectangle) {
    // Each pixel's value encodes its position, so a single value shows where a crop began.
    auto image = fixtures::makeImage(4, 4, [](size_t x, size_t y) { return uint32_t(y * 4 + x); });
    // Horizontally 1.2 to 3.2 grows to 1 to 4, and vertically 1 to 3.5 grows to 1 to 4, hence 3 x
    // 3. The first pixel is (1, 1), with the value 1 * 4 + 1 = 5.
    auto part = image->createWithImageInRect(CGRect::make(1.2, 1, 2, 2.5));  // made integral
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width(), 3u);
    EXPECT_EQ(part->height(), 3u);
    EXPECT_EQ(rgb(part->pixelAt(0, 0)), 5u);
    // A rectangle wholly outside the image gives null, while one that overlaps is clipped: -2 to 1
    // leaves just column 0, so the width is 1.
    EXPECT_EQ(image->createWithImageInRect(CGRect::make(10, 10, 2, 2)), nullptr);
    EXPECT_EQ(image->createWithImageInRect(CGRect::make(-2, -2, 3, 3))->width(), 1u);
}

TEST(UIImageTest, CopiesWithAnotherBitmapInfoSharingThePixels) {
    auto opaque = fixtures::makeImage(3, 2, [](size_t x, size_t y) { return uint32_t(y * 3 + x); });
    auto skipFirst = opaque->createCopyWithBitmapInfo(kCGImageAlphaNoneSkipFirst);
    ASSERT_TRUE(skipFirst);
    EXPECT_EQ(skipFirst->alphaInfo(), kCGImageAlphaNoneSkipFirst);
    EXPECT_EQ(opaque->alphaInfo(), kCGImageAlphaNone) << "the original keeps its info";
    EXPECT_EQ(skipFirst->data(), opaque->data()) << "no copy of the pixels";
    EXPECT_EQ(skipFirst->width(), 3u);
    EXPECT_EQ(skipFirst->height(), 2u);
    // Opaque pixels are valid premultiplied ones, but transparent ones are no opaque ones.
    auto transparent = opaque->createCopyWithBitmapInfo(kCGImageAlphaPremultipliedFirst);
    ASSERT_TRUE(transparent);
    // The pixels are still the same; opacity is judged from the bitmap info and not by looking at
    // the alpha bytes.
    EXPECT_FALSE(transparent->isOpaque());
    EXPECT_EQ(transparent->createCopyWithBitmapInfo(kCGImageAlphaNoneSkipFirst), nullptr);
    // The shared memory outlives the image it came from.
    const uint32_t corner = opaque->pixelAt(2, 1);
    opaque.reset();
    EXPECT_EQ(skipFirst->pixelAt(2, 1), corner);
}
