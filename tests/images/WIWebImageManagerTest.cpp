// Groups: where images come from (memory at once, disk off the main thread, network
// once, stored under the MD5-named file); failed URLs (remembered, answered at once,
// retried with the option, transient errors left retryable); no URL; refreshing cached
// images; cancelling (during the cache read, one of two callers of a shared download,
// everything); the delegate (veto, transform); options (memory only, progressive); the
// cache key filter; the main thread waiting for the loader's queues without a deadlock;
// web addresses only; the app's manager and the disk limit.
#include <gtest/gtest.h>

#include <algorithm>

#include "images/WIWebImageManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSThread.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/images/WebImageTestSupport.h"

using images_test::imageReply;
using images_test::jpeg;
using images_test::png;
using Reply = TestHTTPServer::Reply;

namespace {
class WIWebImageManagerTest : public WebImageTest {
protected:
    void SetUp() override {
        WebImageTest::SetUp();
        manager_ = WIWebImageManager::sharedManager();
        // The tests fill and inspect this cache directly, so it has to be the manager's own one.
        cache_ = manager_->imageCache();
    }
    void serveImage(const std::string& path, uint32_t rgb = 0x00FF00) {
        server_.setReply(path, imageReply(jpeg(12, 8, rgb)));
    }
    std::shared_ptr<WIWebImageManager> manager_;
    std::shared_ptr<WIImageCache> cache_;
};

// A delegate whose answers are set by the test and which notes how its transform was called. The
// fields have no lock, so a test reads the notes only after the load has reported.
class ManagerDelegate : public WIWebImageManagerDelegate {
public:
    bool allowDownloads = true;
    bool transforms = false;
    std::shared_ptr<UIImage> replacement;
    int transformCalls = 0;
    // Starts as true, so the check that it became false also fails when the transform never ran.
    bool transformedOnMain = true;

    bool imageManagerShouldDownloadImageForURL(const std::shared_ptr<WIWebImageManager>&,
                                               const NSURL&) override {
        return allowDownloads;
    }
    bool transformsDownloadedImages() const override { return transforms; }
    std::shared_ptr<UIImage> imageManagerTransformDownloadedImage(
        const std::shared_ptr<WIWebImageManager>&, const std::shared_ptr<UIImage>&,
        const NSURL&) override {
        ++transformCalls;
        transformedOnMain = NSThread::isMainThread();
        // Ignores the downloaded image and hands back the test's own object, which lets a test
        // recognise the transformed result by its pointer. It is null unless the test sets it.
        return replacement;
    }
};
}  // namespace

