// Groups: showing (placeholder, memory hit at once, downloaded image, layout, the
// remembered URL); reuse (a new load cancels the earlier one, whose image never shows);
// no URL; the delayed placeholder; views sharing a URL; the previous cached image as
// placeholder; animation frames; highlighted images; views that go away; the operation
// table; the older names.
#include <gtest/gtest.h>

#include "images/UIImageView+HighlightedWebCache.h"
#include "images/UIImageView+WebCache.h"
#include "images/UIView+WebCacheOperation.h"
#include "platform/uikit/UIImageView.h"
#include "tests/images/WebImageTestSupport.h"

using images_test::imageReply;
using images_test::jpeg;
using images_test::png;
using Reply = TestHTTPServer::Reply;

namespace {
// Loads images into views by URL and checks what the view shows and what the completion is told.
// The test sets the server's replies, starts a load, lets it run until a condition holds and then
// compares. A completion writes into a shared record, so the test can wait for its call count and
// read the image, error, source and URL afterwards. Where the order of arrival matters, a reply is
// held until the test releases it. The fixture makes a new view and placeholder for each test.
struct Completion {
    // A count and not a flag: 0 shows that a cancelled load stayed silent, and a second call would
    // break the checks for exactly 1.
    int calls = 0;
    std::shared_ptr<UIImage> image;
    std::optional<NSError> error;
    WIImageCacheSource source = WIImageCacheSourceNone;
    std::optional<NSURL> url;
};

// A completion that records into a shared record.
WIWebImageCompletionBlock recorder(const std::shared_ptr<Completion>& record) {
    // The lambda owns a share of the record, so a completion that arrives late still writes into
    // live memory.
    return [record](std::shared_ptr<UIImage> image, const std::optional<NSError>& error,
                    WIImageCacheSource source, const std::optional<NSURL>& url) {
        ++record->calls;
        record->image = std::move(image);
        record->error = error;
        record->source = source;
        record->url = url;
    };
}

// An operation that counts its cancels.
class CountingOperation : public WIWebImageOperation {
public:
    // Nothing is really stopped; the count shows which operations the view's table cancelled, and
    // how often.
    void cancel() override { ++cancels; }
    int cancels = 0;
};

class UIImageViewWebCacheTest : public WebImageTest {
protected:
    void SetUp() override {
        WebImageTest::SetUp();
        view_ = std::make_shared<UIImageView>(CGRect::make(0, 0, 40, 40));
        placeholder_ = images_test::decode(png(2, 2, 0x808080));
    }
    // A reply held until answered.
    void hold(const std::string& path) {
        Reply reply = imageReply(jpeg(8, 8, 0xFF0000));
        // The request reaches the server but gets no answer until releaseHeldReplies, which keeps
        // a load in flight for as long as a test needs it.
        reply.holdHead = true;
        server_.setReply(path, reply);
    }
    std::shared_ptr<UIImageView> view_;
    std::shared_ptr<UIImage> placeholder_;
};
}  // namespace

TEST_F(UIImageViewWebCacheTest, ShowsThePlaceholderThenTheDownloadedImage) {
    server_.setReply("/p.jpg", imageReply(jpeg(8, 6, 0x00FF00)));
    auto done = std::make_shared<Completion>();
    wi_setImageWithURL(view_, url("/p.jpg"), placeholder_, recorder(done));
    // Checked before any waiting, so the downloaded image cannot have replaced the placeholder
    // yet.
    EXPECT_EQ(view_->image(), placeholder_) << "the placeholder shows at once";
    EXPECT_EQ(wi_imageURL(*view_), url("/p.jpg"));
    // Uses up the layout request left by the placeholder. Otherwise needsLayout further down could
    // be true without the downloaded image having asked for anything.
    view_->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] { return done->calls == 1; }));
    ASSERT_TRUE(view_->image());
    EXPECT_NE(view_->image(), placeholder_);
    EXPECT_EQ(view_->image()->size(), (CGSize{8, 6}));
    EXPECT_TRUE(view_->layer()->needsLayout()) << "a new image asks for layout";
    EXPECT_EQ(done->image, view_->image());
    // None is the source of a downloaded image: it came from neither the memory nor the disk
    // cache.
    EXPECT_EQ(done->source, WIImageCacheSourceNone);
    EXPECT_EQ(done->url, url("/p.jpg"));
}

