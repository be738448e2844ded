// Groups: the image cache (keys, cache policies, memory warnings, per-class caches);
// image view loads against the loopback server (placeholder, cache hits, reloads that
// ignore the cache, quick loads of different and of the same URL, views gone before the
// end, failures).
#include <gtest/gtest.h>

// The web image loader's image-view operations are declared here too: both sets of
// names must stand side by side in one translation unit.
#include "net/HNHTTPRequestOperation.h"
#include "net/HNImageCache.h"
#include "net/UIButton+HNNetworking.h"
#include "net/UIImageView+HNNetworking.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/net/NetImageFixtures.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

using netfixtures::colourOf;
using netfixtures::picture;

// Checks the image cache alone, then through image view loads against a loopback server. A load
// shows its placeholder, fills the view's slot and, on success, sets the image or calls the
// success block and stores the picture in the cache for the view's class; the slot empties when
// the load ends. Results arrive only while the virtual clock runs, while cache hits are complete
// when the call returns. The subclass adds nothing of its own and serves as a second class with a
// separate cache.
class SubclassedImageView : public UIImageView {};

class UIImageViewHNNetworkingTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        server_.setReply("/red.png", picture(0xFF0000));
        server_.setReply("/green.png", picture(0x00FF00));
        server_.setReply("/held-red.png", picture(0xFF0000, true));
        server_.setReply("/held-blue.png", picture(0x0000FF, true));
        view_ = std::make_shared<UIImageView>();
    }
    void TearDown() override {
        // Held loads are let go and settled first, while the caches they may write to are still in
        // place. Both caches a test can replace, the default one and the subclass's, are then
        // reset, since they outlive the fixture.
        server_.releaseHeldReplies();
        clock_.settle();
        hn_setSharedImageCache(nullptr);
        hn_setSharedImageCache(nullptr, typeid(SubclassedImageView));
        VirtualTimeTest::TearDown();
    }
    NSURL url(const std::string& path) const { return *NSURL::URLWithString(server_.url(path)); }
    // Runs until the view's load is over (its slot is empty) and the loop is idle.
    void finishLoads() {
        // An image view's slot empties when its load ends, so an empty slot marks the end. This
        // wait would not work for a button, whose slot keeps the finished operation.
        ASSERT_TRUE(clock_.runUntil([&] { return !hn_imageRequestOperation(*view_); }));
        clock_.settle();
    }

    TestHTTPServer server_;
    std::shared_ptr<UIImageView> view_;
};

}  // namespace

TEST(HNImageCacheTest, KeysAreAbsoluteURLsAndPoliciesCanSkipTheLookup) {
    HNImageCache cache;
    auto image = UIImage::imageWithData(netfixtures::png(2, 2, 0x123456));
    // The query is part of the key: x=1 is stored here and x=2 misses below. No request is sent,
    // so the host need not exist.
    NSMutableURLRequest request(NSURL::URLWithString("http://h/a.png?x=1"));
    cache.cacheImage(image, request);

    // A copy, so the header is added to this request and not to the one the entry was stored with.
    // A hit shows that headers play no part in the key.
    NSMutableURLRequest sameWithHeaders(request);
    sameWithHeaders.setValue("image/*", "Accept");
    EXPECT_EQ(cache.cachedImageForRequest(sameWithHeaders), image);
    EXPECT_FALSE(
        cache.cachedImageForRequest(NSURLRequest(NSURL::URLWithString("http://h/a.png?x=2"))));

    for (auto policy : {NSURLRequestReloadIgnoringLocalCacheData,
                        NSURLRequestReloadIgnoringLocalAndRemoteCacheData}) {
        // The entry is present throughout; these two policies only make the lookup answer with
        // nothing. The final check finds it still stored.
        NSMutableURLRequest reload(request);
        reload.setCachePolicy(policy);
        EXPECT_FALSE(cache.cachedImageForRequest(reload));
    }
    cache.cacheImage(nullptr, request);  // nothing to store: the entry stays
    EXPECT_EQ(cache.cachedImageForRequest(request), image);
}

