#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NSCache.h"

class CGImage;

namespace detail {

// The thumbnails of the image picker's grid: each photo of a list of files drawn as the
// square a grid cell shows (the middle of the photo, upright, as wide as its shorter side)
// at `side` pixels, or smaller for a photo that is smaller.
//
// Work: a thumbnail is made only when asked for (want()), on the shared worker threads, in the
// order of the latest want(): photos in sight (grey cells) first, by two workers at the main
// thread's priority and by the low-priority workers, which then make the rows ahead and the
// refinements; those yield a core to the main thread while it draws a scroll. A JPEG is read by a
// scaled decode (CGImageSource::createThumbnailAtIndex at the DCT scale's own size), so a
// 12-megapixel photo costs a fraction of its full decode and never its full pixels; its middle
// square is then averaged down to the cell in one pass, not drawn down twice. A photo whose EXIF
// segment holds a camera's thumbnail is shown from it first, for the cost of a small decode; when
// that is visibly smaller than the cell it is a preview, made again from the photo once every photo
// wanted has something to show (isPreview()). A thumbnail made is kept as a small JPEG in the
// album's thumbnail folder (ALAssetsLibrary::thumbnailFolder) and read from there the next time,
// while the photo's file stays as it was. Each result reaches the main thread through the main
// queue, goes into a cache bounded by bytes (the least recently used out first), and is handed to
// the delivery. A photo that cannot be read is logged once, handed over as nullptr and not tried
// again.
// Lifetime: held by the grid; work under way when it goes finishes and is dropped.
// Thread: main thread only, except the figures, which any thread may read.
class PhotoThumbnails : public std::enable_shared_from_this<PhotoThumbnails> {
public:
    using Delivery = std::function<void(size_t index, const std::shared_ptr<CGImage>& image)>;
    static constexpr size_t kDefaultCacheLimit = size_t(24) << 20;

    PhotoThumbnails(std::vector<std::string> paths, size_t side, Delivery delivery);
    ~PhotoThumbnails();
    PhotoThumbnails(const PhotoThumbnails&) = delete;
    PhotoThumbnails& operator=(const PhotoThumbnails&) = delete;

    size_t side() const { return side_; }
    // The thumbnail of photo index when the cache holds it (a use, for the cache's order).
    std::shared_ptr<CGImage> thumbnail(size_t index) const;
    // Asks for the photos at indices, most wanted first, the first `inSight` of them in
    // sight: those that are neither cached, under way nor unreadable are queued in this
    // order, in place of what was queued before, so a photo no longer wanted is not started.
    void want(const std::vector<size_t>& indices, size_t inSight);

    size_t cacheLimit() const { return cache_.totalCostLimit(); }
    // Lowering the limit drops thumbnails at once.
    void setCacheLimit(size_t bytes) { cache_.setTotalCostLimit(bytes); }
    size_t cachedBytes() const { return cache_.totalCost(); }
    // Whether the thumbnail of photo index is a preview still to be refined.
    bool isPreview(size_t index) const { return previews_.count(index) > 0; }
    // Thumbnails made (or tried, for unreadable photos) since this object was made; a
    // preview counts when it is refined.
    size_t made() const { return shared_->made.load(std::memory_order_relaxed); }
    // Of those, thumbnails read from the thumbnail folder rather than made from the photo.
    size_t readStored() const { return shared_->readStored.load(std::memory_order_relaxed); }
    // Photos queued (or queued for refinement) or under way.
    size_t outstanding() const;
    // How many low-priority workers make thumbnails side by side: the cores this process
    // may run on, at most four, so that the main thread keeps room to draw.
    static size_t workerLimit();

    // Ahead of a picker: keeps in the thumbnail folder the thumbnails, side pixels wide, of
    // the album's first `count` photos that have none there, so that the picker's first
    // screen reads them instead of decoding photos at the tap. The work runs on the shared
    // low-priority threads, at most workerLimit() at a time, and keeps nothing in memory. A call
    // while earlier work is under way is ignored; an album the app may not read is left
    // alone. A grid made meanwhile takes over: the photos not yet started are left to it,
    // and it waits for those under way rather than decode them twice.
    // Thread: any.
    static void keepFirstPhotosAhead(size_t count, size_t side);
    // Whether work ahead is still running (for tests and benchmarks).
    static bool workingAhead();

private:
    // What the workers share with the main thread; outlives this object while they run.
    struct Shared {
        std::mutex m;
        std::vector<std::string> paths;
        size_t side = 0;
        std::deque<size_t> sight;   // photos in sight; guarded by m
        std::deque<size_t> queue;   // the others wanted; guarded by m
        std::deque<size_t> refine;  // previews to make again from the photo; guarded by m
        std::set<size_t> underWay;  // taken by a worker, not yet delivered; guarded by m
        size_t sightWorkers = 0;    // worker blocks running for sight; guarded by m
        size_t laterWorkers = 0;    // low-priority ones, for all three; guarded by m
        bool closed = false;        // guarded by m
        std::atomic<size_t> made{0};
        std::atomic<size_t> readStored{0};
    };
    struct Thumbnail {
        std::shared_ptr<CGImage> image;
        bool stored = false;   // read from the thumbnail folder
        bool preview = false;  // an EXIF thumbnail smaller than the cell, to be refined
    };
    // The photo's thumbnail from the thumbnail folder, else from its EXIF segment, else
    // made from the photo (and kept there when at the cell's size); a refinement only
    // makes it from the photo.
    static Thumbnail load(const std::string& path, size_t side, bool refining);
    static void workAhead();
    void startWorkers();
    // A worker block: for photos in sight only, or (low priority) for sight, then the
    // queue, then refine.
    static void work(const std::shared_ptr<Shared>& shared,
                     const std::weak_ptr<PhotoThumbnails>& owner, bool forSight);
    void deliver(size_t index, const std::shared_ptr<CGImage>& image, bool preview);

    const size_t side_;
    const std::shared_ptr<Shared> shared_;
    Delivery delivery_;
    std::set<size_t> unreadable_;
    std::set<size_t> previews_;  // cached as previews, not yet refined
    mutable NSCache<size_t, CGImage> cache_;
};

// The thumbnail of the photo in the file at path: its middle square, upright, side pixels
// wide (less for a smaller photo); nullptr when the file holds no readable image.
std::shared_ptr<CGImage> makePhotoThumbnail(const std::string& path, size_t side);

}  // namespace detail
