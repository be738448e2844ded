// Groups: inflation (which images are drawn into a fresh bitmap and which come back as
// decoded: size limit, 16-bit PNG, CMYK JPEG, animated and single-frame GIF), scale,
// validation, a reply from the loopback server through an operation; copies and
// archives.
#include <gtest/gtest.h>

#include "net/HNHTTPRequestOperation.h"
#include "net/HNURLResponseSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/graphics/UIImage.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/net/NetImageFixtures.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Only labels the hand-made responses; nothing is fetched from it. The optional is dereferenced
// while statics are set up, so the text must stay a valid URL.
const NSURL kPictureURL = *NSURL::URLWithString("http://127.0.0.1:8080/picture");

// Makes a response without any network, so a test can pair any content type and status with any
// bytes.
std::shared_ptr<const NSURLResponse> pictureReply(const std::string& contentType,
                                                  int64_t status = 200) {
    HTTPHeaderFields fields;
    fields.setValue(contentType, "Content-Type");
    return std::make_shared<NSHTTPURLResponse>(kPictureURL, status, "HTTP/1.1", fields);
}

// A drawn image has the bitmap of a fresh context: opaque pixels carry "skip first"
// where the decoder's own bitmap says "none".
bool isDrawn(const UIImage& image) {
    // The second kind is what a fresh context gives an image with alpha, so the transparent PNG
    // counts as drawn as well.
    return image.CGImage()->alphaInfo() == kCGImageAlphaNoneSkipFirst ||
           image.CGImage()->alphaInfo() == kCGImageAlphaPremultipliedFirst;
}

}  // namespace

TEST(HNImageResponseSerializerTest, InflatesOnlyWhatFitsTheDrawingLimits) {
    struct Case {
        const char* name;
        Data data;
        std::string contentType;
        // Whether the bitmap is a fresh context's; unknown for GIF frames, whose decoded
        // bitmaps already have the alpha kind a context gives them. An animated image
        // still having its frames shows it was not drawn.
        std::optional<bool> drawn;
        // Stays 0 for still images, including the GIF with a single frame: images() is filled only
        // for an animation.
        size_t frames = 0;
    };
    // The first two cases sit on either side of the size limit: 1024 x 1024 is 1,048,576 pixels
    // and is drawn, while one more column makes 1,049,600 and the decoder's bitmap comes back. The
    // declared type does not pick the decoder, as the PNG sent as image/gif shows.
    const Case cases[] = {
        {.name = "1024 x 1024 PNG",
         .data = netfixtures::png(1024, 1024, 0x336699),
         .contentType = "image/png",
         .drawn = true},
        {.name = "1025 x 1024 PNG",
         .data = netfixtures::png(1025, 1024, 0x336699),
         .contentType = "image/png",
         .drawn = false},
        {.name = "16-bit PNG",
         .data = netfixtures::png(8, 8, 0x336699, 16),
         .contentType = "image/png",
         .drawn = false},
        {.name = "PNG with alpha",
         .data = netfixtures::png(8, 8, 0x336699, 8, true),
         .contentType = "image/png",
         .drawn = true},
        {.name = "RGB JPEG",
         .data = netfixtures::jpeg(16, 16, 0x808080),
         .contentType = "image/jpeg",
         .drawn = true},
        {.name = "CMYK JPEG, drawn from the general decoder's bitmap",
         .data = netfixtures::cmykJpeg(16, 16),
         .contentType = "image/jpeg",
         .drawn = true},
        {.name = "PNG sent as another image type",
         .data = netfixtures::png(8, 8, 0x336699),
         .contentType = "image/gif",
         .drawn = true},
        {.name = "single-frame GIF",
         .data = netfixtures::gif(4, 4, {1}),
         .contentType = "image/gif",
         .drawn = std::nullopt},
        {.name = "animated GIF",
         .data = netfixtures::gif(4, 4, {1, 2, 3}),
         .contentType = "image/gif",
         .drawn = std::nullopt,
         .frames = 3},
    };
    // Inflation is not switched on here, so the drawn cases also show that it is the default.
    auto serializer = HNImageResponseSerializer::serializer();
    serializer->setImageScale(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so an error from one case cannot be taken for an error of the next.
        std::optional<NSError> error;
        HNResponseObject object =
            serializer->responseObjectForResponse(pictureReply(c.contentType), &c.data, &error);
        auto image = object.object<UIImage>();
        ASSERT_TRUE(image);
        EXPECT_FALSE(error);
        if (c.drawn) {
            EXPECT_EQ(isDrawn(*image), *c.drawn);
        }
        // For the animated GIF this is the real check: three frames must still be there, since
        // drawing would have left one flat bitmap.
        EXPECT_EQ(image->images().size(), c.frames);
    }
}