TEST_F(WIWebImageManagerTest, AnswersAMemoryHitAtOnceWithoutTheNetwork) {
    auto image = images_test::decode(png(3, 3, 0xFF0000));
    // Without a key filter the cache key is the URL's absolute string, so storing under that
    // string makes the load below a hit. The last argument keeps the image off the disk.
    cache_->storeImage(image, url("/m.png").absoluteString(), false);
    auto reports = load(url("/m.png"));
    ASSERT_EQ(reports->size(), 1u) << "completed before the call returned";
    // The same object comes back, not a decoded copy.
    EXPECT_EQ(reports->at(0).image, image);
    EXPECT_EQ(reports->at(0).source, WIImageCacheSourceMemory);
    EXPECT_TRUE(reports->at(0).finished);
    EXPECT_TRUE(reports->at(0).onMainThread);
    EXPECT_FALSE(manager_->isRunning());
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(WIWebImageManagerTest, DecodesADiskHitOffTheMainThread) {
    const Data data = jpeg(10, 6, 0x0000FF);
    cache_->storeImage(images_test::decode(data), false, std::make_shared<const Data>(data),
                       url("/d.jpg").absoluteString(), true);
    cache_->getSize();  // the write has landed
    // With the image still in memory the load would be a memory hit and never reach the disk. The
    // clearing comes after the write has landed, so the disk copy is sure to be there.
    cache_->clearMemory();
    auto reports = load(url("/d.jpg"));
    EXPECT_TRUE(reports->empty()) << "the disk is read on the cache's queue";
    EXPECT_TRUE(manager_->isRunning());
    ASSERT_TRUE(waitFor([&] { return ended(reports); }));
    EXPECT_EQ(reports->at(0).source, WIImageCacheSourceDisk);
    EXPECT_TRUE(reports->at(0).onMainThread);
    ASSERT_TRUE(reports->at(0).image);
    // The size matches the 10 by 6 JPEG that was stored, so the image was really decoded from the
    // file.
    EXPECT_EQ(reports->at(0).image->size(), (CGSize{10, 6}));
    EXPECT_FALSE(manager_->isRunning());
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(WIWebImageManagerTest, DownloadsAMissOnceAndKeepsIt) {
    serveImage("/n.jpg");
    const NSURL address = url("/n.jpg");
    auto reports = load(address);
    ASSERT_TRUE(waitFor([&] { return ended(reports); }));
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_EQ(reports->at(0).source, WIImageCacheSourceNone);
    EXPECT_TRUE(reports->at(0).onMainThread);
    ASSERT_TRUE(reports->at(0).image);
    EXPECT_FALSE(manager_->isRunning());

    const std::string key = address.absoluteString();
    EXPECT_EQ(cache_->imageFromMemoryCacheForKey(key), reports->at(0).image);
    // Called for its side effect of waiting for the cache's queue. The image is in memory as soon
    // as the load reports, but its file may still be waiting to be written.
    cache_->getSize();
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(
        cache_->diskCachePath() + "/" + WIImageCache::cachedFileNameForKey(key)));
    EXPECT_TRUE(manager_->cachedImageExistsForURL(address));
    EXPECT_TRUE(manager_->diskImageExistsForURL(address));

    auto again = load(address);
    // The second load is answered inside the call, with no wait in between, and the request count
    // stays at 1.
    ASSERT_EQ(again->size(), 1u);
    EXPECT_EQ(again->at(0).source, WIImageCacheSourceMemory);
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(WIWebImageManagerTest, RemembersFailedURLsUntilRetried) {
    Data cut = jpeg(32, 32, 0);
    // A third of the bytes is left, so the server answers with success but the data gives no
    // usable image. That takes the error from the loader's own domain instead of an HTTP status.
    cut.setLength(cut.length() / 3);
    server_.setReply("/500", Reply::text("down", 500));
    server_.setReply("/404", Reply::text("gone", 404));
    server_.setReply("/cut.jpg", imageReply(cut));
    const struct {
        const char* path;
        const char* domain;
        int64_t code;
    } cases[] = {
        {"/500", NSURLErrorDomain, 500},
        {"/404", NSURLErrorDomain, 404},
        {"/cut.jpg", WIWebImageErrorDomain, WIWebImageErrorZeroPixels},
    };
    // The number of requests expected so far, raised just before each load that must reach the
    // network. For the first URL it goes to 1, stays there through the remembered failure, and
    // becomes 2 with the retry.
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto first = load(url(c.path));
        ASSERT_TRUE(waitFor([&] { return ended(first); }));
        ASSERT_TRUE(first->back().error);
        EXPECT_EQ(first->back().error->domain, c.domain);
        EXPECT_EQ(first->back().error->code, c.code);
        EXPECT_EQ(server_.requestCount(), ++requests);

        auto second = load(url(c.path));
        ASSERT_EQ(second->size(), 1u) << "answered at once";
        ASSERT_TRUE(second->at(0).error);
        EXPECT_EQ(second->at(0).error->domain, NSURLErrorDomain);
        // The remembered answer is a fixed error, not a replay of the first one: a URL that failed
        // with 500 now gives -1100.
        EXPECT_EQ(second->at(0).error->code, -1100);
        EXPECT_TRUE(second->at(0).finished);

        // The retry fails again, as the reply has not changed. That is why the list still holds
        // all three URLs at the end, and each once although it failed twice.
        auto retried = load(url(c.path), WIWebImageLoadRetryFailed);
        ASSERT_TRUE(waitFor([&] { return ended(retried); }));
        EXPECT_EQ(server_.requestCount(), ++requests) << "the option goes to the network";
    }
    EXPECT_EQ(manager_->failedURLs().size(), 3u) << "each URL once";
}

TEST_F(WIWebImageManagerTest, TransientFailuresStayRetryable) {
    Reply silent = imageReply(jpeg(4, 4, 0));
    silent.holdHead = true;
    server_.setReply("/slow.jpg", silent);
    auto timedOut = load(url("/slow.jpg"));
    // The request must have arrived before the clock moves, so that the time-out is already
    // running when it is advanced.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    // Half a second past the 15 s time-out of the request.
    clock_.advanceBy(15.5);
    ASSERT_TRUE(waitFor([&] { return ended(timedOut); }));
    ASSERT_TRUE(timedOut->back().error);
    EXPECT_EQ(timedOut->back().error->code, NSURLErrorTimedOut);

    server_.setReply("/slow.jpg", imageReply(jpeg(4, 4, 0)));
    server_.releaseHeldReplies();
    // Loads without the retry option. Had the time-out been remembered, this would be answered at
    // once with an error and no image.
    auto later = load(url("/slow.jpg"));
    ASSERT_TRUE(waitFor([&] { return ended(later); }));
    EXPECT_TRUE(later->back().image) << "a time-out is not remembered";
    EXPECT_TRUE(manager_->failedURLs().empty());
}

// Which download errors make a URL failed for good: the three that say nothing about the
// image are left out, whatever their domain. The errors are put in place of what a real
// download reported.
TEST_F(WIWebImageManagerTest, RemembersOnlyFailuresThatSayTheImageIsBad) {
    const struct {
        const char* name;
        const char* domain;
        int64_t code;
        bool remembered;
    } cases[] = {
        {"offline", NSURLErrorDomain, NSURLErrorNotConnectedToInternet, false},
        {"cancelled", NSURLErrorDomain, NSURLErrorCancelled, false},
        {"timed out", NSURLErrorDomain, NSURLErrorTimedOut, false},
        {"offline in another domain", "OtherDomain", NSURLErrorNotConnectedToInternet, false},
        {"host refused", NSURLErrorDomain, NSURLErrorCannotConnectToHost, true},
        {"server error", NSURLErrorDomain, 500, true},
    };
    auto downloader = WIWebImageDownloader::sharedDownloader();
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NSError error(c.domain, c.code);
        // Installs a factory that builds a real operation but swaps its completion for one that
        // ignores the outcome and reports the chosen error. The manager thus sees an ordinary
        // finished download with exactly this failure.
        downloader->setOperationClass([error](NSURLRequest request,
                                              WIWebImageDownloadOptions options,
                                              WIWebImageDownloaderProgressBlock progress,
                                              WIWebImageDownloaderCompletedBlock completed,
                                              WIWebImageNoParamsBlock cancelled) {
            return WIWebImageDownloaderOperation::initWithRequest(
                std::move(request), options, std::move(progress),
                [completed, error](std::shared_ptr<UIImage>, std::shared_ptr<const Data>,
                                   const std::optional<NSError>&,
                                   bool) { completed(nullptr, nullptr, error, true); },
                std::move(cancelled));
        });
        // Each case has its own path, so a failure remembered from an earlier case cannot answer a
        // later load.
        const NSURL address = url("/failure/" + std::to_string(index++) + ".jpg");
        auto reports = load(address);
        ASSERT_TRUE(waitFor([&] { return ended(reports); }));
        ASSERT_TRUE(reports->back().error);
        EXPECT_EQ(reports->back().error->code, c.code) << "passed on unchanged";
        const auto failed = manager_->failedURLs();
        EXPECT_EQ(std::find(failed.begin(), failed.end(), address) != failed.end(), c.remembered);
    }
    // The factory belongs to the shared downloader, not to this test, so it is cleared once the
    // cases are done.
    downloader->setOperationClass(nullptr);
}

