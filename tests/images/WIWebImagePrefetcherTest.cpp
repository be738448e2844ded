// Groups: a list (a few at a time, counts, progress order, completion once, delegate);
// failures counted as skipped; an empty list; a new list replacing a running one.
#include <gtest/gtest.h>

#include "images/WIWebImagePrefetcher.h"
#include "platform/foundation/NSOperationQueue.h"
#include "tests/images/WebImageTestSupport.h"

using images_test::imageReply;
using images_test::jpeg;
using Reply = TestHTTPServer::Reply;

namespace {
// Keeps each delegate callback as a pair, in order of arrival, so a test can compare them with the
// block callbacks once the list has ended.
class PrefetcherDelegate : public WIWebImagePrefetcherDelegate {
public:
    std::vector<std::pair<uint64_t, uint64_t>> prefetched;  // finished, total
    std::vector<std::pair<uint64_t, uint64_t>> finished;    // total, skipped
    void imagePrefetcherDidPrefetchURL(const std::shared_ptr<WIWebImagePrefetcher>&, const NSURL&,
                                       uint64_t finishedCount, uint64_t totalCount) override {
        prefetched.emplace_back(finishedCount, totalCount);
    }
    void imagePrefetcherDidFinishWithTotalCount(const std::shared_ptr<WIWebImagePrefetcher>&,
                                                uint64_t totalCount, uint64_t skipped) override {
        finished.emplace_back(totalCount, skipped);
    }
};

class WIWebImagePrefetcherTest : public WebImageTest {
protected:
    void SetUp() override {
        WebImageTest::SetUp();
        prefetcher_ = WIWebImagePrefetcher::sharedImagePrefetcher();
        delegate_ = std::make_shared<PrefetcherDelegate>();
        prefetcher_->setDelegate(delegate_);
    }
    void TearDown() override {
        // Stops the list before the base class waits for the download count to reach zero; a list
        // still running could go on starting loads during that wait.
        prefetcher_->cancelPrefetching();
        WebImageTest::TearDown();
    }
    // urls("/list/", 10) gives /list/0.jpg to /list/9.jpg. A test must register its replies under
    // the same paths.
    std::vector<NSURL> urls(const std::string& prefix, int count) {
        std::vector<NSURL> list;
        for (int i = 0; i < count; ++i) list.push_back(url(prefix + std::to_string(i) + ".jpg"));
        return list;
    }
    std::shared_ptr<WIWebImagePrefetcher> prefetcher_;
    std::shared_ptr<PrefetcherDelegate> delegate_;
};
}  // namespace

TEST_F(WIWebImagePrefetcherTest, FetchesAListAFewAtATime) {
    // Every URL is held until the test lets it go, so the number in flight shows.
    std::vector<NSURL> list = urls("/list/", 10);
    for (int i = 0; i < 10; ++i) {
        Reply reply = imageReply(jpeg(4, 4, 0));
        // Picks indexes 1, 4 and 7, so three of the ten URLs fail.
        if (i % 3 == 1) reply = Reply::text("missing", 404);
        // Set after the 404 case, because that assignment replaces the whole reply and would drop
        // the flag.
        reply.holdHead = true;
        server_.setReply("/list/" + std::to_string(i) + ".jpg", reply);
    }
    EXPECT_EQ(prefetcher_->maxConcurrentDownloads(), 3);
    EXPECT_EQ(WIWebImageDownloader::sharedDownloader()->maxConcurrentDownloads(), 3)
        << "the limit is the shared downloader's";
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<std::pair<uint64_t, uint64_t>> completions;
    prefetcher_->prefetchURLs(
        list, [&](uint64_t finished, uint64_t total) { progress.emplace_back(finished, total); },
        [&](uint64_t finished, uint64_t skipped) { completions.emplace_back(finished, skipped); });
    // Checked before anything has been waited for: prefetchURLs itself starts as many loads as the
    // limit allows, and the other seven wait for a place.
    EXPECT_EQ(prefetcher_->requestedCount(), 3u);

    // Replies stay held: each release lets the requests waiting now go on, and the loads
    // started after it wait again, so each batch shows what was in flight at once.
    size_t released = 0;
    size_t mostInFlight = 0;
    while (completions.empty()) {
        // With ten URLs released goes 0, 3, 6, 9, 10, so the batches are 3, 3, 3 and 1. Without
        // the minimum the last round would wait for two requests that never come.
        const size_t batch = std::min<size_t>(3, list.size() - released);
        ASSERT_TRUE(waitFor([&] { return server_.requestCount() >= released + batch; }));
        // Gives requests beyond the batch a chance to arrive; the wait above returns at the third
        // one and would hide a fourth.
        clock_.settle();
        mostInFlight = std::max(mostInFlight, server_.requestCount() - released);
        EXPECT_LE(prefetcher_->requestedCount() - prefetcher_->finishedCount(), 3u);
        // Read before the release, so requests that the release sets off belong to the next batch.
        released = server_.requestCount();
        server_.releaseHeldReplies();
        // The finished count takes in failures too, so it reaches the number released even in
        // batches with a 404.
        ASSERT_TRUE(waitFor([&] { return prefetcher_->finishedCount() >= released; }));
        clock_.settle();
    }
    EXPECT_LE(mostInFlight, 3u);
    EXPECT_EQ(server_.requestCount(), 10u);
    ASSERT_EQ(completions.size(), 1u);
    // The completion block gets every ended URL, the three failures included. The delegate check
    // below expects 7 and 3 for the same run, so the first number means something different in the
    // two callbacks.
    EXPECT_EQ(completions[0], (std::pair<uint64_t, uint64_t>{10, 3}));
    ASSERT_EQ(progress.size(), 10u);
    // Progress must go 1, 2, up to 10 of 10, with no step repeated or left out, whether the URL
    // loaded or failed.
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], (std::pair<uint64_t, uint64_t>{i + 1, 10}));
    EXPECT_EQ(delegate_->prefetched.size(), 10u);
    ASSERT_EQ(delegate_->finished.size(), 1u);
    EXPECT_EQ(delegate_->finished[0], (std::pair<uint64_t, uint64_t>{7, 3}));
    auto cache = WIWebImageManager::sharedManager()->imageCache();
    // Index 0 is one of the URLs that got an image. The cache key is the absolute URL string.
    EXPECT_TRUE(cache->imageFromMemoryCacheForKey(list[0].absoluteString())) << "the cache is warm";
}