TEST_F(UIImageViewHNNetworkingTest, LoadsShowingThePlaceholderAndCachesTheImage) {
    auto placeholder = UIImage::imageWithData(netfixtures::png(2, 2, 0x777777));
    hn_setImageWithURL(view_, url("/red.png"), placeholder);
    // The placeholder is set inside the call, before the clock has moved.
    EXPECT_EQ(view_->image(), placeholder);
    ASSERT_TRUE(hn_imageRequestOperation(*view_));
    EXPECT_EQ(hn_imageRequestOperation(*view_)->request().valueForHTTPHeaderField("Accept"),
              "image/*");
    finishLoads();
    EXPECT_EQ(colourOf(view_->image()), 0xFF0000u);
    EXPECT_EQ(server_.requestCount(), 1u);

    // A cache hit: no request, the image at once, or success with no request.
    auto other = std::make_shared<UIImageView>();
    // No clock step lies between this call and the check, so the hit is served before the call
    // returns.
    hn_setImageWithURL(other, url("/red.png"));
    EXPECT_EQ(colourOf(other->image()), 0xFF0000u);
    bool succeeded = false;
    // With a success block, a hit calls the block during this call and passes an empty request and
    // response. That is how a caller can tell a hit from a load over the network.
    hn_setImageWithURLRequest(
        other, NSURLRequest(url("/red.png")), nullptr,
        [&](const std::optional<NSURLRequest>& request, const auto& response, const auto& image) {
            succeeded = !request && !response && image;
        },
        nullptr);
    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(hn_imageRequestOperation(*other));
    EXPECT_EQ(server_.requestCount(), 1u);

    // A reload that ignores the cache asks again and replaces the entry.
    server_.setReply("/red.png", picture(0x0000FF));
    NSMutableURLRequest reload(url("/red.png"));
    reload.setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    hn_setImageWithURLRequest(view_, reload, nullptr, nullptr, nullptr);
    finishLoads();
    EXPECT_EQ(server_.requestCount(), 2u);
    EXPECT_EQ(colourOf(view_->image()), 0x0000FFu);
    // The policy made the reload skip the lookup but not the store: the second view gets blue at
    // once, with no third request.
    hn_setImageWithURL(other, url("/red.png"));
    EXPECT_EQ(colourOf(other->image()), 0x0000FFu);
}

TEST_F(UIImageViewHNNetworkingTest, CacheHitCancelsTheLoadInFlight) {
    // This load puts green in the cache, so that the later call for it is a hit.
    hn_setImageWithURL(view_, url("/green.png"));
    finishLoads();
    hn_setImageWithURL(view_, url("/held-red.png"));
    auto inFlight = hn_imageRequestOperation(*view_);
    ASSERT_TRUE(inFlight);
    hn_setImageWithURL(view_, url("/green.png"));
    // The hit needs no load of its own but must still stop the old one, or red could arrive later
    // and cover the green picture.
    EXPECT_TRUE(inFlight->isCancelled());
    EXPECT_FALSE(hn_imageRequestOperation(*view_));
    EXPECT_EQ(colourOf(view_->image()), 0x00FF00u);
}

TEST_F(UIImageViewHNNetworkingTest, QuickLoadsOfDifferentURLsShowOnlyTheLast) {
    // Both blocks of the first load raise the same counter, so zero at the end means that neither
    // success nor failure was reported.
    int firstCalls = 0;
    std::shared_ptr<UIImage> shown;
    hn_setImageWithURLRequest(
        view_, NSURLRequest(url("/held-red.png")), nullptr,
        [&](const auto&, const auto&, const auto&) { ++firstCalls; },
        [&](const auto&, const auto&, const NSError&) { ++firstCalls; });
    hn_setImageWithURLRequest(
        view_, NSURLRequest(url("/held-blue.png")), nullptr,
        [&](const auto&, const auto&, const std::shared_ptr<UIImage>& image) { shown = image; },
        nullptr);
    ASSERT_TRUE(clock_.runUntil([&] {
        // Released on each pass of the wait, because a request may reach the server after an
        // earlier release and would then be held.
        server_.releaseHeldReplies();
        return shown != nullptr;
    }));
    // Gives a late callback of the first load the chance to run before its count is checked.
    clock_.settle();
    EXPECT_EQ(colourOf(shown), 0x0000FFu);
    EXPECT_EQ(firstCalls, 0);
}

TEST_F(UIImageViewHNNetworkingTest, QuickLoadsOfTheSameURLReportTheCancellation) {
    std::optional<NSError> firstError;
    bool secondDone = false;
    // The first load reports its cancellation here because the load replacing it asks for the same
    // URL. With different URLs, as in the test before, it stays silent.
    hn_setImageWithURLRequest(view_, NSURLRequest(url("/held-red.png")), nullptr, nullptr,
                              [&](const auto&, const auto&, const NSError& e) { firstError = e; });
    hn_setImageWithURLRequest(
        view_, NSURLRequest(url("/held-red.png")), nullptr,
        [&](const auto&, const auto&, const auto&) { secondDone = true; }, nullptr);
    // Taken before the clock runs, so that it can be compared with the slot once the first load
    // has ended. The end of a replaced load must not clear a slot that already belongs to its
    // successor.
    auto second = hn_imageRequestOperation(*view_);
    ASSERT_TRUE(clock_.runUntil([&] { return firstError.has_value(); }));
    EXPECT_EQ(firstError->code, NSURLErrorCancelled);
    EXPECT_EQ(hn_imageRequestOperation(*view_), second);  // the slot keeps the second
    // Let go of held replies until the second load is done (its request may arrive after
    // the first's, whether or not the cancelled one reached the server).
    ASSERT_TRUE(clock_.runUntil([&] {
        server_.releaseHeldReplies();
        return secondDone;
    }));
}