TEST_F(WIWebImageManagerTest, NoURLIsAnsweredAtOnce) {
    std::shared_ptr<WIWebImageCombinedOperation> handle;
    auto reports = std::make_shared<std::vector<images_test::Report>>();
    auto record = [reports](std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
                            WIImageCacheSource source, bool finished, const std::optional<NSURL>&) {
        reports->push_back({image, error, source, finished, NSThread::isMainThread()});
    };
    // A handle comes back even though nothing is loaded, unlike the downloader, which returns a
    // null token when it has no URL.
    EXPECT_TRUE(manager_->downloadImageWithURL(std::nullopt, 0, nullptr, record));
    EXPECT_TRUE(manager_->downloadImageWithURL("not a url", 0, nullptr, record));
    // Both reports are already there without a wait, so the block ran inside each call.
    ASSERT_EQ(reports->size(), 2u);
    for (const auto& r : *reports) {
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, -1100);
        EXPECT_TRUE(r.finished);
    }
    EXPECT_FALSE(manager_->isRunning());

    serveImage("/text.jpg");
    // Here the address is passed as text, which goes the normal way through the network, so the
    // third report has to be waited for.
    manager_->downloadImageWithURL(server_.url("/text.jpg"), 0, nullptr, record);
    ASSERT_TRUE(waitFor([&] { return reports->size() == 3; }));
    EXPECT_TRUE(reports->back().image) << "URL text is read as a URL";
}