TEST_F(UIImageViewWebCacheTest, ShowsAMemoryHitBeforeReturning) {
    auto cached = images_test::decode(png(3, 3, 0x0000FF));
    // The key is the absolute URL string, under which the load finds the image. The false keeps
    // the image off the disk, so a hit must come from memory.
    WIWebImageManager::sharedManager()->imageCache()->storeImage(
        cached, url("/m.png").absoluteString(), false);
    auto done = std::make_shared<Completion>();
    wi_setImageWithURL(view_, url("/m.png"), placeholder_, recorder(done));
    EXPECT_EQ(view_->image(), cached);
    // No wait comes before this check, so the completion has to run inside the call that starts
    // the load.
    EXPECT_EQ(done->calls, 1);
    EXPECT_EQ(done->source, WIImageCacheSourceMemory);
}

// A recycled cell: the load for its old row is cancelled, so the old image never
// replaces the new one, even when it arrives last.
TEST_F(UIImageViewWebCacheTest, AReusedViewNeverShowsItsEarlierImage) {
    hold("/old.jpg");
    server_.setReply("/new.jpg", imageReply(jpeg(5, 5, 0x0000FF)));
    auto oldDone = std::make_shared<Completion>();
    auto newDone = std::make_shared<Completion>();
    wi_setImageWithURL(view_, url("/old.jpg"), recorder(oldDone));
    // Makes sure the old request is really under way; otherwise the second call might cancel a
    // load that had not reached the server.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    wi_setImageWithURL(view_, url("/new.jpg"), recorder(newDone));
    ASSERT_TRUE(waitFor([&] { return newDone->calls == 1; }));
    auto shown = view_->image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), (CGSize{5, 5}));

    server_.setReply("/old.jpg", imageReply(jpeg(8, 8, 0xFF0000)));
    // The old request is answered only now, after the new image is on show, which is the order
    // that could put the wrong picture into a recycled cell.
    server_.releaseHeldReplies();
    auto downloader = WIWebImageDownloader::sharedDownloader();
    ASSERT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
    // Runs whatever is still queued, so a late callback would have done its work before the
    // checks. Without this they could pass merely by being early.
    clock_.settle();
    EXPECT_EQ(view_->image(), shown);
    // A cancelled load calls no completion at all, not even with an error.
    EXPECT_EQ(oldDone->calls, 0);
    EXPECT_EQ(wi_imageURL(*view_), url("/new.jpg"));
}

TEST_F(UIImageViewWebCacheTest, NoURLClearsTheImageAndSaysWhy) {
    // The view starts with an image, so that clearing it can be seen.
    view_->setImage(placeholder_);
    auto done = std::make_shared<Completion>();
    wi_setImageWithURL(view_, std::nullopt, recorder(done));
    EXPECT_FALSE(view_->image());
    EXPECT_FALSE(wi_imageURL(*view_));
    // The error is reported before the call returns, as nothing is waited for here. ASSERT is
    // needed because the next lines read the recorded error.
    ASSERT_EQ(done->calls, 1);
    ASSERT_TRUE(done->error);
    EXPECT_EQ(done->error->domain, WIWebImageErrorDomain);
    EXPECT_EQ(done->error->code, -1);
    EXPECT_EQ(done->error->localizedDescription(), "Trying to load a nil url");
}

TEST_F(UIImageViewWebCacheTest, ADelayedPlaceholderShowsOnlyWhenNoImageCame) {
    server_.setReply("/gone.jpg", Reply::text("gone", 404));
    server_.setReply("/ok.jpg", imageReply(jpeg(4, 4, 0)));
    // A third picture, different from the placeholder and from the download, shows whether the
    // view was left untouched at the start.
    const auto shown = images_test::decode(png(1, 1, 0));
    view_->setImage(shown);
    auto failed = std::make_shared<Completion>();
    wi_setImageWithURL(view_, url("/gone.jpg"), placeholder_, WIWebImageLoadDelayPlaceholder,
                       recorder(failed));
    EXPECT_EQ(view_->image(), shown) << "not at the start";
    ASSERT_TRUE(waitFor([&] { return failed->calls == 1; }));
    EXPECT_EQ(view_->image(), placeholder_) << "the load ended without an image";

    auto loaded = std::make_shared<Completion>();
    wi_setImageWithURL(view_, url("/ok.jpg"), placeholder_, WIWebImageLoadDelayPlaceholder,
                       recorder(loaded));
    ASSERT_TRUE(waitFor([&] { return loaded->calls == 1; }));
    // The view enters this load showing the placeholder from the failed one and must end with the
    // downloaded image, so the delayed placeholder may not be put over a success.
    EXPECT_EQ(view_->image(), loaded->image);
}