TEST_F(UIImageViewHNNetworkingTest, FailureKeepsThePlaceholderAndAViewGoneGetsNothing) {
    auto placeholder = UIImage::imageWithData(netfixtures::png(2, 2, 0x777777));
    std::optional<NSError> error;
    // No reply is registered for this path, so the server answers 404. The failure block gets that
    // response along with the error.
    hn_setImageWithURLRequest(view_, NSURLRequest(url("/missing.png")), placeholder, nullptr,
                              [&](const auto&, const auto& response, const NSError& e) {
                                  EXPECT_EQ(response->statusCode(), 404);
                                  error = e;
                              });
    ASSERT_TRUE(clock_.runUntil([&] { return error.has_value(); }));
    EXPECT_EQ(view_->image(), placeholder);
    EXPECT_FALSE(hn_imageRequestOperation(*view_));

    // The view goes before its load ends: nothing reaches it and nothing is cached.
    auto gone = std::make_shared<UIImageView>();
    hn_setImageWithURL(gone, url("/held-blue.png"));
    // The test's own pointer lets it watch the operation after the view is gone.
    auto operation = hn_imageRequestOperation(*gone);
    gone.reset();
    // The failed load was request one and this is request two. Waiting for it makes sure that
    // there is a held reply to release.
    ASSERT_TRUE(server_.waitForRequestCount(2));
    server_.releaseHeldReplies();
    ASSERT_TRUE(clock_.runUntil([&] { return operation->isFinished(); }));
    clock_.settle();
    EXPECT_FALSE(hn_sharedImageCache()->cachedImageForRequest(NSURLRequest(url("/held-blue.png"))));
}

TEST_F(UIImageViewHNNetworkingTest, CachesBelongToTheirExactClass) {
    auto own = std::make_shared<HNImageCache>();
    // Given without a type, the cache is the one for plain image views. The subclass does not
    // inherit it and keeps a different one.
    hn_setSharedImageCache(own);
    EXPECT_EQ(hn_sharedImageCache(), own);
    EXPECT_NE(hn_sharedImageCache(typeid(SubclassedImageView)), own);
    // Buttons without a cache of their own use the image views'.
    EXPECT_EQ(hn_sharedButtonImageCache(), own);

    auto sub = std::make_shared<SubclassedImageView>();
    hn_setImageWithURL(sub, url("/green.png"));
    ASSERT_TRUE(clock_.runUntil([&] { return !hn_imageRequestOperation(*sub); }));
    clock_.settle();
    // The class of the view that loads picks the cache, so green is missing from the base class's
    // cache and present in the subclass's.
    EXPECT_FALSE(own->cachedImageForRequest(NSURLRequest(url("/green.png"))));
    EXPECT_TRUE(hn_sharedImageCache(typeid(SubclassedImageView))
                    ->cachedImageForRequest(NSURLRequest(url("/green.png"))));
}

TEST_F(UIImageViewHNNetworkingTest, MemoryWarningEmptiesOnlyTheDefaultCache) {
    auto image = UIImage::imageWithData(netfixtures::png(2, 2, 0x123456));
    const NSURLRequest request(url("/x.png"));
    auto defaultCache = hn_sharedImageCache();
    // Both caches are filled directly under one URL, without a load, so that the warning is the
    // only thing that can tell them apart.
    defaultCache->cacheImage(image, request);
    auto own = std::make_shared<HNImageCache>();
    own->cacheImage(image, request);
    // Registering the cache for a class does not tie it to memory warnings; it keeps its entry
    // below.
    hn_setSharedImageCache(own, typeid(SubclassedImageView));

    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIApplicationDidReceiveMemoryWarningNotification);
    // Lets any work queued by the notification run before the caches are read.
    clock_.settle();
    EXPECT_FALSE(defaultCache->cachedImageForRequest(request));
    EXPECT_EQ(own->cachedImageForRequest(request), image);
}
