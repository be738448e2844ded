#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "images/WIWebImageOperation.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NSOperation.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/NSURLConnection.h"
#include "platform/urlloading/NSURLCredential.h"
#include "platform/urlloading/NSURLRequest.h"

class CGImageSource;
class NSRunLoop;

// Posted on the main queue when a download's connection has started (object: the
// operation) and when it has ended (object: the operation when it was cancelled, else
// none). Every start is followed by exactly one stop.
inline constexpr const char* WIWebImageDownloadStartNotification =
    "WIWebImageDownloadStartNotification";
inline constexpr const char* WIWebImageDownloadStopNotification =
    "WIWebImageDownloadStopNotification";

// One image download: a concurrent queue operation that runs a URL connection on the
// queue's worker thread, keeping that thread's run loop turning until the transfer
// ends; it gathers the bytes, optionally shows partial images, decodes the result and
// reports through the three blocks it was made with.
//
//   new --start()--> executing --reply read / HTTP error / 304 / failure--> finished
//    |                   '--cancel()--> finished (cancel block only)
//    '--cancel()--> (cancel block) --start()--> finished without connecting
//
// Reports (completion block unless said otherwise):
//   - progress (0, -1) at the start, (0, expected) at the reply, (bytes, expected) after
//     each piece; expected is 0 when the reply gives no length.
//   - with WIWebImageDownloadProgressive and a known length: partial images
//     (image, nullptr, none, false), on the main queue.
//   - at the end, exactly one of: (image, data, none, true); (nullptr, nullptr, error,
//     true) for an HTTP status of 400 or more (NSURLErrorDomain, the status as code), a
//     network failure (the connection's error), a time-out (NSURLErrorTimedOut, on the
//     kit's clock: the request's, 15 s without traffic by default, or totalTimeout() from
//     the start of the connection to its last byte), data that decodes to nothing
//     (WIWebImageErrorZeroPixels), data above WIWebImageMaxDataLength
//     (WIWebImageErrorDataTooLarge, refused as soon as the size is known) or an image
//     above WIWebImageMaxDecodedLength once decoded (WIWebImageErrorImageTooLarge, refused
//     as soon as the first bytes show its size, and before decoding); (nullptr,
//     nullptr, none, true) for a 304 reply, which has no body to show.
//   - cancelled: only the cancel block, never the completion.
// Server trust: default handling (system roots and the host name) unless the options
// hold WIWebImageDownloadAllowInvalidCertificates; there is no other way to accept a
// server. Other challenges get the credential once.
// Threads: blocks and notifications never run with the operation's lock held. Progress
// and the final completion run on the worker thread; nothing there waits for the main
// thread. cancel() may come from any thread; it is carried out on the worker's run loop
// when the transfer is under way.
class WIWebImageDownloaderOperation : public NSOperation,
                                      public WIWebImageOperation,
                                      public NSURLConnectionDelegate {
public:
    // The longest a download may take in all, from the start of its connection to the last
    // byte of the reply, however the bytes come, as a multiple of its request's time-out
    // without traffic (totalTimeout()). That time-out alone would let a server sending a
    // byte every few seconds hold one of the downloader's few slots for ever, and every
    // picture queued behind it wait. Four times: a minute for the downloader's default 15 s.
    // The pictures the app shows (avatars, covers, card pictures) are some tens to hundreds
    // of kilobytes, a few seconds over a slow mobile network; one still coming after a minute
    // is not worth its slot. A caller that allows more silence allows a longer whole.
    static constexpr double kTotalTimeoutFactor = 4;

    static std::shared_ptr<WIWebImageDownloaderOperation> initWithRequest(
        NSURLRequest request, WIWebImageDownloadOptions options,
        WIWebImageDownloaderProgressBlock progress, WIWebImageDownloaderCompletedBlock completed,
        WIWebImageNoParamsBlock cancelled);
    ~WIWebImageDownloaderOperation() override;

    // ---- queue operation ----
    void start() override;
    void cancel() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    // ---- settings and state ----
    const NSURLRequest& request() const { return request_; }
    // kTotalTimeoutFactor times the request's time-out (its default when it has none).
    NSTimeInterval totalTimeout() const;
    WIWebImageDownloadOptions options() const { return options_; }
    bool shouldDecompressImages() const { return shouldDecompressImages_.load(); }
    void setShouldDecompressImages(bool decompress) { shouldDecompressImages_.store(decompress); }
    bool shouldUseCredentialStorage() const { return shouldUseCredentialStorage_.load(); }
    void setShouldUseCredentialStorage(bool use) { shouldUseCredentialStorage_.store(use); }
    std::shared_ptr<const NSURLCredential> credential() const;
    void setCredential(std::shared_ptr<const NSURLCredential> credential);
    // The image's pixel size and orientation as read from the first bytes of a
    // progressive download; 0 until known.
    size_t width() const { return width_.load(); }
    size_t height() const { return height_.load(); }
    UIImageOrientation orientation() const { return orientation_.load(); }
    // The reply's announced length; 0 until the reply, or when it announces none.
    int64_t expectedSize() const { return expectedSize_.load(); }
    bool shouldContinueWhenAppEntersBackground() const {
        return (options_ & WIWebImageDownloadContinueInBackground) != 0;
    }

    // EXIF orientation (1...8) to image orientation; anything else is Up.
    static UIImageOrientation orientationFromPropertyValue(int value);
    std::shared_ptr<UIImage> scaledImageForKey(const std::string& key,
                                               const std::shared_ptr<UIImage>& image) const;

    // ---- the connection's calls (on the worker thread) ----
    void connectionWillSendRequestForAuthenticationChallenge(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override;
    bool connectionShouldUseCredentialStorage(
        const std::shared_ptr<NSURLConnection>& connection) override;
    void connectionDidReceiveResponse(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<const NSURLResponse>& response) override;
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const Data& data) override;
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) override;
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& connection,
                                    const NSError& error) override;

