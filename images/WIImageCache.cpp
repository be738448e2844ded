/*
 * Stores images under text keys in memory and as files, and looks in memory before turning to the
 * file system. A store fills memory at once and queues the encoding and writing; an asynchronous
 * query that misses memory queues the read, refills memory and hops to the main queue. Synchronous
 * lookups do their file work on the calling thread, so they may miss a store that is still queued.
 * Instances must be owned by a shared_ptr, as the factory functions arrange, because the queued
 * blocks take shared_from_this.
 */
#include "images/WIImageCache.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "images/UIImage+ForceDecode.h"
#include "images/UIImage+MultiFormat.h"
#include "images/WIWebImageOperation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperation.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/security/CCDigest.h"
#include "platform/uikit/UIApplication.h"

// How the two levels relate.
//  (1) The memory level is filled by stores and by disk reads; it is never written to
//      disk. Its cost is pixels, so maxMemoryCost bounds memory, not entries.
//  (2) Every disk mutation, and every walk of the folder, runs on ioQueue_ in order, so
//      a clean never races a write and a size count sees a settled folder.
//  (3) Blocks on ioQueue_ hold the cache strongly: work that was asked for finishes
//      even when the caller lets go of the cache. Completions go to the main queue
//      asynchronously; nothing on ioQueue_ waits for the main thread.

namespace {
constexpr const char* kNamespacePrefix = "com.quorvelin.WIWebImageCache.";
constexpr const char* kIOQueueLabel = "com.quorvelin.WIWebImageCache";
constexpr uint8_t kPNGSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

void onMainQueue(std::function<void()> block) {
    if (block) DispatchQueue::main()->async(std::move(block));
}

bool hasAlpha(const UIImage& image) { return !image.CGImage()->isOpaque(); }
}  // namespace

std::shared_ptr<UIImage> WIImageApplyKeyScale(const std::string& key,
                                              const std::shared_ptr<UIImage>& image) {
    if (!image) return nullptr;
    // An animated image is rebuilt frame by frame with the same key, so the frames share one scale
    // and the duration carries over.
    if (!image->images().empty()) {
        std::vector<std::shared_ptr<UIImage>> frames;
        frames.reserve(image->images().size());
        for (const auto& frame : image->images())
            frames.push_back(WIImageApplyKeyScale(key, frame));
        return UIImage::animatedImageWithImages(std::move(frames), image->duration());
    }
    CGFloat scale = 1.0;
    if (key.size() >= 8 && key.substr(key.size() - 8, 5).find("@2x.") != std::string::npos)
        scale = 2.0;
    return UIImage::imageWithCGImage(image->CGImage(), scale, image->imageOrientation());
}

bool WIImageDataHasPNGSignature(const Data& data) {
    return data.length() >= sizeof kPNGSignature &&
           std::memcmp(data.bytes(), kPNGSignature, sizeof kPNGSignature) == 0;
}

// ---- creation ----

std::shared_ptr<WIImageCache> WIImageCache::sharedImageCache() {
    static PerDeviceInstance<WIImageCache> shared;
    return shared.get([] { return create(); });
}

std::shared_ptr<WIImageCache> WIImageCache::create() { return initWithNamespace("default"); }

std::shared_ptr<WIImageCache> WIImageCache::initWithNamespace(const std::string& ns) {
    std::shared_ptr<WIImageCache> cache(new WIImageCache(ns));
    // Done after construction because weak_from_this yields an empty pointer until a shared_ptr
    // owns the object; called from the constructor, the observers would never reach the cache.
    cache->observeApplication();
    return cache;
}

