// Groups: per-state foreground images (placeholder at once, result, recorded URL and the
// current-state fallback); background images kept apart from foreground ones; no URL;
// cancelling per state; the older names.
#include <gtest/gtest.h>

#include "images/UIButton+WebCache.h"
#include "images/UIView+WebCacheOperation.h"
#include "platform/uikit/UIButton.h"
#include "tests/images/WebImageTestSupport.h"

using images_test::imageReply;
using images_test::png;
using Reply = TestHTTPServer::Reply;

namespace {
// Loads images from the test server into a button, separately for each control state and for
// foreground and background, and checks pixels, recorded URLs and callbacks. Tests that need a
// load in flight serve its path held, wait until the server has counted the request, act on the
// button, and then release the reply. Without that wait, a cancel or a second load could come
// before the first request was ever sent. Checks that a callback did not run come after the clock
// has settled, so that a late call would have been seen.
class UIButtonWebCacheTest : public WebImageTest {
protected:
    void SetUp() override {
        WebImageTest::SetUp();
        button_ = std::make_shared<UIButton>(CGRect::make(0, 0, 44, 44));
        // Kept as one decoded object, so tests can compare pointers to see that the button shows
        // this very image.
        placeholder_ = images_test::decode(png(2, 2, 0x808080));
    }
    // With held set, the server takes the request but keeps its reply back until
    // releaseHeldReplies. Serving a path again replaces its reply.
    void serve(const std::string& path, uint32_t rgb, bool held = false) {
        Reply reply = imageReply(png(6, 6, rgb), "image/png");
        reply.holdHead = held;
        server_.setReply(path, reply);
    }
    // Drops the top byte of the pixel and keeps the 24 colour bits. A missing image gives 0xDEAD,
    // which is none of the colours served here, so the comparison fails without a null
    // dereference.
    static uint32_t colourOf(const std::shared_ptr<UIImage>& image) {
        return image ? image->CGImage()->pixelAt(0, 0) & 0xFFFFFF : 0xDEAD;
    }
    std::shared_ptr<UIButton> button_;
    std::shared_ptr<UIImage> placeholder_;
};
}  // namespace

TEST_F(UIButtonWebCacheTest, LoadsEachStatesImageAndRemembersItsURL) {
    serve("/normal.png", 0xFF0000);
    serve("/selected.png", 0x0000FF);
    int done = 0;
    // Both loads share this callback, so done reaches 2 only when each has reported.
    auto count = [&](std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
                     WIImageCacheSource, const std::optional<NSURL>&) {
        ++done;
        EXPECT_TRUE(image);
        EXPECT_FALSE(error);
    };
    wi_setImageWithURL(button_, url("/normal.png"), UIControlStateNormal, placeholder_, count);
    wi_setImageWithURL(button_, url("/selected.png"), UIControlStateSelected, placeholder_, count);
    EXPECT_EQ(button_->imageForState(UIControlStateNormal), placeholder_) << "at once";
    ASSERT_TRUE(waitFor([&] { return done == 2; }));
    EXPECT_EQ(colourOf(button_->imageForState(UIControlStateNormal)), 0xFF0000u);
    EXPECT_EQ(colourOf(button_->imageForState(UIControlStateSelected)), 0x0000FFu);

    EXPECT_EQ(wi_imageURLForState(*button_, UIControlStateSelected), url("/selected.png"));
    EXPECT_EQ(wi_currentImageURL(*button_), url("/normal.png"));
    // The current URL follows the button's state, so selecting it switches the answer without a
    // new load.
    button_->setSelected(true);
    EXPECT_EQ(wi_currentImageURL(*button_), url("/selected.png"));
    // Selection is cleared first, so that highlighted, which has no URL of its own, is the only
    // state set.
    button_->setSelected(false);
    button_->setHighlighted(true);
    EXPECT_EQ(wi_currentImageURL(*button_), url("/normal.png"))
        << "a state without a URL falls back to the normal one";
    // Asking for the highlighted state must not store an entry for it: only normal and selected
    // are recorded.
    EXPECT_EQ(imageURLStorage(*button_).size(), 2u);
}

