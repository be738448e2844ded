#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/WIImageCache.h"
#include "images/WIWebImageDownloader.h"
#include "images/WIWebImageOperation.h"
#include "platform/foundation/NSURL.h"

class NSOperation;
class WIWebImageManager;

// Load options: bits of WIWebImageLoadOptions. The app passes 0.
using WIWebImageLoadOptions = uint32_t;
enum : WIWebImageLoadOptions {
    // A URL that failed before is tried again.
    WIWebImageLoadRetryFailed = 1u << 0,
    // The download gets low priority.
    WIWebImageLoadLowPriority = 1u << 1,
    // A downloaded image is kept in memory only.
    WIWebImageLoadMemoryCacheOnly = 1u << 2,
    // Partial images are reported while the download runs.
    WIWebImageLoadProgressive = 1u << 3,
    // A cached image is reported, then fetched again (the request may use a URL cache).
    WIWebImageLoadRefreshCached = 1u << 4,
    // The download asks for background execution time.
    WIWebImageLoadContinueInBackground = 1u << 5,
    // The request sends and stores cookies.
    WIWebImageLoadHandleCookies = 1u << 6,
    // The download trusts a server whose certificate cannot be verified.
    WIWebImageLoadAllowInvalidCertificates = 1u << 7,
    // The download gets high priority.
    WIWebImageLoadHighPriority = 1u << 8,
    // Image views show the placeholder only when the load ends without an image.
    WIWebImageLoadDelayPlaceholder = 1u << 9,
    // The delegate's transform applies to animated images too.
    WIWebImageLoadTransformAnimatedImage = 1u << 10,
};

// The image (or nullptr), the error (or none), where the image came from, whether the
// load has ended (false for a partial image), and the URL asked for.
using WIWebImageCompletionWithFinishedBlock = std::function<void(
    std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
    WIImageCacheSource cacheType, bool finished, const std::optional<NSURL>& imageURL)>;
// The older shape, without the URL.
using WIWebImageCompletedWithFinishedBlock =
    std::function<void(std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
                       WIImageCacheSource cacheType, bool finished)>;
using WIWebImageCacheKeyFilterBlock = std::function<std::string(const NSURL& url)>;

// What the manager asks its delegate. Optional methods with defaults.
class WIWebImageManagerDelegate {
public:
    virtual ~WIWebImageManagerDelegate() = default;
    // Asked before a download; false: no download (a cached image is still reported).
    // Default true.
    virtual bool imageManagerShouldDownloadImageForURL(
        const std::shared_ptr<WIWebImageManager>& /*manager*/, const NSURL& /*url*/) {
        return true;
    }
    // Whether the delegate transforms downloaded images; the manager asks
    // imageManagerTransformDownloadedImage only when it answers true. Default false.
    virtual bool transformsDownloadedImages() const { return false; }
    // The image to keep and show in place of a downloaded one, asked on a global queue of
    // high priority. Default: the image unchanged.
    virtual std::shared_ptr<UIImage> imageManagerTransformDownloadedImage(
        const std::shared_ptr<WIWebImageManager>& /*manager*/,
        const std::shared_ptr<UIImage>& image, const NSURL& /*imageURL*/) {
        return image;
    }
};

// The handle of one load: cancelling it stops whichever stage runs (the cache read, or
// this caller's share of the download) and silences the load. Thread: any thread.
class WIWebImageCombinedOperation : public WIWebImageOperation {
public:
    void cancel() override;
    bool isCancelled() const;
    // Stored to run on cancel; when the handle is cancelled already it runs at once and
    // is not kept.
    void setCancelBlock(std::function<void()> block);
    std::shared_ptr<NSOperation> cacheOperation() const;
    void setCacheOperation(std::shared_ptr<NSOperation> operation);

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> cancelBlock_;
    std::shared_ptr<NSOperation> cacheOperation_;
};

// Turns a request for the image at a URL into a cache lookup, a download when needed, a
// store of the result, and completion calls on the main thread, behind one cancellable
// handle. Every image view, button and prefetch goes through sharedManager().
//
// A load: no URL, or a URL that failed before (without WIWebImageLoadRetryFailed),
// completes at once with NSURLErrorDomain -1100 and touches nothing. Otherwise the cache
// is asked: a memory hit completes synchronously when asked on the main thread, a disk
// hit is decoded off the main thread; a miss is downloaded (one download per URL for all
// callers, at most 6 at a time, 15 s time-out) and stored in memory and on disk under
// cacheKeyForURL. Downloads that fail are remembered in failedURLs, except for no
// network (-1009), cancellation (-999) and time-out (-1001).
// Completions: always on the main thread, and never after the handle was cancelled
// there (the one exception: with WIWebImageLoadRefreshCached the cached image is
// reported before the download starts). Work off the main thread hands its results to
// the main queue without waiting for it, so the main thread may wait for any of the
// loader's queues.
// Thread: any thread.
class WIWebImageManager : public std::enable_shared_from_this<WIWebImageManager> {
public:
    // The app's manager, on the shared cache and downloader; made again for a new device
    // folder generation.
    static std::shared_ptr<WIWebImageManager> sharedManager();
    // A manager of its own on the shared cache and downloader.
    static std::shared_ptr<WIWebImageManager> create();
    virtual ~WIWebImageManager() = default;
    WIWebImageManager(const WIWebImageManager&) = delete;
    WIWebImageManager& operator=(const WIWebImageManager&) = delete;

