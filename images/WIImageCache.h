#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSCache.h"
#include "platform/graphics/UIImage.h"

class DispatchQueue;
class NSFileManager;
class NSOperation;

// Where an image handed to a caller came from.
enum WIImageCacheSource : int64_t {
    WIImageCacheSourceNone = 0,    // not found, or downloaded
    WIImageCacheSourceDisk = 1,    // read from the disk cache
    WIImageCacheSourceMemory = 2,  // from the memory cache
};

// The image for a key with the scale its key names: 2 when "@2x." begins 8 or 7
// characters before the end of the key (a name ending "@2x.png" or "@2x.jpeg"), else 1;
// same bitmap and orientation. Each frame of an animated image is scaled the same way.
std::shared_ptr<UIImage> WIImageApplyKeyScale(const std::string& key,
                                              const std::shared_ptr<UIImage>& image);

// Whether the data begins with the 8-byte PNG signature 89 50 4E 47 0D 0A 1A 0A.
bool WIImageDataHasPNGSignature(const Data& data);

// The two-level store of images fetched by URL: a memory level (an NSCache weighted by
// pixel count) and a disk level (one file per key under the app's Caches folder, in
// "com.quorvelin.WIWebImageCache.<namespace>", named by the 32 lower-case hex digits of
// the MD5 of the key, without extension, holding the encoded image).
//
// Keys are URL texts; an empty key stands for no key.
//
// Threads: every disk write, delete, clean and size count runs on the serial I/O queue
// ("com.quorvelin.WIWebImageCache"); the memory level is safe from any thread. Every
// completion block runs on the main queue, except the immediate answers the methods
// name. Disk images are decoded (and force-decoded) on the I/O queue, so the main thread
// receives ready bitmaps. Nothing here waits for the main thread, so the main thread
// may wait for the I/O queue (getSize, getDiskCount).
// Clearing: the app's memory warning clears the memory level; termination cleans the
// disk; entering the background cleans the disk inside a background task.
// Failures: no operation reports one. Missing, unreadable, oversized
// (WIWebImageMaxDataLength) or undecodable files read as absent; failed writes and
// deletes are ignored.
// Time: the age limit compares file modification dates with the kit's clock, and
// stored files are stamped with the kit's clock.
class WIImageCache : public std::enable_shared_from_this<WIImageCache> {
public:
    using QueryCompletedBlock =
        std::function<void(std::shared_ptr<UIImage> image, WIImageCacheSource source)>;
    using CheckCacheCompletionBlock = std::function<void(bool isInCache)>;
    using CalculateSizeBlock = std::function<void(uint64_t fileCount, uint64_t totalSize)>;
    using NoParamsBlock = std::function<void()>;
    using MemoryCache = NSCache<std::string, UIImage>;

    static constexpr int64_t kDefaultMaxCacheAge = 60 * 60 * 24 * 7;  // one week

    // The one cache of the app (namespace "default"); made again for a new device folder
    // generation (DeviceFolder), so each simulated app run has its own.
    static std::shared_ptr<WIImageCache> sharedImageCache();
    // A cache with namespace "default".
    static std::shared_ptr<WIImageCache> create();
    // A cache in "com.quorvelin.WIWebImageCache." + ns. The folder is made by the first
    // disk store, not here.
    static std::shared_ptr<WIImageCache> initWithNamespace(const std::string& ns);
    ~WIImageCache();
    WIImageCache(const WIImageCache&) = delete;
    WIImageCache& operator=(const WIImageCache&) = delete;

    // ---- paths ----
    // An extra folder searched (read only) after the disk folder; added once.
    void addReadOnlyCachePath(const std::string& path);
    std::string cachePathForKey(const std::string& key, const std::string& folder) const;
    std::string defaultCachePathForKey(const std::string& key) const;
    // The MD5 file name of the key.
    static std::string cachedFileNameForKey(const std::string& key);

    // ---- storing ----
    // Puts the image in memory (cost: its pixel count) and, with toDisk, writes it on the
    // I/O queue. What is written: imageData as it is, unless recalculate is set or there
    // is no data; then the image is encoded again, as PNG when the data begins with the
    // PNG signature, is shorter than 8 bytes or is missing, or when the image has alpha
    // (so transparency survives), else as JPEG at quality 1. No image or no key: nothing.
    void storeImage(const std::shared_ptr<UIImage>& image, bool recalculate,
                    std::shared_ptr<const Data> imageData, const std::string& key, bool toDisk);
    void storeImage(const std::shared_ptr<UIImage>& image, const std::string& key) {
        storeImage(image, true, nullptr, key, true);
    }
    void storeImage(const std::shared_ptr<UIImage>& image, const std::string& key, bool toDisk) {
        storeImage(image, true, nullptr, key, toDisk);
    }

