// Groups: requests (headers, their removal and filter, time-out, cookies, credentials,
// priorities); sharing (one download per URL, every caller told the same); withdrawing
// (one caller of a shared URL, the last caller, the operation cancelled underneath);
// the queue (at most 6 at a time, LIFO order, suspension); no URL.
#include <gtest/gtest.h>

#include <mutex>

#include "images/WIWebImageDownloader.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/images/WebImageTestSupport.h"

using images_test::imageReply;
using images_test::jpeg;
using Reply = TestHTTPServer::Reply;

namespace {
// What one caller heard, from whatever thread.
struct Caller : std::enable_shared_from_this<Caller> {
    // Guards the three fields below, which blocks may write from another thread while a test reads
    // them. It is mutable so that the const readers finished() and count() can lock it. A test
    // that reads the fields directly takes the lock itself.
    mutable std::mutex mutex;
    std::vector<images_test::Report> reports;
    // Filled in step with reports: data[i] came with the same completion call as reports[i].
    std::vector<std::shared_ptr<const Data>> data;
    int progressCalls = 0;

    WIWebImageDownloaderProgressBlock progress() {
        // The block holds a shared pointer to its Caller, so the Caller lives as long as the
        // block, even if the test drops its own pointer. This needs a Caller made by make_shared:
        // shared_from_this() throws on one that no shared pointer owns.
        return [self = shared_from_this()](int64_t, int64_t) {
            std::lock_guard lock(self->mutex);
            ++self->progressCalls;
        };
    }
    WIWebImageDownloaderCompletedBlock completed() {
        return [self = shared_from_this()](std::shared_ptr<UIImage> image,
                                           std::shared_ptr<const Data> d,
                                           const std::optional<NSError>& error, bool finished) {
            std::lock_guard lock(self->mutex);
            // The downloader's block gives neither a cache source nor a thread, so those two
            // fields are filled with fixed values. A false onMainThread here says nothing about
            // where the block ran.
            self->reports.push_back(
                {std::move(image), error, WIImageCacheSourceNone, finished, false});
            self->data.push_back(std::move(d));
        };
    }
    // Only the newest report counts, and no report at all means not finished. A partial image
    // reported with finished false therefore does not end a wait on this method.
    bool finished() const {
        std::lock_guard lock(mutex);
        return !reports.empty() && reports.back().finished;
    }
    size_t count() const {
        std::lock_guard lock(mutex);
        return reports.size();
    }
};

class WIWebImageDownloaderTest : public WebImageTest {
protected:
    void SetUp() override {
        WebImageTest::SetUp();
        // Removing everything since the distant past empties the shared cookie store, so a session
        // cookie kept by one test cannot turn up in another's requests.
        NSHTTPCookieStorage::sharedHTTPCookieStorage().removeCookiesSinceDate(
            NSDate::distantPast());
        downloader_ = WIWebImageDownloader::sharedDownloader();
    }
    // The token may be ignored, as most tests do: the blocks keep the caller alive and the
    // download goes on without it. Only a test that withdraws or inspects the operation has to
    // hold it.
    std::shared_ptr<WIWebImageDownloadToken> download(const std::string& path,
                                                      const std::shared_ptr<Caller>& caller,
                                                      WIWebImageDownloadOptions options = 0) {
        return downloader_->downloadImageWithURL(url(path), options, caller->progress(),
                                                 caller->completed());
    }
    // Held replies for the paths; requests arrive but nothing is answered yet.
    void holdReplies(const std::vector<std::string>& paths) {
        for (const auto& path : paths) {
            Reply reply = imageReply(jpeg(4, 4, 0x00FF00));
            reply.holdHead = true;
            server_.setReply(path, reply);
        }
    }
    // The plain replies go in before the release, so a request that arrives afterwards meets a
    // reply without holdHead. The test with ten downloads depends on this, since four of its
    // requests are sent only once earlier ones have finished.
    void answerReplies(const std::vector<std::string>& paths) {
        for (const auto& path : paths) server_.setReply(path, imageReply(jpeg(4, 4, 0x00FF00)));
        server_.releaseHeldReplies();
    }

    std::shared_ptr<WIWebImageDownloader> downloader_;
};
}  // namespace

