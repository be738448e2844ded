#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "images/WIWebImageManager.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSURL.h"

class DispatchQueue;
class WIWebImagePrefetcher;

// What a prefetcher tells its delegate. Optional methods with empty defaults.
class WIWebImagePrefetcherDelegate {
public:
    virtual ~WIWebImagePrefetcherDelegate() = default;
    // After each URL of the list ended (with or without an image).
    virtual void imagePrefetcherDidPrefetchURL(const std::shared_ptr<WIWebImagePrefetcher>&,
                                               const NSURL& /*url*/, uint64_t /*finishedCount*/,
                                               uint64_t /*totalCount*/) {}
    // At the end of the list: totalCount is the list's size less the skipped URLs.
    virtual void imagePrefetcherDidFinishWithTotalCount(
        const std::shared_ptr<WIWebImagePrefetcher>&, uint64_t /*totalCount*/,
        uint64_t /*skippedCount*/) {}
};

// Warms the image cache with a list of URLs ahead of display: loads them through a
// manager of its own (on the shared cache and downloader) a few at a time, at low
// priority by default, counting the URLs that ended and those that ended without an
// image (skipped).
//
// Creating a prefetcher sets maxConcurrentDownloads to 3, which is the shared
// downloader's limit for every download of the program.
// A new list cancels the loads of the one before; reports of the old list never reach
// the new one.
// Thread: the prefetcher's state changes on the main thread (the manager's reports) and
// on prefetcherQueue (the main queue by default); call it on the main thread.
class WIWebImagePrefetcher : public std::enable_shared_from_this<WIWebImagePrefetcher> {
public:
    using ProgressBlock = std::function<void(uint64_t finishedCount, uint64_t totalCount)>;
    using CompletionBlock = std::function<void(uint64_t finishedCount, uint64_t skippedCount)>;

    static std::shared_ptr<WIWebImagePrefetcher> sharedImagePrefetcher();
    static std::shared_ptr<WIWebImagePrefetcher> create();

    // prefetchURLs without blocks.
    void prefetchURLs(std::vector<NSURL> urls);
    // Cancels the current list, then loads the new one, maxConcurrentDownloads at a time.
    // progress gets (finished, list size) after each URL; completion gets (finished,
    // skipped) once, when the last URL ended (at once with (0, 0) for an empty list).
    void prefetchURLs(std::vector<NSURL> urls, ProgressBlock progress, CompletionBlock completion);
    // Loads the URL at index (nothing past the end of the list).
    void startPrefetchingAtIndex(size_t index);
    // Tells the delegate the list is done.
    void reportStatus();
    // Forgets the list, zeroes the counts and cancels the manager's loads.
    void cancelPrefetching();

    const std::shared_ptr<WIWebImageManager>& manager() const { return manager_; }
    WIWebImageLoadOptions options() const { return options_; }
    void setOptions(WIWebImageLoadOptions options) { options_ = options; }
    const std::shared_ptr<DispatchQueue>& prefetcherQueue() const { return prefetcherQueue_; }
    void setPrefetcherQueue(std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<WIWebImagePrefetcherDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WIWebImagePrefetcherDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The shared downloader's limit.
    long maxConcurrentDownloads() const;
    void setMaxConcurrentDownloads(long count);

    const std::vector<NSURL>& prefetchURLs() const { return prefetchURLs_; }
    uint64_t requestedCount() const { return requestedCount_; }
    uint64_t skippedCount() const { return skippedCount_; }
    uint64_t finishedCount() const { return finishedCount_; }
    // When the current list was started (the kit's clock, seconds since 1970).
    NSTimeInterval startedTime() const { return startedTime_; }

private:
    WIWebImagePrefetcher();
    void loadEnded(uint64_t list, size_t index, bool hadImage);

    std::shared_ptr<WIWebImageManager> manager_;
    WIWebImageLoadOptions options_ = WIWebImageLoadLowPriority;
    std::shared_ptr<DispatchQueue> prefetcherQueue_;
    std::weak_ptr<WIWebImagePrefetcherDelegate> delegate_;
    std::vector<NSURL> prefetchURLs_;
    uint64_t requestedCount_ = 0;
    uint64_t skippedCount_ = 0;
    uint64_t finishedCount_ = 0;
    NSTimeInterval startedTime_ = 0;
    CompletionBlock completionBlock_;
    ProgressBlock progressBlock_;
    uint64_t list_ = 0;  // which list the counts belong to
};