WIImageCache::WIImageCache(const std::string& ns)
    : memCache_(std::make_shared<MemoryCache>()), ioQueue_(DispatchQueue::create(kIOQueueLabel)) {
    const std::string fullNamespace = kNamespacePrefix + ns;
    memCache_->setName(fullNamespace);
    const std::vector<std::string> caches =
        NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    diskCachePath_ = stringByAppendingPathComponent(caches.empty() ? std::string() : caches.front(),
                                                    fullNamespace);
    // The sync call waits for the block, so fileManager_ is set before the constructor returns and
    // the raw this is not used later.
    ioQueue_->sync([this] { fileManager_ = std::make_shared<NSFileManager>(); });
}

WIImageCache::~WIImageCache() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void WIImageCache::observeApplication() {
    auto center = NSNotificationCenter::defaultCenter();
    // The handlers hold the cache weakly; a strong capture would let the notification center keep
    // it alive, and the destructor that removes the observers would not run.
    std::weak_ptr<WIImageCache> weak = weak_from_this();
    center->addObserver(
        this,
        [weak](const NSNotification&) {
            if (auto cache = weak.lock()) cache->clearMemory();
        },
        UIApplicationDidReceiveMemoryWarningNotification);
    center->addObserver(
        this,
        [weak](const NSNotification&) {
            if (auto cache = weak.lock()) cache->cleanDisk();
        },
        UIApplicationWillTerminateNotification);
    center->addObserver(
        this,
        [weak](const NSNotification&) {
            if (auto cache = weak.lock()) cache->backgroundCleanDisk();
        },
        UIApplicationDidEnterBackgroundNotification);
}

// ---- paths ----

void WIImageCache::addReadOnlyCachePath(const std::string& path) {
    std::lock_guard lock(customPathsMutex_);
    if (std::find(customPaths_.begin(), customPaths_.end(), path) == customPaths_.end())
        customPaths_.push_back(path);
}

std::vector<std::string> WIImageCache::customPaths() const {
    // A copy is returned so that the lock covers just the copying, and a search through the
    // folders reads files without blocking addReadOnlyCachePath.
    std::lock_guard lock(customPathsMutex_);
    return customPaths_;
}

std::string WIImageCache::cachePathForKey(const std::string& key, const std::string& folder) const {
    return stringByAppendingPathComponent(folder, cachedFileNameForKey(key));
}

std::string WIImageCache::defaultCachePathForKey(const std::string& key) const {
    return cachePathForKey(key, diskCachePath_);
}

std::string WIImageCache::cachedFileNameForKey(const std::string& key) {
    return CCDigest::md5(key).hexString();
}

// ---- storing ----

size_t WIImageCache::costOf(const UIImage& image) {
    const CGSize size = image.size();
    const CGFloat scale = image.scale();
    // The size is in points, so each side is multiplied by the scale to get pixels: 100 by 50
    // points at scale 2 costs 50 * 100 * 2 * 2 = 20000. A product that is not positive costs 0.
    const double pixels = size.height * size.width * scale * scale;
    return pixels > 0 ? static_cast<size_t>(pixels) : 0;
}

void WIImageCache::storeImage(const std::shared_ptr<UIImage>& image, bool recalculate,
                              std::shared_ptr<const Data> imageData, const std::string& key,
                              bool toDisk) {
    if (!image || key.empty()) return;
    memCache_->setObject(image, key, costOf(*image));
    if (!toDisk) return;
    ioQueue_->async([self = shared_from_this(), image, recalculate, data = std::move(imageData),
                     key]() mutable {
        // Encoding runs here, off the caller's thread. In the choice of format the null test must
        // stay first, since the tests after it dereference data.
        if (recalculate || !data) {
            // Data that is not PNG was most likely JPEG; but an image with alpha stays PNG
            // so that its transparency is not flattened away.
            const bool asPNG = !data || data->length() < sizeof kPNGSignature ||
                               WIImageDataHasPNGSignature(*data) || hasAlpha(*image);
            // An encoder that returns nothing leaves data null, and the block then ends without
            // touching an existing file; the caller's original bytes are not used as a fallback.
            std::optional<Data> encoded =
                asPNG ? image->PNGRepresentation() : image->JPEGRepresentation(1.0);
            data = encoded ? std::make_shared<const Data>(std::move(*encoded)) : nullptr;
        }
        if (!data) return;
        self->fileManager_->createDirectoryAtPath(self->diskCachePath_, true);
        // Stamped with the kit's clock, which the age limit is measured against.
        self->fileManager_->createFileAtPath(
            self->defaultCachePathForKey(key), *data,
            Value::dictionary({{NSFileModificationDate, Value::date(Clock::wallTime())}}));
    });
}

