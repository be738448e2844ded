#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/WIWebImageManager.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/TestHTTPServer.h"

// Real encoded images made by the tests, and a fixture for loads against a loopback
// server on a fresh device (so fresh shared cache, downloader and manager) and virtual
// time.
namespace images_test {

// A JPEG of one colour (0xRRGGBB); the orientation is written as EXIF when not Up.
Data jpeg(size_t width, size_t height, uint32_t rgb,
          UIImageOrientation orientation = UIImageOrientationUp, double quality = 0.9);
// A JPEG of random noise, so most of its bytes are picture rather than header.
Data noisyJpeg(size_t width, size_t height, UIImageOrientation orientation = UIImageOrientationUp);
// A PNG of one colour; with alpha the pixels are half transparent.
Data png(size_t width, size_t height, uint32_t rgb, bool alpha = false);
// A GIF of width x height with one frame per delay (centiseconds; < 0: the frame has no
// control block), frame i filled with palette colour i % 4.
Data gif(int width, int height, const std::vector<int>& delaysCentiseconds);
// An image decoded from data, for comparing pixels.
std::shared_ptr<UIImage> decode(const Data& data);

// A reply carrying image bytes.
TestHTTPServer::Reply imageReply(const Data& data, std::string contentType = "image/jpeg");

// Counts the download start and stop notifications.
class NotificationCounter {
public:
    NotificationCounter();
    ~NotificationCounter();
    int starts() const { return starts_.load(); }
    int stops() const { return stops_.load(); }
    // Stops whose object was a download operation (cancelled downloads).
    int stopsWithObject() const { return stopsWithObject_.load(); }

private:
    std::atomic<int> starts_{0}, stops_{0}, stopsWithObject_{0};
};

// What one load reported, in order.
struct Report {
    std::shared_ptr<UIImage> image;
    std::optional<NSError> error;
    WIImageCacheSource source = WIImageCacheSourceNone;
    bool finished = false;
    bool onMainThread = false;
};

}  // namespace images_test

class WebImageTest : public UIKitTest {
protected:
    void TearDown() override;

    // Runs the main run loop (time standing still) until predicate holds.
    bool waitFor(const std::function<bool()>& predicate, double limit = 10.0) {
        return clock_.runUntil(predicate, limit);
    }
    NSURL url(const std::string& path) const { return *NSURL::URLWithString(server_.url(path)); }
    // A load through the shared manager that records its reports.
    std::shared_ptr<std::vector<images_test::Report>> load(
        const NSURL& url, WIWebImageLoadOptions options = 0,
        std::shared_ptr<WIWebImageCombinedOperation>* handle = nullptr);
    // Whether every report list holds a finished report.
    static bool ended(const std::shared_ptr<std::vector<images_test::Report>>& reports);

    TestHTTPServer server_;
};
