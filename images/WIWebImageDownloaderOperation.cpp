#include "images/WIWebImageDownloaderOperation.h"

#include "images/UIImage+ForceDecode.h"
#include "images/UIImage+MultiFormat.h"
#include "images/WIImageCache.h"
#include "images/WIWebImageManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/urlloading/NSURLAuthenticationChallenge.h"
#include "platform/urlloading/NSURLError.h"

// How a transfer runs and ends.
//  (1) start() runs on a worker of the downloader's queue. It records the worker's run
//      loop in runLoop_ (under lock_), starts the connection on it and runs it until
//      the transfer ends; the connection's calls arrive there.
//  (2) Every end of a transfer on the worker goes through endTransfer(): it takes the
//      completion block, stops the run loop and lets go of the connection, so later
//      ends (a cancel that was already under way) find nothing to report.
//  (3) cancel() from another thread never touches the connection itself: while a run
//      loop is recorded it hands cancelInternalAndStop() to that loop; before that (or
//      after the end) it records cancelRequested_ under lock_, so start() makes no
//      connection, and runs cancelInternal() at once, which finds none.
//  (4) finished_ only goes from false to true. A finished operation reports nothing.
//  (5) Blocks, notifications and the queue's key-value announcements run with lock_
//      released.
//  (6) A transfer ends at the latest totalTimeout() after its connection started: a
//      one-shot timer on the worker's run loop, invalidated when the loop returns, ends it
//      like any failure, through failWith() (2).

namespace {
constexpr const char* kConnectionCannotBeInitialized = "Connection can't be initialized";
constexpr const char* kZeroPixels = "Downloaded image has 0 pixels";
constexpr const char* kDataTooLarge = "Downloaded image data is too large";

constexpr const char* kImageTooLarge = "Downloaded image is too large";
// The header of a PNG, JPEG or GIF stands in its first bytes (a JPEG's after its EXIF block,
// at most 64 KB); past this many bytes without a readable size the download goes on and the
// size is checked once all has come.
constexpr size_t kHeaderSearchLength = 256u << 10;

// Whether the data's size is read from its header alone: PNG and JPEG. (A GIF's source sizes
// it by decoding every frame, which its decoder bounds by UIImage::kMaxPixelCount.)
bool hasSizeInHeader(const Data& data) {
    const std::string type = CGImageSource::typeOfData(data);
    return type == "public.png" || type == "public.jpeg";
}

NSError tooLargeError() {
    return NSError::withDescription(WIWebImageErrorDomain, WIWebImageErrorDataTooLarge,
                                    kDataTooLarge);
}

NSError imageTooLargeError() {
    return NSError::withDescription(WIWebImageErrorDomain, WIWebImageErrorImageTooLarge,
                                    kImageTooLarge);
}

// The cache key the manager stores this URL under, for the key's scale rule.
std::string cacheKeyFor(const NSURLRequest& request) {
    return request.URL() ? WIWebImageManager::sharedManager()->cacheKeyForURL(*request.URL())
                         : std::string();
}
}  // namespace

std::shared_ptr<WIWebImageDownloaderOperation> WIWebImageDownloaderOperation::initWithRequest(
    NSURLRequest request, WIWebImageDownloadOptions options,
    WIWebImageDownloaderProgressBlock progress, WIWebImageDownloaderCompletedBlock completed,
    WIWebImageNoParamsBlock cancelled) {
    return std::shared_ptr<WIWebImageDownloaderOperation>(
        new WIWebImageDownloaderOperation(std::move(request), options, std::move(progress),
                                          std::move(completed), std::move(cancelled)));
}

WIWebImageDownloaderOperation::WIWebImageDownloaderOperation(
    NSURLRequest request, WIWebImageDownloadOptions options,
    WIWebImageDownloaderProgressBlock progress, WIWebImageDownloaderCompletedBlock completed,
    WIWebImageNoParamsBlock cancelled)
    : request_(std::move(request)),
      options_(options),
      progressBlock_(std::move(progress)),
      completedBlock_(std::move(completed)),
      cancelBlock_(std::move(cancelled)) {}

WIWebImageDownloaderOperation::~WIWebImageDownloaderOperation() = default;

std::shared_ptr<WIWebImageDownloaderOperation> WIWebImageDownloaderOperation::self() {
    return std::static_pointer_cast<WIWebImageDownloaderOperation>(NSOperation::shared_from_this());
}

