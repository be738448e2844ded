#include "tests/screens/HomeFeedTesting.h"

#include <algorithm>
#include <cmath>

#include "app/FeedManager.h"
#include "images/WIWebImageDownloader.h"
#include "images/WIWebImageManager.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBarController.h"
#include "ui/QVHorizontalCharRefreshControl.h"
#include "ui/QVTextNotificationView.h"

void HomeFeedTest::SetUp() {
    UIKitTest::SetUp();
    server_ = std::make_unique<DevServerProxy>(clock_);
    ASSERT_TRUE(server_->started()) << server_->startError();
    device_.restart();  // a run whose client is made for the proxy
    ASSERT_TRUE(server_->signInAs("lin"));
    window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window_->setBackgroundColor(UIColor::whiteColor());
    window_->makeKeyAndVisible();
    driver_ = std::make_unique<TouchDriver>(window_);
}

void HomeFeedTest::TearDown() {
    // Every request and picture load of the test ends before the server and the device go.
    server_->holdReplies(false);
    WIWebImageManager::sharedManager()->cancelAll();
    auto downloader = WIWebImageDownloader::sharedDownloader();
    downloader->downloadQueue()->cancelAllOperations();
    EXPECT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
    clock_.advanceBy(5);  // toasts and the refresh control's animations end
    storedIds();          // queued after every write of the feed's table: they have ended
    driver_.reset();
    home_.reset();
    nav_.reset();
    window_.reset();
    UIKitTest::TearDown();
    server_.reset();
}

void HomeFeedTest::showHome() {
    home_ = std::make_shared<HomeViewController>();
    nav_ = std::make_shared<UINavigationController>(home_);
    // A plain tab controller holds the page: the app's main tabs would make pages of their own
    // and start the app's services when they appear.
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({nav_});
    window_->setRootViewController(tabs);
    clock_.settle();
}

void HomeFeedTest::pullToRefresh() {
    auto row = home_->mainCollectionView();
    row->setContentOffset(CGPoint{-row->contentInset().left, row->contentOffset().y});
    clock_.settle();
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat y = std::round(screen.midY() + 26);  // in the row, 360 on the 667-point phone
    driver_->drag({40, y}, {screen.size.width - 35, y}, 0.4, 12);
    clock_.settle();
}

void HomeFeedTest::refreshAndWait() {
    const size_t before = server_->sentTo("getfeeds").size();
    pullToRefresh();
    ASSERT_TRUE(waitFor([&] { return server_->sentTo("getfeeds").size() > before; }));
    // The reply has reached the row once the refresh control is told to finish.
    ASSERT_TRUE(waitFor([&] { return home_->shRefreshControl()->state() != 1; }));
    clock_.advanceBy(2);  // the control's departure
}

void HomeFeedTest::scrollToEnd() {
    auto row = home_->mainCollectionView();
    row->layoutIfNeeded();
    const double end = std::max(0.0, row->contentSize().width - row->bounds().size.width);
    row->setContentOffset(CGPoint{end, row->contentOffset().y});
    row->layoutIfNeeded();
    clock_.settle();
}

std::vector<std::string> HomeFeedTest::shownIds() const {
    std::vector<std::string> ids;
    for (const auto& card : home_->feedTextCards()) ids.push_back(card->textCardId);
    return ids;
}

std::vector<std::string> HomeFeedTest::storedIds() {
    std::optional<FeedManager::Cards> read;
    FeedManager::sharedManager()->readFeedListFromLocal(
        [&](const FeedManager::Cards& cards) { read = cards; });
    EXPECT_TRUE(waitFor([&] { return read.has_value(); }));
    std::vector<std::string> ids;
    for (const auto& card : read.value_or(FeedManager::Cards{})) ids.push_back(card->textCardId);
    return ids;
}

std::shared_ptr<LoadMoreCollectionViewCell> HomeFeedTest::footer() const {
    auto row = home_->mainCollectionView();
    row->layoutIfNeeded();
    return std::dynamic_pointer_cast<LoadMoreCollectionViewCell>(row->cellForItemAtIndexPath(
        NSIndexPath::indexPathForItem(NSInteger(home_->feedTextCards().size()), 0)));
}

std::string HomeFeedTest::footerText() const {
    auto cell = footer();
    auto label = cell ? cell->centerTextLabel.lock() : nullptr;
    return label && !label->isHidden() ? label->text() : std::string();
}

std::string HomeFeedTest::toastText() const {
    for (const auto& view : window_->subviews()) {
        auto toast = std::dynamic_pointer_cast<QVTextNotificationView>(view);
        if (!toast) continue;
        if (auto label = toast->messageLabel.lock()) return label->text();
    }
    return {};
}
