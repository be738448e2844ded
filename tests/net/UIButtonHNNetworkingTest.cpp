// Groups: button image and background loads per state against the loopback server;
// the state-to-slot mapping (combinations share the normal slot); cancel semantics (a
// cancelled load still reports its error, slots kept after the end); cache hits; a
// button cache of its own.
#include <gtest/gtest.h>

#include "net/HNHTTPRequestOperation.h"
#include "net/HNImageCache.h"
#include "net/UIButton+HNNetworking.h"
#include "net/UIImageView+HNNetworking.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/urlloading/NSURLError.h"
#include "tests/net/NetImageFixtures.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

using Reply = TestHTTPServer::Reply;

using netfixtures::colourOf;
using netfixtures::picture;

// Runs image and background loads of a button against a loopback server and reads back the picture
// on the button, the operation in the slot and the server's request count. Work moves only when a
// test runs the virtual clock, so what is checked right after a call happened inside that call. A
// test takes the operation from its slot after starting the load, then hands it to
// runUntilFinished. Held replies keep a load in flight until they are released, which gives the
// cancel tests something to cancel.
class UIButtonHNNetworkingTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        server_.setReply("/red.png", picture(0xFF0000));
        server_.setReply("/green.png", picture(0x00FF00));
        server_.setReply("/held.png", picture(0x0000FF, true));
        button_ = UIButton::buttonWithType(UIButtonTypeCustom);
    }
    void TearDown() override {
        // Held replies go out before the loop settles, so that no load is left waiting for an
        // answer. The button cache is shared by all buttons, so a test that set one must not pass
        // it on to the next test.
        server_.releaseHeldReplies();
        clock_.settle();
        hn_setSharedButtonImageCache(nullptr);
        VirtualTimeTest::TearDown();
    }
    NSURL url(const std::string& path) const { return *NSURL::URLWithString(server_.url(path)); }
    // A failed ASSERT here returns from this helper only; the calling test goes on with its own
    // checks. The settle after the finish lets work still queued on the loop run before the caller
    // looks at the button.
    void runUntilFinished(const std::shared_ptr<HNHTTPRequestOperation>& operation) {
        ASSERT_TRUE(operation);
        ASSERT_TRUE(clock_.runUntil([&] { return operation->isFinished(); }));
        clock_.settle();
    }

    TestHTTPServer server_;
    std::shared_ptr<UIButton> button_;
};

}  // namespace

TEST_F(UIButtonHNNetworkingTest, ImageAndBackgroundLoadPerState) {
    hn_setImageForState(button_, UIControlStateSelected, url("/red.png"));
    hn_setBackgroundImageForState(button_, UIControlStateNormal, url("/green.png"));
    // Both operations are taken while the two loads are in flight together. Image and background
    // have slots of their own, so neither load cancels the other.
    auto image = hn_imageRequestOperationForState(*button_, UIControlStateSelected);
    auto background = hn_backgroundImageRequestOperationForState(*button_, UIControlStateNormal);
    runUntilFinished(image);
    runUntilFinished(background);
    EXPECT_EQ(colourOf(button_->imageForState(UIControlStateSelected)), 0xFF0000u);
    // The image was set for Selected alone, and reading Normal does not fall back to it.
    EXPECT_FALSE(button_->imageForState(UIControlStateNormal));
    EXPECT_EQ(colourOf(button_->backgroundImageForState(UIControlStateNormal)), 0x00FF00u);
    // A finished load stays in its slot.
    EXPECT_EQ(hn_imageRequestOperationForState(*button_, UIControlStateSelected), image);
    EXPECT_EQ(image->request().valueForHTTPHeaderField("Accept"), "image/*");

    // Cached now: set at once, no request, slot cleared.
    const size_t requests = server_.requestCount();
    auto other = UIButton::buttonWithType(UIButtonTypeCustom);
    hn_setImageForState(other, UIControlStateNormal, url("/red.png"));
    // The clock has not moved since the set call, so the image can only have come from the cache,
    // which this new button shares with the first.
    EXPECT_EQ(colourOf(other->imageForState(UIControlStateNormal)), 0xFF0000u);
    EXPECT_FALSE(hn_imageRequestOperationForState(*other, UIControlStateNormal));
    EXPECT_EQ(server_.requestCount(), requests);
}