std::shared_ptr<const NSURLCredential> WIWebImageDownloaderOperation::credential() const {
    std::lock_guard lock(lock_);
    return credential_;
}

void WIWebImageDownloaderOperation::setCredential(
    std::shared_ptr<const NSURLCredential> credential) {
    std::lock_guard lock(lock_);
    credential_ = std::move(credential);
}

NSTimeInterval WIWebImageDownloaderOperation::totalTimeout() const {
    const NSTimeInterval idle = request_.timeoutInterval();
    return kTotalTimeoutFactor * (idle > 0 ? idle : kNSURLRequestDefaultTimeoutInterval);
}

UIImageOrientation WIWebImageDownloaderOperation::orientationFromPropertyValue(int value) {
    return wi_exifOrientationToiOSOrientation(value);
}

std::shared_ptr<UIImage> WIWebImageDownloaderOperation::scaledImageForKey(
    const std::string& key, const std::shared_ptr<UIImage>& image) const {
    return WIImageApplyKeyScale(key, image);
}

// ---- state ----

void WIWebImageDownloaderOperation::setExecuting(bool executing) {
    willChangeValueForKey("isExecuting");
    executing_.store(executing);
    didChangeValueForKey("isExecuting");
}

void WIWebImageDownloaderOperation::setFinished(bool finished) {
    willChangeValueForKey("isFinished");
    finished_.store(finished);
    didChangeValueForKey("isFinished");
}

void WIWebImageDownloaderOperation::reset() {
    WIWebImageDownloaderProgressBlock progress;
    WIWebImageDownloaderCompletedBlock completed;
    WIWebImageNoParamsBlock cancelled;
    std::shared_ptr<NSURLConnection> connection;
    Data data;
    {
        // Swapped out and released after the lock: a block's captures may do anything
        // when they go.
        std::lock_guard lock(lock_);
        progress.swap(progressBlock_);
        completed.swap(completedBlock_);
        cancelled.swap(cancelBlock_);
        connection.swap(connection_);
        runLoop_.reset();
        std::swap(data, imageData_);
    }
}

void WIWebImageDownloaderOperation::done() {
    if (!finished_.load()) setFinished(true);
    if (executing_.load()) setExecuting(false);
    reset();
}

void WIWebImageDownloaderOperation::postNotification(const char* name, bool withSelf) {
    NotificationObject object;
    if (withSelf) object = NotificationObject(self());
    DispatchQueue::main()->async([name, object] {
        NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
    });
}

// ---- start ----

