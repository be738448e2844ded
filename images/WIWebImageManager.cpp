/*
 * Loads an image by URL in two stages, the cache first and then the downloader when the cache has
 * nothing or a refresh is asked for, and stores finished downloads under the key the lookup used.
 * downloadImageWithURL starts the lookup, cacheAnswered chooses between the cached picture, the
 * delegate's refusal and a download, and downloadAnswered turns each answer of the downloader into
 * a report, by way of the delegate's transform where that applies. The caller's handle links the
 * stages, each giving it a cancel block of its own. Running loads, failed URLs and settings have
 * separate locks, and caller blocks, delegate calls and handle cancels run with none of them held.
 */
#include "images/WIWebImageManager.h"

#include <algorithm>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSOperation.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSURLError.h"

// How one load travels.
//  (1) A handle enters runningOperations_ when its cache lookup starts and leaves it
//      exactly when the load ends for it: the cache answered without a download, the
//      download finished, or the handle was cancelled.
//  (2) Every report to the caller is made on the main thread by a block that first
//      checks the handle: a cancel made on the main thread before the block runs
//      silences it, so a reused view never shows an image it no longer wants.
//  (3) Work on other threads hands reports to the main queue asynchronously and never
//      waits for the main thread; the main thread may therefore wait for any of the
//      loader's queues without a deadlock.
//  (4) The handle's cancel withdraws only its own caller from a shared download.

namespace {
// NSURLErrorFileDoesNotExist: no URL, or one that failed before.
constexpr int64_t kFileDoesNotExist = -1100;

// Runs the block at once when already on the main thread, so a report made there is complete
// before the calling method goes on; from other threads it is queued and the caller does not wait.
void onMainThread(std::function<void()> block) {
    if (NSThread::isMainThread())
        block();
    else
        DispatchQueue::main()->async(std::move(block));
}

// Failures of the moment, which rememberFailure leaves out of the failed list. A time-out is
// forgotten and the next load tries again, while an HTTP 404, which arrives with 404 as its code,
// is remembered.
bool isTransient(const NSError& error) {
    return error.code == NSURLErrorNotConnectedToInternet || error.code == NSURLErrorCancelled ||
           error.code == NSURLErrorTimedOut;
}

// Translates flag by flag, since the two option sets are separate types of bits. The retry,
// memory-only and animated-transform options have no counterpart here because the manager acts on
// them itself.
WIWebImageDownloadOptions downloadOptionsFor(WIWebImageLoadOptions options) {
    WIWebImageDownloadOptions mapped = 0;
    if (options & WIWebImageLoadLowPriority) mapped |= WIWebImageDownloadLowPriority;
    if (options & WIWebImageLoadProgressive) mapped |= WIWebImageDownloadProgressive;
    if (options & WIWebImageLoadRefreshCached) mapped |= WIWebImageDownloadUseURLCache;
    if (options & WIWebImageLoadContinueInBackground)
        mapped |= WIWebImageDownloadContinueInBackground;
    if (options & WIWebImageLoadHandleCookies) mapped |= WIWebImageDownloadHandleCookies;
    if (options & WIWebImageLoadAllowInvalidCertificates)
        mapped |= WIWebImageDownloadAllowInvalidCertificates;
    if (options & WIWebImageLoadHighPriority) mapped |= WIWebImageDownloadHighPriority;
    return mapped;
}
}  // namespace

// ---- the handle ----

void WIWebImageCombinedOperation::cancel() {
    // Both members are swapped out under the lock and used after it is released, because the
    // cancel block runs code of the manager and the downloader. The swap also empties them, so a
    // second cancel finds nothing left to run.
    std::function<void()> block;
    std::shared_ptr<NSOperation> cacheOperation;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        block.swap(cancelBlock_);
        cacheOperation.swap(cacheOperation_);
    }
    if (cacheOperation) cacheOperation->cancel();
    if (block) block();
}

bool WIWebImageCombinedOperation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Stores the block for a later cancel, or runs it at once when the cancel came first. Either way a
// cancel that races with the setting up of a stage still reaches that stage. A stored block
// replaces the earlier one without running it.
void WIWebImageCombinedOperation::setCancelBlock(std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) {
            cancelBlock_ = std::move(block);
            return;
        }
    }
    if (block) block();
}

std::shared_ptr<NSOperation> WIWebImageCombinedOperation::cacheOperation() const {
    std::lock_guard lock(mutex_);
    return cacheOperation_;
}

