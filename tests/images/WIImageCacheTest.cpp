// Groups: disk layout (MD5 file names, the folder in Caches); storing (what bytes are
// written); reading (query answers: none, memory, disk off the main thread, miss,
// cancelled; read-only folders; oversized and damaged files); key scale; removing and
// clearing; cleaning (age limit, size budget); the application's memory-warning,
// background and termination notifications; sizes; the memory budget.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "images/WIImageCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSOperation.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSThread.h"
#include "platform/uikit/UIApplication.h"
#include "tests/images/WebImageTestSupport.h"

using images_test::jpeg;
using images_test::png;

namespace {
// Runs the shared image cache through its memory level, its disk folder and its disk queue. Stores
// and cleanups put their file work on that queue, so a test drains it before looking at files, and
// runs the clock with waitFor where an answer comes back on the main thread. Clearing memory after
// a store forces the next read to go to the disk. Files with a chosen size and date are written
// past the cache to test ageing, budgets and damaged content.
constexpr const char* kKey = "http://example.com/avatars/7.jpg";

// The tests count on an empty cache at the start, without even a disk folder; the first of them
// asserts this.
class WIImageCacheTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        cache_ = WIImageCache::sharedImageCache();
    }
    void TearDown() override {
        cache_->getSize();  // lets queued disk work finish
        UIKitTest::TearDown();
    }

    bool waitFor(const std::function<bool()>& predicate) { return clock_.runUntil(predicate); }
    // Waits for the disk work queued so far.
    void drainIO() {
        // The empty block gets its turn after the work queued before it, and sync returns once it
        // has run. Work queued later is not covered, and neither are completions sent on to the
        // main thread; those need waitFor or settle.
        cache_->ioQueue()->sync([] {});
    }
    std::string pathFor(const std::string& key) const {
        return cache_->defaultCachePathForKey(key);
    }
    bool exists(const std::string& path) const {
        return NSFileManager::defaultManager()->fileExistsAtPath(path);
    }
    // A file of random bytes straight in the disk folder, modified at the given time.
    std::string writeFile(const std::string& name, size_t size, double modified) {
        auto files = NSFileManager::defaultManager();
        // The cache makes its folder at the first store, so a test that writes files directly has
        // to create it.
        files->createDirectoryAtPath(cache_->diskCachePath(), true);
        std::vector<uint8_t> bytes(size);
        // The seed comes from the size and the length of the name, so a file has the same bytes in
        // every run and a failure can be repeated.
        std::mt19937 random(static_cast<unsigned>(size + name.size()));
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        const std::string path = stringByAppendingPathComponent(cache_->diskCachePath(), name);
        EXPECT_TRUE(files->createFileAtPath(
            path, Data(std::move(bytes)),
            Value::dictionary({{NSFileModificationDate, Value::date(modified)}})));
        return path;
    }
    struct Answer {
        int calls = 0;
        std::shared_ptr<UIImage> image;
        WIImageCacheSource source = WIImageCacheSourceNone;
        bool onMain = false;
    };
    // The token receives what the cache returns for cancelling: null when the answer was given at
    // once, an operation when the disk has to be read. The answer record is shared with the
    // callback, so it stays alive even if the answer comes late.
    std::shared_ptr<Answer> query(const std::string& key, std::shared_ptr<NSOperation>* token) {
        auto answer = std::make_shared<Answer>();
        *token = cache_->queryDiskCacheForKey(
            key, [answer](std::shared_ptr<UIImage> image, WIImageCacheSource source) {
                ++answer->calls;
                answer->image = std::move(image);
                answer->source = source;
                // Recorded inside the callback, because the thread can only be asked for while the
                // callback runs.
                answer->onMain = NSThread::isMainThread();
            });
        return answer;
    }

    std::shared_ptr<WIImageCache> cache_;
};
}  // namespace