void WIWebImageDownloaderOperation::start() {
    const auto keepAlive = self();  // the queue may let go of us once we announce finished
    bool cancelledEarly = false;
    {
        std::lock_guard lock(lock_);
        cancelledEarly = isCancelled() || cancelRequested_;
        if (!cancelledEarly && shouldContinueWhenAppEntersBackground()) {
            std::weak_ptr<WIWebImageDownloaderOperation> weak = keepAlive;
            auto application = UIApplication::sharedApplication();
            backgroundTaskId_ = application->beginBackgroundTaskWithExpirationHandler([weak] {
                auto operation = weak.lock();
                if (!operation) return;
                operation->cancel();
                UIBackgroundTaskIdentifier id;
                {
                    std::lock_guard guard(operation->lock_);
                    id = std::exchange(operation->backgroundTaskId_, UIBackgroundTaskInvalid);
                }
                if (id != UIBackgroundTaskInvalid)
                    UIApplication::sharedApplication()->endBackgroundTask(id);
            });
        }
    }
    if (cancelledEarly) {
        setFinished(true);
        reset();
        return;
    }

    setExecuting(true);
    std::shared_ptr<NSURLConnection> connection;
    std::shared_ptr<NSRunLoop> loop;
    {
        std::lock_guard lock(lock_);
        // A cancel that came between the two locked parts runs (or ran) cancelInternal()
        // on its own thread and found no connection; none is made now.
        cancelledEarly = isCancelled() || cancelRequested_;
        if (!cancelledEarly) {
            connection_ = NSURLConnection::initWithRequest(request_, keepAlive, false);
            connection = connection_;
            if (connection) runLoop_ = NSRunLoop::currentRunLoop();
            loop = runLoop_;
        }
    }

    if (cancelledEarly) {
        done();
    } else if (!connection) {
        WIWebImageDownloaderCompletedBlock completed;
        {
            std::lock_guard lock(lock_);
            completed = completedBlock_;
        }
        if (completed)
            completed(nullptr, nullptr,
                      NSError::withDescription(NSURLErrorDomain, 0, kConnectionCannotBeInitialized),
                      true);
        done();
    } else {
        connection->start();  // on this worker's run loop, in the default mode
        WIWebImageDownloaderProgressBlock progress;
        {
            std::lock_guard lock(lock_);
            progress = progressBlock_;
        }
        if (progress) progress(0, -1);
        postNotification(WIWebImageDownloadStartNotification, true);
        std::weak_ptr<WIWebImageDownloaderOperation> weak = keepAlive;
        const std::shared_ptr<NSTimer> deadline = NSTimer::scheduledTimerWithTimeInterval(
            totalTimeout(), false, [weak](const std::shared_ptr<NSTimer>&) {  // (6)
                if (auto operation = weak.lock()) operation->totalTimeoutPassed();
            });
        loop->run();
        deadline->invalidate();
        // The loop returns when the transfer ended (1); anything else is a transfer that
        // can go no further.
        if (!finished_.load()) {
            connection->cancel();
            connectionDidFailWithError(connection,
                                       NSURLErrorMake(NSURLErrorTimedOut, request_.URL()));
        }
    }

    UIBackgroundTaskIdentifier task;
    {
        std::lock_guard lock(lock_);
        task = std::exchange(backgroundTaskId_, UIBackgroundTaskInvalid);
    }
    if (task != UIBackgroundTaskInvalid)
        UIApplication::sharedApplication()->endBackgroundTask(task);
}

// ---- cancelling ----

void WIWebImageDownloaderOperation::cancel() {
    std::shared_ptr<NSRunLoop> loop;
    {
        std::lock_guard lock(lock_);
        if (finished_.load()) return;
        loop = runLoop_;
        if (!loop) cancelRequested_ = true;
    }
    if (loop) {  // (3)
        std::weak_ptr<WIWebImageDownloaderOperation> weak = self();
        loop->performBlock([weak] {
            if (auto operation = weak.lock()) operation->cancelInternalAndStop();
        });
    } else {
        cancelInternal();
    }
}

void WIWebImageDownloaderOperation::cancelInternalAndStop() {
    if (finished_.load()) return;
    cancelInternal();
    NSRunLoop::currentRunLoop()->stop();
}

void WIWebImageDownloaderOperation::cancelInternal() {
    if (finished_.load()) return;
    WIWebImageNoParamsBlock cancelled;
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard lock(lock_);
        cancelled = cancelBlock_;
        connection = connection_;
    }
    NSOperation::cancel();
    if (cancelled) cancelled();
    if (connection) {
        connection->cancel();
        postNotification(WIWebImageDownloadStopNotification, true);
        if (executing_.load()) setExecuting(false);
        if (!finished_.load()) setFinished(true);
    }
    reset();
}

// ---- ends of a transfer ----

void WIWebImageDownloaderOperation::totalTimeoutPassed() {
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard lock(lock_);
        connection = connection_;
    }
    if (!connection || finished_.load()) return;  // ended already (2)
    connection->cancel();
    failWith(NSURLErrorMake(NSURLErrorTimedOut, request_.URL()));
}

WIWebImageDownloaderCompletedBlock WIWebImageDownloaderOperation::endTransfer() {
    WIWebImageDownloaderCompletedBlock completed;
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard lock(lock_);
        if (finished_.load() || !connection_) return nullptr;  // (2)
        completed = completedBlock_;
        if (runLoop_) runLoop_->stop();
        connection.swap(connection_);
        runLoop_.reset();
    }
    postNotification(WIWebImageDownloadStopNotification, false);
    return completed ? completed : WIWebImageDownloaderCompletedBlock([](auto&&...) {});
}

void WIWebImageDownloaderOperation::failWith(const NSError& error) {
    WIWebImageDownloaderCompletedBlock completed = endTransfer();
    if (!completed) return;
    completed(nullptr, nullptr, error, true);
    setCompletionBlock(nullptr);
    done();
}