TEST_F(UIImageViewWebCacheTest, ViewsSharingAURLKeepTheirLoadsApart) {
    hold("/shared.jpg");
    auto other = std::make_shared<UIImageView>(CGRect::make(0, 0, 40, 40));
    auto firstDone = std::make_shared<Completion>();
    auto otherDone = std::make_shared<Completion>();
    wi_setImageWithURL(view_, url("/shared.jpg"), recorder(firstDone));
    wi_setImageWithURL(other, url("/shared.jpg"), recorder(otherDone));
    // Two loads were started but a single request is expected: the views share one download. The
    // same count at the end shows that cancelling one of them did not start another.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    // Takes one view out of the shared download. The download must go on, since the other view
    // still waits for it.
    wi_cancelCurrentImageLoad(*view_);
    server_.setReply("/shared.jpg", imageReply(jpeg(8, 8, 0xFF0000)));
    server_.releaseHeldReplies();
    ASSERT_TRUE(waitFor([&] { return otherDone->calls == 1; }));
    clock_.settle();
    EXPECT_TRUE(other->image()) << "the other view still gets its image";
    EXPECT_FALSE(view_->image());
    EXPECT_EQ(firstDone->calls, 0);
    EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(UIImageViewWebCacheTest, UsesTheImageCachedBeforeAsPlaceholder) {
    const Data data = jpeg(6, 6, 0x00FFFF);
    auto cache = WIWebImageManager::sharedManager()->imageCache();
    cache->storeImage(images_test::decode(data), false, std::make_shared<const Data>(data),
                      url("/prev.jpg").absoluteString(), true);
    // Used here for its side effect: it waits for the queued disk write. Memory is cleared next,
    // so the picture can then be found on the disk alone.
    cache->getSize();
    cache->clearMemory();
    // The server's answer is held back, so the 6 x 6 image seen right after the call cannot be the
    // downloaded one, which is 8 x 8.
    hold("/prev.jpg");
    wi_setImageWithPreviousCachedImageWithURL(view_, url("/prev.jpg"), placeholder_,
                                              WIWebImageLoadRefreshCached, nullptr, nullptr);
    ASSERT_TRUE(view_->image());
    EXPECT_EQ(view_->image()->size(), (CGSize{6, 6})) << "read from the disk at once";

    wi_setImageWithPreviousCachedImageWithURL(view_, url("/never.jpg"), placeholder_,
                                              WIWebImageLoadDelayPlaceholder, nullptr, nullptr);
    // Nothing is cached for this URL and the placeholder is delayed, so the view keeps the picture
    // of the load before.
    EXPECT_EQ(view_->image()->size(), (CGSize{6, 6})) << "a delayed placeholder waits";
}

TEST_F(UIImageViewWebCacheTest, AnimationFramesArriveAsTheirLoadsEnd) {
    server_.setReply("/f1.png", imageReply(png(4, 4, 0xFF0000), "image/png"));
    server_.setReply("/f2.png", Reply::text("missing", 404));
    server_.setReply("/f3.png", imageReply(png(4, 4, 0x0000FF), "image/png"));
    wi_setAnimationImagesWithURLs(view_, {url("/f1.png"), url("/f2.png"), url("/f3.png")});
    // Waits for the requests as well as the frames: two frames could be in place while the failing
    // request has not even been made.
    ASSERT_TRUE(waitFor(
        [&] { return server_.requestCount() == 3 && view_->animationImages().size() == 2; }));
    clock_.settle();
    EXPECT_EQ(view_->animationImages().size(), 2u) << "the failed frame adds nothing";
    EXPECT_TRUE(view_->isAnimating());

    hold("/f4.png");
    wi_setAnimationImagesWithURLs(view_, {url("/f4.png")});
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 4; }));
    // Cancelled after the request has arrived but before its answer, so the late frame has every
    // chance to be added. The two frames from before must stay.
    wi_cancelCurrentAnimationImagesLoad(*view_);
    server_.releaseHeldReplies();
    clock_.settle();
    EXPECT_EQ(view_->animationImages().size(), 2u) << "a cancelled frame load adds nothing";
}