TEST_F(WIWebImageManagerTest, RefreshingReportsTheCachedImageThenTheFreshOne) {
    const NSURL address = url("/r.jpg");
    auto cached = images_test::decode(png(2, 2, 0xFF0000));
    cache_->storeImage(cached, address.absoluteString(), false);
    serveImage("/r.jpg", 0x0000FF);
    auto reports = load(address, WIWebImageLoadRefreshCached);
    // Only the cached image can be there yet: it is reported inside the call, while the fresh one
    // needs the network.
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_EQ(reports->at(0).image, cached);
    EXPECT_EQ(reports->at(0).source, WIImageCacheSourceMemory);
    ASSERT_TRUE(waitFor([&] { return reports->size() == 2; }));
    // The fresh report carries a newly decoded object, so differing pointers are enough to tell it
    // from the cached one.
    EXPECT_NE(reports->at(1).image, cached);
    EXPECT_EQ(reports->at(1).source, WIImageCacheSourceNone);
    EXPECT_TRUE(reports->at(1).finished);
    EXPECT_EQ(server_.requests().at(0).header("Accept"), "image/webp,image/*;q=0.8");
}

TEST_F(WIWebImageManagerTest, CancellingDuringTheCacheReadStopsEverything) {
    serveImage("/c.jpg");
    // Holds back the cache's queue so that the disk lookup cannot finish before the handle is
    // cancelled. The load is then caught between asking the cache and starting a download.
    cache_->ioQueue()->suspend();
    std::shared_ptr<WIWebImageCombinedOperation> handle;
    auto reports = load(url("/c.jpg"), 0, &handle);
    EXPECT_TRUE(manager_->isRunning());
    handle->cancel();
    EXPECT_TRUE(handle->isCancelled());
    // Must come before getSize(), which waits for this same queue and would block for ever while
    // it is suspended. Once getSize() returns, the cancelled lookup has had its turn as well.
    cache_->ioQueue()->resume();
    cache_->getSize();
    clock_.settle();
    EXPECT_TRUE(reports->empty());
    EXPECT_EQ(server_.requestCount(), 0u);
    // Shows that no download was even queued, which the server's request count alone could not
    // tell.
    EXPECT_EQ(WIWebImageDownloader::sharedDownloader()->currentDownloadCount(), 0u);
    EXPECT_FALSE(manager_->isRunning());
}

// The safe form of a shared download: the first view's cancel leaves the second its image.
TEST_F(WIWebImageManagerTest, CancellingOneCallerOfASharedDownloadLeavesTheOther) {
    Reply held = imageReply(jpeg(8, 8, 0x00FF00));
    held.holdHead = true;
    server_.setReply("/s.jpg", held);
    std::shared_ptr<WIWebImageCombinedOperation> firstHandle;
    auto first = load(url("/s.jpg"), 0, &firstHandle);
    // The two loads have separate handles but share one download, so the server sees one request.
    // Cancelling the first handle takes away only that load's interest in it.
    auto second = load(url("/s.jpg"));
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    firstHandle->cancel();
    // Replaced before the release, so that a second request, if one were wrongly made, would be
    // answered and show up in the count instead of hanging.
    server_.setReply("/s.jpg", imageReply(jpeg(8, 8, 0x00FF00)));
    server_.releaseHeldReplies();
    ASSERT_TRUE(waitFor([&] { return ended(second); }));
    clock_.settle();
    EXPECT_TRUE(first->empty());
    EXPECT_TRUE(second->back().image);
    EXPECT_EQ(server_.requestCount(), 1u);
    EXPECT_FALSE(manager_->isRunning());
}

