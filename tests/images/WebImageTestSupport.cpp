/*
 * Makes image bytes in memory, serves them as HTTP replies and records what a load reports. The
 * JPEG and PNG makers fill a four-byte pixel buffer, wrap it as CGImage and UIImage and encode
 * that, while GIFs are written frame by frame through giflib. A load hands back a shared list that
 * its completion block goes on filling, so a test starts it, waits, then reads. TearDown empties
 * the shared downloader before the base class takes the device away.
 */
#include "tests/images/WebImageTestSupport.h"

#include <gif_lib.h>

#include <cstring>

#include "images/WIWebImageDownloader.h"
#include "images/WIWebImageDownloaderOperation.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSThread.h"
#include "platform/graphics/CGImage.h"

namespace images_test {

namespace {
std::shared_ptr<CGImage> solid(size_t width, size_t height, uint32_t rgb, uint8_t alpha) {
    std::vector<uint8_t> pixels(width * height * 4);
    // Premultiplied B, G, R, A in memory.
    auto premultiply = [alpha](uint32_t c) { return static_cast<uint8_t>(c * alpha / 255); };
    for (size_t i = 0; i < width * height; ++i) {
        pixels[i * 4 + 0] = premultiply(rgb & 0xFF);
        pixels[i * 4 + 1] = premultiply((rgb >> 8) & 0xFF);
        pixels[i * 4 + 2] = premultiply((rgb >> 16) & 0xFF);
        pixels[i * 4 + 3] = alpha;
    }
    return CGImage::createWithPixels(
        width, height, pixels, alpha == 255 ? kCGImageAlphaNone : kCGImageAlphaPremultipliedFirst);
}

// The write callback of giflib. UserData is the pointer given to EGifOpen, here the output Data; a
// return value smaller than length would count as a write error.
int writeToData(GifFileType* file, const GifByteType* bytes, int length) {
    static_cast<Data*>(file->UserData)->appendBytes(bytes, static_cast<size_t>(length));
    return length;
}
}  // namespace

Data jpeg(size_t width, size_t height, uint32_t rgb, UIImageOrientation orientation,
          double quality) {
    auto image = UIImage::imageWithCGImage(solid(width, height, rgb, 255), 1, orientation);
    return *image->JPEGRepresentation(quality);
}

Data noisyJpeg(size_t width, size_t height, UIImageOrientation orientation) {
    std::vector<uint8_t> pixels(width * height * 4);
    // A fixed seed gives the same picture for the same size on every run. The unsigned arithmetic
    // below wraps at 32 bits, which the generator relies on.
    uint32_t state = 12345;
    for (size_t i = 0; i < width * height; ++i) {
        for (int c = 0; c < 3; ++c) {
            state = state * 1664525u + 1013904223u;
            // Takes the top byte, because the low bits of such a generator repeat in short cycles
            // and would compress too well.
            pixels[i * 4 + c] = static_cast<uint8_t>(state >> 24);
        }
        pixels[i * 4 + 3] = 255;
    }
    auto bitmap = CGImage::createWithPixels(width, height, pixels, kCGImageAlphaNone);
    return *UIImage::imageWithCGImage(bitmap, 1, orientation)->JPEGRepresentation(0.9);
}

Data png(size_t width, size_t height, uint32_t rgb, bool alpha) {
    return *UIImage::imageWithCGImage(solid(width, height, rgb, alpha ? 128 : 255))
                ->PNGRepresentation();
}

Data gif(int width, int height, const std::vector<int>& delaysCentiseconds) {
    Data out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, writeToData, &error);
    // Selects GIF89a, the version that has control blocks. It must come before the screen
    // description, which writes the file header.
    EGifSetGifVersion(file, true);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(file, width, height, 2, 0, map);
    for (size_t i = 0; i < delaysCentiseconds.size(); ++i) {
        // Delays {10, -1, 5} give three frames, the second without a control block. The block must
        // precede the image description it applies to.
        if (delaysCentiseconds[i] >= 0) {
            // In order: no disposal method, no wait for user input, the delay, and -1 for no
            // transparent colour.
            GraphicsControlBlock gcb{0, false, delaysCentiseconds[i], -1};
            GifByteType extension[4];
            EGifGCBToExtension(&gcb, extension);
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        }
        EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
        std::vector<GifPixelType> row(static_cast<size_t>(width), static_cast<GifPixelType>(i % 4));
        for (int y = 0; y < height; ++y) EGifPutLine(file, row.data(), width);
    }
    // Closing writes the trailer, so out is a complete GIF only from here on. The colour map made
    // above is still the caller's to free.
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

std::shared_ptr<UIImage> decode(const Data& data) { return UIImage::imageWithData(data); }

TestHTTPServer::Reply imageReply(const Data& data, std::string contentType) {
    TestHTTPServer::Reply reply;
    reply.contentType = std::move(contentType);
    reply.body = data.toString();
    return reply;
}

// Both observers capture this, so the counter must stay where it was built. The counts are atomic,
// so posts from several threads add up correctly.
NotificationCounter::NotificationCounter() {
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        this, [this](const NSNotification&) { ++starts_; }, WIWebImageDownloadStartNotification);
    center->addObserver(
        this,
        [this](const NSNotification& n) {
            ++stops_;
            if (n.object.get<WIWebImageDownloaderOperation>()) ++stopsWithObject_;
        },
        WIWebImageDownloadStopNotification);
}

NotificationCounter::~NotificationCounter() {
    // Has to happen before the counters go, as a later notification would call into a destroyed
    // object.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

}  // namespace images_test

void WebImageTest::TearDown() {
    // Every download of the test ends before the server and the device go, so no worker
    // is left running a transfer.
    WIWebImageManager::sharedManager()->cancelAll();
    auto downloader = WIWebImageDownloader::sharedDownloader();
    // A test may have left the queue suspended. A suspended queue starts nothing, so waiting
    // operations might never leave it.
    downloader->setSuspended(false);
    downloader->downloadQueue()->cancelAllOperations();
    // Lets go of transfers still waiting for a held reply, so that the wait below can end.
    server_.releaseHeldReplies();
    EXPECT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }))
        << "downloads still running at the end of the test";
    clock_.settle();
    UIKitTest::TearDown();
}

std::shared_ptr<std::vector<images_test::Report>> WebImageTest::load(
    const NSURL& url, WIWebImageLoadOptions options,
    std::shared_ptr<WIWebImageCombinedOperation>* handle) {
    // The block holds its own reference to the list, so a report that comes after the caller
    // dropped the result still has somewhere to go.
    auto reports = std::make_shared<std::vector<images_test::Report>>();
    auto operation = WIWebImageManager::sharedManager()->downloadImageWithURL(
        url, options, nullptr,
        [reports](std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
                  WIImageCacheSource source, bool finished, const std::optional<NSURL>&) {
            reports->push_back({image, error, source, finished, NSThread::isMainThread()});
        });
    // Set only after the manager call returns, so a report made during that call comes before the
    // handle is filled in.
    if (handle) *handle = operation;
    return reports;
}

// One finished report is enough, whatever came before it; an empty list gives false.
bool WebImageTest::ended(const std::shared_ptr<std::vector<images_test::Report>>& reports) {
    for (const auto& r : *reports)
        if (r.finished) return true;
    return false;
}