    // The cache a new manager uses: the shared one.
    virtual std::shared_ptr<WIImageCache> createCache();

    const std::shared_ptr<WIImageCache>& imageCache() const { return imageCache_; }
    const std::shared_ptr<WIWebImageDownloader>& imageDownloader() const {
        return imageDownloader_;
    }
    std::shared_ptr<WIWebImageManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<WIWebImageManagerDelegate> delegate);
    void setCacheKeyFilter(WIWebImageCacheKeyFilterBlock filter);

    // The filter's answer when one is set, else the URL's absolute text.
    std::string cacheKeyForURL(const NSURL& url) const;
    // In memory, or (on the caller's thread) on disk.
    bool cachedImageExistsForURL(const NSURL& url) const;
    bool diskImageExistsForURL(const NSURL& url) const;
    // The same answers on the main queue; the disk is looked at on the cache's queue.
    void cachedImageExistsForURL(const NSURL& url, WIImageCache::CheckCacheCompletionBlock done);
    void diskImageExistsForURL(const NSURL& url, WIImageCache::CheckCacheCompletionBlock done);

    // Loads the image at url (see above). progress runs on the download's thread.
    std::shared_ptr<WIWebImageCombinedOperation> downloadImageWithURL(
        const std::optional<NSURL>& url, WIWebImageLoadOptions options,
        WIWebImageDownloaderProgressBlock progress,
        WIWebImageCompletionWithFinishedBlock completed);
    // The same for URL text; text that is no URL counts as no URL.
    std::shared_ptr<WIWebImageCombinedOperation> downloadImageWithURL(
        std::string_view urlText, WIWebImageLoadOptions options,
        WIWebImageDownloaderProgressBlock progress,
        WIWebImageCompletionWithFinishedBlock completed);
    // The older shape (category WIWebImageManager(Deprecated)).
    std::shared_ptr<WIWebImageCombinedOperation> downloadWithURL(
        const std::optional<NSURL>& url, WIWebImageLoadOptions options,
        WIWebImageDownloaderProgressBlock progress, WIWebImageCompletedWithFinishedBlock completed);

    // Stores the image in memory and on disk under the URL's key.
    void saveImageToCache(const std::shared_ptr<UIImage>& image, const std::optional<NSURL>& url);
    // Cancels every load this manager is running.
    void cancelAll();
    bool isRunning() const;
    // URLs whose downloads failed, in order of failure.
    std::vector<NSURL> failedURLs() const;

protected:
    WIWebImageManager() = default;
    // Takes the cache from createCache() and the shared downloader.
    void init();

private:
    void removeRunning(const std::shared_ptr<WIWebImageCombinedOperation>& operation);
    void cacheAnswered(const std::shared_ptr<WIWebImageCombinedOperation>& operation,
                       const NSURL& url, const std::string& key, WIWebImageLoadOptions options,
                       const WIWebImageDownloaderProgressBlock& progress,
                       const WIWebImageCompletionWithFinishedBlock& completed,
                       std::shared_ptr<UIImage> cachedImage, WIImageCacheSource source);
    void downloadAnswered(const std::weak_ptr<WIWebImageCombinedOperation>& weakOperation,
                          const NSURL& url, const std::string& key, WIWebImageLoadOptions options,
                          const WIWebImageCompletionWithFinishedBlock& completed,
                          bool hadCachedImage, std::shared_ptr<UIImage> image,
                          std::shared_ptr<const Data> data, const std::optional<NSError>& error,
                          bool finished);
    void rememberFailure(const NSURL& url, const NSError& error);

    std::shared_ptr<WIImageCache> imageCache_;
    std::shared_ptr<WIWebImageDownloader> imageDownloader_;

    mutable std::mutex settingsMutex_;
    std::weak_ptr<WIWebImageManagerDelegate> delegate_;
    WIWebImageCacheKeyFilterBlock cacheKeyFilter_;

    mutable std::mutex failedURLsMutex_;
    std::vector<NSURL> failedURLs_;
    mutable std::mutex runningMutex_;
    std::vector<std::shared_ptr<WIWebImageCombinedOperation>> runningOperations_;
};

// The app's manager: the same as WIWebImageManager, but its creation limits the shared
// disk cache to 100 MiB. The app never creates it, so the cache in use has no limit.
class QVWebImageManager : public WIWebImageManager {
public:
    static constexpr uint64_t kMaxCacheSize = 104857600;
    // Its own shared instance, made again for a new device folder generation.
    static std::shared_ptr<QVWebImageManager> sharedManager();
    static std::shared_ptr<QVWebImageManager> create();

private:
    QVWebImageManager() = default;
};
