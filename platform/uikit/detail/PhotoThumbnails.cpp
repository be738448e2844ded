#include "platform/uikit/detail/PhotoThumbnails.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/MainThread.h"

// Where thumbnails come from: the album's thumbnail folder when it holds this photo's
// thumbnail at this size (ALAssetsLibrary::thumbnailFolder, storedThumbnailPath); else the
// thumbnail a camera keeps in the photo's EXIF segment, read from the file's first bytes;
// else the photo itself by a scaled decode. What is made at the cell's size is kept in the
// folder for the next time. An EXIF thumbnail visibly smaller than the cell is a preview:
// shown at once, then made again from the photo (a refinement) and replaced.
//
// How the work moves. The main thread fills Shared::sight, Shared::queue and Shared::refine
// (want()) and starts worker blocks: at most kSightWorkers on the high-priority global
// queue, which take only photos in sight, and at most workerLimit() on the low-priority
// one, which take the first photo in sight, else the queue's first, else the first
// refinement. A worker makes the thumbnail with no lock held, posts it to the main queue
// and takes the next, until its queues are empty. A grey cell so never waits behind a
// photo out of sight or a refinement. The low queue's threads give the main thread a core
// when it wakes to draw (DispatchQueue.h): beside busy processes a brisk scroll then keeps
// its frames, and cells coming into sight may stay grey a moment longer.
//  (1) A photo is in at most one of: sight, the queue, refine, underWay, unreadable_; the
//      cache may hold it meanwhile only as a preview (previews_). A worker moves it from its
//      queue to underWay; only the main thread's delivery takes it out of underWay, in the
//      same turn that caches it, so want() never queues a photo whose thumbnail is on its
//      way to the main thread.
//  (2) Shared::sightWorkers and laterWorkers count the worker blocks that will still look
//      at their queues; a worker leaves only after seeing its queues empty under the lock,
//      so work queued while its kind runs all the blocks it may is always served.
//  (3) A worker holds the owner weakly: results that come after the grid went are dropped.
//
// Work ahead of a picker (keepFirstPhotosAhead) has a queue of its own, process-wide (Ahead):
// its workers only store thumbnails. A grid, when made, empties that queue; a grid worker
// about to load a photo that an ahead worker is making waits for it, then reads what it
// stored.

