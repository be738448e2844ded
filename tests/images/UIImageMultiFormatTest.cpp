// Groups: decoding (JPEG and PNG, EXIF orientation on the same pixels, formats without a
// decoder, damaged and cut data); GIFs (frames, per-frame delays and their defaults,
// one-frame GIFs, named resources); aspect-fill scaling of animated images.
#include <gtest/gtest.h>
#include <zlib.h>

#include "images/UIImage+GIF.h"
#include "images/UIImage+MultiFormat.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIGraphics.h"
#include "tests/images/WebImageTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

namespace {
// The bytes of a literal, zero bytes included, without the terminating zero.
template <size_t N>
Data bytesOf(const char (&text)[N]) {
    // N counts the terminating zero of the literal, hence the minus one. Passing the length keeps
    // zero bytes inside the text, which the WebP header below contains and at which a C string
    // would end.
    return Data(text, N - 1);
}
}  // namespace

using images_test::gif;
using images_test::jpeg;
using images_test::png;

TEST(UIImageMultiFormat, DecodesStillImagesAtScaleOne) {
    auto fromJPEG = wi_imageWithData(jpeg(30, 20, 0x3366CC));
    ASSERT_TRUE(fromJPEG);
    EXPECT_EQ(fromJPEG->size(), (CGSize{30, 20}));
    EXPECT_EQ(fromJPEG->scale(), 1);
    // An empty frame list is how a still image is told from an animated one.
    EXPECT_TRUE(fromJPEG->images().empty());
    auto fromPNG = wi_imageWithData(png(7, 9, 0x00FF00, true));
    ASSERT_TRUE(fromPNG);
    EXPECT_EQ(fromPNG->CGImage()->width(), 7u);
    // The extra argument to png gives the picture an alpha channel, and the decoded bitmap must
    // still report it.
    EXPECT_FALSE(fromPNG->CGImage()->isOpaque());
}

TEST(UIImageMultiFormat, HonoursTheEXIFOrientationOnTheSameBitmap) {
    // EXIF 6 (stored turned) shows as Right; the bitmap keeps its stored size.
    const Data data = jpeg(40, 10, 0xFF0000, UIImageOrientationRight);
    EXPECT_EQ(wi_imageOrientationFromImageData(data), UIImageOrientationRight);
    auto image = wi_imageWithData(data);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageOrientation(), UIImageOrientationRight);
    EXPECT_EQ(image->CGImage()->width(), 40u);
    EXPECT_EQ(image->CGImage()->height(), 10u);
    // The size in points follows the orientation: a quarter turn swaps the stored 40 x 10 into 10
    // x 40, while the bitmap checks above see the stored numbers.
    EXPECT_EQ(image->size(), (CGSize{10, 40}));
    // Up is the answer both for a picture without an orientation entry and for bytes that are no
    // image, so callers get a usable value in either case.
    EXPECT_EQ(wi_imageOrientationFromImageData(jpeg(4, 4, 0)), UIImageOrientationUp);
    EXPECT_EQ(wi_imageOrientationFromImageData(Data::fromString("not an image")),
              UIImageOrientationUp);
}

TEST(UIImageMultiFormat, MapsEveryEXIFOrientation) {
    // The index is the EXIF value. The standard defines 1 to 8; the entries at 0 and 9 are the
    // neighbours outside that range and must fall back to Up.
    const UIImageOrientation expected[] = {
        UIImageOrientationUp,           UIImageOrientationUp,
        UIImageOrientationUpMirrored,   UIImageOrientationDown,
        UIImageOrientationDownMirrored, UIImageOrientationLeftMirrored,
        UIImageOrientationRight,        UIImageOrientationRightMirrored,
        UIImageOrientationLeft,         UIImageOrientationUp};
    for (int value = 0; value <= 9; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(wi_exifOrientationToiOSOrientation(value), expected[value]);
    }
    // A negative value cannot index the table, so it is checked on its own.
    EXPECT_EQ(wi_exifOrientationToiOSOrientation(-3), UIImageOrientationUp);
}

