// Groups: type by first bytes; header facts without decoding; incremental data; thumbnails
// (scaled JPEG decodes; the one a camera keeps in the EXIF segment).
#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/detail/JPEGCodec.h"
#include "tests/support/CameraJPEG.h"

TEST(CGImageSourceTest, TellsTheTypeByTheFirstBytes) {
    const struct {
        const char* name;
        Data data;
        std::string type;
    } cases[] = {
        {"PNG", Data({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), "public.png"},
        {"JPEG", Data({0xFF, 0xD8, 0xFF, 0xE0}), "public.jpeg"},
        {"GIF89a", Data::fromString("GIF89a...."), "com.compuserve.gif"},
        {"TIFF little-endian", Data({'I', 'I', 42, 0}), "public.tiff"},
        {"TIFF big-endian", Data({'M', 'M', 0, 42}), "public.tiff"},
        {"WebP", Data::fromString(std::string_view("RIFF\x10\0\0\0WEBP", 12)),
         "org.webmproject.webp"},
        {"RIFF of 11 bytes", Data::fromString(std::string_view("RIFF\x10\0\0\0WEB", 11)), ""},
        {"PNG signature cut", Data({0x89, 'P', 'N', 'G'}), ""},
        {"empty", Data(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CGImageSource::typeOfData(c.data), c.type);
    }
}

TEST(CGImageSourceTest, ReportsSizeAndOrientationWithoutDecoding) {
    auto stored = fixtures::photoLikeImage(30, 20);
    auto source = CGImageSource::createWithData(fixtures::jpegWithOrientation(*stored, 6), 100);
    EXPECT_EQ(source->status(), kCGImageStatusComplete);
    EXPECT_EQ(source->count(), 1u);
    auto properties = source->copyPropertiesAtIndex(0);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->pixelWidth, 30u);
    EXPECT_EQ(properties->pixelHeight, 20u);
    EXPECT_EQ(properties->orientation, 6);
    EXPECT_FALSE(properties->gif);
    EXPECT_FALSE(source->copyPropertiesAtIndex(1));
    // The caller's pixel limit (100 here) refuses the decode, not the header.
    NSError error;
    EXPECT_EQ(source->createImageAtIndex(0, &error), nullptr);
    EXPECT_EQ(error.code, kCGImageErrorTooLarge);
}

TEST(CGImageSourceTest, IncrementalSourceGivesPartialImagesUntilFinal) {
    // Large and noisy enough that the PNG holds many data chunks.
    auto stored = fixtures::photoLikeImage(160, 160);
    const Data png = *UIImage::imageWithCGImage(stored)->PNGRepresentation();
    const Data jpeg = fixtures::jpegWithOrientation(*stored, 0);
    for (const auto& [name, data, tolerance] :
         {std::tuple{"PNG", png, 0}, std::tuple{"JPEG", jpeg, 40}}) {
        SCOPED_TRACE(name);
        auto source = CGImageSource::createIncremental();
        EXPECT_EQ(source->status(), kCGImageStatusReadingHeader);
        const Data part = data.subdataWithRange(NSMakeRange(0, data.length() * 3 / 4));
        source->updateData(part, false);
        EXPECT_EQ(source->status(), kCGImageStatusIncomplete);
        auto partial = source->createImageAtIndex(0);
        ASSERT_TRUE(partial);
        EXPECT_EQ(partial->width(), 160u);
        EXPECT_TRUE(fixtures::near(fixtures::rgb(partial->pixelAt(5, 2)),
                                   fixtures::rgb(stored->pixelAt(5, 2)), tolerance));
        // The same bytes as the final data are refused.
        source->updateData(part, true);
        NSError error;
        EXPECT_EQ(source->createImageAtIndex(0, &error), nullptr);
        EXPECT_EQ(error.code, kCGImageErrorTruncated);
        source->updateData(data, true);
        EXPECT_EQ(source->status(), kCGImageStatusComplete);
        auto whole = source->createImageAtIndex(0);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(fixtures::near(fixtures::rgb(whole->pixelAt(5, 150)),
                                   fixtures::rgb(stored->pixelAt(5, 150)), tolerance));
    }
}

// A JPEG is decoded at a DCT scale (1/2, 1/4, 1/8, sides rounded up) when asked; a thumbnail
// comes from the smallest such scale that still reaches its size, and looks like the photo
// decoded whole and drawn down: upright, CMYK inks turned to colour as in a full decode.
TEST(CGImageSourceTest, JPEGThumbnailsComeFromAScaledDecode) {
    auto stored = fixtures::photoLikeImage(403, 301);
    const Data jpeg = fixtures::jpegWithOrientation(*stored, 0);
    for (const auto& [denominator, width, height] : {std::tuple{1u, 403u, 301u},
                                                     {2u, 202u, 151u},
                                                     {4u, 101u, 76u},
                                                     {8u, 51u, 38u},
                                                     {3u, 403u, 301u}}) {
        SCOPED_TRACE(denominator);
        ImageDecodeOptions options{CGImageSource::kDefaultMaxPixelCount, false};
        options.scaleDenominator = denominator;
        NSError error;
        auto image = JPEGCodec::decode(jpeg.bytes(), jpeg.length(), options, &error);
        ASSERT_TRUE(image) << error.localizedDescription();
        EXPECT_EQ(image->width(), width);
        EXPECT_EQ(image->height(), height);
        // The middle of the image is the stored middle.
        EXPECT_TRUE(fixtures::near(fixtures::rgb(image->pixelAt(width / 2, height / 2)),
                                   fixtures::rgb(stored->pixelAt(201, 150)), 40));
    }
    // The pixel limit is the stored size's, whatever the scale.
    ImageDecodeOptions small{1000, false};
    small.scaleDenominator = 8;
    EXPECT_EQ(JPEGCodec::decode(jpeg.bytes(), jpeg.length(), small, nullptr), nullptr);

    struct Case {
        const char* name;
        Data data;
        double maxPixelSize;
        size_t width, height;
    };
    const Case cases[] = {
        {"turned upright", fixtures::jpegWithOrientation(*stored, 6), 90, 67, 90},
        {"larger than the photo", jpeg, 1000, 403, 301},
        {"CMYK", fixtures::cmykJpeg(160, 120, 0, 255, 255, 0, true), 50, 50, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = CGImageSource::createWithData(c.data);
        CGImageSource::ThumbnailOptions options;
        options.createThumbnailWithTransform = true;
        options.thumbnailMaxPixelSize = c.maxPixelSize;
        auto thumbnail = source->createThumbnailAtIndex(0, options);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width(), c.width);
        EXPECT_EQ(thumbnail->height(), c.height);
        // The same as the whole image drawn down by the same drawing.
        auto whole = CGImageSource::createWithData(c.data)->createImageAtIndex(0);
        const auto properties = source->copyPropertiesAtIndex(0);
        const bool turned = properties->orientation == 6;
        for (auto [fx, fy] : {std::pair{0.25, 0.25}, {0.5, 0.5}, {0.75, 0.6}}) {
            const auto tx = static_cast<size_t>(fx * double(c.width));
            const auto ty = static_cast<size_t>(fy * double(c.height));
            // Orientation 6 shows stored (x, y) at (height - 1 - y, x).
            const size_t wx = turned ? static_cast<size_t>(fy * double(whole->width()))
                                     : static_cast<size_t>(fx * double(whole->width()));
            const size_t wy = turned ? static_cast<size_t>((1 - fx) * double(whole->height()))
                                     : static_cast<size_t>(fy * double(whole->height()));
            EXPECT_TRUE(fixtures::near(fixtures::rgb(thumbnail->pixelAt(tx, ty)),
                                       fixtures::rgb(whole->pixelAt(wx, wy)), 48))
                << std::hex << thumbnail->pixelAt(tx, ty) << " " << whole->pixelAt(wx, wy);
        }
    }
}

// A camera's photo carries a small JPEG of itself in its EXIF segment: read from the first
// bytes of the file alone, turned upright by the photo's orientation, and never mistaken for
// something a damaged or plain file does not hold.
TEST(CGImageSourceTest, ReadsTheThumbnailACameraKeepsInTheEXIFSegment) {
    constexpr uint32_t kPhoto = 0xC03020, kTop = 0x2040E0, kBottom = 0x20C060;
    const auto photo = fixtures::jpegWithOrientation(
        *fixtures::makeImage(640, 480, [](size_t, size_t) { return kPhoto; }), 0);
    // Stored 160 x 120: its left half is the top once turned by orientation 6.
    const auto small = fixtures::jpegWithOrientation(
        *fixtures::makeImage(160, 120, [](size_t x, size_t) { return x < 80 ? kTop : kBottom; }),
        0);
    const auto camera = [&](int orientation) {
        return Data(camera_jpeg::withExifThumbnail(photo.view(), small.view(), orientation));
    };
    const Data upright = camera(1);
    // The segment's length field and where IFD1 names the thumbnail's length.
    const size_t segmentEnd = 4 + (size_t(upright.bytes()[4]) << 8 | upright.bytes()[5]);
    Data overlong = upright;
    // Little-endian TIFF from byte 12: header, empty IFD0 and its link, then IFD1's
    // count and its third entry, whose value (the length) gains 65 536.
    overlong.mutableBytes()[12 + 8 + 2 + 4 + 2 + 2 * 12 + 8 + 2] = 1;
    const struct {
        const char* name;
        Data data;
        bool upright;
        size_t width, height;  // 0: no thumbnail
        uint32_t top, bottom;
    } cases[] = {
        {"as stored", upright, true, 160, 120, kTop, kTop},
        {"the file's first bytes", upright.subdataWithRange(NSMakeRange(0, segmentEnd)), true, 160,
         120, kTop, kTop},
        {"turned upright", camera(6), true, 120, 160, kTop, kBottom},
        {"as stored when not asked to turn", camera(6), false, 160, 120, kTop, kTop},
        {"a plain encoder's file", photo, true, 0, 0, 0, 0},
        {"cut inside the segment", upright.subdataWithRange(NSMakeRange(0, segmentEnd - 40)), true,
         0, 0, 0, 0},
        {"length beyond the segment", overlong, true, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto thumbnail =
            CGImageSource::createWithData(c.data)->createEmbeddedThumbnailAtIndex(0, c.upright);
        if (c.width == 0) {
            EXPECT_EQ(thumbnail, nullptr);
            continue;
        }
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->width(), c.width);
        EXPECT_EQ(thumbnail->height(), c.height);
        const size_t x = c.width / 4;
        EXPECT_TRUE(fixtures::near(fixtures::rgb(thumbnail->pixelAt(x, 4)), c.top, 12))
            << std::hex << thumbnail->pixelAt(x, 4);
        EXPECT_TRUE(
            fixtures::near(fixtures::rgb(thumbnail->pixelAt(x, c.height - 5)), c.bottom, 12))
            << std::hex << thumbnail->pixelAt(x, c.height - 5);
    }
}