    // ---- reading ----
    // Whether the key's file is in the disk folder: on the caller's thread.
    bool diskImageExistsWithKey(const std::string& key) const;
    // The same on the I/O queue; the block (if any) runs on the main queue.
    void diskImageExistsWithKey(const std::string& key, CheckCacheCompletionBlock completion);
    std::shared_ptr<UIImage> imageFromMemoryCacheForKey(const std::string& key) const;
    // Memory first, else the disk on the caller's thread; a disk hit is put in memory.
    std::shared_ptr<UIImage> imageFromDiskCacheForKey(const std::string& key);
    // The key's file from the disk folder, else from the read-only folders in the order
    // they were added; nullopt when none reads (or one is above the size limit).
    std::optional<Data> diskImageDataBySearchingAllPathsForKey(const std::string& key) const;
    // The key's file decoded, scaled by its key and (shouldDecompressImages) force-decoded.
    std::shared_ptr<UIImage> diskImageForKey(const std::string& key) const;
    std::shared_ptr<UIImage> scaledImageForKey(const std::string& key,
                                               const std::shared_ptr<UIImage>& image) const {
        return WIImageApplyKeyScale(key, image);
    }
    // Looks for the image: no key -> done(nullptr, None) at once; a memory hit ->
    // done(image, Memory) at once on the caller's thread; both answer nullptr. Otherwise
    // answers a token and reads the disk on the I/O queue: when the token has been
    // cancelled by then nothing more happens, else a found image is put in memory and
    // done(image or nullptr, Disk) runs on the main queue. A null done does nothing.
    std::shared_ptr<NSOperation> queryDiskCacheForKey(const std::string& key,
                                                      QueryCompletedBlock done);

    // ---- removing ----
    // Drops the key from memory and, fromDisk, deletes its file (on the I/O queue, then
    // the completion on the main queue); without fromDisk the completion runs at once.
    // No key: nothing, and no completion.
    void removeImageForKey(const std::string& key) { removeImageForKey(key, true, nullptr); }
    void removeImageForKey(const std::string& key, NoParamsBlock completion) {
        removeImageForKey(key, true, std::move(completion));
    }
    void removeImageForKey(const std::string& key, bool fromDisk) {
        removeImageForKey(key, fromDisk, nullptr);
    }
    void removeImageForKey(const std::string& key, bool fromDisk, NoParamsBlock completion);

    // ---- clearing and cleaning ----
    void clearMemory();
    // Removes the whole disk folder and makes it again; then the completion on the main
    // queue.
    void clearDisk() { clearDiskOnCompletion(nullptr); }
    void clearDiskOnCompletion(NoParamsBlock completion);
    // Deletes files not modified after now - maxCacheAge; then, when maxCacheSize is set
    // and the rest is larger, deletes the oldest until less than half of it is left. Then
    // the completion on the main queue.
    void cleanDisk() { cleanDiskWithCompletionBlock(nullptr); }
    void cleanDiskWithCompletionBlock(NoParamsBlock completion);
    // cleanDisk inside an application background task.
    void backgroundCleanDisk();

    // ---- sizes ----
    // Bytes of every entry in the disk folder; waits for the I/O queue (so never call it
    // from a block on that queue).
    uint64_t getSize() const;
    // Entries in the disk folder; waits for the I/O queue as getSize does.
    uint64_t getDiskCount() const;
    // Counts entries and bytes on the I/O queue; the block gets them on the main queue.
    void calculateSizeWithCompletionBlock(CalculateSizeBlock completion);

    // ---- settings ----
    bool shouldDecompressImages() const { return shouldDecompressImages_.load(); }
    void setShouldDecompressImages(bool decompress) { shouldDecompressImages_.store(decompress); }
    int64_t maxCacheAge() const { return maxCacheAge_.load(); }
    void setMaxCacheAge(int64_t seconds) { maxCacheAge_.store(seconds); }
    // Byte budget of cleanDisk; 0: none.
    uint64_t maxCacheSize() const { return maxCacheSize_.load(); }
    void setMaxCacheSize(uint64_t bytes) { maxCacheSize_.store(bytes); }
    // Pixel budget of the memory level; 0: none.
    size_t maxMemoryCost() const { return memCache_->totalCostLimit(); }
    void setMaxMemoryCost(size_t pixels) { memCache_->setTotalCostLimit(pixels); }

    const std::shared_ptr<MemoryCache>& memCache() const { return memCache_; }
    const std::string& diskCachePath() const { return diskCachePath_; }
    std::vector<std::string> customPaths() const;
    const std::shared_ptr<DispatchQueue>& ioQueue() const { return ioQueue_; }

private:
    explicit WIImageCache(const std::string& ns);
    void observeApplication();
    static size_t costOf(const UIImage& image);
    std::optional<Data> readImageFile(const std::string& path) const;

    std::shared_ptr<NSFileManager> fileManager_;  // used only on ioQueue_
    std::atomic<bool> shouldDecompressImages_{true};
    std::atomic<int64_t> maxCacheAge_{kDefaultMaxCacheAge};
    std::atomic<uint64_t> maxCacheSize_{0};
    std::shared_ptr<MemoryCache> memCache_;
    std::string diskCachePath_;
    mutable std::mutex customPathsMutex_;
    std::vector<std::string> customPaths_;
    std::shared_ptr<DispatchQueue> ioQueue_;
};