namespace detail {

namespace {

// Stored thumbnails are JPEGs of this quality: about 12 KB for a cell of 184 pixels.
constexpr double kStoredQuality = 0.85;
// A stored thumbnail larger than this is no thumbnail of ours.
constexpr size_t kMaxStoredBytes = 1 << 20;
// The first bytes of a photo, where its EXIF segment (at most 64 KB) lies.
constexpr size_t kHeadBytes = 96 << 10;
// Workers at the main thread's priority for photos in sight; the others yield to it.
constexpr size_t kSightWorkers = 2;
// An EXIF thumbnail whose square is at least this share of the cell looks as sharp as one
// made from the photo; a smaller one is drawn up, visibly soft, and is only a preview.
constexpr double kSharpShare = 0.9;

// Where the thumbnail of the photo at path, side pixels wide, is kept: named after the
// photo's file name, its length and its change time, so a photo written anew under the
// same name is not shown with its predecessor's thumbnail. Empty when the photo is gone.
std::string storedThumbnailPath(const std::string& path, size_t side) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return {};
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const long long changed =
        static_cast<long long>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec;
    return ALAssetsLibrary::thumbnailFolder() + "/" + name + "-" + std::to_string(side) + "-" +
           std::to_string(facts.st_size) + "-" + std::to_string(changed) + ".jpg";
}

// The stored thumbnail, when there is one that reads as a square of at most side pixels.
std::shared_ptr<CGImage> readStoredThumbnail(const std::string& stored, size_t side) {
    auto bytes = dataWithContentsOfFile(stored);
    if (!bytes || bytes->length() > kMaxStoredBytes) return nullptr;
    auto image =
        CGImageSource::createWithData(std::move(*bytes), side * side)->createImageAtIndex(0);
    if (!image || image->width() != image->height() || image->width() > side) return nullptr;
    return image;
}

void storeThumbnail(const std::string& stored, const std::shared_ptr<CGImage>& image) {
    const auto bytes = UIImage::imageWithCGImage(image)->JPEGRepresentation(kStoredQuality);
    std::error_code ignored;
    std::filesystem::create_directories(ALAssetsLibrary::thumbnailFolder(), ignored);
    if (!bytes || !writeToFile(*bytes, stored, true))
        NSLog("UIImagePickerController: a thumbnail could not be kept in %s", stored.c_str());
}

// The middle square of image, as wide as its shorter side, brought down to side pixels
// (never up) in one pass: each pixel the average of the area of the square it covers, with
// partly covered pixels weighed by their share. Averaging premultiplied pixels is exact.
std::shared_ptr<CGImage> middleSquare(const CGImage& image, size_t side) {
    const size_t w = image.width(), h = image.height(), square = std::min(w, h);
    const size_t out = std::min(side, square);
    const size_t left = (w - square) / 2, top = (h - square) / 2;
    // The source pixels each output pixel of a row (or column) covers, with their weights.
    struct Tap {
        size_t first = 0;
        std::vector<float> weights;
    };
    const double step = static_cast<double>(square) / static_cast<double>(out);
    std::vector<Tap> taps(out);
    for (size_t i = 0; i < out; ++i) {
        const double from = static_cast<double>(i) * step, to = from + step;
        Tap& tap = taps[i];
        tap.first = static_cast<size_t>(from);
        const size_t last = std::min(square, static_cast<size_t>(std::ceil(to)));
        for (size_t s = tap.first; s < last; ++s) {
            const double covered = std::min(to, double(s + 1)) - std::max(from, double(s));
            tap.weights.push_back(static_cast<float>(covered / step));
        }
    }
    // Across first, into a row of floats per source row of the square; then down.
    const uint8_t* pixels = image.data();
    const size_t stride = image.bytesPerRow();
    std::vector<float> across(square * out * 4);
    for (size_t y = 0; y < square; ++y) {
        const uint8_t* row = pixels + (top + y) * stride + left * 4;
        float* into = &across[y * out * 4];
        for (size_t x = 0; x < out; ++x) {
            float sum[4] = {0, 0, 0, 0};
            const uint8_t* p = row + taps[x].first * 4;
            for (float weight : taps[x].weights) {
                for (int c = 0; c < 4; ++c) sum[c] += weight * p[c];
                p += 4;
            }
            for (int c = 0; c < 4; ++c) into[x * 4 + c] = sum[c];
        }
    }
    std::unique_ptr<uint8_t[]> result(new uint8_t[out * out * 4]);
    std::vector<float> sum(out * 4);
    for (size_t y = 0; y < out; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        size_t s = taps[y].first;
        for (float weight : taps[y].weights) {
            const float* from = &across[s++ * out * 4];
            for (size_t i = 0; i < out * 4; ++i) sum[i] += weight * from[i];
        }
        uint8_t* row = &result[y * out * 4];
        for (size_t i = 0; i < out * 4; ++i)
            row[i] = static_cast<uint8_t>(std::clamp(sum[i] + 0.5f, 0.0f, 255.0f));
    }
    return CGImage::createWithBuffer(out, out, std::move(result), image.bitmapInfo());
}

// The middle square of the thumbnail the photo's EXIF segment holds, at most side pixels;
// nullptr when there is none, or when its shape is not the photo's: a camera that letterboxes
// its thumbnails would show bars, and one left lying across a photo an editor turned would
// show it sideways.
std::shared_ptr<CGImage> embeddedThumbnail(const std::string& path, size_t side) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> head(kHeadBytes);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
    const auto source = CGImageSource::createWithData(Data(std::move(head)));
    auto image = source->createEmbeddedThumbnailAtIndex(0, true);
    if (!image) return nullptr;
    if (const auto photo = source->copyPropertiesAtIndex(0)) {
        // Both upright: the thumbnail comes turned by the photo's orientation already.
        const bool across = photo->orientation && *photo->orientation >= 5;
        const double width = double(across ? photo->pixelHeight : photo->pixelWidth);
        const double height = double(across ? photo->pixelWidth : photo->pixelHeight);
        if (width <= 0 || height <= 0) return nullptr;
        const double stored = width / height;
        const double small = double(image->width()) / double(image->height());
        if (std::abs(stored - small) > 0.02 * stored) return nullptr;
    }
    return middleSquare(*image, side);
}

// The work ahead of a picker, one run at a time for the whole process. Never destroyed: a
// worker may still be running when the program ends.
struct Ahead {
    std::mutex m;
    // A photo left underWay. A grid worker waits on it only while an ahead worker, busy
    // itself, makes that photo, so the test clock sees the process busy either way.
    std::condition_variable stored;
    std::deque<std::string> queue;   // guarded by m
    std::set<std::string> underWay;  // guarded by m
    size_t side = 0;                 // guarded by m
    size_t workers = 0;              // worker blocks running; guarded by m
    size_t grids = 0;                // grids made so far; guarded by m
};

Ahead& ahead() {
    static Ahead* const shared = new Ahead;
    return *shared;
}

// Waits while an ahead worker is making the thumbnail of the photo at path.
void waitForAhead(const std::string& path) {
    Ahead& a = ahead();
    std::unique_lock lock(a.m);
    a.stored.wait(lock, [&] { return a.underWay.count(path) == 0; });
}

}  // namespace