void WIWebImageCombinedOperation::setCacheOperation(std::shared_ptr<NSOperation> operation) {
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) {
            cacheOperation_ = std::move(operation);
            return;
        }
    }
    // Cancelled while the lookup was being set up: the disk read is not needed.
    if (operation) operation->cancel();
}

// ---- the manager ----

std::shared_ptr<WIWebImageManager> WIWebImageManager::sharedManager() {
    static PerDeviceInstance<WIWebImageManager> shared;
    return shared.get([] { return create(); });
}

std::shared_ptr<WIWebImageManager> WIWebImageManager::create() {
    // The object is owned by a shared_ptr before init runs; the loading methods depend on that
    // ownership through weak_from_this and shared_from_this.
    std::shared_ptr<WIWebImageManager> manager(new WIWebImageManager());
    manager->init();
    return manager;
}

void WIWebImageManager::init() {
    imageCache_ = createCache();
    imageDownloader_ = WIWebImageDownloader::sharedDownloader();
}

std::shared_ptr<WIImageCache> WIWebImageManager::createCache() {
    return WIImageCache::sharedImageCache();
}

std::shared_ptr<WIWebImageManagerDelegate> WIWebImageManager::delegate() const {
    std::lock_guard lock(settingsMutex_);
    // Answers a strong reference, so the delegate stays alive while the caller uses it, or null
    // once it is gone or was never set.
    return delegate_.lock();
}

void WIWebImageManager::setDelegate(std::weak_ptr<WIWebImageManagerDelegate> delegate) {
    std::lock_guard lock(settingsMutex_);
    delegate_ = std::move(delegate);
}

void WIWebImageManager::setCacheKeyFilter(WIWebImageCacheKeyFilterBlock filter) {
    std::lock_guard lock(settingsMutex_);
    cacheKeyFilter_ = std::move(filter);
}

// The filter is copied under the lock and called outside it, so it may itself use the manager's
// settings. Without a filter the key is the URL's absolute text. Changing the filter changes the
// keys, and images stored under the earlier ones are then no longer found.
std::string WIWebImageManager::cacheKeyForURL(const NSURL& url) const {
    WIWebImageCacheKeyFilterBlock filter;
    {
        std::lock_guard lock(settingsMutex_);
        filter = cacheKeyFilter_;
    }
    return filter ? filter(url) : url.absoluteString();
}

bool WIWebImageManager::cachedImageExistsForURL(const NSURL& url) const {
    const std::string key = cacheKeyForURL(url);
    // Memory is asked first, and the disk is checked only when memory has no image.
    return imageCache_->imageFromMemoryCacheForKey(key) != nullptr ||
           imageCache_->diskImageExistsWithKey(key);
}

bool WIWebImageManager::diskImageExistsForURL(const NSURL& url) const {
    // An image kept in memory alone does not count here, unlike in cachedImageExistsForURL.
    return imageCache_->diskImageExistsWithKey(cacheKeyForURL(url));
}

void WIWebImageManager::cachedImageExistsForURL(const NSURL& url,
                                                WIImageCache::CheckCacheCompletionBlock done) {
    const std::string key = cacheKeyForURL(url);
    if (imageCache_->imageFromMemoryCacheForKey(key)) {
        // Queued even when the caller is on the main thread, so for a memory hit the block does
        // not run inside this call.
        if (done) DispatchQueue::main()->async([done] { done(true); });
        return;
    }
    imageCache_->diskImageExistsWithKey(key, std::move(done));
}

void WIWebImageManager::diskImageExistsForURL(const NSURL& url,
                                              WIImageCache::CheckCacheCompletionBlock done) {
    imageCache_->diskImageExistsWithKey(cacheKeyForURL(url), std::move(done));
}

std::vector<NSURL> WIWebImageManager::failedURLs() const {
    std::lock_guard lock(failedURLsMutex_);
    return failedURLs_;
}

bool WIWebImageManager::isRunning() const {
    std::lock_guard lock(runningMutex_);
    // Still true inside the completion that ends a load from the cache or the downloader, because
    // the handle is removed after that completion returns.
    return !runningOperations_.empty();
}

void WIWebImageManager::removeRunning(
    const std::shared_ptr<WIWebImageCombinedOperation>& operation) {
    std::lock_guard lock(runningMutex_);
    // Matches by handle identity and does nothing when the handle is already gone, so a cancel and
    // a late answer may both call it for the same load.
    std::erase(runningOperations_, operation);
}