TEST(HNImageResponseSerializerTest, CMYKJPEGKeepsItsColours) {
    const Data data = netfixtures::cmykJpeg(16, 16);
    // Calls the inflating function directly, so neither content type nor status is validated on
    // the way.
    auto image = HNInflatedImageFromResponse(pictureReply("image/jpeg"), &data, 1);
    ASSERT_TRUE(image);
    // A pixel from the middle of the 16 x 16 picture, packed with red in bits 16 to 23, green in
    // bits 8 to 15 and blue in bits 0 to 7.
    const uint32_t pixel = image->CGImage()->pixelAt(8, 8);
    // Limits instead of exact values, because JPEG is lossy and turning ink into RGB is not exact
    // either.
    EXPECT_LT((pixel >> 16) & 0xFF, 64u);  // cyan and yellow ink: green
    EXPECT_GT((pixel >> 8) & 0xFF, 160u);
    EXPECT_LT(pixel & 0xFF, 64u);
}

TEST(HNImageResponseSerializerTest, ScaleGivesPointSize) {
    const Data data = netfixtures::png(200, 100, 0x102030);
    // Both paths must apply the scale: at 2, the 200 x 100 pixels become 100 x 50 points whether
    // or not the image is redrawn.
    for (bool inflates : {true, false}) {
        SCOPED_TRACE(inflates ? "inflated" : "not inflated");
        auto serializer = HNImageResponseSerializer::serializer();
        serializer->setImageScale(2);
        serializer->setAutomaticallyInflatesResponseImage(inflates);
        auto image =
            serializer->responseObjectForResponse(pictureReply("image/png"), &data, nullptr)
                .object<UIImage>();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().width, 100);
        EXPECT_EQ(image->size().height, 50);
        // Also proves that the switch works: the same opaque PNG keeps the decoder's bitmap when
        // inflation is off.
        EXPECT_EQ(isDrawn(*image), inflates);
    }
}

TEST(HNImageResponseSerializerTest, ValidationAndBytesThatAreNoImage) {
    auto serializer = HNImageResponseSerializer::serializer();
    const Data png = netfixtures::png(4, 4, 0xFF0000);
    const Data text = Data::fromString("not a picture");

    // A refused status still decodes; the error says why.
    std::optional<NSError> error;
    // Status 404 gives both an image and an error, so a caller must look at the error and not take
    // an image as a sign of success.
    EXPECT_TRUE(serializer->responseObjectForResponse(pictureReply("image/png", 404), &png, &error)
                    .object<UIImage>());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
    // ... but not without an out-parameter.
    EXPECT_TRUE(serializer->responseObjectForResponse(pictureReply("image/png", 404), &png, nullptr)
                    .isNone());

    // A refused type gives nothing.
    error.reset();
    // The bytes are a good PNG; only the declared text/html is refused. This error has another
    // code than a refused status, and that difference goes with whether an image is still
    // returned.
    EXPECT_TRUE(
        serializer->responseObjectForResponse(pictureReply("text/html"), &png, &error).isNone());
    EXPECT_EQ(error->code, NSURLErrorCannotDecodeContentData);

    // Bytes that are no image, and no bytes: none, with no error of their own.
    for (bool inflates : {true, false}) {
        serializer->setAutomaticallyInflatesResponseImage(inflates);
        // Cleared on each pass, so the checks below see only what these two calls set.
        error.reset();
        EXPECT_TRUE(serializer->responseObjectForResponse(pictureReply("image/png"), &text, &error)
                        .isNone());
        // Neither undecodable nor absent bytes set an error, so a caller learns of them only
        // through isNone().
        EXPECT_FALSE(error);
        EXPECT_TRUE(
            serializer->responseObjectForResponse(pictureReply("image/png"), nullptr, &error)
                .isNone());
        EXPECT_FALSE(error);
    }
}