TEST_F(WIWebImageManagerTest, ACancelOnTheMainThreadSilencesAResultAlreadyOnItsWay) {
    Reply held = imageReply(jpeg(8, 8, 0x00FF00));
    held.holdHead = true;
    server_.setReply("/late.jpg", held);
    std::shared_ptr<WIWebImageCombinedOperation> handle;
    auto reports = load(url("/late.jpg"), 0, &handle);
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    // The download finishes while the main thread does not run its queue, so the report
    // waits there when the handle is cancelled.
    server_.releaseHeldReplies();
    // Blocks the main thread until the download's operation is done. Since the main queue does not
    // run meanwhile, the report is handed over but cannot be delivered before the cancel below.
    WIWebImageDownloader::sharedDownloader()->downloadQueue()->waitUntilAllOperationsAreFinished();
    handle->cancel();
    // Lets the main queue run, so the waiting report has its chance and must be dropped because
    // the handle is cancelled.
    clock_.settle();
    EXPECT_TRUE(reports->empty());
    EXPECT_FALSE(manager_->isRunning());
}

TEST_F(WIWebImageManagerTest, CancelAllStopsEveryLoad) {
    std::vector<std::shared_ptr<std::vector<images_test::Report>>> all;
    // Four loads stay below the downloader's limit of six, so all of them reach the server and are
    // under way when they are cancelled.
    for (int i = 0; i < 4; ++i) {
        Reply held = imageReply(jpeg(4, 4, 0));
        held.holdHead = true;
        server_.setReply("/all/" + std::to_string(i), held);
        all.push_back(load(url("/all/" + std::to_string(i))));
    }
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 4; }));
    EXPECT_TRUE(manager_->isRunning());
    manager_->cancelAll();
    // The manager forgets its loads at once, whereas the downloader's operations end a little
    // later on their own threads. That is why only the downloader's count is waited for.
    EXPECT_FALSE(manager_->isRunning());
    auto downloader = WIWebImageDownloader::sharedDownloader();
    ASSERT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
    clock_.settle();
    for (const auto& reports : all) EXPECT_TRUE(reports->empty());
}