TEST_F(UIButtonWebCacheTest, KeepsForegroundAndBackgroundLoadsApart) {
    serve("/fg.png", 0xFF0000, true);
    serve("/bg.png", 0x00FF00);
    bool foreground = false, background = false;
    wi_setImageWithURL(button_, url("/fg.png"), UIControlStateNormal,
                       [&](auto&&...) { foreground = true; });
    // The foreground request has to be at the server before the background load starts, or the two
    // would not overlap.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    wi_setBackgroundImageWithURL(button_, url("/bg.png"), UIControlStateNormal, placeholder_,
                                 [&](auto&&...) { background = true; });
    EXPECT_EQ(button_->backgroundImageForState(UIControlStateNormal), placeholder_);
    ASSERT_TRUE(waitFor([&] { return background; }));
    EXPECT_EQ(colourOf(button_->backgroundImageForState(UIControlStateNormal)), 0x00FF00u);
    EXPECT_FALSE(wi_imageURLForState(*button_, UIControlStateNormal) == url("/bg.png"))
        << "background loads record no URL";

    // The path is served without the hold before the release, so any later request for it is
    // answered at once.
    serve("/fg.png", 0xFF0000);
    server_.releaseHeldReplies();
    ASSERT_TRUE(waitFor([&] { return foreground; })) << "the background load left it running";
    EXPECT_EQ(colourOf(button_->imageForState(UIControlStateNormal)), 0xFF0000u);
}

TEST_F(UIButtonWebCacheTest, ANewLoadCancelsOnlyTheSameStateAndKind) {
    serve("/slow.png", 0xFF0000, true);
    serve("/fast.png", 0x0000FF);
    int slowCalls = 0;
    wi_setImageWithURL(button_, url("/slow.png"), UIControlStateNormal,
                       [&](auto&&...) { ++slowCalls; });
    // Makes sure the slow load is really under way, so that the next call has something to cancel.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    bool fast = false;
    wi_setImageWithURL(button_, url("/fast.png"), UIControlStateNormal,
                       [&](auto&&...) { fast = true; });
    ASSERT_TRUE(waitFor([&] { return fast; }));
    serve("/slow.png", 0xFF0000);
    server_.releaseHeldReplies();
    auto downloader = WIWebImageDownloader::sharedDownloader();
    // Waiting for the downloads to end and the clock to settle gives the slow callback every
    // chance to run; a zero checked earlier might mean only that it had not come yet.
    ASSERT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
    clock_.settle();
    EXPECT_EQ(slowCalls, 0);
    EXPECT_EQ(colourOf(button_->imageForState(UIControlStateNormal)), 0x0000FFu);
    // The key ends in the number of the state, 0 for normal. The entry is still there after the
    // load has finished.
    EXPECT_EQ(operationDictionary(*button_).count("UIButtonImageOperation0"), 1u);
}

TEST_F(UIButtonWebCacheTest, NoURLForgetsTheStatesURLAndSaysWhy) {
    serve("/a.png", 0xFF0000);
    bool loaded = false;
    wi_setImageWithURL(button_, url("/a.png"), UIControlStateHighlighted,
                       [&](auto&&...) { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    std::optional<NSError> error;
    // Nothing waits between this call and the checks below, so the callback has to run before the
    // call returns.
    wi_setImageWithURL(button_, std::nullopt, UIControlStateHighlighted,
                       [&](std::shared_ptr<UIImage>, const std::optional<NSError>& e,
                           WIImageCacheSource, const std::optional<NSURL>&) { error = e; });
    EXPECT_FALSE(wi_imageURLForState(*button_, UIControlStateHighlighted));
    EXPECT_FALSE(button_->imageForState(UIControlStateHighlighted)) << "the nil placeholder";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, -1);
    EXPECT_EQ(error->localizedDescription(), "Trying to load a nil url");
}

TEST_F(UIButtonWebCacheTest, TheOlderNamesForward) {
    serve("/old.png", 0x00FF00, true);
    int calls = 0;
    // The older callback takes three arguments and is not given the URL.
    setImageWithURL(button_, url("/old.png"), UIControlStateNormal, placeholder_,
                    [&](std::shared_ptr<UIImage>, const std::optional<NSError>&,
                        WIImageCacheSource) { ++calls; });
    // The URL is recorded when the load starts: the reply is still held at this point.
    EXPECT_EQ(currentImageURL(*button_), url("/old.png"));
    EXPECT_EQ(imageURLForState(*button_, UIControlStateNormal), url("/old.png"));
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    // The button is in its normal state, so this cancels the load started above for that state.
    cancelCurrentImageLoad(*button_);
    server_.releaseHeldReplies();
    clock_.settle();
    EXPECT_EQ(calls, 0) << "cancelled for the current state";
    // No background load was started, so cancelling one has to be harmless.
    cancelBackgroundImageLoadForState(*button_, UIControlStateNormal);
}