// A separate name for the test that needs the virtual clock: GoogleTest does not allow TEST and
// TEST_F in one suite.
class HNImageResponseSerializerServerTest : public VirtualTimeTest {};

TEST_F(HNImageResponseSerializerServerTest, OperationHandsBackTheInflatedImage) {
    TestHTTPServer server;
    TestHTTPServer::Reply picture;
    picture.contentType = "image/png";
    const Data png = netfixtures::png(32, 16, 0x00FF00);
    // The body is a string used as a byte container, so the PNG goes out as it is.
    picture.body = png.toString();
    server.setReply("/p.png", picture);

    auto operation = HNHTTPRequestOperation::initWithRequest(
        NSURLRequest(NSURL::URLWithString(server.url("/p.png"))));
    auto serializer = HNImageResponseSerializer::serializer();
    serializer->setImageScale(2);
    operation->setResponseSerializer(serializer);
    std::shared_ptr<UIImage> image;
    bool done = false;
    // Both blocks set done, so a failure ends the wait at once and then shows as a missing image.
    // They capture locals by reference.
    operation->setCompletionBlockWithSuccess(
        [&](const auto&, const HNResponseObject& object) {
            image = object.object<UIImage>();
            done = true;
        },
        [&](const auto&, const NSError&) { done = true; });
    auto queue = NSOperationQueue::create();
    queue->addOperation(operation);
    ASSERT_TRUE(clock_.runUntil([&] { return done; }));
    ASSERT_TRUE(image);
    // 32 pixels at scale 2 are 16 points.
    EXPECT_EQ(image->size().width, 16);
    EXPECT_TRUE(isDrawn(*image));
    // The mask drops the top byte, which is no colour in an opaque drawn bitmap. PNG is lossless,
    // so the green can be compared exactly.
    EXPECT_EQ(image->CGImage()->pixelAt(3, 3) & 0xFFFFFF, 0x00FF00u);
    // Lets the queue finish what is left while the locals used by the blocks still exist.
    clock_.settle();
}

TEST(HNImageResponseSerializerTest, CopiesAndArchivesCarryScaleAndInflation) {
    auto serializer = HNImageResponseSerializer::serializer();
    serializer->setImageScale(3);
    // Turned off because on is the default; a copy or archive that lost the setting would come
    // back with true.
    serializer->setAutomaticallyInflatesResponseImage(false);
    serializer->setAcceptableStatusCodes(std::set<int64_t>{200});

    // copy() returns a more general type, so the cast checks that the copy is still an image
    // serializer and was not cut down to its base.
    auto copy = std::dynamic_pointer_cast<HNImageResponseSerializer>(serializer->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->imageScale(), 3);
    EXPECT_FALSE(copy->automaticallyInflatesResponseImage());
    // The status codes are a setting of validation and not of images, so they show that the copy
    // takes along the general settings too.
    EXPECT_EQ(copy->acceptableStatusCodes(), (std::set<int64_t>{200}));

    auto archive = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(serializer));
    ASSERT_TRUE(archive);
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<HNImageResponseSerializer>(*archive);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->imageScale(), 3);
    EXPECT_FALSE(back->automaticallyInflatesResponseImage());
    EXPECT_EQ(back->acceptableContentTypes(), serializer->acceptableContentTypes());
}