TEST_F(UIImageViewWebCacheTest, LoadsTheHighlightedImageOnItsOwn) {
    server_.setReply("/h.png", imageReply(png(3, 3, 0xFFFF00), "image/png"));
    view_->setImage(placeholder_);
    auto done = std::make_shared<Completion>();
    wi_setHighlightedImageWithURL(view_, url("/h.png"), recorder(done));
    EXPECT_EQ(view_->image(), placeholder_) << "no placeholder, the image stays";
    ASSERT_TRUE(waitFor([&] { return done->calls == 1; }));
    ASSERT_TRUE(view_->highlightedImage());
    EXPECT_EQ(view_->highlightedImage(), done->image);
    EXPECT_EQ(view_->image(), placeholder_);
    // The remembered URL belongs to the main image; a highlighted load must not touch it, or the
    // view would report a URL it does not show.
    EXPECT_FALSE(wi_imageURL(*view_)) << "no URL is remembered";

    auto none = std::make_shared<Completion>();
    wi_setHighlightedImageWithURL(view_, std::nullopt, recorder(none));
    ASSERT_EQ(none->calls, 1);
    EXPECT_EQ(none->error->code, -1);
}

TEST_F(UIImageViewWebCacheTest, AViewThatGoesAwayIsSkipped) {
    server_.setReply("/away.jpg", imageReply(jpeg(4, 4, 0)));
    // A weak pointer observes the view without keeping it, so expiry right after the reset shows
    // that the running load holds no strong reference.
    std::weak_ptr<UIImageView> watch = view_;
    auto done = std::make_shared<Completion>();
    wi_setImageWithURL(view_, url("/away.jpg"), recorder(done));
    view_.reset();
    EXPECT_TRUE(watch.expired()) << "the load does not keep the view";
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    auto downloader = WIWebImageDownloader::sharedDownloader();
    // The download is allowed to finish with its view gone; its result must be dropped without
    // calling the completion.
    ASSERT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
    clock_.settle();
    EXPECT_EQ(done->calls, 0);
}

TEST_F(UIImageViewWebCacheTest, StoringUnderAKeyCancelsWhatRanThere) {
    auto a = std::make_shared<CountingOperation>();
    auto b = std::make_shared<CountingOperation>();
    auto c = std::make_shared<CountingOperation>();
    // One key can hold a list of operations or a single one. Both forms are used here so that the
    // second replaces the first.
    wi_setImageLoadOperation(*view_, std::vector<std::shared_ptr<WIWebImageOperation>>{a, b}, "k");
    // Storing first cancels what the key held, then takes the new operation, which is why a and b
    // count one cancel and c none.
    wi_setImageLoadOperation(*view_, std::shared_ptr<WIWebImageOperation>(c), "k");
    EXPECT_EQ(a->cancels, 1) << "every load of a list";
    EXPECT_EQ(b->cancels, 1);
    EXPECT_EQ(c->cancels, 0);
    wi_removeImageLoadOperationWithKey(*view_, "k");
    EXPECT_TRUE(operationDictionary(*view_).empty());
    EXPECT_EQ(c->cancels, 0) << "removing does not cancel";
    // A key with nothing stored must be accepted quietly, because callers cancel without looking
    // first.
    wi_cancelImageLoadOperationWithKey(*view_, "nothing here");
}

TEST_F(UIImageViewWebCacheTest, TheOlderNamesForward) {
    server_.setReply("/old-name.jpg", imageReply(jpeg(4, 4, 0)));
    int calls = 0;
    setImageWithURL(
        view_, url("/old-name.jpg"), placeholder_,
        [&](std::shared_ptr<UIImage> image, const std::optional<NSError>&, WIImageCacheSource) {
            ++calls;
            EXPECT_TRUE(image);
        });
    EXPECT_EQ(imageURL(*view_), url("/old-name.jpg"));
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    // By now the load has ended and the other two kinds were never started, so these calls check
    // that cancelling nothing does no harm.
    cancelCurrentImageLoad(*view_);
    cancelCurrentArrayLoad(*view_);
    cancelCurrentHighlightedImageLoad(*view_);
}
