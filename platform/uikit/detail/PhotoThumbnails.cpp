#include "platform/uikit/detail/PhotoThumbnails.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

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
// thumbnail at this size (ALAssetsLibrary::thumbnailFolder, storedThumbnailPath), else the
// photo itself, and the thumbnail made is then kept there for the next time.
//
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

namespace {

// Stored thumbnails are JPEGs of this quality: about 12 KB for a cell of 184 pixels.
constexpr double kStoredQuality = 0.85;
// A stored thumbnail larger than this is no thumbnail of ours.
constexpr size_t kMaxStoredBytes = 1 << 20;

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

}  // namespace

PhotoThumbnails::Thumbnail PhotoThumbnails::load(const std::string& path, size_t side) {
    const std::string stored = storedThumbnailPath(path, side);
    if (stored.empty()) return {};
    if (auto image = readStoredThumbnail(stored, side)) return {std::move(image), true};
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
    assertMainThread();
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
        auto [image, wasStored] = load(shared->paths[index], shared->side);
        shared->made.fetch_add(1, std::memory_order_relaxed);
        if (wasStored) shared->readStored.fetch_add(1, std::memory_order_relaxed);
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
        NSLog("UIImagePickerController: the photo %s cannot be read",
              shared_->paths[index].c_str());
    }
    auto keep = shared_from_this();  // the delivery may drop the grid, and with it this
    if (delivery_) delivery_(index, image);
}

}  // namespace detail
