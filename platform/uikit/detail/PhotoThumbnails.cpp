#include "platform/uikit/detail/PhotoThumbnails.h"

#include <sched.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/uikit/detail/MainThread.h"

// How the work moves. The main thread fills Shared::queue (want()) and starts worker blocks
// on a global queue while fewer than workerLimit() run; a worker takes the queue's first
// photo, makes its thumbnail with no lock held, posts it to the main queue and takes the
// next, until the queue is empty.
//  (1) A photo is in at most one of: the queue, underWay, the cache, unreadable_. A worker
//      moves it from the queue to underWay; only the main thread's delivery takes it out of
//      underWay, in the same turn that caches it, so want() never queues a photo whose
//      thumbnail is on its way to the main thread.
//  (2) Shared::workers counts the worker blocks that will still look at the queue; a
//      worker leaves only after seeing the queue empty under the lock, so a want() that
//      queues photos while workers == workerLimit() is always served.
//  (3) A worker holds the owner weakly: results that come after the grid went are dropped.

namespace detail {

std::shared_ptr<CGImage> makePhotoThumbnail(const std::string& path, size_t side) {
    auto source = CGImageSource::createWithURL(NSURL::fileURLWithPath(path));
    if (!source) return nullptr;
    const auto properties = source->copyPropertiesAtIndex(0);
    if (!properties || properties->pixelWidth == 0 || properties->pixelHeight == 0) return nullptr;
    const double shorter = static_cast<double>(std::min(properties->pixelWidth, properties->pixelHeight));
    const double longer = static_cast<double>(std::max(properties->pixelWidth, properties->pixelHeight));
    // The longer side that brings the shorter one to `side`: the middle square is then cut
    // without scaling again.
    CGImageSource::ThumbnailOptions options;
    options.createThumbnailWithTransform = true;
    options.createThumbnailFromImageAlways = true;
    options.thumbnailMaxPixelSize = std::ceil(static_cast<double>(side) * longer / shorter);
    auto image = source->createThumbnailAtIndex(0, options);
    if (!image) return nullptr;
    const size_t w = image->width(), h = image->height(), square = std::min(w, h);
    if (w == h) return image;
    return image->createWithImageInRect(CGRect::make(static_cast<CGFloat>((w - square) / 2),
                                                     static_cast<CGFloat>((h - square) / 2),
                                                     static_cast<CGFloat>(square),
                                                     static_cast<CGFloat>(square)));
}

size_t PhotoThumbnails::workerLimit() {
    static const size_t limit = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        return static_cast<size_t>(std::clamp(cores, 1, 4));
    }();
    return limit;
}

PhotoThumbnails::PhotoThumbnails(std::vector<std::string> paths, size_t side, Delivery delivery)
    : side_(side), shared_(std::make_shared<Shared>()), delivery_(std::move(delivery)) {
    shared_->paths = std::move(paths);
    shared_->side = side;
    cache_.setName("com.vesk.image-picker.thumbnails");
    cache_.setTotalCostLimit(kDefaultCacheLimit);
}

PhotoThumbnails::~PhotoThumbnails() {
    std::lock_guard lock(shared_->m);
    shared_->closed = true;
    shared_->queue.clear();
}

std::shared_ptr<CGImage> PhotoThumbnails::thumbnail(size_t index) const {
    return cache_.objectForKey(index);
}

size_t PhotoThumbnails::outstanding() const {
    std::lock_guard lock(shared_->m);
    return shared_->queue.size() + shared_->underWay.size();
}

void PhotoThumbnails::want(const std::vector<size_t>& indices) {
    detail::assertMainThread();
    std::deque<size_t> queue;
    for (size_t index : indices) {
        if (index >= shared_->paths.size() || unreadable_.count(index) ||
            cache_.objectForKey(index))
            continue;
        queue.push_back(index);
    }
    size_t start = 0;
    {
        std::lock_guard lock(shared_->m);
        std::erase_if(queue, [&](size_t index) { return shared_->underWay.count(index) > 0; });
        shared_->queue = std::move(queue);
        while (shared_->workers < workerLimit() && shared_->workers < shared_->queue.size()) {
            ++shared_->workers;  // (2)
            ++start;
        }
    }
    for (size_t i = 0; i < start; ++i) {
        DispatchQueue::global(DispatchQueue::Priority::High)
            ->async([shared = shared_, owner = weak_from_this()] { work(shared, owner); });
    }
}

void PhotoThumbnails::work(const std::shared_ptr<Shared>& shared,
                           const std::weak_ptr<PhotoThumbnails>& owner) {
    for (;;) {
        size_t index;
        {
            std::lock_guard lock(shared->m);
            if (shared->closed || shared->queue.empty()) {
                --shared->workers;  // (2)
                return;
            }
            index = shared->queue.front();
            shared->queue.pop_front();
            shared->underWay.insert(index);  // (1)
        }
        auto image = makePhotoThumbnail(shared->paths[index], shared->side);
        shared->made.fetch_add(1, std::memory_order_relaxed);
        DispatchQueue::main()->async([owner, index, image = std::move(image)] {
            if (auto thumbnails = owner.lock()) thumbnails->deliver(index, image);  // (3)
        });
    }
}

void PhotoThumbnails::deliver(size_t index, const std::shared_ptr<CGImage>& image) {
    {
        std::lock_guard lock(shared_->m);
        shared_->underWay.erase(index);  // (1)
    }
    if (image) {
        cache_.setObject(image, index, image->bytesPerRow() * image->height());
    } else {
        unreadable_.insert(index);
        NSLog("UIImagePickerController: the photo %s cannot be read", shared_->paths[index].c_str());
    }
    auto keep = shared_from_this();  // the delivery may drop the grid, and with it this
    if (delivery_) delivery_(index, image);
}

}  // namespace detail