TEST_F(WIWebImagePrefetcherTest, AFailureCountsAsFinishedBeforeItCountsAsSkipped) {
    server_.setReply("/bad.jpg", Reply::text("no", 500));
    std::vector<uint64_t> skippedSeenByProgress;
    bool done = false;
    // The progress block reads skippedCount while it runs. It must see 0 although the only URL has
    // failed, and the completion must then report 1, which fixes the order: finished raised,
    // progress called, skipped raised.
    prefetcher_->prefetchURLs(
        {url("/bad.jpg")},
        [&](uint64_t, uint64_t) { skippedSeenByProgress.push_back(prefetcher_->skippedCount()); },
        [&](uint64_t finished, uint64_t skipped) {
            done = true;
            EXPECT_EQ(finished, 1u);
            EXPECT_EQ(skipped, 1u);
        });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The braces make a list of one element with the value 0, so this also checks that progress
    // ran exactly once.
    EXPECT_EQ(skippedSeenByProgress, std::vector<uint64_t>{0});
}

TEST_F(WIWebImagePrefetcherTest, AnEmptyListCompletesAtOnce) {
    std::optional<std::pair<uint64_t, uint64_t>> completion;
    prefetcher_->prefetchURLs({}, nullptr, [&](uint64_t f, uint64_t s) { completion = {f, s}; });
    // Nothing is waited for between the call and this check, so the completion has to run before
    // prefetchURLs returns. The null progress block must be accepted as well.
    ASSERT_TRUE(completion);
    EXPECT_EQ(*completion, (std::pair<uint64_t, uint64_t>{0, 0}));
}

TEST_F(WIWebImagePrefetcherTest, ANewListReplacesTheRunningOne) {
    // Old replies are held and new ones are not, so the old list cannot finish a single URL before
    // it is replaced.
    for (int i = 0; i < 5; ++i) {
        Reply reply = imageReply(jpeg(4, 4, 0));
        reply.holdHead = true;
        server_.setReply("/old/" + std::to_string(i) + ".jpg", reply);
        server_.setReply("/new/" + std::to_string(i) + ".jpg", imageReply(jpeg(4, 4, 0)));
    }
    bool oldDone = false;
    prefetcher_->prefetchURLs(urls("/old/", 5), nullptr, [&](auto, auto) { oldDone = true; });
    // Three old requests have reached the server, which is the limit; /old/3 and /old/4 are still
    // to be started.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 3; }));

    std::optional<std::pair<uint64_t, uint64_t>> newDone;
    std::vector<uint64_t> finishedSeen;
    prefetcher_->prefetchURLs(
        urls("/new/", 2), [&](uint64_t finished, uint64_t) { finishedSeen.push_back(finished); },
        [&](uint64_t f, uint64_t s) {
            newDone = {f, s};
        });
    EXPECT_EQ(prefetcher_->requestedCount(), 2u) << "the counts start again";
    ASSERT_TRUE(waitFor([&] { return newDone.has_value(); }));
    // The old replies go out only after the new list is done, and the test then waits for the
    // downloads to end. A late result of the old list would thus have its chance to change the
    // counts or call the old completion before the checks below.
    server_.releaseHeldReplies();
    auto downloader = WIWebImageDownloader::sharedDownloader();
    ASSERT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
    clock_.settle();
    EXPECT_EQ(*newDone, (std::pair<uint64_t, uint64_t>{2, 0}));
    EXPECT_EQ(finishedSeen, (std::vector<uint64_t>{1, 2}));
    EXPECT_FALSE(oldDone);
    EXPECT_EQ(prefetcher_->finishedCount(), 2u) << "nothing of the old list counted";
    // These two were still waiting at the moment of replacement, so a request for either means the
    // old list went on.
    for (const auto& request : server_.requests())
        EXPECT_FALSE(request.path.starts_with("/old/3") || request.path.starts_with("/old/4"))
            << "the old list started nothing after it was replaced";
}