// Loads one URL three times and reads the server's requests 0, 1 and 2. Each load must finish
// before the next starts, because overlapping loads of one URL would share a single request and
// the indexes would no longer match.
TEST_F(WIWebImageDownloaderTest, BuildsRequestsFromItsSettings) {
    server_.setReply("/a.jpg", imageReply(jpeg(4, 4, 0)));
    auto first = std::make_shared<Caller>();
    download("/a.jpg", first);
    ASSERT_TRUE(waitFor([&] { return first->finished(); }));
    EXPECT_EQ(server_.requests().at(0).header("Accept"), "image/webp,image/*;q=0.8");
    EXPECT_EQ(downloader_->valueForHTTPHeaderField("Accept"), "image/webp,image/*;q=0.8");
    EXPECT_EQ(downloader_->downloadTimeout(), 15);

    downloader_->setValue(std::nullopt, "Accept");
    downloader_->setValue("vesk", "X-Client");
    auto second = std::make_shared<Caller>();
    download("/a.jpg", second);
    ASSERT_TRUE(waitFor([&] { return second->finished(); }));
    // Compares against the downloader's own value instead of asking for no header at all, so an
    // Accept header added further down by the transport would still pass.
    EXPECT_NE(server_.requests().at(1).header("Accept"), "image/webp,image/*;q=0.8")
        << "a removed header is not sent";
    EXPECT_EQ(server_.requests().at(1).header("X-Client"), "vesk");

    downloader_->setHeadersFilter([](const NSURL& url, const HTTPHeaderFields& headers) {
        HTTPHeaderFields replaced;
        // The filter's result replaces the headers wholesale. As only X-File is set here, the
        // X-Client value the filter was shown is absent from the third request.
        replaced.setValue(url.lastPathComponent(), "X-File");
        EXPECT_EQ(headers.valueForField("X-Client"), "vesk") << "the filter sees the headers";
        return replaced;
    });
    auto third = std::make_shared<Caller>();
    download("/a.jpg", third);
    ASSERT_TRUE(waitFor([&] { return third->finished(); }));
    EXPECT_EQ(server_.requests().at(2).header("X-File"), "a.jpg");
    EXPECT_EQ(server_.requests().at(2).header("X-Client"), std::nullopt);
}

TEST_F(WIWebImageDownloaderTest, HandlesCookiesOnlyWhenAsked) {
    Reply withCookie = imageReply(jpeg(4, 4, 0));
    withCookie.headers = {{"Set-Cookie", "session=abc; Path=/"}};
    server_.setReply("/c.jpg", withCookie);
    // The four loads run one after another. Request 1 shows that the cookie from reply 0 was not
    // kept; request 2 has the option but finds nothing stored; its reply stores the cookie, and
    // request 3 sends it. The casts give the list a single element type.
    for (WIWebImageDownloadOptions options : {0u, 0u, unsigned(WIWebImageDownloadHandleCookies),
                                              unsigned(WIWebImageDownloadHandleCookies)}) {
        auto caller = std::make_shared<Caller>();
        download("/c.jpg", caller, options);
        ASSERT_TRUE(waitFor([&] { return caller->finished(); }));
    }
    const auto requests = server_.requests();
    EXPECT_EQ(requests[1].header("Cookie"), std::nullopt) << "not stored without the option";
    EXPECT_EQ(requests[2].header("Cookie"), std::nullopt);
    EXPECT_EQ(requests[3].header("Cookie"), "session=abc");
}