void WIWebImageManager::cancelAll() {
    std::vector<std::shared_ptr<WIWebImageCombinedOperation>> running;
    {
        std::lock_guard lock(runningMutex_);
        running = runningOperations_;
    }
    // Cancelled outside the lock: a handle's cancel block removes it from the list.
    for (const auto& operation : running) operation->cancel();
    std::lock_guard lock(runningMutex_);
    // Removes just the handles of the snapshot, so a load started meanwhile stays listed and goes
    // on. The sweep catches handles whose cancel block was not yet set when they were cancelled.
    std::erase_if(runningOperations_, [&](const auto& operation) {
        return std::find(running.begin(), running.end(), operation) != running.end();
    });
}

void WIWebImageManager::saveImageToCache(const std::shared_ptr<UIImage>& image,
                                         const std::optional<NSURL>& url) {
    if (image && url) imageCache_->storeImage(image, cacheKeyForURL(*url), true);
}

void WIWebImageManager::rememberFailure(const NSURL& url, const NSError& error) {
    // Codes are compared whatever the domain: these three say nothing about the image.
    if (isTransient(error)) return;
    std::lock_guard lock(failedURLsMutex_);
    // Each URL is kept once, however often it fails.
    if (std::find(failedURLs_.begin(), failedURLs_.end(), url) == failedURLs_.end())
        failedURLs_.push_back(url);
}

// ---- loading ----

std::shared_ptr<WIWebImageCombinedOperation> WIWebImageManager::downloadImageWithURL(
    std::string_view urlText, WIWebImageLoadOptions options,
    WIWebImageDownloaderProgressBlock progress, WIWebImageCompletionWithFinishedBlock completed) {
    // Text that gives no URL is not rejected here; it ends in the missing-URL error of the main
    // overload.
    return downloadImageWithURL(NSURL::URLWithString(urlText), options, std::move(progress),
                                std::move(completed));
}

std::shared_ptr<WIWebImageCombinedOperation> WIWebImageManager::downloadWithURL(
    const std::optional<NSURL>& url, WIWebImageLoadOptions options,
    WIWebImageDownloaderProgressBlock progress, WIWebImageCompletedWithFinishedBlock completed) {
    return downloadImageWithURL(
        url, options, std::move(progress),
        [completed = std::move(completed)](
            std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
            WIImageCacheSource cacheType, bool finished, const std::optional<NSURL>&) {
            // The check is needed here: the wrapper itself is never empty, so the main overload's
            // replacement of an empty completion does not cover this one.
            if (completed) completed(std::move(image), error, cacheType, finished);
        });
}

std::shared_ptr<WIWebImageCombinedOperation> WIWebImageManager::downloadImageWithURL(
    const std::optional<NSURL>& url, WIWebImageLoadOptions options,
    WIWebImageDownloaderProgressBlock progress, WIWebImageCompletionWithFinishedBlock completed) {
    // An empty completion becomes one that does nothing, so the later stages can call it without
    // checking.
    if (!completed) completed = [](auto&&...) {};
    auto operation = std::make_shared<WIWebImageCombinedOperation>();
    bool failedBefore = false;
    if (url) {
        std::lock_guard lock(failedURLsMutex_);
        failedBefore = std::find(failedURLs_.begin(), failedURLs_.end(), *url) != failedURLs_.end();
    }
    // A missing URL, or one in the failed list without WIWebImageLoadRetryFailed, ends here with
    // code -1100, touching neither cache nor downloader. The handle returned never enters the
    // running list.
    if (!url || (failedBefore && !(options & WIWebImageLoadRetryFailed))) {
        NSError error(NSURLErrorDomain, kFileDoesNotExist);
        if (url) {
            error.setObject(NSURLErrorFailingURLErrorKey, *url);
            error.setObject(NSURLErrorFailingURLStringErrorKey, url->absoluteString());
        }
        // When called on the main thread, the completion runs before this method has returned the
        // handle, so a caller must not rely on having stored it by then.
        onMainThread([completed, error, url] {
            completed(nullptr, error, WIImageCacheSourceNone, true, url);
        });
        return operation;
    }

    {
        // From here on cancelAll on another thread can cancel the handle before the caller even
        // has it; setCancelBlock and setCacheOperation below both cope with a handle that is
        // already cancelled.
        std::lock_guard lock(runningMutex_);
        runningOperations_.push_back(operation);
    }
    const std::string key = cacheKeyForURL(*url);
    std::weak_ptr<WIWebImageManager> weakSelf = weak_from_this();
    // Cancelled during the cache read, the lookup never answers: the handle leaves the
    // running list here (1). A download replaces this block with its own.
    std::weak_ptr<WIWebImageCombinedOperation> weakOperation = operation;
    operation->setCancelBlock([weakSelf, weakOperation] {
        auto self = weakSelf.lock();
        auto strongOperation = weakOperation.lock();
        if (self && strongOperation) self->removeRunning(strongOperation);
    });
    // This block holds the handle strongly, so it lives until the lookup lets go of the block; the
    // later stages hold it weakly and rely on the running list. The manager is held weakly: if it
    // is destroyed first, the answer is dropped and the completion is not called.
    operation->setCacheOperation(imageCache_->queryDiskCacheForKey(
        key, [weakSelf, operation, url = *url, key, options, progress, completed](
                 std::shared_ptr<UIImage> image, WIImageCacheSource source) {
            if (auto self = weakSelf.lock())
                self->cacheAnswered(operation, url, key, options, progress, completed,
                                    std::move(image), source);
        }));
    return operation;
}