// ---- reading ----

bool WIImageCache::diskImageExistsWithKey(const std::string& key) const {
    if (key.empty()) return false;
    // Uses the default manager, as fileManager_ belongs to ioQueue_. The check does not wait for
    // that queue, so an image whose first write is still pending is reported as absent.
    return NSFileManager::defaultManager()->fileExistsAtPath(defaultCachePathForKey(key));
}

void WIImageCache::diskImageExistsWithKey(const std::string& key,
                                          CheckCacheCompletionBlock completion) {
    ioQueue_->async([self = shared_from_this(), key, completion = std::move(completion)] {
        const bool exists =
            !key.empty() && self->fileManager_->fileExistsAtPath(self->defaultCachePathForKey(key));
        if (completion) onMainQueue([completion, exists] { completion(exists); });
    });
}

std::shared_ptr<UIImage> WIImageCache::imageFromMemoryCacheForKey(const std::string& key) const {
    if (key.empty()) return nullptr;
    return memCache_->objectForKey(key);
}

std::shared_ptr<UIImage> WIImageCache::imageFromDiskCacheForKey(const std::string& key) {
    if (auto image = imageFromMemoryCacheForKey(key)) return image;
    std::shared_ptr<UIImage> image = diskImageForKey(key);
    if (image) memCache_->setObject(image, key, costOf(*image));
    return image;
}

std::optional<Data> WIImageCache::readImageFile(const std::string& path) const {
    // The size is checked before anything is read: a cache file is outside input too.
    const std::optional<Value> attributes =
        NSFileManager::defaultManager()->attributesOfItemAtPath(path);
    if (!attributes || (*attributes)[NSFileType].asString() != NSFileTypeRegular)
        return std::nullopt;
    const int64_t size = (*attributes)[NSFileSize].integerValue();
    if (size < 0 || static_cast<uint64_t>(size) > WIWebImageMaxDataLength) return std::nullopt;
    std::optional<Data> data = dataWithContentsOfFile(path);
    // The file may have grown between the attribute lookup and the read, so the limit is applied
    // again to the bytes in hand.
    if (data && data->length() > WIWebImageMaxDataLength) return std::nullopt;
    return data;
}

std::optional<Data> WIImageCache::diskImageDataBySearchingAllPathsForKey(
    const std::string& key) const {
    if (key.empty()) return std::nullopt;
    // A file rejected by readImageFile counts as not found, so the search moves on to the
    // read-only folders instead of stopping.
    if (auto data = readImageFile(defaultCachePathForKey(key))) return data;
    for (const std::string& folder : customPaths())
        if (auto data = readImageFile(cachePathForKey(key, folder))) return data;
    return std::nullopt;
}

std::shared_ptr<UIImage> WIImageCache::diskImageForKey(const std::string& key) const {
    const std::optional<Data> data = diskImageDataBySearchingAllPathsForKey(key);
    if (!data) return nullptr;
    std::shared_ptr<UIImage> image = scaledImageForKey(key, wi_imageWithData(*data));
    if (image && shouldDecompressImages()) image = decodedImageWithImage(image);
    return image;
}