TEST_F(WIImageCacheTest, KeepsOneFilePerKeyNamedByTheMD5OfTheKey) {
    EXPECT_EQ(WIImageCache::cachedFileNameForKey(kKey), "d2e2a9f8b068f432360e519c7eb63fb8");
    const std::string caches =
        NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).at(0);
    EXPECT_EQ(cache_->diskCachePath(), caches + "/com.quorvelin.WIWebImageCache.default");
    EXPECT_EQ(cache_->memCache()->name(), "com.quorvelin.WIWebImageCache.default");
    EXPECT_EQ(pathFor(kKey), cache_->diskCachePath() + "/d2e2a9f8b068f432360e519c7eb63fb8");
    EXPECT_FALSE(exists(cache_->diskCachePath())) << "the folder waits for the first store";

    cache_->storeImage(images_test::decode(png(3, 3, 0xFF0000)), kKey);
    // The store returns before the file is written, so the existence checks have to wait for the
    // queue.
    drainIO();
    EXPECT_TRUE(exists(pathFor(kKey)));
    EXPECT_TRUE(cache_->diskImageExistsWithKey(kKey));
    EXPECT_EQ(cache_->getDiskCount(), 1u);
}

TEST_F(WIImageCacheTest, WritesTheGivenBytesOrEncodesAgain) {
    const Data jpegData = jpeg(8, 8, 0x0000FF);
    const Data pngData = png(8, 8, 0x0000FF);
    const Data alphaPNG = png(8, 8, 0x0000FF, true);
    const struct {
        const char* name;
        bool recalculate;
        std::optional<Data> data;
        // Kept apart from the data handed to the cache, so a row can combine an image with bytes
        // of another format and show which of them decides.
        const Data* image;    // what the image is decoded from
        const char* written;  // "same", "png" or "jpeg"
    } cases[] = {
        {"recalculate with PNG data writes PNG", true, pngData, &jpegData, "png"},
        {"recalculate with other data writes JPEG", true, jpegData, &jpegData, "jpeg"},
        {"recalculate with short data writes PNG", true, Data{1, 2, 3}, &jpegData, "png"},
        {"no data writes PNG", false, std::nullopt, &jpegData, "png"},
        {"data kept as it is", false, jpegData, &jpegData, "same"},
        {"an image with alpha stays PNG", true, jpegData, &alphaPNG, "png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name makes the key unique, so no row can read the file another one wrote.
        const std::string key = std::string("http://example.com/") + c.name;
        // A null pointer stands for no data, which is not the same as data that is too short to
        // hold a PNG signature.
        auto data = c.data ? std::make_shared<const Data>(*c.data) : nullptr;
        cache_->storeImage(images_test::decode(*c.image), c.recalculate, data, key, true);
        drainIO();
        std::optional<Data> written = dataWithContentsOfFile(pathFor(key));
        ASSERT_TRUE(written);
        if (std::string(c.written) == "same") {
            // Only the row that does not recalculate and has data can be compared byte for byte;
            // the other rows are encoded again.
            EXPECT_EQ(*written, *c.data);
        } else {
            // The rows that encode again expect PNG or JPEG, so the absence of a PNG signature
            // stands for JPEG. The decode that follows rules out a file that is neither.
            EXPECT_EQ(WIImageDataHasPNGSignature(*written), std::string(c.written) == "png");
            EXPECT_TRUE(images_test::decode(*written));
        }
    }
}

TEST_F(WIImageCacheTest, StoringWithoutImageOrKeyDoesNothing) {
    cache_->storeImage(nullptr, kKey);
    cache_->storeImage(images_test::decode(png(2, 2, 0)), "");
    drainIO();
    EXPECT_FALSE(cache_->imageFromMemoryCacheForKey(kKey));
    // Covers both calls: no image, and an image with an empty key, which would otherwise have
    // produced a file of its own.
    EXPECT_EQ(cache_->getDiskCount(), 0u);
}

TEST_F(WIImageCacheTest, AnswersMemoryHitsAndMissingKeysAtOnce) {
    std::shared_ptr<NSOperation> token;
    auto none = query("", &token);
    // No token means there is nothing left to cancel: the empty key was answered inside the call.
    EXPECT_FALSE(token);
    EXPECT_EQ(none->calls, 1);
    EXPECT_EQ(none->source, WIImageCacheSourceNone);

    auto image = images_test::decode(png(4, 4, 0x00FF00));
    // The false keeps the image off the disk, so the hit below has to come from memory.
    cache_->storeImage(image, kKey, false);
    auto hit = query(kKey, &token);
    EXPECT_FALSE(token);
    EXPECT_EQ(hit->calls, 1) << "answered before the call returned";
    EXPECT_EQ(hit->image, image);
    EXPECT_EQ(hit->source, WIImageCacheSourceMemory);

    EXPECT_FALSE(cache_->queryDiskCacheForKey(kKey, nullptr)) << "no block: nothing to do";
}

TEST_F(WIImageCacheTest, AnswersDiskHitsOnTheMainThreadWithDecodedImages) {
    cache_->storeImage(images_test::decode(jpeg(16, 8, 0xFF8000)), false,
                       std::make_shared<const Data>(jpeg(16, 8, 0xFF8000)), kKey, true);
    // Memory is emptied without draining the queue first. The query's disk read is queued behind
    // the store's write and therefore finds the file.
    cache_->clearMemory();
    std::shared_ptr<NSOperation> token;
    auto answer = query(kKey, &token);
    EXPECT_TRUE(token);
    EXPECT_EQ(answer->calls, 0) << "the disk is read on the cache's queue";
    ASSERT_TRUE(waitFor([&] { return answer->calls == 1; }));
    EXPECT_TRUE(answer->onMain);
    EXPECT_EQ(answer->source, WIImageCacheSourceDisk);
    ASSERT_TRUE(answer->image);
    EXPECT_EQ(answer->image->size(), (CGSize{16, 8}));
    EXPECT_EQ(answer->image->CGImage()->alphaInfo(), kCGImageAlphaNoneSkipFirst)
        << "force-decoded before it reached the main thread";
    // A disk hit is put back into memory, so the next query for the key is answered at once and
    // with the same object.
    EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), answer->image) << "kept in memory";

    auto miss = query("http://example.com/none.png", &token);
    ASSERT_TRUE(waitFor([&] { return miss->calls == 1; }));
    EXPECT_FALSE(miss->image);
    EXPECT_EQ(miss->source, WIImageCacheSourceDisk) << "a miss reports the disk as source";
}