TEST_F(WIWebImageDownloaderTest, GivesOperationsTheirSettings) {
    holdReplies({"/p1", "/p2", "/p3"});
    // With the queue suspended before anything is added, the operations stay queued and can be
    // inspected without racing against their own downloads.
    downloader_->setSuspended(true);
    downloader_->setUsername("reader");
    downloader_->setPassword("secret");
    downloader_->setShouldDecompressImages(false);
    auto a = std::make_shared<Caller>();
    auto b = std::make_shared<Caller>();
    auto c = std::make_shared<Caller>();
    // Both priority flags are given on purpose: high wins over low.
    auto high = download("/p1", a, WIWebImageDownloadHighPriority | WIWebImageDownloadLowPriority);
    auto low = download("/p2", b, WIWebImageDownloadLowPriority);
    auto normal = download("/p3", c);
    EXPECT_EQ(high->operation()->queuePriority(), NSOperationQueuePriority::High);
    EXPECT_EQ(low->operation()->queuePriority(), NSOperationQueuePriority::Low);
    EXPECT_EQ(normal->operation()->queuePriority(), NSOperationQueuePriority::Normal);
    // The decompression flag and the credential are set on the downloader but read back from the
    // operation, which shows that they are handed on when the download is created.
    EXPECT_FALSE(normal->operation()->shouldDecompressImages());
    auto credential = normal->operation()->credential();
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->user(), "reader");
    EXPECT_EQ(credential->persistence(), NSURLCredentialPersistenceForSession);
    EXPECT_EQ(normal->operation()->request().timeoutInterval(), 15);
    EXPECT_EQ(normal->operation()->request().cachePolicy(),
              NSURLRequestReloadIgnoringLocalCacheData);
    EXPECT_TRUE(normal->operation()->request().HTTPShouldUsePipelining());
}

TEST_F(WIWebImageDownloaderTest, SharesOneDownloadAmongTheCallersOfAURL) {
    // Holding the reply keeps the first download under way while the second caller asks. An answer
    // that came too early could let the second call start a download of its own.
    holdReplies({"/shared.jpg"});
    auto first = std::make_shared<Caller>();
    auto second = std::make_shared<Caller>();
    auto one = download("/shared.jpg", first);
    auto two = download("/shared.jpg", second);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->operation(), two->operation()) << "one network operation";
    // Counts downloads, not callers: two callers of one URL make 1.
    EXPECT_EQ(downloader_->currentDownloadCount(), 1u);
    ASSERT_TRUE(server_.waitForRequestCount(1));
    answerReplies({"/shared.jpg"});
    ASSERT_TRUE(waitFor([&] { return first->finished() && second->finished(); }));
    EXPECT_EQ(server_.requestCount(), 1u);
    // Each completion block locks only its own caller's mutex, so holding both here cannot
    // deadlock with them.
    std::lock_guard lock1(first->mutex), lock2(second->mutex);
    ASSERT_EQ(first->reports.size(), 1u);
    ASSERT_EQ(second->reports.size(), 1u);
    EXPECT_TRUE(first->reports[0].image);
    // Compares pointers, not pixels: both callers must be given the very same image object, and
    // the same data object below.
    EXPECT_EQ(first->reports[0].image, second->reports[0].image);
    EXPECT_EQ(first->data[0], second->data[0]);
    EXPECT_GT(first->progressCalls, 0);
    EXPECT_GT(second->progressCalls, 0);
}

TEST_F(WIWebImageDownloaderTest, AWithdrawnCallerLeavesTheOthersTheirImage) {
    holdReplies({"/shared.jpg"});
    auto leaving = std::make_shared<Caller>();
    auto staying = std::make_shared<Caller>();
    auto gone = download("/shared.jpg", leaving);
    auto kept = download("/shared.jpg", staying);
    // Waiting for the request makes sure the withdrawal meets a transfer already under way, not
    // one still in the queue.
    ASSERT_TRUE(server_.waitForRequestCount(1));
    gone->cancel();
    EXPECT_FALSE(kept->operation()->isCancelled()) << "someone still waits for it";
    answerReplies({"/shared.jpg"});
    ASSERT_TRUE(waitFor([&] { return staying->finished(); }));
    // The staying caller's report alone does not prove that the other stays silent, since a stray
    // report could arrive just after it. The settling comes first for that reason.
    clock_.settle();
    EXPECT_EQ(leaving->count(), 0u);
    std::lock_guard lock(staying->mutex);
    EXPECT_TRUE(staying->reports.back().image);
}