// ---- the connection's calls ----

void WIWebImageDownloaderOperation::connectionWillSendRequestForAuthenticationChallenge(
    const std::shared_ptr<NSURLConnection>& /*connection*/,
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    const std::shared_ptr<NSURLAuthenticationChallengeSender>& sender = challenge->sender();
    if (!sender) return;
    const auto& space = challenge->protectionSpace();
    if (space && space->authenticationMethod() == NSURLAuthenticationMethodServerTrust) {
        // Only the caller's explicit option accepts a server the system does not trust.
        if ((options_ & WIWebImageDownloadAllowInvalidCertificates) && space->serverTrust())
            sender->useCredential(NSURLCredential::credentialForTrust(space->serverTrust()),
                                  challenge);
        else
            sender->performDefaultHandlingForAuthenticationChallenge(challenge);
        return;
    }
    std::shared_ptr<const NSURLCredential> credential = this->credential();
    if (challenge->previousFailureCount() == 0 && credential)
        sender->useCredential(credential, challenge);
    else
        sender->continueWithoutCredentialForAuthenticationChallenge(challenge);
}

bool WIWebImageDownloaderOperation::connectionShouldUseCredentialStorage(
    const std::shared_ptr<NSURLConnection>& /*connection*/) {
    return shouldUseCredentialStorage();
}

void WIWebImageDownloaderOperation::connectionDidReceiveResponse(
    const std::shared_ptr<NSURLConnection>& connection,
    const std::shared_ptr<const NSURLResponse>& response) {
    auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
    const int64_t status = http ? http->statusCode() : 0;
    if (!http || (status < 400 && status != 304)) {
        const int64_t length = response ? response->expectedContentLength() : 0;
        const int64_t expected = length > 0 ? length : 0;
        if (static_cast<uint64_t>(expected) > WIWebImageMaxDataLength) {
            connection->cancel();
            failWith(tooLargeError());
            return;
        }
        expectedSize_.store(expected);
        WIWebImageDownloaderProgressBlock progress;
        {
            std::lock_guard lock(lock_);
            progress = progressBlock_;
            imageData_.mutableVector().reserve(static_cast<size_t>(expected));
        }
        if (progress) progress(0, expected);
        return;
    }
    connection->cancel();
    if (status == 304) {
        // Not modified: there is no body and no cached copy here to show, so the callers
        // hear that the download ended without an image rather than never hearing.
        WIWebImageDownloaderCompletedBlock completed = endTransfer();
        if (!completed) return;
        completed(nullptr, nullptr, std::nullopt, true);
        done();
        return;
    }
    failWith(NSError(NSURLErrorDomain, status));
}

void WIWebImageDownloaderOperation::connectionDidReceiveData(
    const std::shared_ptr<NSURLConnection>& connection, const Data& data) {
    size_t total = 0;
    bool wantsPartial = false;
    std::optional<Data> header;  // the bytes so far, while the size is still to be read
    WIWebImageDownloaderProgressBlock progress;
    {
        std::lock_guard lock(lock_);
        if (!connection_) return;
        if (imageData_.length() + data.length() > WIWebImageMaxDataLength) {
            total = SIZE_MAX;
        } else {
            imageData_.appendData(data);
            total = imageData_.length();
            wantsPartial = (options_ & WIWebImageDownloadProgressive) && expectedSize_.load() > 0 &&
                           completedBlock_;
            progress = progressBlock_;
            if (width_.load() + height_.load() == 0 && total <= kHeaderSearchLength &&
                hasSizeInHeader(imageData_))
                header = imageData_;
        }
    }
    if (total == SIZE_MAX) {
        connection->cancel();
        failWith(tooLargeError());
        return;
    }
    if (header) {
        auto source = CGImageSource::createIncremental(UIImage::kMaxPixelCount);
        source->updateData(std::move(*header), false);
        readImageHeader(source);
    }
    if (decodesTooLarge()) {
        connection->cancel();
        failWith(imageTooLargeError());
        return;
    }
    if (wantsPartial) deliverPartialImage();
    if (progress) progress(static_cast<int64_t>(total), expectedSize_.load());
}

