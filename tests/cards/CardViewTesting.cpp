/*
 * Builds the cards and pictures the card suites use, and handles screen changes and the end of a
 * test. Cards are filled by the app's own parser from a dictionary; pictures are drawn, encoded as
 * PNG, then decoded or put in a server reply. The colour checks read such images back in points. A
 * screen change renews the device, the application and the window in that order, and the teardown
 * empties the downloader before the window goes.
 */
#include "tests/cards/CardViewTesting.h"

#include "app/TextCategoryManager.h"
#include "images/WIWebImageDownloader.h"
#include "images/WIWebImageManager.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"

namespace cards_test {

std::shared_ptr<TextCard> makeCard(const CardSpec& spec) {
    Value object = Value::dictionary({
        {"textcardid", spec.id},
        {"type", spec.type},
        {"content", spec.content},
        {"title", spec.title},
        {"from", spec.from},
        {"category", "0"},
        {"collectcnt", std::to_string(spec.collects)},
        {"commentcnt", std::to_string(spec.comments)},
        {"creator", Value::dictionary({{"uid", "7"}, {"username", "林间"}})},
        {"originbook", Value::dictionary({{"bookid", "b1"}, {"bookname", "晚风"}})},
    });
    // Without a picture the key is left out altogether, which the parser can tell from an empty
    // path.
    if (spec.picPath) object.set("picpath", *spec.picPath);
    TextCategoryManager::sharedTextCategoryManager()->categories();  // the built-in ones
    auto card = std::make_shared<TextCard>();
    card->fillDataWithDictionary(object);
    return card;
}

namespace {
void setFill(CGContext& context, uint32_t rgb) {
    // Splits 0xRRGGBB into parts from 0 to 1: the red of kSky, 0x5B, is 91 and gives 91 / 255 =
    // 0.357.
    context.setRGBFillColor(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                            (rgb & 0xFF) / 255.0, 1);
}
}  // namespace

Data landscapePNG(size_t width, size_t height) {
    const double w = double(width), h = double(height);
    // At scale 1 a point is a pixel, so the PNG measures exactly width x height.
    UIGraphics::beginImageContextWithOptions(CGSize{w, h}, true, 1);
    auto context = UIGraphics::getCurrentContext();
    setFill(*context, kSky);
    context->fillRect(CGRect::make(0, 0, w, h * 0.6));
    setFill(*context, kHill);
    context->fillRect(CGRect::make(0, h * 0.6, w, h * 0.4));
    setFill(*context, kSun);
    // Both sides come from the width, which keeps the sun round in an oblong picture. At 64 x 64
    // it spans y 8.96 to 19.2, above the hill at 38.4.
    context->fillEllipseInRect(CGRect::make(w * 0.62, h * 0.14, w * 0.16, w * 0.16));
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return *image->PNGRepresentation();
}

std::shared_ptr<UIImage> decodedLandscape(size_t width, size_t height) {
    return UIImage::imageWithData(landscapePNG(width, height));
}

TestHTTPServer::Reply pictureReply(size_t width, size_t height, bool hold) {
    const Data png = landscapePNG(width, height);
    TestHTTPServer::Reply reply;
    reply.contentType = "image/png";
    // The length is passed because PNG data contains zero bytes.
    reply.body.assign(reinterpret_cast<const char*>(png.bytes()), png.length());
    reply.holdHead = hold;
    return reply;
}

bool colourNear(const UIImage& image, double x, double y, uint32_t rgb, int tolerance) {
    return colorsNear(pixelAt(image, x, y), 0xFF000000 | rgb, tolerance);
}

int emojiYellowIn(const UIImage& image, const CGRect& rect) {
    int count = 0;
    for (double y = rect.minY(); y < rect.maxY(); y += 0.5) {
        for (double x = rect.minX(); x < rect.maxX(); x += 0.5) {
            const uint32_t p = pixelAt(image, x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Adds 1 for a match; a 10 x 10 point rect takes 400 samples, whatever the image's
            // scale.
            count += r > 200 && g > 150 && b < 110;
        }
    }
    return count;
}

}  // namespace cards_test

void CardViewTest::useScreen(double width, double height) {
    // The old window goes before the device and application it was made under are replaced.
    window_.reset();
    NSError error;
    ASSERT_TRUE(DeviceFacts::update(
        [&](DeviceFacts& facts) {
            facts.screenWidth = width;
            facts.screenHeight = height;
        },
        &error));
    device_.restart();
    UIApplication::resetSharedApplication();
    window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, width, height));
    window_->setBackgroundColor(UIColor::whiteColor());
    window_->makeKeyAndVisible();
}

void CardViewTest::TearDown() {
    // Every picture load of the test ends before the server and the device go.
    WIWebImageManager::sharedManager()->cancelAll();
    auto downloader = WIWebImageDownloader::sharedDownloader();
    downloader->downloadQueue()->cancelAllOperations();
    // A reply still held would keep its download open and the wait below would run out.
    server_.releaseHeldReplies();
    EXPECT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }))
        << "picture loads still running at the end of the test";
    clock_.settle();
    CardLabelTest::TearDown();
}