private:
    WIWebImageDownloaderOperation(NSURLRequest request, WIWebImageDownloadOptions options,
                                  WIWebImageDownloaderProgressBlock progress,
                                  WIWebImageDownloaderCompletedBlock completed,
                                  WIWebImageNoParamsBlock cancelled);
    std::shared_ptr<WIWebImageDownloaderOperation> self();

    void setExecuting(bool executing);
    void setFinished(bool finished);
    // finished, not executing, blocks and buffers let go.
    void done();
    void reset();
    // Stops the transfer for good without a completion: the cancel block runs and the
    // stop notification (object: this) is posted when a connection was under way.
    void cancelInternal();
    // cancelInternal on the worker thread, then stops its run loop.
    void cancelInternalAndStop();
    // totalTimeout() has passed (on the worker thread): a transfer still under way fails
    // with NSURLErrorTimedOut.
    void totalTimeoutPassed();
    // Ends the transfer with an error report (the connection is already cancelled or
    // gone): stop notification, completion, done.
    void failWith(const NSError& error);
    // Leaves the worker's run loop and lets go of the connection; answers the completion
    // block to call, or nullptr when the operation ended already.
    WIWebImageDownloaderCompletedBlock endTransfer();
    void deliverPartialImage();
    // Reads the pixel size and orientation from the bytes so far, while they are not known.
    void readImageHeader(const std::shared_ptr<CGImageSource>& source);
    // Whether the downloaded image, as far as it is known, decodes larger than
    // WIWebImageMaxDecodedLength.
    bool decodesTooLarge() const;
    void postNotification(const char* name, bool withSelf);

    const NSURLRequest request_;
    const WIWebImageDownloadOptions options_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> shouldDecompressImages_{true};
    std::atomic<bool> shouldUseCredentialStorage_{true};
    std::atomic<size_t> width_{0};
    std::atomic<size_t> height_{0};
    std::atomic<UIImageOrientation> orientation_{UIImageOrientationUp};
    std::atomic<int64_t> expectedSize_{0};
    // Whether the reply came from a URL cache; the kit keeps none, so every reply that
    // finishes is fresh.
    bool responseFromCached_ = true;

    mutable std::mutex lock_;  // guards everything below
    WIWebImageDownloaderProgressBlock progressBlock_;
    WIWebImageDownloaderCompletedBlock completedBlock_;
    WIWebImageNoParamsBlock cancelBlock_;
    std::shared_ptr<const NSURLCredential> credential_;
    std::shared_ptr<NSURLConnection> connection_;
    std::shared_ptr<NSRunLoop> runLoop_;  // the worker's, while the transfer runs
    // A cancel came while no transfer ran: start() must not begin one. Set and read
    // under the lock with runLoop_, so a cancel either reaches the worker's loop or
    // keeps the transfer from starting.
    bool cancelRequested_ = false;
    Data imageData_;  // worker thread only
    UIBackgroundTaskIdentifier backgroundTaskId_ = UIBackgroundTaskInvalid;
};