TEST_F(WIWebImageDownloaderTest, TheLastCallerWithdrawingStopsTheDownload) {
    holdReplies({"/alone.jpg"});
    auto only = std::make_shared<Caller>();
    auto token = download("/alone.jpg", only);
    // Held separately so that the operation can still be checked after the token is cancelled. It
    // also keeps the old object alive, so the new operation cannot be allocated at the same
    // address and the inequality below means what it says.
    auto operation = token->operation();
    ASSERT_TRUE(server_.waitForRequestCount(1));
    token->cancel();
    ASSERT_TRUE(waitFor([&] { return operation->isFinished(); }));
    EXPECT_TRUE(operation->isCancelled());
    // A caller that withdraws hears nothing, not even a cancellation error, unlike the callers of
    // an operation that is cancelled directly.
    EXPECT_EQ(only->count(), 0u);
    token->cancel();  // twice is harmless

    // A new request for the URL starts a new download, untouched by the old one's end.
    answerReplies({"/alone.jpg"});
    auto again = std::make_shared<Caller>();
    auto fresh = download("/alone.jpg", again);
    EXPECT_NE(fresh->operation(), operation);
    ASSERT_TRUE(waitFor([&] { return again->finished(); }));
    std::lock_guard lock(again->mutex);
    EXPECT_TRUE(again->reports.back().image);
}

// Cancelling the operation itself (as the background time running out does) leaves no
// caller waiting for ever: each hears that the download was cancelled.
TEST_F(WIWebImageDownloaderTest, AnOperationCancelledUnderneathTellsItsCallers) {
    holdReplies({"/x.jpg"});
    auto first = std::make_shared<Caller>();
    auto second = std::make_shared<Caller>();
    auto token = download("/x.jpg", first);
    download("/x.jpg", second);
    ASSERT_TRUE(server_.waitForRequestCount(1));
    // Goes past the tokens to the shared operation, so neither caller has withdrawn and both are
    // still owed an answer.
    token->operation()->cancel();
    ASSERT_TRUE(waitFor([&] { return first->finished() && second->finished(); }));
    for (const auto& caller : {first, second}) {
        std::lock_guard lock(caller->mutex);
        ASSERT_EQ(caller->reports.size(), 1u);
        ASSERT_TRUE(caller->reports[0].error);
        EXPECT_EQ(caller->reports[0].error->code, NSURLErrorCancelled);
    }
}

TEST_F(WIWebImageDownloaderTest, RunsAtMostSixDownloadsAtATime) {
    // Has to exist before the first download is asked for, or early start notifications would be
    // missed and the totals of 6 and 10 would not be reached.
    images_test::NotificationCounter notifications;
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) paths.push_back("/many/" + std::to_string(i) + ".jpg");
    holdReplies(paths);
    std::vector<std::shared_ptr<Caller>> callers;
    for (int i = 0; i < 10; ++i) callers.push_back(std::make_shared<Caller>());
    for (int i = 0; i < 10; ++i) download(paths[i], callers[i]);
    EXPECT_EQ(downloader_->maxConcurrentDownloads(), 6);
    // Queued downloads count as current too: 10 were asked for, though only 6 may run.
    EXPECT_EQ(downloader_->currentDownloadCount(), 10u);
    ASSERT_TRUE(server_.waitForRequestCount(6));
    ASSERT_TRUE(waitFor([&] { return notifications.starts() == 6; }));
    // Reaching six is not enough, as a seventh might follow. The counts are read again after
    // settling to show that they stay at six while the replies are held.
    clock_.settle();
    EXPECT_EQ(server_.requestCount(), 6u);
    EXPECT_EQ(notifications.starts(), 6);
    size_t executing = 0;
    // Adds a bool to the count, so each executing operation contributes 1 and each waiting one 0.
    for (const auto& op : downloader_->downloadQueue()->operations())
        executing += op->isExecuting();
    EXPECT_EQ(executing, 6u);

    answerReplies(paths);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& c : callers)
            if (!c->finished()) return false;
        return true;
    }));
    clock_.settle();
    EXPECT_EQ(server_.requestCount(), 10u);
    EXPECT_EQ(notifications.starts(), 10);
    EXPECT_EQ(notifications.stops(), 10);
}