std::shared_ptr<NSOperation> WIImageCache::queryDiskCacheForKey(const std::string& key,
                                                                QueryCompletedBlock done) {
    if (!done) return nullptr;
    if (key.empty()) {
        done(nullptr, WIImageCacheSourceNone);
        return nullptr;
    }
    if (std::shared_ptr<UIImage> image = imageFromMemoryCacheForKey(key)) {
        done(std::move(image), WIImageCacheSourceMemory);
        return nullptr;
    }
    // The operation is not started here; it serves as a cancel flag shared by the caller and the
    // queued block.
    auto token = std::make_shared<NSOperation>();
    ioQueue_->async([self = shared_from_this(), token, key, done = std::move(done)] {
        // The flag is read at this one point. A cancel that arrives once the disk read has begun
        // does not hold back done.
        if (token->isCancelled()) return;
        std::shared_ptr<UIImage> image = self->diskImageForKey(key);
        if (image) self->memCache_->setObject(image, key, costOf(*image));
        // A miss also arrives with the disk source, so the image pointer, not the source, tells a
        // hit from a miss.
        onMainQueue([done, image] { done(image, WIImageCacheSourceDisk); });
    });
    return token;
}

// ---- removing ----

void WIImageCache::removeImageForKey(const std::string& key, bool fromDisk,
                                     NoParamsBlock completion) {
    if (key.empty()) return;
    memCache_->removeObjectForKey(key);
    if (!fromDisk) {
        if (completion) completion();
        return;
    }
    ioQueue_->async([self = shared_from_this(), key, completion = std::move(completion)] {
        // The path is the one in the cache's own folder; copies in the read-only folders stay, so
        // a later disk lookup can still find the key there.
        self->fileManager_->removeItemAtPath(self->defaultCachePathForKey(key));
        onMainQueue(completion);
    });
}

// ---- clearing and cleaning ----

void WIImageCache::clearMemory() { memCache_->removeAllObjects(); }

void WIImageCache::clearDiskOnCompletion(NoParamsBlock completion) {
    ioQueue_->async([self = shared_from_this(), completion = std::move(completion)] {
        self->fileManager_->removeItemAtPath(self->diskCachePath_);
        self->fileManager_->createDirectoryAtPath(self->diskCachePath_, true);
        onMainQueue(completion);
    });
}

void WIImageCache::cleanDiskWithCompletionBlock(NoParamsBlock completion) {
    ioQueue_->async([self = shared_from_this(), completion = std::move(completion)] {
        struct Kept {
            std::string path;
            double modified;
            uint64_t size;
        };
        const std::vector<std::string> keys = {NSURLIsDirectoryKey, NSURLContentModificationDateKey,
                                               NSURLTotalFileAllocatedSizeKey};
        // With the clock at 1000000 and the default age of 604800 the cut-off is 395200. A file
        // stamped exactly 395200 is already expired, because the comparison below includes
        // equality.
        const double expiration = Clock::wallTime() - static_cast<double>(self->maxCacheAge());
        std::vector<std::string> expired;
        std::vector<Kept> kept;
        uint64_t total = 0;
        if (auto walk = self->fileManager_->enumeratorAtURL(
                NSURL::fileURLWithPath(self->diskCachePath_, true), keys,
                NSDirectoryEnumerator::NSDirectoryEnumerationSkipsHiddenFiles)) {
            while (std::optional<NSURL> url = walk->nextURL()) {
                const std::optional<Value> values = resourceValuesForKeys(*url, keys);
                if (!values || (*values)[NSURLIsDirectoryKey].boolValue()) continue;
                const Value& modified = (*values)[NSURLContentModificationDateKey];
                if (modified.isDate() && modified.dateValue() <= expiration) {
                    expired.push_back(url->path());
                    continue;
                }
                const uint64_t size =
                    static_cast<uint64_t>((*values)[NSURLTotalFileAllocatedSizeKey].integerValue());
                total += size;
                kept.push_back(Kept{url->path(), modified.dateValue(), size});
            }
        }
        // Deletion waits until the walk is over, so the enumerator does not run over a folder that
        // is changing under it.
        for (const std::string& path : expired) self->fileManager_->removeItemAtPath(path);

        const uint64_t budget = self->maxCacheSize();
        // With a budget of 100 and files of 30, 40, 25 and 25 from oldest to newest, the total of
        // 120 is too large and the target is 50. Removing 30 leaves 90, removing 40 leaves 50,
        // which is not below the target, and removing 25 leaves 25 and ends the loop.
        if (budget > 0 && total > budget) {
            const uint64_t target = budget / 2;
            std::stable_sort(kept.begin(), kept.end(),
                             [](const Kept& a, const Kept& b) { return a.modified < b.modified; });
            for (const Kept& file : kept) {
                // A failed delete does not lower the total, so the loop goes on to newer files to
                // make up for it.
                if (self->fileManager_->removeItemAtPath(file.path)) {
                    total -= file.size;
                    if (total < target) break;
                }
            }
        }
        onMainQueue(completion);
    });
}

