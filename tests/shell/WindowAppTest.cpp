// The real app in the window host, driven by events as the X display sends them (the mouse
// is a finger), against the local server behind the recording proxy: a signed-in phone
// whose feed is cached starts while the server cannot be reached, and a tap on the retry
// view once it is back uncovers the whole cached feed, which the mouse then pages through.
// The window's pictures go to pictures/window-app/.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "app/FeedManager.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/TextCard.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIWindow.h"
#include "screens/HomeViewController.h"
#include "shell/ScreenQuery.h"
#include "tests/shell/AppOnDevServerTest.h"
#include "tests/shell/WindowEvents.h"

namespace {

// The home feed's row on screen, or nullptr.
std::shared_ptr<UICollectionView> homeRowOnScreen() {
    std::function<std::shared_ptr<UICollectionView>(const std::shared_ptr<UIView>&)> find =
        [&](const std::shared_ptr<UIView>& view) -> std::shared_ptr<UICollectionView> {
        if (view->isHidden()) return nullptr;
        if (auto row = std::dynamic_pointer_cast<UICollectionView>(view);
            row && dynamic_cast<HomeViewController*>(row->dataSource()))
            return row;
        for (const auto& subview : view->subviews())
            if (auto found = find(subview)) return found;
        return nullptr;
    };
    for (const auto& window : UIWindow::allWindows())
        if (auto found = find(window)) return found;
    return nullptr;
}

}  // namespace

class WindowAppTest : public AppOnDevServerTest {
protected:
    static constexpr double kZoom = 1;

    void SetUp() override {
        AppOnDevServerTest::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        ASSERT_TRUE(ensureHostDisplay(&why)) << why;
        host_ = WindowHost::open(kZoom, "app test", &why);
        ASSERT_TRUE(host_) << why;
        events_ = std::make_unique<WindowEvents>(clock_, *host_, kZoom);
        folder_ = pictureFolder() / "window-app";
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        events_.reset();
        if (host_) host_->close();
        host_.reset();
        AppOnDevServerTest::TearDown();
    }

    // The server's first page of the feed in the phone's feed table, as an earlier run that
    // pulled it left it; the feed in memory stays empty, as at a start.
    size_t cacheServerFeed() {
        auto reply = std::make_shared<std::optional<Value>>();
        QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByPost(
            "getfeeds", Value(),
            [reply](const auto&, const HNResponseObject& response) {
                *reply = response.value() ? *response.value() : Value();
            },
            [reply](const auto&, const NSError&) { *reply = Value(); });
        EXPECT_TRUE(clock_.runUntil([&] { return reply->has_value(); }));
        FeedManager::Cards cards;
        const Value* list = reply->has_value() ? (*reply)->find("textcardlist") : nullptr;
        for (size_t i = 0; list && i < list->size(); ++i) {
            auto card = std::make_shared<TextCard>();
            card->fillDataWithDictionary((*list)[i], true);
            cards.push_back(std::move(card));
        }
        FeedManager::distinctFeeds(cards);
        FeedManager::sharedManager()->refreshLocalFeedList_fully(cards);
        settle();
        return cards.size();
    }

    // Lets the app's time pass (replies arriving in real time) until the condition holds.
    bool waitFor(double seconds, const std::function<bool()>& condition) {
        return runner_->letTimePass(seconds, condition);
    }
    // A click in the middle of the text on screen.
    void clickText(const std::string& text) {
        auto found = ScreenQuery::viewToTap(text);
        ASSERT_TRUE(found) << text << " does not show";
        events_->click(found->visible.midX(), found->visible.midY());
    }
    // What the window shows, as the picture name.
    void windowPicture(const std::string& name) {
        clock_.runUntil([] { return false; }, 0.05);  // the frame of the last change
        auto image = windowSurfaceImage(*host_);
        ASSERT_TRUE(image);
        writePicture(*image, "window-app/" + name + ".png");
    }

    std::shared_ptr<WindowHost> host_;
    std::unique_ptr<WindowEvents> events_;
    std::filesystem::path folder_;
};

// The launch screen leaves once the check and the cached feed it lets in are done: the row
// it uncovers holds every cached card, and a drag to the left goes on to the next ones.
TEST_F(WindowAppTest, ARetryAfterAFailedStartShowsTheWholeCachedFeed) {
    ASSERT_TRUE(server_->signInAs("lin"));
    const size_t cached = cacheServerFeed();
    ASSERT_GE(cached, 3u);
    auto reachable = std::make_shared<std::atomic<bool>>(false);
    server_->setResponder([reachable](const SentRequest&) -> std::optional<DevServerProxy::Reply> {
        if (*reachable) return std::nullopt;
        return DevServerProxy::Reply{.status = 502, .body = "{}"};
    });
    launchApp(folder_);
    ASSERT_TRUE(waitFor(10, [] { return ScreenQuery::isShowing("点击重试"); }));
    // The retry view fades in and the slogan finishes its shine: the check is all the
    // launch screen waits for now.
    waitFor(3, {});
    ASSERT_NO_FATAL_FAILURE(windowPicture("01-retry"));

    *reachable = true;
    ASSERT_NO_FATAL_FAILURE(clickText("点击重试"));
    ASSERT_TRUE(
        waitFor(10, [] { return homeRowOnScreen() && !ScreenQuery::isShowing("点击重试"); }));
    waitFor(2, {});  // the launch screen fades out
    ASSERT_NO_FATAL_FAILURE(windowPicture("02-feed"));
    auto row = homeRowOnScreen();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->numberOfItemsInSection(0), NSInteger(cached) + 1) << "the cards and the footer";
    EXPECT_GE(row->visibleCells().size(), 2u) << "the next card shows beside the first";

    events_->drag({300, 360}, {60, 360}, 18);
    waitFor(2, {});
    ASSERT_NO_FATAL_FAILURE(windowPicture("03-next-card"));
    EXPECT_GT(row->contentOffset().x, 150) << "the row went on to the next card";
    EXPECT_TRUE(reports_.empty()) << reports_;
}