void WIWebImageDownloaderOperation::deliverPartialImage() {
    Data bytes;
    WIWebImageDownloaderCompletedBlock completed;
    {
        std::lock_guard lock(lock_);
        bytes = imageData_;
        completed = completedBlock_;
    }
    if (!completed) return;
    const size_t total = bytes.length();
    auto source = CGImageSource::createIncremental(UIImage::kMaxPixelCount);
    source->updateData(std::move(bytes), false);
    readImageHeader(source);
    const size_t width = width_.load(), height = height_.load();
    if (width + height == 0 || static_cast<int64_t>(total) >= expectedSize_.load()) return;
    // The header's size is outside input: the canvas is refused before it is allocated
    // when the image could never be decoded anyway.
    if (width > CGImage::kMaxDimension || height > CGImage::kMaxDimension ||
        width * height > UIImage::kMaxPixelCount)
        return;
    std::shared_ptr<CGImage> partial = source->createImageAtIndex(0);
    if (!partial) return;
    auto context =
        CGBitmapContext::create(width, height, 8, width * 4, CGColorSpace::createDeviceRGB(),
                                kCGImageAlphaPremultipliedFirst);
    if (!context) return;
    context->drawImage(
        CGRect::make(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(partial->height())),
        *partial);
    std::shared_ptr<CGImage> bitmap = context->createImage();
    if (!bitmap) return;
    std::shared_ptr<UIImage> image =
        UIImage::imageWithCGImage(std::move(bitmap), 1, orientation_.load());
    image = scaledImageForKey(cacheKeyFor(request_), image);
    if (shouldDecompressImages()) image = decodedImageWithImage(image);
    // Partial images are for the screen: they go to the main queue without making the
    // transfer wait for it.
    DispatchQueue::main()->async(
        [completed, image] { completed(image, nullptr, std::nullopt, false); });
}

void WIWebImageDownloaderOperation::readImageHeader(const std::shared_ptr<CGImageSource>& source) {
    if (width_.load() + height_.load() != 0) return;
    if (const std::optional<CGImageProperties> properties = source->copyPropertiesAtIndex(0)) {
        height_.store(properties->pixelHeight);
        width_.store(properties->pixelWidth);
        orientation_.store(orientationFromPropertyValue(properties->orientation.value_or(1)));
    }
}

bool WIWebImageDownloaderOperation::decodesTooLarge() const {
    // In floating point: a header may announce sizes whose product overflows.
    const double bytes =
        static_cast<double>(width_.load()) * static_cast<double>(height_.load()) * 4;
    return bytes > static_cast<double>(WIWebImageMaxDecodedLength);
}

void WIWebImageDownloaderOperation::connectionDidFinishLoading(
    const std::shared_ptr<NSURLConnection>& /*connection*/) {
    WIWebImageDownloaderCompletedBlock completed = endTransfer();
    if (!completed) return;
    // No URL cache holds the reply (the kit keeps none), so it is fresh.
    responseFromCached_ = false;
    if ((options_ & WIWebImageDownloadIgnoreCachedResponse) && responseFromCached_) {
        completed(nullptr, nullptr, std::nullopt, true);
    } else {
        Data data;
        {
            std::lock_guard lock(lock_);
            std::swap(data, imageData_);
        }
        // A header found only now (past the first bytes) is checked before any decoding.
        if (hasSizeInHeader(data))
            readImageHeader(CGImageSource::createWithData(data, UIImage::kMaxPixelCount));
        if (decodesTooLarge()) {
            completed(nullptr, nullptr, imageTooLargeError(), true);
            setCompletionBlock(nullptr);
            done();
            return;
        }
        std::shared_ptr<UIImage> image =
            scaledImageForKey(cacheKeyFor(request_), wi_imageWithData(data));
        if (image && image->images().empty() && shouldDecompressImages())
            image = decodedImageWithImage(image);
        if (!image || image->size() == CGSizeZero) {
            completed(nullptr, nullptr,
                      NSError::withDescription(WIWebImageErrorDomain, WIWebImageErrorZeroPixels,
                                               kZeroPixels),
                      true);
        } else {
            completed(std::move(image), std::make_shared<const Data>(std::move(data)), std::nullopt,
                      true);
        }
    }
    setCompletionBlock(nullptr);
    done();
}

void WIWebImageDownloaderOperation::connectionDidFailWithError(
    const std::shared_ptr<NSURLConnection>& /*connection*/, const NSError& error) {
    failWith(error);
}