TEST_F(WIWebImageManagerTest, TheDelegateMayVetoADownload) {
    auto delegate = std::make_shared<ManagerDelegate>();
    delegate->allowDownloads = false;
    manager_->setDelegate(delegate);
    serveImage("/v.jpg");
    auto reports = load(url("/v.jpg"));
    ASSERT_TRUE(waitFor([&] { return ended(reports); }));
    // A veto is not treated as a failure: the load ends with neither an image nor an error.
    EXPECT_FALSE(reports->back().image);
    EXPECT_FALSE(reports->back().error);
    EXPECT_EQ(server_.requestCount(), 0u);

    auto cached = images_test::decode(png(2, 2, 0));
    cache_->storeImage(cached, url("/v.jpg").absoluteString(), false);
    auto refreshed = load(url("/v.jpg"), WIWebImageLoadRefreshCached);
    // One report only. Refreshing would normally bring a second, fresh one, but the veto stops the
    // download after the cached image has been shown.
    ASSERT_EQ(refreshed->size(), 1u);
    EXPECT_EQ(refreshed->at(0).image, cached) << "a veto still shows the cached image";
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(WIWebImageManagerTest, TheDelegateTransformsDownloadedImagesOffTheMainThread) {
    auto delegate = std::make_shared<ManagerDelegate>();
    delegate->transforms = true;
    delegate->replacement = images_test::decode(png(1, 1, 0xABCDEF));
    manager_->setDelegate(delegate);
    serveImage("/t.jpg");
    server_.setReply("/t.gif", imageReply(images_test::gif(4, 4, {10, 10}), "image/gif"));

    auto still = load(url("/t.jpg"));
    ASSERT_TRUE(waitFor([&] { return ended(still); }));
    EXPECT_EQ(still->back().image, delegate->replacement);
    EXPECT_FALSE(delegate->transformedOnMain);
    // The cache holds the transformed image, so a later hit gives the replacement without another
    // call to the delegate.
    EXPECT_EQ(cache_->imageFromMemoryCacheForKey(url("/t.jpg").absoluteString()),
              delegate->replacement);

    auto animated = load(url("/t.gif"));
    ASSERT_TRUE(waitFor([&] { return ended(animated); }));
    EXPECT_EQ(delegate->transformCalls, 1) << "animated images are left alone by default";
    // Both frames survive, which shows that the animation was passed on instead of being replaced
    // by the single still image.
    EXPECT_EQ(animated->back().image->images().size(), 2u);

    // The animation is in the cache by now, and a plain load would stop at that hit without asking
    // the delegate. Refreshing forces a new download: the first report is the cached image, the
    // second the transformed one.
    auto transformedToo =
        load(url("/t.gif"), WIWebImageLoadRefreshCached | WIWebImageLoadTransformAnimatedImage);
    ASSERT_TRUE(waitFor([&] { return transformedToo->size() == 2; }));
    EXPECT_EQ(delegate->transformCalls, 2);
}

TEST_F(WIWebImageManagerTest, MemoryOnlyLoadsLeaveTheDiskAlone) {
    serveImage("/mem.jpg");
    auto reports = load(url("/mem.jpg"), WIWebImageLoadMemoryCacheOnly);
    ASSERT_TRUE(waitFor([&] { return ended(reports); }));
    // Read together with the disk count of 0 below: the image was kept, but in memory alone.
    EXPECT_TRUE(cache_->imageFromMemoryCacheForKey(url("/mem.jpg").absoluteString()));
    EXPECT_EQ(cache_->getDiskCount(), 0u);
}

TEST_F(WIWebImageManagerTest, ProgressiveLoadsReportPartialImagesFirst) {
    const Data body = images_test::noisyJpeg(48, 200);
    Reply held = imageReply(body);
    // The server stops halfway through the body, which leaves the download unfinished for as long
    // as the test needs to look at the partial image.
    held.holdAfterBytes = body.length() / 2;
    server_.setReply("/p.jpg", held);
    auto reports = load(url("/p.jpg"), WIWebImageLoadProgressive);
    ASSERT_TRUE(waitFor([&] { return !reports->empty(); }));
    // The report has an image but is not the last one, and the manager still counts the load as
    // running.
    EXPECT_FALSE(reports->at(0).finished);
    EXPECT_TRUE(reports->at(0).image);
    EXPECT_TRUE(manager_->isRunning());
    EXPECT_FALSE(cache_->imageFromMemoryCacheForKey(url("/p.jpg").absoluteString()))
        << "partial images are not kept";
    server_.releaseHeldReplies();
    ASSERT_TRUE(waitFor([&] { return ended(reports); }));
    EXPECT_TRUE(reports->back().image);
    EXPECT_TRUE(cache_->imageFromMemoryCacheForKey(url("/p.jpg").absoluteString()));
}

TEST_F(WIWebImageManagerTest, TheCacheKeyFilterNamesWhatIsStored) {
    // Keys are reduced to the path, so the query plays no part: with token=1 and with token=2 the
    // key is /k.jpg.
    manager_->setCacheKeyFilter([](const NSURL& url) { return url.path(); });
    serveImage("/k.jpg");
    auto reports = load(url("/k.jpg?token=1"));
    ASSERT_TRUE(waitFor([&] { return ended(reports); }));
    EXPECT_EQ(manager_->cacheKeyForURL(url("/k.jpg?token=2")), "/k.jpg");
    EXPECT_TRUE(cache_->imageFromMemoryCacheForKey("/k.jpg"));
    auto again = load(url("/k.jpg?token=2"));
    ASSERT_EQ(again->size(), 1u) << "another token, the same key: a memory hit";
}

TEST_F(WIWebImageManagerTest, SavesImagesGivenToIt) {
    auto image = images_test::decode(png(2, 2, 0));
    manager_->saveImageToCache(image, url("/saved.png"));
    // A missing image and a missing URL are both ignored. Together with the first call they leave
    // one file on the disk, as the count below shows.
    manager_->saveImageToCache(nullptr, url("/none.png"));
    manager_->saveImageToCache(image, std::nullopt);
    EXPECT_TRUE(manager_->cachedImageExistsForURL(url("/saved.png")));
    EXPECT_EQ(cache_->getDiskCount(), 1u);
    // Empty until the callback has run, so that no answer yet and an answer of false stay apart.
    // The callback holds a reference to this local, so the test must not leave before it has been
    // called.
    std::optional<bool> onDisk;
    manager_->diskImageExistsForURL(url("/saved.png"), [&](bool e) { onDisk = e; });
    ASSERT_TRUE(waitFor([&] { return onDisk.has_value(); }));
    EXPECT_TRUE(*onDisk);
}

// The main thread blocks on the cache's queue and on the download queue while loads
// finish there; their reports go to the main queue without waiting for it.
TEST_F(WIWebImageManagerTest, TheMainThreadMayWaitForTheLoadersQueues) {
    constexpr int kLoads = 12;  // six from the network (all at once), six from the disk
    auto path = [](int i) { return "/busy/" + std::to_string(i) + ".jpg"; };
    for (int i = 0; i < kLoads; ++i) {
        // Odd numbers are put on the disk and even ones are served by the network, so both kinds
        // of load are under way together.
        if (i % 2) {
            // The factor gives each stored picture its own grey: 1 becomes 0x101010 and 11 becomes
            // 0xB0B0B0.
            const Data data = jpeg(8, 8, 0x101010 * static_cast<uint32_t>(i));
            cache_->storeImage(images_test::decode(data), false, std::make_shared<const Data>(data),
                               url(path(i)).absoluteString(), true);
        } else {
            Reply held = imageReply(jpeg(8, 8, 0x00FF00));
            held.holdHead = true;
            server_.setReply(path(i), held);
        }
    }
    cache_->getSize();
    // Memory is emptied only after the writes are through, so the odd loads have to take the way
    // over the disk.
    cache_->clearMemory();
    std::vector<std::shared_ptr<std::vector<images_test::Report>>> all;
    for (int i = 0; i < kLoads; ++i) all.push_back(load(url(path(i))));
    cache_->getSize();  // waits for the queue that is answering the disk hits
    // Six requests, for the even numbers. The disk hits send none.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == kLoads / 2; }));
    for (int i = 0; i < kLoads; i += 2) server_.setReply(path(i), imageReply(jpeg(8, 8, 0)));
    server_.releaseHeldReplies();
    // Waits for the workers that finish the downloads and hand their reports over.
    WIWebImageDownloader::sharedDownloader()->downloadQueue()->waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& reports : all)
            if (!ended(reports)) return false;
        return true;
    }));
    for (const auto& reports : all) EXPECT_TRUE(reports->back().image);
}