void WIImageCache::backgroundCleanDisk() {
    auto application = UIApplication::sharedApplication();
    // Both the expiration handler and the completion end the task; whichever comes
    // first ends it, the other finds it invalid.
    auto task = std::make_shared<std::atomic<UIBackgroundTaskIdentifier>>(UIBackgroundTaskInvalid);
    auto end = [weakApplication = std::weak_ptr<UIApplication>(application), task] {
        // The exchange reads and clears the identifier in one step; with a separate load and
        // store, both callers could see it as valid and end the task twice.
        const UIBackgroundTaskIdentifier id = task->exchange(UIBackgroundTaskInvalid);
        if (id == UIBackgroundTaskInvalid) return;
        if (auto app = weakApplication.lock()) app->endBackgroundTask(id);
    };
    // The identifier is stored before the clean is queued, so the clean's completion cannot run
    // ahead of it and leave the task open. If the identifier is invalid, end does nothing and the
    // clean still goes ahead.
    task->store(application->beginBackgroundTaskWithExpirationHandler(end));
    cleanDiskWithCompletionBlock(end);
}

// ---- sizes ----

uint64_t WIImageCache::getSize() const {
    uint64_t size = 0;
    // The block finishes before sync returns, so it can add to the local by reference. Sizes here
    // are not the allocated sizes that cleaning adds up, so the two totals can differ.
    ioQueue_->sync([this, &size] {
        auto walk = NSFileManager::defaultManager()->enumeratorAtPath(diskCachePath_);
        if (!walk) return;
        while (walk->nextObject())
            size += static_cast<uint64_t>(walk->fileAttributes()[NSFileSize].integerValue());
    });
    return size;
}

uint64_t WIImageCache::getDiskCount() const {
    uint64_t count = 0;
    ioQueue_->sync([this, &count] {
        auto walk = NSFileManager::defaultManager()->enumeratorAtPath(diskCachePath_);
        if (!walk) return;
        while (walk->nextObject()) ++count;
    });
    return count;
}

void WIImageCache::calculateSizeWithCompletionBlock(CalculateSizeBlock completion) {
    ioQueue_->async([self = shared_from_this(), completion = std::move(completion)] {
        uint64_t count = 0, total = 0;
        const std::vector<std::string> keys = {NSURLFileSizeKey};
        if (auto walk = self->fileManager_->enumeratorAtURL(
                NSURL::fileURLWithPath(self->diskCachePath_, true), keys,
                NSDirectoryEnumerator::NSDirectoryEnumerationSkipsHiddenFiles)) {
            while (std::optional<NSURL> url = walk->nextURL()) {
                // Counted before the attributes are fetched, so an entry whose size cannot be read
                // adds to the count and nothing to the total.
                ++count;
                if (const std::optional<Value> values = resourceValuesForKeys(*url, keys))
                    total += static_cast<uint64_t>((*values)[NSURLFileSizeKey].integerValue());
            }
        }
        if (completion) onMainQueue([completion, count, total] { completion(count, total); });
    });
}