void WIWebImageManager::cacheAnswered(const std::shared_ptr<WIWebImageCombinedOperation>& operation,
                                      const NSURL& url, const std::string& key,
                                      WIWebImageLoadOptions options,
                                      const WIWebImageDownloaderProgressBlock& progress,
                                      const WIWebImageCompletionWithFinishedBlock& completed,
                                      std::shared_ptr<UIImage> cachedImage,
                                      WIImageCacheSource source) {
    // Catches a cancel that came too late to stop the lookup, before a download is begun for
    // nobody.
    if (operation->isCancelled()) {
        removeRunning(operation);
        return;
    }
    std::weak_ptr<WIWebImageManager> weakSelf = weak_from_this();
    std::weak_ptr<WIWebImageCombinedOperation> weakOperation = operation;
    // Reports the cached image and ends the load (1), (2).
    auto reportCached = [&] {
        // The running list keeps the handle alive until this block runs. After a cancel it may be
        // gone, in which case the failed lock ends the block without a report.
        onMainThread([weakSelf, weakOperation, completed, cachedImage, source, url] {
            auto strongOperation = weakOperation.lock();
            if (!strongOperation) return;
            if (!strongOperation->isCancelled())
                completed(cachedImage, std::nullopt, source, true, url);
            if (auto self = weakSelf.lock()) self->removeRunning(strongOperation);
        });
    };

    if (cachedImage && !(options & WIWebImageLoadRefreshCached)) {
        reportCached();
        return;
    }
    // The delegate is asked only when a download is really needed: a cached image without a
    // refresh has returned above. If it refuses, the caller gets the cached image, or else a null
    // image with no error, and the load ends.
    if (auto delegate = this->delegate();
        delegate && !delegate->imageManagerShouldDownloadImageForURL(shared_from_this(), url)) {
        if (cachedImage) {
            reportCached();
            return;
        }
        onMainThread([weakSelf, weakOperation, completed, url] {
            auto strongOperation = weakOperation.lock();
            if (!strongOperation) return;
            if (!strongOperation->isCancelled())
                completed(nullptr, std::nullopt, WIImageCacheSourceNone, true, url);
            if (auto self = weakSelf.lock()) self->removeRunning(strongOperation);
        });
        return;
    }

    const bool hadCachedImage = cachedImage != nullptr;
    WIWebImageDownloadOptions downloadOptions = downloadOptionsFor(options);
    // The handle stays in the running list, as the load goes on. This report already says
    // finished, so a refreshing caller must expect the completion to come a second time with the
    // fresh image or an error.
    if (hadCachedImage) {
        // Refreshing: the cached image is shown first, then the fresh one in full.
        onMainThread([completed, cachedImage, source, url] {
            completed(cachedImage, std::nullopt, source, true, url);
        });
        // For example, progressive plus refresh with a cached image becomes use-URL-cache plus
        // ignore-cached-response: without the progressive flag no partial picture replaces the
        // complete one on show.
        downloadOptions &= ~WIWebImageDownloadProgressive;
        downloadOptions |= WIWebImageDownloadIgnoreCachedResponse;
    }
    auto token = imageDownloader_->downloadImageWithURL(
        url, downloadOptions, progress,
        [weakSelf, weakOperation, url, key, options, completed, hadCachedImage](
            std::shared_ptr<UIImage> image, std::shared_ptr<const Data> data,
            const std::optional<NSError>& error, bool finished) {
            if (auto self = weakSelf.lock())
                self->downloadAnswered(weakOperation, url, key, options, completed, hadCachedImage,
                                       std::move(image), std::move(data), error, finished);
        });
    // Set after the download has begun, since it needs the token. If the handle was cancelled in
    // between, setCancelBlock runs this at once and the new download is withdrawn as well.
    operation->setCancelBlock([token, weakSelf, weakOperation] {
        if (token) token->cancel();  // (4)
        auto self = weakSelf.lock();
        auto strongOperation = weakOperation.lock();
        if (self && strongOperation) self->removeRunning(strongOperation);
    });
}