// Picture addresses come from server replies: only http and https are ever loaded, so a
// reply naming a local file or another scheme cannot pull local data into the cache.
TEST_F(WIWebImageManagerTest, LoadsOnlyWebAddresses) {
    // A real, readable PNG, so a refused load cannot be explained by a missing or broken file.
    const std::string file = device_.path() + "/local.png";
    ASSERT_TRUE(NSFileManager::defaultManager()->createFileAtPath(file, png(4, 4, 0xFF0000)));
    // The two other schemes point at the test's own server, so a connection that led to a request
    // would show in its count.
    const std::string port = std::to_string(server_.port());
    const char* const addresses[] = {"file://", "ftp://127.0.0.1:", "gopher://127.0.0.1:"};
    for (const char* prefix : addresses) {
        SCOPED_TRACE(prefix);
        // The file address takes the whole local path, while the other two prefixes end in a colon
        // and take the port and a path on the server.
        const std::string text =
            std::string(prefix) + (std::string(prefix) == "file://" ? file : port + "/local.png");
        const NSURL address = *NSURL::URLWithString(text);
        auto reports = load(address);
        ASSERT_TRUE(waitFor([&] { return ended(reports); }));
        EXPECT_FALSE(reports->back().image);
        EXPECT_TRUE(reports->back().error);
        // The refusal must leave no trace in the cache either, or a later load could be answered
        // from there.
        EXPECT_FALSE(manager_->cachedImageExistsForURL(address));
    }
    EXPECT_EQ(server_.requestCount(), 0u);
}

// The app's own manager would limit the shared disk cache to 100 MiB, but only once it is
// made; the shared manager in use leaves the cache without a limit.
TEST_F(WIWebImageManagerTest, OnlyTheAppsManagerLimitsTheDiskCache) {
    EXPECT_EQ(cache_->maxCacheSize(), 0u);
    // Making this manager is what sets the limit, so the check for 0 has to come before it.
    auto appManager = QVWebImageManager::sharedManager();
    EXPECT_EQ(appManager, QVWebImageManager::sharedManager()) << "made once";
    // The cast brings both pointers to the same type, so the comparison shows two separate
    // managers that nevertheless share one cache.
    EXPECT_NE(std::static_pointer_cast<WIWebImageManager>(appManager), manager_);
    EXPECT_EQ(appManager->imageCache(), cache_) << "on the shared cache";
    // 100 x 1024 x 1024 bytes. It is read through the pointer taken before the app's manager
    // existed, so the limit applies to the shared manager's loads too.
    EXPECT_EQ(cache_->maxCacheSize(), 104857600u);
}