TEST_F(WIImageCacheTest, ACancelledQueryNeverAnswers) {
    cache_->storeImage(images_test::decode(png(2, 2, 0)), kKey);
    drainIO();
    cache_->clearMemory();
    // Holds the queue still so that the disk read cannot begin before the cancel. Without this the
    // outcome would depend on which thread was faster.
    cache_->ioQueue()->suspend();
    std::shared_ptr<NSOperation> token;
    auto answer = query(kKey, &token);
    ASSERT_TRUE(token);
    token->cancel();
    // Has to come before drainIO, which would otherwise wait for ever on a queue that runs
    // nothing.
    cache_->ioQueue()->resume();
    drainIO();
    // An answer would arrive through the main thread, so the main thread gets time to deliver one
    // before the count is checked.
    clock_.settle();
    EXPECT_EQ(answer->calls, 0);
    EXPECT_FALSE(cache_->imageFromMemoryCacheForKey(kKey)) << "the disk was not read";
}

// The mark counts when it stands directly before the extension at the end of the key and has a
// name in front of it. The rows that expect 1 break this rule one way each: text after the
// extension, no name, an empty extension, no mark at all.
TEST_F(WIImageCacheTest, ScalesImagesByTheirKey) {
    auto image = images_test::decode(png(8, 4, 0));
    const struct {
        const char* key;
        double scale;
    } cases[] = {
        {"http://a.com/avatar@2x.png", 2},
        {"http://a.com/avatar@2x.jpeg", 2},
        {"a@2x.png", 2},
        {"http://a.com/avatar@2x.png?size=big", 1},
        {"@2x.png", 1},
        {"http://a.com/avatar@2x.", 1},
        {"http://a.com/avatar.png", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto scaled = WIImageApplyKeyScale(c.key, image);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->scale(), c.scale);
        // Scaling changes how many points the pixels cover and leaves the pixels alone: 8 x 4
        // pixels at scale 2 measure 4 x 2 points.
        EXPECT_EQ(scaled->CGImage(), image->CGImage()) << "the same bitmap";
    }
    auto animated = UIImage::animatedImageWithImages({image, image}, 0.4);
    auto scaled = WIImageApplyKeyScale("http://a.com/spin@2x.gif", animated);
    ASSERT_EQ(scaled->images().size(), 2u);
    // An animated image is scaled frame by frame, and its duration has to survive the rebuilding.
    EXPECT_EQ(scaled->images()[1]->scale(), 2);
    EXPECT_EQ(scaled->duration(), 0.4);
    EXPECT_FALSE(WIImageApplyKeyScale(kKey, nullptr));
}