// A picture that trickles in, a byte every few milliseconds, never leaves its connection idle
// for the request's time-out (15 s): its download gives up a minute after it started, on the
// kit's clock, and its slot goes to the picture queued behind it.
TEST_F(WIWebImageDownloaderTest, ATricklingPictureGivesUpItsSlotAtTheTotalTimeOut) {
    EXPECT_EQ(downloader_->downloadTimeout(), 15);
    // The total limit is the request's time-out times this factor: 15 s x 4 = 60 s, which the
    // bounds at the end rely on.
    EXPECT_EQ(WIWebImageDownloaderOperation::kTotalTimeoutFactor, 4);
    // At one byte every 2 ms, 100000 bytes need at least 200 s of real time, so the body cannot
    // complete while the test runs. That it is no valid picture therefore never matters.
    Reply trickle = imageReply(Data::fromString(std::string(100000, 'x')));
    trickle.writeSize = 1;
    trickle.pauseBetweenWrites = std::chrono::milliseconds(2);
    server_.setReply("/trickle.jpg", trickle);
    server_.setReply("/next.jpg", imageReply(jpeg(4, 4, 0x00FF00)));
    // With a single slot, the second picture can only start once the trickling one has given up
    // its place.
    downloader_->setMaxConcurrentDownloads(1);
    auto slow = std::make_shared<Caller>();
    auto next = std::make_shared<Caller>();
    download("/trickle.jpg", slow);
    ASSERT_TRUE(server_.waitForRequestCount(1));
    const NSTimeInterval start = clock_.now();
    download("/next.jpg", next);
    // A second of the clock at a time, with bytes coming in between.
    for (int second = 0; second < 75 && !slow->finished(); ++second) {
        // The condition never holds, so this only waits out its short limit. Bytes arrive
        // meanwhile, which keeps the idle time-out from being what ends the download.
        waitFor([] { return false; }, 0.02);
        clock_.advanceBy(1);
    }
    ASSERT_TRUE(slow->finished()) << "still holding the slot";
    {
        // The inner block releases the lock before the test waits again. The error code alone
        // would not tell the total time-out from the idle one; the clock does, as an idle one
        // would come after about 15 s.
        std::lock_guard lock(slow->mutex);
        ASSERT_EQ(slow->reports.size(), 1u);
        ASSERT_TRUE(slow->reports[0].error);
        EXPECT_EQ(slow->reports[0].error->domain, NSURLErrorDomain);
        EXPECT_EQ(slow->reports[0].error->code, NSURLErrorTimedOut);
    }
    EXPECT_GE(clock_.now() - start, 60);
    // The clock moves in steps of one second, so the end is noticed up to one step after the 60 s
    // are reached.
    EXPECT_LE(clock_.now() - start, 61);

    ASSERT_TRUE(waitFor([&] { return next->finished(); }));
    {
        std::lock_guard lock(next->mutex);
        EXPECT_TRUE(next->reports.back().image);
    }
    clock_.settle();
    EXPECT_EQ(downloader_->currentDownloadCount(), 0u);
    EXPECT_EQ(server_.requestCount(), 2u);
}

TEST_F(WIWebImageDownloaderTest, LastInFirstOutRunsTheNewestFirst) {
    for (const char* path : {"/A", "/B", "/C"}) server_.setReply(path, imageReply(jpeg(2, 2, 0)));
    // One download at a time makes the order in which requests reach the server the order in which
    // the queue ran them.
    downloader_->setMaxConcurrentDownloads(1);
    downloader_->setExecutionOrder(WIWebImageDownloadOrderLIFO);
    // All three must be queued before the first may start. On a running queue /A could begin at
    // once, before /B and /C exist, and the order would prove nothing.
    downloader_->setSuspended(true);
    auto a = std::make_shared<Caller>();
    auto b = std::make_shared<Caller>();
    auto c = std::make_shared<Caller>();
    download("/A", a);
    download("/B", b);
    download("/C", c);
    downloader_->setSuspended(false);
    ASSERT_TRUE(waitFor([&] { return a->finished() && b->finished() && c->finished(); }));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/C");
    EXPECT_EQ(requests[1].path, "/B");
    EXPECT_EQ(requests[2].path, "/A");
}

TEST_F(WIWebImageDownloaderTest, NoURLCompletesAtOnceUnfinished) {
    auto caller = std::make_shared<Caller>();
    // Without a URL there is no operation to withdraw from, so the returned token is null.
    EXPECT_FALSE(downloader_->downloadImageWithURL(std::nullopt, 0, caller->progress(),
                                                   caller->completed()));
    std::lock_guard lock(caller->mutex);
    // No wait is needed because the block runs inside the call. The report has finished set to
    // false, so a caller waiting on finished() would wait in vain here.
    ASSERT_EQ(caller->reports.size(), 1u);
    EXPECT_FALSE(caller->reports[0].finished);
    EXPECT_FALSE(caller->reports[0].image);
    EXPECT_FALSE(caller->reports[0].error);
}