void PhotoThumbnails::keepFirstPhotosAhead(size_t count, size_t side) {
    const auto status = ALAssetsLibrary::authorizationStatus();
    if (count == 0 || side == 0 || status == ALAssetsLibrary::ALAuthorizationStatusDenied ||
        status == ALAssetsLibrary::ALAuthorizationStatusRestricted)
        return;
    Ahead& a = ahead();
    size_t grids;
    {
        std::lock_guard lock(a.m);
        if (a.workers > 0) return;
        a.workers = 1;
        a.side = side;
        grids = a.grids;
    }
    DispatchQueue::global(DispatchQueue::Priority::Low)->async([count, grids] {
        auto paths = ALAssetsLibrary::savedPhotoPaths();
        paths.resize(std::min(count, paths.size()));
        Ahead& work = ahead();
        size_t more = 0;
        {
            std::lock_guard lock(work.m);
            if (work.grids == grids) work.queue.assign(paths.begin(), paths.end());
            while (work.workers < workerLimit() && work.workers < work.queue.size()) {
                ++work.workers;
                ++more;
            }
        }
        for (size_t i = 0; i < more; ++i)
            DispatchQueue::global(DispatchQueue::Priority::Low)->async(workAhead);
        workAhead();
    });
}

bool PhotoThumbnails::workingAhead() {
    Ahead& a = ahead();
    std::lock_guard lock(a.m);
    return a.workers > 0;
}

void PhotoThumbnails::workAhead() {
    Ahead& a = ahead();
    for (;;) {
        std::string path;
        size_t side;
        {
            std::lock_guard lock(a.m);
            if (a.queue.empty()) {
                --a.workers;
                return;
            }
            path = std::move(a.queue.front());
            a.queue.pop_front();
            a.underWay.insert(path);
            side = a.side;
        }
        // A photo with a thumbnail in the folder is left as it is; one whose camera
        // thumbnail is only a preview is made from the photo, as the grid would refine it.
        const std::string stored = storedThumbnailPath(path, side);
        std::error_code ignored;
        if (!stored.empty() && !std::filesystem::exists(stored, ignored)) {
            if (load(path, side, false).preview) load(path, side, true);
        }
        std::lock_guard lock(a.m);
        a.underWay.erase(path);
        a.stored.notify_all();
    }
}

PhotoThumbnails::Thumbnail PhotoThumbnails::load(const std::string& path, size_t side,
                                                 bool refining) {
    const std::string stored = storedThumbnailPath(path, side);
    if (stored.empty()) return {};
    if (!refining) {
        if (auto image = readStoredThumbnail(stored, side)) return {std::move(image), true};
        if (auto image = embeddedThumbnail(path, side)) {
            const bool preview = double(image->width()) < kSharpShare * double(side);
            if (!preview) storeThumbnail(stored, image);
            return {std::move(image), false, preview};
        }
    }
    auto image = makePhotoThumbnail(path, side);
    if (image) storeThumbnail(stored, image);
    return {std::move(image), false};
}

std::shared_ptr<CGImage> makePhotoThumbnail(const std::string& path, size_t side) {
    auto source = CGImageSource::createWithURL(NSURL::fileURLWithPath(path));
    if (!source) return nullptr;
    const auto properties = source->copyPropertiesAtIndex(0);
    if (!properties || properties->pixelWidth == 0 || properties->pixelHeight == 0) return nullptr;
    const size_t shorter = std::min(properties->pixelWidth, properties->pixelHeight);
    const size_t longer = std::max(properties->pixelWidth, properties->pixelHeight);
    // The smallest scale of the JPEG's DCT that keeps the shorter side at `side` or more,
    // asked for at exactly the size that scale decodes to: the image comes back as the
    // decoder made it, not drawn down once more (only turned upright when it must be).
    size_t denominator = 1;
    for (size_t d : {8, 4, 2}) {
        if ((shorter + d - 1) / d >= side) {
            denominator = d;
            break;
        }
    }
    CGImageSource::ThumbnailOptions options;
    options.createThumbnailWithTransform = true;
    options.createThumbnailFromImageAlways = true;
    options.thumbnailMaxPixelSize = static_cast<double>((longer + denominator - 1) / denominator);
    auto image = source->createThumbnailAtIndex(0, options);
    if (!image) return nullptr;
    return middleSquare(*image, side);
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
    // The grid asks for its photos in the order it shows them: what ahead work has not
    // started is left to it.
    Ahead& a = ahead();
    std::lock_guard lock(a.m);
    a.queue.clear();
    ++a.grids;
}

