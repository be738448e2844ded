// Groups: type by first bytes; header facts without decoding; incremental data.
#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIImage.h"

// Checks what an image source can tell from encoded bytes: the type from the signature, the size
// and orientation from the header, and pixels from data that is still arriving. A source is made
// either from complete data with a pixel limit, or empty and then fed through updateData, whose
// flag says whether the data is final. The status moves from reading the header through incomplete
// to complete, and createImageAtIndex gives partial pixels only while the data is not yet final.
TEST(CGImageSourceTest, TellsTheTypeByTheFirstBytes) {
    // A WebP needs RIFF, four size bytes and WEBP, 12 bytes in all, so 11 bytes give an empty
    // type, as does a PNG signature cut to 4 of its 8 bytes. The RIFF texts pass their length
    // because they contain zero bytes.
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
    // Orientation 6 means the picture is shown turned by a quarter, but the size reported is the
    // stored one, with the sides not swapped.
    EXPECT_EQ(properties->pixelWidth, 30u);
    EXPECT_EQ(properties->pixelHeight, 20u);
    EXPECT_EQ(properties->orientation, 6);
    EXPECT_FALSE(properties->gif);
    EXPECT_FALSE(source->copyPropertiesAtIndex(1));
    // The caller's pixel limit (100 here) refuses the decode, not the header.
    NSError error;
    // 30 * 20 = 600 pixels exceed the limit of 100.
    EXPECT_EQ(source->createImageAtIndex(0, &error), nullptr);
    EXPECT_EQ(error.code, kCGImageErrorTooLarge);
}

TEST(CGImageSourceTest, IncrementalSourceGivesPartialImagesUntilFinal) {
    // Large and noisy enough that the PNG holds many data chunks.
    auto stored = fixtures::photoLikeImage(160, 160);
    const Data png = *UIImage::imageWithCGImage(stored)->PNGRepresentation();
    const Data jpeg = fixtures::jpegWithOrientation(*stored, 0);
    // PNG is lossless, so its pixels must match exactly; JPEG changes colours a little and is
    // allowed a difference of 40.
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
        // Rows are stored from the top down, so row 2 of 160 is well within the first three
        // quarters of the data. Row 150 is near the end and is checked only once the data is
        // complete.
        EXPECT_TRUE(fixtures::near(fixtures::rgb(partial->pixelAt(5, 2)),
                                   fixtures::rgb(stored->pixelAt(5, 2)), tolerance));
        // The same bytes as the final data are refused.
        source->updateData(part, true);
        NSError error;
        EXPECT_EQ(source->createImageAtIndex(0, &error), nullptr);
        EXPECT_EQ(error.code, kCGImageErrorTruncated);
        // updateData takes all the data from the first byte, not just the missing quarter, and the
        // same source recovers from the truncated final data.
        source->updateData(data, true);
        EXPECT_EQ(source->status(), kCGImageStatusComplete);
        auto whole = source->createImageAtIndex(0);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(fixtures::near(fixtures::rgb(whole->pixelAt(5, 150)),
                                   fixtures::rgb(stored->pixelAt(5, 150)), tolerance));
    }
}