TEST(UIImageMultiFormat, DataThatDoesNotDecodeGivesNoImage) {
    Data cut = jpeg(64, 64, 0x808080);
    // Cutting from the end leaves the JPEG signature in place, so the refusal comes from the
    // absent picture data and not from an unknown format.
    cut.setLength(cut.length() / 3);
    Data damaged = png(16, 16, 0x123456);
    // Starts behind the 8-byte signature, the chunk's length and type and the width, so the data
    // still looks like a PNG. XOR with a non-zero value changes each byte it touches, which breaks
    // the chunk checksums.
    for (size_t i = 20; i < damaged.length(); i += 3) damaged.mutableBytes()[i] ^= 0x5A;
    const struct {
        const char* name;
        Data data;
    } cases[] = {
        {"empty", Data()},
        {"WebP is recognised but has no decoder", bytesOf("RIFF\x10\0\0\0WEBPVP8 ")},
        {"TIFF header", Data{0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0}},
        {"JPEG cut to a third", cut},
        {"PNG with damaged chunks", damaged},
        {"GIF signature only", Data::fromString("GIF89a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(wi_imageWithData(c.data));
    }
}

TEST(UIImageMultiFormat, RefusesImagesAboveThePixelLimitBeforeDecoding) {
    // A PNG header that claims 20000 x 20000 pixels: refused from the header alone.
    Data header = png(1, 1, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        // PNG stores numbers with the highest byte first: 20000 is 0x4E20 and is written as 00 00
        // 4E 20.
        for (int i = 0; i < 4; ++i) header.mutableBytes()[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    // The width sits at byte 16 and the height at 20, after 8 bytes of signature, 4 of length and
    // 4 of chunk type.
    put32(16, 20000);
    put32(20, 20000);
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored at 29. With the old checksum the header would be refused as damaged and the pixel
    // limit would go untested.
    put32(29, static_cast<uint32_t>(crc32(0, header.bytes() + 12, 17)));  // a valid header
    EXPECT_FALSE(wi_imageWithData(header));
}

TEST(UIImageGIF, BuildsAnimatedImagesWithFrameDelays) {
    const struct {
        const char* name;
        std::vector<int> delays;  // centiseconds; < 0 no control block
        size_t frames;
        double duration;
    } cases[] = {
        {"declared delays add up", {20, 30, 50}, 3, 1.0},
        {"delays below 0.011 s play at 0.1 s", {1, 1}, 2, 0.2},
        {"zero delays play at 0.1 s", {0, 0, 0}, 3, 0.3},
        {"frames without control block get 0.1 s", {-1, -1}, 2, 0.2},
        {"one frame is a still image", {10}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = wi_imageWithData(gif(6, 4, c.delays));
        ASSERT_TRUE(image);
        // A one-frame GIF has an empty frame list, so its row expects 0 frames and not 1.
        EXPECT_EQ(image->images().size(), c.frames);
        // The duration is the sum of the frame delays after the short ones are replaced: 20 + 30 +
        // 50 centiseconds give 1.0 s, while two delays of 0.01 s count as 0.1 s each and give 0.2
        // s.
        EXPECT_NEAR(image->duration(), c.duration, 1e-6);
    }
}

TEST(UIImageGIF, FramesTakeTheScreenScaleAndTheirOwnPixels) {
    // The scale is shared state, so the test sets the value it needs. At scale 2 the 6 x 4 pixels
    // of a frame measure 3 x 2 points.
    UIGraphics::setMainScreenScale(2);
    auto image = wi_animatedGIFWithData(gif(6, 4, {10, 10, 10}));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->images().size(), 3u);
    EXPECT_EQ(image->images()[0]->scale(), 2);
    EXPECT_EQ(image->images()[0]->size(), (CGSize{3, 2}));
    // The mask drops the alpha byte, leaving red, green and blue to compare. Two frames with
    // different colours show that the frames are not copies of one picture.
    EXPECT_EQ(image->images()[1]->CGImage()->pixelAt(0, 0) & 0xFFFFFF, 0xFF0000u);  // red
    EXPECT_EQ(image->images()[2]->CGImage()->pixelAt(0, 0) & 0xFFFFFF, 0x00FF00u);  // green
}

TEST(UIImageGIF, ReadsTheFrameDurationFromTheSource) {
    auto source = CGImageSource::createWithData(gif(2, 2, {4, 1, -1}));
    // A delay of 4 centiseconds is kept. The next frame's 0.01 s is too short and the last has no
    // control block, so both read as 0.1 s.
    EXPECT_FLOAT_EQ(wi_frameDurationAtIndex(0, *source), 0.04f);
    EXPECT_FLOAT_EQ(wi_frameDurationAtIndex(1, *source), 0.1f);
    EXPECT_FLOAT_EQ(wi_frameDurationAtIndex(2, *source), 0.1f);
    EXPECT_FLOAT_EQ(wi_frameDurationAtIndex(9, *source), 0.1f) << "no such frame";
}

TEST(UIImageGIF, LoadsNamedGIFsPreferringTheDoubleScaleFile) {
    TemporaryDirectory bundle;
    const Data plain = gif(4, 4, {10, 10});
    // Three frames here against two in the plain file, so the frame count alone tells which file
    // was loaded.
    const Data doubled = gif(8, 8, {10, 10, 10});
    ASSERT_TRUE(writeToFile(plain, bundle.file("spin.gif"), true));
    ASSERT_TRUE(writeToFile(doubled, bundle.file("spin@2x.gif"), true));
    TemporaryDevice device(bundle.path());
    UIGraphics::setMainScreenScale(2);
    auto onRetina = wi_animatedGIFNamed("spin");
    ASSERT_TRUE(onRetina);
    EXPECT_EQ(onRetina->images().size(), 3u);
    // The same name is asked for again after the scale changes, so the choice of file has to
    // follow the scale at the time of the call.
    UIGraphics::setMainScreenScale(1);
    auto onPlain = wi_animatedGIFNamed("spin");
    ASSERT_TRUE(onPlain);
    EXPECT_EQ(onPlain->images().size(), 2u);
    EXPECT_FALSE(wi_animatedGIFNamed("missing"));
    // Puts the shared scale back to 2 for the tests that run after this one.
    UIGraphics::setMainScreenScale(2);
}

TEST(UIImageGIF, ScalesAnimatedImagesToFillAndCentres) {
    // At scale 1 points and pixels are the same, so the pixel positions checked below can be read
    // straight from the drawing sizes.
    UIGraphics::setMainScreenScale(1);
    // Two 100 x 50 frames: the left half red, the right half blue.
    std::vector<std::shared_ptr<UIImage>> frames;
    for (int i = 0; i < 2; ++i) {
        UIGraphics::beginImageContextWithOptions({100, 50}, true, 1);
        auto context = UIGraphics::getCurrentContext();
        context->setRGBFillColor(1, 0, 0, 1);
        context->fillRect(CGRect::make(0, 0, 50, 50));
        context->setRGBFillColor(0, 0, 1, 1);
        context->fillRect(CGRect::make(50, 0, 50, 50));
        // The image has to be taken before endImageContext, which closes the context it is read
        // from.
        frames.push_back(UIGraphics::getImageFromCurrentImageContext());
        UIGraphics::endImageContext();
    }
    auto animated = UIImage::animatedImageWithImages(frames, 0.5);

    // Height factor 1 wins: 100 x 50 drawn at x = -25, so the square shows red on the
    // left and blue on the right of its middle.
    auto square = wi_animatedImageByScalingAndCroppingToSize(animated, {50, 50});
    ASSERT_TRUE(square);
    ASSERT_EQ(square->images().size(), 2u);
    EXPECT_EQ(square->duration(), 0.5);
    EXPECT_EQ(square->size(), (CGSize{50, 50}));
    const auto& bitmap = *square->images()[1]->CGImage();
    // With the drawing shifted by -25, x = 10 shows source column 35, in the red half, and x = 40
    // shows column 65, in the blue half.
    EXPECT_EQ(bitmap.pixelAt(10, 25), 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixelAt(40, 25), 0xFF0000FFu);

    // A size the image already has, or a zero size, returns the given object itself without
    // drawing new frames.
    EXPECT_EQ(wi_animatedImageByScalingAndCroppingToSize(animated, {100, 50}), animated);
    EXPECT_EQ(wi_animatedImageByScalingAndCroppingToSize(animated, CGSizeZero), animated);
    // 100 x 50 to 50 x 25 gives the factor 0.5 in both directions, so nothing is cropped here.
    auto still = wi_animatedImageByScalingAndCroppingToSize(frames[0], {50, 25});
    ASSERT_TRUE(still) << "a still image is scaled as one frame";
    EXPECT_EQ(still->size(), (CGSize{50, 25}));
    UIGraphics::setMainScreenScale(2);
}