void WIWebImageManager::downloadAnswered(
    const std::weak_ptr<WIWebImageCombinedOperation>& weakOperation, const NSURL& url,
    const std::string& key, WIWebImageLoadOptions options,
    const WIWebImageCompletionWithFinishedBlock& completed, bool hadCachedImage,
    std::shared_ptr<UIImage> image, std::shared_ptr<const Data> data,
    const std::optional<NSError>& error, bool finished) {
    auto operation = weakOperation.lock();
    // No handle means the load was ended and the caller kept no reference, so nobody is left to
    // tell.
    if (!operation) return;
    std::weak_ptr<WIWebImageManager> weakSelf = weak_from_this();
    if (operation->isCancelled()) {
        if (finished) removeRunning(operation);
        return;
    }
    // Reports on the main thread unless cancelled by then, and ends the load when the
    // download has finished (1), (2), (3).
    auto report = [weakSelf, weakOperation, completed, url, finished](
                      std::shared_ptr<UIImage> shown, std::optional<NSError> failure) {
        // For a partial image finished is false: the picture is shown but the handle stays listed
        // for the answers still to come.
        onMainThread([weakSelf, weakOperation, completed, url, finished, shown, failure] {
            auto strongOperation = weakOperation.lock();
            if (!strongOperation) return;
            if (!strongOperation->isCancelled())
                completed(shown, failure, WIImageCacheSourceNone, finished, url);
            if (finished)
                if (auto self = weakSelf.lock()) self->removeRunning(strongOperation);
        });
    };

    if (error) {
        // Remembered before the report, so a completion that immediately asks for the same URL
        // again already meets the failed list and needs WIWebImageLoadRetryFailed to get a new
        // download.
        rememberFailure(url, *error);
        report(nullptr, error);
        return;
    }
    const bool toDisk = !(options & WIWebImageLoadMemoryCacheOnly);
    // A 304 reply arrives as no image and no error. Without an earlier cached image the same
    // answer passes on to the last line and is reported as a null image, so the caller still hears
    // that the load ended.
    if ((options & WIWebImageLoadRefreshCached) && hadCachedImage && !image) {
        // The URL cache answered: the cached image already shown stands.
        if (finished) removeRunning(operation);
        return;
    }
    auto delegate = this->delegate();
    // Images with several frames skip the transform unless WIWebImageLoadTransformAnimatedImage is
    // set. Partial images go through it too, so they look like the final one.
    if (image && (image->images().empty() || (options & WIWebImageLoadTransformAnimatedImage)) &&
        delegate && delegate->transformsDownloadedImages()) {
        // The transform runs on a global queue, keeping its work off the thread that delivered the
        // download. Manager and delegate are captured strongly so that both last until the result
        // is stored and reported.
        DispatchQueue::global(DispatchQueue::Priority::High)
            ->async([self = shared_from_this(), delegate, image, data, url, key, toDisk, finished,
                     report] {
                std::shared_ptr<UIImage> transformed =
                    delegate->imageManagerTransformDownloadedImage(self, image, url);
                // Only a finished result is stored, never a partial one. The second argument tells
                // the cache whether the delegate returned a different image object, in which case
                // the downloaded bytes no longer describe it. A null result is not stored and is
                // reported as a null image without an error.
                if (transformed && finished)
                    self->imageCache_->storeImage(transformed, transformed != image, data, key,
                                                  toDisk);
                report(transformed, std::nullopt);
            });
        return;
    }
    if (image && finished) imageCache_->storeImage(image, false, data, key, toDisk);
    report(image, std::nullopt);
}

// ---- the app's manager ----

std::shared_ptr<QVWebImageManager> QVWebImageManager::sharedManager() {
    // A holder separate from the base class's, so the two sharedManager methods give two different
    // managers.
    static PerDeviceInstance<QVWebImageManager> shared;
    return shared.get([] { return create(); });
}

std::shared_ptr<QVWebImageManager> QVWebImageManager::create() {
    std::shared_ptr<QVWebImageManager> manager(new QVWebImageManager());
    manager->init();
    // Must follow init, which is what gives the manager its cache.
    manager->imageCache()->setMaxCacheSize(kMaxCacheSize);
    return manager;
}