PhotoThumbnails::~PhotoThumbnails() {
    std::lock_guard lock(shared_->m);
    shared_->closed = true;
    shared_->sight.clear();
    shared_->queue.clear();
}

std::shared_ptr<CGImage> PhotoThumbnails::thumbnail(size_t index) const {
    return cache_.objectForKey(index);
}

size_t PhotoThumbnails::outstanding() const {
    std::lock_guard lock(shared_->m);
    return shared_->sight.size() + shared_->queue.size() + shared_->refine.size() +
           shared_->underWay.size();
}

void PhotoThumbnails::want(const std::vector<size_t>& indices, size_t inSight) {
    assertMainThread();
    std::deque<size_t> sight, queue, refine;
    for (size_t i = 0; i < indices.size(); ++i) {
        const size_t index = indices[i];
        if (index >= shared_->paths.size() || unreadable_.count(index)) continue;
        if (!cache_.objectForKey(index))
            (i < inSight ? sight : queue).push_back(index);
        else if (previews_.count(index))
            refine.push_back(index);
    }
    {
        std::lock_guard lock(shared_->m);
        const auto underWay = [&](size_t index) { return shared_->underWay.count(index) > 0; };
        std::erase_if(sight, underWay);
        std::erase_if(queue, underWay);
        std::erase_if(refine, underWay);
        shared_->sight = std::move(sight);
        shared_->queue = std::move(queue);
        shared_->refine = std::move(refine);
    }
    startWorkers();
}

void PhotoThumbnails::startWorkers() {
    size_t forSight = 0, forLater = 0;
    {
        std::lock_guard lock(shared_->m);
        const auto add = [](size_t& workers, size_t work, size_t limit, size_t& start) {
            while (workers < limit && workers < work) {
                ++workers;  // (2)
                ++start;
            }
        };
        add(shared_->sightWorkers, shared_->sight.size(), kSightWorkers, forSight);
        add(shared_->laterWorkers,
            shared_->sight.size() + shared_->queue.size() + shared_->refine.size(), workerLimit(),
            forLater);
    }
    for (size_t i = 0; i < forSight + forLater; ++i) {
        const bool sight = i < forSight;
        DispatchQueue::global(sight ? DispatchQueue::Priority::High : DispatchQueue::Priority::Low)
            ->async([shared = shared_, owner = weak_from_this(), sight] {
                work(shared, owner, sight);
            });
    }
}

void PhotoThumbnails::work(const std::shared_ptr<Shared>& shared,
                           const std::weak_ptr<PhotoThumbnails>& owner, bool forSight) {
    for (;;) {
        size_t index;
        bool refining;
        {
            std::lock_guard lock(shared->m);
            const bool done = shared->sight.empty() &&
                              (forSight || (shared->queue.empty() && shared->refine.empty()));
            if (shared->closed || done) {
                --(forSight ? shared->sightWorkers : shared->laterWorkers);  // (2)
                return;
            }
            refining = shared->sight.empty() && shared->queue.empty();
            auto& from = !shared->sight.empty() ? shared->sight
                         : refining             ? shared->refine
                                                : shared->queue;
            index = from.front();
            from.pop_front();
            shared->underWay.insert(index);  // (1)
        }
        waitForAhead(shared->paths[index]);
        auto [image, wasStored, preview] = load(shared->paths[index], shared->side, refining);
        if (!preview) shared->made.fetch_add(1, std::memory_order_relaxed);
        if (wasStored) shared->readStored.fetch_add(1, std::memory_order_relaxed);
        DispatchQueue::main()->async([owner, index, image = std::move(image), preview = preview] {
            if (auto thumbnails = owner.lock()) thumbnails->deliver(index, image, preview);  // (3)
        });
    }
}

void PhotoThumbnails::deliver(size_t index, const std::shared_ptr<CGImage>& image, bool preview) {
    {
        std::lock_guard lock(shared_->m);
        shared_->underWay.erase(index);  // (1)
    }
    const bool hadPreview = previews_.erase(index) > 0;
    if (image) {
        cache_.setObject(image, index, image->bytesPerRow() * image->height());
        if (preview) {
            previews_.insert(index);
            {
                std::lock_guard lock(shared_->m);
                shared_->refine.push_back(index);  // behind the previews still queued
            }
            startWorkers();
        }
    } else {
        // A photo whose preview came but whose pixels cannot be decoded keeps the preview.
        if (!hadPreview) unreadable_.insert(index);
        NSLog("UIImagePickerController: the photo %s cannot be read",
              shared_->paths[index].c_str());
        if (hadPreview) return;
    }
    auto keep = shared_from_this();  // the delivery may drop the grid, and with it this
    if (delivery_) delivery_(index, image);
}

}  // namespace detail