TEST_F(WIImageCacheTest, ReadsReadOnlyFoldersAfterItsOwn) {
    TemporaryDirectory shipped;
    const Data bundled = png(5, 5, 0x0000FF);
    // A shipped file is found when it carries the same MD5 name that the cache would give it.
    ASSERT_TRUE(writeToFile(bundled, shipped.file(WIImageCache::cachedFileNameForKey(kKey)), true));
    cache_->addReadOnlyCachePath(shipped.path());
    // Adding the same folder a second time must not make the cache search it twice.
    cache_->addReadOnlyCachePath(shipped.path());
    EXPECT_EQ(cache_->customPaths().size(), 1u);
    EXPECT_EQ(cache_->diskImageDataBySearchingAllPathsForKey(kKey), bundled);
    EXPECT_FALSE(cache_->diskImageExistsWithKey(kKey)) << "only the own folder counts";

    // Differs from the bundled picture in size and colour, so comparing the bytes shows that the
    // cache's own folder is searched first.
    const Data own = png(6, 6, 0xFF0000);
    cache_->storeImage(images_test::decode(own), false, std::make_shared<const Data>(own), kKey,
                       true);
    drainIO();
    EXPECT_EQ(cache_->diskImageDataBySearchingAllPathsForKey(kKey), own);
    // Both folders now hold a file for this key, so the check below shows that the removal stayed
    // within the cache's own.
    cache_->removeImageForKey(kKey);
    drainIO();
    EXPECT_TRUE(exists(shipped.file(WIImageCache::cachedFileNameForKey(kKey))))
        << "read-only folders are never changed";
}

TEST_F(WIImageCacheTest, UnreadableFilesReadAsAbsent) {
    // A damaged file, and one above the size limit (sparse, so it costs no disk).
    const std::string damaged =
        writeFile(WIImageCache::cachedFileNameForKey("http://a/1"), 4096, Clock::wallTime());
    (void)damaged;
    const std::string huge =
        writeFile(WIImageCache::cachedFileNameForKey("http://a/2"), 16, Clock::wallTime());
    // One byte above the limit. Growing the file this way adds length without writing content.
    std::filesystem::resize_file(huge, WIWebImageMaxDataLength + 1);
    EXPECT_FALSE(cache_->diskImageForKey("http://a/1"));
    // The oversized file is refused when its bytes are asked for, while the damaged one is tested
    // at the next step, where the bytes are turned into an image.
    EXPECT_FALSE(cache_->diskImageDataBySearchingAllPathsForKey("http://a/2"));
    EXPECT_FALSE(cache_->imageFromDiskCacheForKey("http://a/2"));
}

TEST_F(WIImageCacheTest, ReadsTheDiskOnTheCallersThreadWhenAskedTo) {
    const Data data = png(3, 2, 0x00FF00);
    cache_->storeImage(images_test::decode(data), false, std::make_shared<const Data>(data), kKey,
                       true);
    drainIO();
    cache_->clearMemory();
    // Confirms that the memory level is empty, so the image returned next must have been read from
    // the disk.
    EXPECT_FALSE(cache_->imageFromMemoryCacheForKey(kKey));
    auto image = cache_->imageFromDiskCacheForKey(kKey);
    ASSERT_TRUE(image);
    // The direct read fills the memory level too, just as the queued query does.
    EXPECT_EQ(cache_->imageFromMemoryCacheForKey(kKey), image);
}

TEST_F(WIImageCacheTest, RemovesFromMemoryAndDisk) {
    cache_->storeImage(images_test::decode(png(2, 2, 0)), kKey);
    drainIO();
    int calls = 0;
    // The false limits the removal to memory, and the file must still exist afterwards.
    cache_->removeImageForKey(kKey, false, [&] { ++calls; });
    EXPECT_EQ(calls, 1) << "without the disk the completion runs before the call returns";
    EXPECT_FALSE(cache_->imageFromMemoryCacheForKey(kKey));
    EXPECT_TRUE(exists(pathFor(kKey)));

    cache_->removeImageForKey("", false, [&] { ++calls; });
    cache_->removeImageForKey("", true, [&] { ++calls; });
    // The count stays at 1 for both forms, with and without the disk, so a caller must not wait
    // for a completion after passing an empty key.
    EXPECT_EQ(calls, 1) << "no key: no completion";

    bool onMain = false;
    // Without the flag the disk is included. The file is deleted on the queue and the completion
    // then arrives on the main thread, hence the wait.
    cache_->removeImageForKey(kKey, [&] {
        ++calls;
        onMain = NSThread::isMainThread();
    });
    ASSERT_TRUE(waitFor([&] { return calls == 2; }));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(exists(pathFor(kKey)));
}