TEST_F(UIButtonHNNetworkingTest, CombinedStatesShareTheNormalSlot) {
    const unsigned highlightedDisabled = UIControlStateHighlighted | UIControlStateDisabled;
    // The held reply keeps this load unfinished, so the next call meets a busy slot.
    hn_setImageForState(button_, UIControlStateNormal, url("/held.png"));
    auto normal = hn_imageRequestOperationForState(*button_, UIControlStateNormal);
    hn_setImageForState(button_, highlightedDisabled, url("/green.png"));
    EXPECT_TRUE(normal->isCancelled());  // same slot
    auto combined = hn_imageRequestOperationForState(*button_, highlightedDisabled);
    EXPECT_EQ(hn_imageRequestOperationForState(*button_, UIControlStateNormal), combined);
    // Highlighted alone has a slot of its own, which no load has used here, so a state of two bits
    // does not land in the slot of one of its bits.
    EXPECT_NE(hn_imageRequestOperationForState(*button_, UIControlStateHighlighted), combined);
    runUntilFinished(combined);
    // Only the slot is shared: the picture is still set for the exact combination of states.
    EXPECT_EQ(colourOf(button_->imageForState(highlightedDisabled)), 0x00FF00u);
}

TEST_F(UIButtonHNNetworkingTest, CancelledLoadStillReportsItsError) {
    std::optional<NSError> error;
    hn_setImageForState(button_, UIControlStateNormal, NSURLRequest(url("/held.png")), nullptr,
                        nullptr, [&](const NSError& e) { error = e; });
    auto operation = hn_imageRequestOperationForState(*button_, UIControlStateNormal);
    // Cancelling empties the slot at once, but the error block runs only later, when the clock
    // does. The block therefore has to be reached without the slot.
    hn_cancelImageRequestOperationForState(*button_, UIControlStateNormal);
    EXPECT_FALSE(hn_imageRequestOperationForState(*button_, UIControlStateNormal));
    ASSERT_TRUE(clock_.runUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->code, NSURLErrorCancelled);

    // Replaced by a newer load of another URL: the old one reports its cancellation too.
    error.reset();
    hn_setBackgroundImageForState(button_, UIControlStateNormal, NSURLRequest(url("/held.png")),
                                  nullptr, nullptr, [&](const NSError& e) { error = e; });
    // This differs from image views, where a load replaced by one of another URL calls neither of
    // its blocks.
    hn_setBackgroundImageForState(button_, UIControlStateNormal, url("/red.png"));
    ASSERT_TRUE(clock_.runUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    // The slot is read after the old load has reported, which shows that the late report did not
    // empty the slot of the newer load.
    runUntilFinished(hn_backgroundImageRequestOperationForState(*button_, UIControlStateNormal));
    EXPECT_EQ(colourOf(button_->backgroundImageForState(UIControlStateNormal)), 0xFF0000u);
}

TEST_F(UIButtonHNNetworkingTest, SuccessBlockTakesThePlaceOfSettingTheImage) {
    auto placeholder = UIImage::imageWithData(netfixtures::png(2, 2, 0x777777));
    std::shared_ptr<UIImage> delivered;
    std::optional<NSURLRequest> deliveredRequest;
    hn_setImageForState(
        button_, UIControlStateNormal, NSURLRequest(url("/green.png")), placeholder,
        [&](const std::optional<NSURLRequest>& request, const auto& response,
            const std::shared_ptr<UIImage>& image) {
            EXPECT_EQ(response->statusCode(), 200);
            deliveredRequest = request;
            delivered = image;
        },
        nullptr);
    EXPECT_EQ(button_->imageForState(UIControlStateNormal), placeholder);
    ASSERT_TRUE(clock_.runUntil([&] { return delivered != nullptr; }));
    // The same placeholder object is still there after delivery: with a success block given,
    // showing the image is left to that block.
    EXPECT_EQ(button_->imageForState(UIControlStateNormal), placeholder);
    EXPECT_EQ(deliveredRequest->URL(), url("/green.png"));
}

TEST_F(UIButtonHNNetworkingTest, ButtonCacheOfItsOwn) {
    auto own = std::make_shared<HNImageCache>();
    hn_setSharedButtonImageCache(own);
    EXPECT_NE(hn_sharedImageCache(), own);
    hn_setImageForState(button_, UIControlStateNormal, url("/red.png"));
    runUntilFinished(hn_imageRequestOperationForState(*button_, UIControlStateNormal));
    // A new request without the Accept header finds the entry, since the lookup goes by URL. The
    // picture must be in the button cache and absent from the one image views use.
    EXPECT_TRUE(own->cachedImageForRequest(NSURLRequest(url("/red.png"))));
    EXPECT_FALSE(hn_sharedImageCache()->cachedImageForRequest(NSURLRequest(url("/red.png"))));
}
