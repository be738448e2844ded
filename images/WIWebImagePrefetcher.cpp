/*
 * Loads a list of image URLs ahead of need, a few at a time, and drops the images, so the gain
 * lies in the caches the manager fills. prefetchURLs replaces the running list and starts a first
 * batch; after that each ended load reports progress and queues one further start, until the last
 * load ends and the totals go out. Counts and list are used without a lock: loads complete on the
 * main thread, where queued starts also run by default.
 */
#include "images/WIWebImagePrefetcher.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"

// Each list has a number (list_). Loads and queued starts carry the number of the list
// they belong to, so that after a new list began, a late start or report of the old
// one changes nothing: without it, a start queued by the old list would load a URL of
// the new list twice and bend its counts.

std::shared_ptr<WIWebImagePrefetcher> WIWebImagePrefetcher::sharedImagePrefetcher() {
    static PerDeviceInstance<WIWebImagePrefetcher> shared;
    return shared.get([] { return create(); });
}

std::shared_ptr<WIWebImagePrefetcher> WIWebImagePrefetcher::create() {
    return std::shared_ptr<WIWebImagePrefetcher>(new WIWebImagePrefetcher());
}

// The manager is the prefetcher's own, so cancelAll leaves other managers' loads alone, but its
// downloader is the shared one, so the limit set here applies to other users of it too.
WIWebImagePrefetcher::WIWebImagePrefetcher()
    : manager_(WIWebImageManager::create()), prefetcherQueue_(DispatchQueue::main()) {
    setMaxConcurrentDownloads(3);
}

void WIWebImagePrefetcher::setPrefetcherQueue(std::shared_ptr<DispatchQueue> queue) {
    prefetcherQueue_ = queue ? std::move(queue) : DispatchQueue::main();
}

long WIWebImagePrefetcher::maxConcurrentDownloads() const {
    return manager_->imageDownloader()->maxConcurrentDownloads();
}

void WIWebImagePrefetcher::setMaxConcurrentDownloads(long count) {
    manager_->imageDownloader()->setMaxConcurrentDownloads(count);
}

void WIWebImagePrefetcher::prefetchURLs(std::vector<NSURL> urls) {
    prefetchURLs(std::move(urls), nullptr, nullptr);
}

void WIWebImagePrefetcher::prefetchURLs(std::vector<NSURL> urls, ProgressBlock progress,
                                        CompletionBlock completion) {
    cancelPrefetching();
    startedTime_ = Clock::wallTime();
    prefetchURLs_ = std::move(urls);
    progressBlock_ = std::move(progress);
    completionBlock_ = std::move(completion);
    if (prefetchURLs_.empty()) {
        // Taken out of the member before the call, so the block may start another list and set a
        // new completion.
        if (CompletionBlock done = std::exchange(completionBlock_, nullptr)) done(0, 0);
        return;
    }
    const long limit = maxConcurrentDownloads();
    // A negative limit starts the whole list at once.
    for (size_t i = 0;
         (limit < 0 || i < static_cast<size_t>(limit)) && requestedCount_ < prefetchURLs_.size();
         ++i)
        startPrefetchingAtIndex(i);
}

void WIWebImagePrefetcher::startPrefetchingAtIndex(size_t index) {
    // Several loads can end before their queued starts run: with 5 URLs and 3 running, three ends
    // queue three starts, and the third finds index 5 and stops here.
    if (index >= prefetchURLs_.size()) return;
    // Counted before the load, since a memory hit can complete inside the call and loadEnded would
    // then queue the same index again.
    ++requestedCount_;
    std::weak_ptr<WIWebImagePrefetcher> weak = weak_from_this();
    const uint64_t list = list_;
    manager_->downloadImageWithURL(
        prefetchURLs_[index], options_, nullptr,
        [weak, list, index](std::shared_ptr<UIImage> image, const std::optional<NSError>&,
                            WIImageCacheSource, bool finished, const std::optional<NSURL>&) {
            // Partial images don't count as an end.
            if (!finished) return;
            if (auto self = weak.lock()) self->loadEnded(list, index, image != nullptr);
        });
}

void WIWebImagePrefetcher::loadEnded(uint64_t list, size_t index, bool hadImage) {
    if (list != list_) return;
    auto self = shared_from_this();  // the blocks and the delegate may let go of us
    ++finishedCount_;
    const uint64_t total = prefetchURLs_.size();
    if (progressBlock_) progressBlock_(finishedCount_, total);
    if (!hadImage) ++skippedCount_;
    if (list != list_) return;  // the progress block started another list
    if (auto delegate = this->delegate())
        delegate->imagePrefetcherDidPrefetchURL(self, prefetchURLs_[index], finishedCount_, total);
    if (list != list_) return;

    if (prefetchURLs_.size() > requestedCount_) {
        std::weak_ptr<WIWebImagePrefetcher> weak = self;
        prefetcherQueue_->async([weak, list] {
            auto prefetcher = weak.lock();
            if (prefetcher && prefetcher->list_ == list)
                prefetcher->startPrefetchingAtIndex(prefetcher->requestedCount_);
        });
    } else if (finishedCount_ == requestedCount_) {
        reportStatus();
        if (CompletionBlock done = std::exchange(completionBlock_, nullptr))
            done(finishedCount_, skippedCount_);
    }
}

void WIWebImagePrefetcher::reportStatus() {
    const uint64_t total = prefetchURLs_.size();
    // With 5 URLs of which 2 gave no image, the delegate gets 3 and 2, whereas the completion
    // block gets 5 and 2.
    if (auto delegate = this->delegate())
        delegate->imagePrefetcherDidFinishWithTotalCount(shared_from_this(), total - skippedCount_,
                                                         skippedCount_);
}

void WIWebImagePrefetcher::cancelPrefetching() {
    ++list_;
    prefetchURLs_.clear();
    skippedCount_ = 0;
    requestedCount_ = 0;
    finishedCount_ = 0;
    manager_->cancelAll();
}