TEST_F(WIImageCacheTest, ClearingTheDiskLeavesAnEmptyFolder) {
    cache_->storeImage(images_test::decode(png(2, 2, 0)), "http://a/1");
    cache_->storeImage(images_test::decode(png(2, 2, 0)), "http://a/2");
    bool cleared = false;
    // Queued behind the two stores, so their files are written first and then deleted; no drain is
    // needed in between.
    cache_->clearDiskOnCompletion([&] { cleared = true; });
    ASSERT_TRUE(waitFor([&] { return cleared; }));
    // Filled in by the call below, which tells a recreated folder from a plain file at the same
    // path.
    bool isFolder = false;
    EXPECT_TRUE(
        NSFileManager::defaultManager()->fileExistsAtPath(cache_->diskCachePath(), &isFolder));
    EXPECT_TRUE(isFolder);
    EXPECT_EQ(cache_->getDiskCount(), 0u);
    EXPECT_TRUE(cache_->imageFromMemoryCacheForKey("http://a/1")) << "memory is another level";
}

TEST_F(WIImageCacheTest, CleaningDeletesFilesAWeekOldOrOlder) {
    // One reading of the clock serves for all the dates, so the files' ages differ by exactly the
    // seconds written here. A week is 7 * 86400 = 604800 s.
    const double now = Clock::wallTime();
    const std::string weekOld = writeFile("week", 100, now - 604800);
    const std::string older = writeFile("older", 100, now - 604800 * 3);
    // One second short of a week, the youngest side of the limit, paired with the file at exactly
    // one week.
    const std::string younger = writeFile("younger", 100, now - 604799);
    // Three weeks old, so its age would have it deleted; the leading dot is what keeps it.
    const std::string hidden = writeFile(".hidden", 100, now - 604800 * 3);
    bool done = false;
    cache_->cleanDiskWithCompletionBlock([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(exists(weekOld)) << "exactly one week old is expired";
    EXPECT_FALSE(exists(older));
    EXPECT_TRUE(exists(younger));
    EXPECT_TRUE(exists(hidden)) << "hidden files are skipped";
}

TEST_F(WIImageCacheTest, CleaningFollowsTheVirtualClock) {
    cache_->storeImage(images_test::decode(png(2, 2, 0)), kKey);
    drainIO();
    // Stops one second before the week is over, and the single second added later reaches the
    // limit. This works because stored files are dated by the virtual clock.
    clock_.advanceBy(604799);
    cache_->cleanDisk();
    drainIO();
    EXPECT_TRUE(exists(pathFor(kKey)));
    clock_.advanceBy(1);
    cache_->cleanDisk();
    drainIO();
    EXPECT_FALSE(exists(pathFor(kKey)));
}

TEST_F(WIImageCacheTest, CleaningToABudgetDeletesTheOldestFirst) {
    // Ten files of 16 KiB (whole blocks, so allocated = size), 160 KiB against a budget of
    // 100 KiB: the oldest go until less than half the budget is left, i.e. three remain.
    constexpr size_t kFile = 16384;
    // The files are at most 1000 seconds old, far below a week, so the age limit removes none of
    // them and the budget alone decides.
    cache_->setMaxCacheSize(100 * 1024);
    const double now = Clock::wallTime();
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i)
        paths.push_back(writeFile("f" + std::to_string(i), kFile, now - 1000 + i * 10));
    bool done = false;
    cache_->cleanDiskWithCompletionBlock([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // The target is below 50 KiB. Six deletions leave 64 KiB, which is still too much, and the
        // seventh leaves 48 KiB, so files 0 to 6 go and 7 to 9 stay.
        EXPECT_EQ(exists(paths[i]), i >= 7);
    }
}

TEST_F(WIImageCacheTest, ClearsAndCleansOnTheApplicationsNotifications) {
    auto app = UIApplication::sharedApplication();
    cache_->storeImage(images_test::decode(png(2, 2, 0)), kKey, false);
    // The image was stored without the disk, so clearing memory loses it completely.
    app->simulateMemoryWarning();
    EXPECT_FALSE(cache_->imageFromMemoryCacheForKey(kKey)) << "a memory warning clears memory";

    const double now = Clock::wallTime();
    const std::string expired = writeFile("expired", 10, now - 604800 * 2);
    app->sendToBackground();
    // The notification only queues the cleaning, so the file may still be there until the queue
    // has been drained.
    drainIO();
    EXPECT_FALSE(exists(expired)) << "entering the background cleans the disk";
    // Lets the completion work of the background cleaning run out before the termination case
    // starts.
    clock_.settle();

    const std::string expiredToo = writeFile("expired2", 10, now - 604800 * 2);
    // Posted directly to the notification centre, which tests the cache's reaction without ending
    // the application.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIApplicationWillTerminateNotification, NotificationObject(app));
    drainIO();
    EXPECT_FALSE(exists(expiredToo)) << "termination cleans the disk";
}

TEST_F(WIImageCacheTest, CountsFilesAndBytes) {
    writeFile("a", 1000, Clock::wallTime());
    writeFile("b", 2345, Clock::wallTime());
    // 1000 + 2345 bytes: the size is the sum of the file lengths, not of the disk blocks they
    // occupy.
    EXPECT_EQ(cache_->getSize(), 3345u);
    EXPECT_EQ(cache_->getDiskCount(), 2u);
    uint64_t count = 0, total = 0;
    bool onMain = false;
    // Writes to local variables by reference, so the test must not leave before it has run. The
    // wait below uses a non-zero count as the sign, which works because two files exist.
    cache_->calculateSizeWithCompletionBlock([&](uint64_t c, uint64_t t) {
        count = c;
        total = t;
        onMain = NSThread::isMainThread();
    });
    ASSERT_TRUE(waitFor([&] { return count != 0; }));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(total, 3345u);
    EXPECT_TRUE(onMain);
}

TEST_F(WIImageCacheTest, MemoryBudgetCountsPixels) {
    cache_->setMaxMemoryCost(150);
    EXPECT_EQ(cache_->maxMemoryCost(), 150u);
    auto tenByTen = images_test::decode(png(10, 10, 0));
    cache_->storeImage(tenByTen, "http://a/1", false);
    // Each image costs 10 x 10 = 100, so the second brings the total to 200 and the older entry
    // has to make room.
    cache_->storeImage(tenByTen, "http://a/2", false);
    EXPECT_FALSE(cache_->imageFromMemoryCacheForKey("http://a/1")) << "200 pixels > 150";
    EXPECT_TRUE(cache_->imageFromMemoryCacheForKey("http://a/2"));
    // The same 100 pixels shown as 5 x 5 points. The cost must include the scale squared, 5 * 5 *
    // 2 * 2 = 100.
    auto doubleScale = UIImage::imageWithCGImage(tenByTen->CGImage(), 2, UIImageOrientationUp);
    // One below the cost of the image, so a cost counted in points would wrongly let it in.
    cache_->setMaxMemoryCost(99);
    cache_->storeImage(doubleScale, "http://a/3", false);
    EXPECT_FALSE(cache_->imageFromMemoryCacheForKey("http://a/3"))
        << "5 x 5 points at scale 2 cost 100 pixels, not 25";
    // The budget is inclusive: an image that costs exactly the limit is kept.
    cache_->setMaxMemoryCost(100);
    cache_->storeImage(doubleScale, "http://a/3", false);
    EXPECT_TRUE(cache_->imageFromMemoryCacheForKey("http://a/3"));
}

TEST_F(WIImageCacheTest, ExistenceAnsweredOnTheMainQueue) {
    cache_->storeImage(images_test::decode(png(2, 2, 0)), kKey);
    // An empty optional means not answered yet, which a plain bool could not tell from the answer
    // false.
    std::optional<bool> exists, missing;
    cache_->diskImageExistsWithKey(kKey, [&](bool e) { exists = e; });
    cache_->diskImageExistsWithKey("http://a/none", [&](bool e) { missing = e; });
    // Tests whether both answers have arrived, not what they are; the values are read below.
    ASSERT_TRUE(waitFor([&] { return exists && missing; }));
    EXPECT_TRUE(*exists) << "queued after the store, so it sees the file";
    EXPECT_FALSE(*missing);
}
