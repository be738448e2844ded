// The main tabs with stand-in pages, on the virtual clock against the seeded local server.
// Groups: the shared instance per run and its renewal; hiding the tab bar; the stacks and the
// custom bar with the compose item; the message dot and the message tab; "ToDo_JTUP"; the
// services started once per run, also across a renewal.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/GlobalToDo.h"
#include "app/MainViewController.h"
#include "app/NoticeManager.h"
#include "app/User.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/DevServerProxy.h"
#include "ui/BadgeHub.h"
#include "ui/QVImageTabBarItem.h"

namespace {

// A page as the screens would make it, named after its tab.
class MainTabsTestPage : public UIViewController {
public:
    explicit MainTabsTestPage(std::string tab) : name(std::move(tab)) {}
    const std::string name;
};

class MainViewControllerTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        server_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(server_->started()) << server_->startError();
        previousHome_ = AppScreens::setHomeMaker([] { return page("home"); });
        previousSquare_ = AppScreens::setSquareMaker([] { return page("square"); });
        previousComposer_ = AppScreens::setComposerMaker([] { return page("composer"); });
        previousMessages_ = AppScreens::setMessagesMaker([this] {
            return AppScreens::MessagesScreen{page("messages"), [this] { ++messageRefreshes_; }};
        });
        previousUserPage_ = AppScreens::setUserPageMaker([this] {
            return AppScreens::UserPageScreen{
                page("user"), [this](std::shared_ptr<User> user) { shownUsers_.push_back(user); }};
        });
    }
    void TearDown() override {
        clock_.advanceBy(5);
        AppScreens::setHomeMaker(std::move(previousHome_));
        AppScreens::setSquareMaker(std::move(previousSquare_));
        AppScreens::setComposerMaker(std::move(previousComposer_));
        AppScreens::setMessagesMaker(std::move(previousMessages_));
        AppScreens::setUserPageMaker(std::move(previousUserPage_));
        window_.reset();
        root_.reset();
        server_.reset();
        UIKitTest::TearDown();
    }
    static std::shared_ptr<UIViewController> page(const char* name) {
        return std::make_shared<MainTabsTestPage>(name);
    }
    static std::string pageName(const std::shared_ptr<UIViewController>& controller) {
        auto nav = std::dynamic_pointer_cast<UINavigationController>(controller);
        auto root = nav && !nav->viewControllers().empty()
                        ? std::dynamic_pointer_cast<MainTabsTestPage>(nav->viewControllers()[0])
                        : nullptr;
        return root ? root->name : "?";
    }
    // The tabs at the bottom of a root stack with its bar hidden, as the delegate builds it.
    std::shared_ptr<MainViewController> showMain(
        std::shared_ptr<MainViewController> main = MainViewController::mainController()) {
        root_ = std::make_shared<UINavigationController>(main);
        root_->setNavigationBarHidden(true);
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        settle();
        return main;
    }
    // The tabs disappear under another page and appear again.
    void coverAndUncover() {
        root_->pushViewController(std::make_shared<UIViewController>(), false);
        settle();
        root_->popViewControllerAnimated(false);
        settle();
    }
    // Waits until the requests the appearance started have been answered.
    void waitForAnswers() {
        ASSERT_TRUE(
            clock_.runUntil([&] { return !server_->sentTo("getnoticecount").empty(); }, 60));
        ASSERT_TRUE(clock_.runUntil(
            [&] { return !NoticeManager::sharedManager()->isGettingNotice(); }, 60));
        clock_.advanceBy(1);
    }

    std::unique_ptr<DevServerProxy> server_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> root_;
    int messageRefreshes_ = 0;
    std::vector<std::shared_ptr<User>> shownUsers_;
    AppScreens::ScreenMaker previousHome_, previousSquare_, previousComposer_;
    AppScreens::MessagesMaker previousMessages_;
    AppScreens::UserPageMaker previousUserPage_;
};

TEST_F(MainViewControllerTest, OneSharedInstancePerRunUntilRenewed) {
    auto first = MainViewController::mainController();
    EXPECT_EQ(MainViewController::mainController(), first);
    auto renewed = MainViewController::renewMainController();
    EXPECT_NE(renewed, first);
    EXPECT_EQ(MainViewController::mainController(), renewed);
    device_.restart();
    EXPECT_NE(MainViewController::mainController(), renewed);
}

TEST_F(MainViewControllerTest, HidingTheTabBarGivesItsRoomToThePage) {
    auto main = showMain();
    auto page = main->selectedViewController();
    page->setEdgesForExtendedLayout(UIRectEdgeNone);  // ends above a shown bar
    main->hideTabBar(false);
    const CGFloat height = window_->bounds().size.height;
    ASSERT_EQ(page->view()->frame().size.height, height - UITabBar::kHeight);

    main->hideTabBar(true);
    EXPECT_TRUE(main->tabBar()->isHidden());
    EXPECT_TRUE(main->qvTabBar()->isHidden());
    EXPECT_EQ(page->view()->frame().size.height, height);
    main->hideTabBar(false);
    EXPECT_FALSE(main->tabBar()->isHidden());
    EXPECT_FALSE(main->qvTabBar()->isHidden());
    EXPECT_EQ(page->view()->frame().size.height, height - UITabBar::kHeight);
}

// Four stacks behind a five-item bar; the compose item presents the composer and keeps the
// selection; the user page shows the signed-in user at load and at every appearance.
TEST_F(MainViewControllerTest, FourStacksAndTheComposeItem) {
    auto lin = server_->signInAs("lin");
    ASSERT_TRUE(lin);
    auto main = showMain();
    const auto stacks = main->viewControllers();
    ASSERT_EQ(stacks.size(), 4u);
    const std::vector<std::string> names = {pageName(stacks[0]), pageName(stacks[1]),
                                            pageName(stacks[2]), pageName(stacks[3])};
    EXPECT_EQ(names, (std::vector<std::string>{"home", "square", "messages", "user"}));
    for (const auto& stack : stacks)
        EXPECT_EQ(stack->tabBarItem()->titlePositionAdjustment().vertical, 100);
    auto bar = main->qvTabBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->itemsCount(), 5);
    EXPECT_EQ(bar->frame(), main->tabBar()->frame());
    auto compose = bar->itemAt(MainViewController::kComposeItem);
    EXPECT_FALSE(compose->isSelectable());
    EXPECT_EQ(compose->imageViewWidth(), 33);
    ASSERT_TRUE(compose->normalImage()) << "the tab pictures are in the bundle";
    ASSERT_FALSE(shownUsers_.empty());
    EXPECT_EQ(shownUsers_.back()->uid, lin->uid);

    bar->itemAt(MainViewController::kSquareTab)->onTap();
    EXPECT_EQ(main->selectedIndex(), 1u);
    compose->onTap();
    clock_.advanceBy(1);
    auto presented = main->presentedViewController();
    ASSERT_TRUE(presented);
    EXPECT_EQ(pageName(presented), "composer");
    EXPECT_EQ(main->selectedIndex(), 1u);
    EXPECT_EQ(bar->selectedIndex(), 1);
    main->dismissViewControllerAnimated(false);
    const size_t shownBefore = shownUsers_.size();
    coverAndUncover();
    EXPECT_EQ(shownUsers_.size(), shownBefore + 1);
}

// New notices put a dot on the message item; choosing the tab with the dot clears it and
// refreshes the messages, without it only switches; choosing it again with a dot clears it.
TEST_F(MainViewControllerTest, TheMessageDotAndTheMessageTab) {
    ASSERT_TRUE(server_->signInAs("lin"));
    server_->answerNext("getnoticecount",
                        DevServerProxy::Reply::json(Value::dictionary({{"noticount", "3"}})));
    auto main = showMain();
    waitForAnswers();
    EXPECT_EQ(NoticeManager::sharedManager()->newNoticeCount(), 3);
    ASSERT_TRUE(main->hub());
    EXPECT_GE(main->hub()->count(), 1u);

    main->didSelectQVItemAtIndex(MainViewController::kMessageTab);
    EXPECT_EQ(main->hub()->count(), 0u);
    EXPECT_EQ(messageRefreshes_, 1);
    EXPECT_EQ(main->selectedIndex(), 2u);
    main->didSelectQVItemAtIndex(MainViewController::kMessageTab);
    main->didReSelectQVItemAtIndex(MainViewController::kMessageTab);
    EXPECT_EQ(messageRefreshes_, 1) << "no dot, no refresh";

    main->hub()->increment();
    main->didReSelectQVItemAtIndex(MainViewController::kMessageTab);
    EXPECT_EQ(main->hub()->count(), 0u);
    EXPECT_EQ(messageRefreshes_, 2);
    main->hub()->increment();
    main->didReSelectQVItemAtIndex(MainViewController::kHomeTab);
    EXPECT_EQ(main->hub()->count(), 1u) << "only the message tab clears it";
}

// "ToDo_JTUP" (a card was just sent) selects the user tab at the next appearance; set while
// the user tab is showing it is taken without a change.
TEST_F(MainViewControllerTest, JustSentCardShowsTheUserTabOnce) {
    auto main = showMain();
    GlobalToDo::addToDo(GlobalToDo::kJTUP, Value(1));
    coverAndUncover();
    EXPECT_EQ(main->selectedIndex(), 3u);
    EXPECT_EQ(main->qvTabBar()->selectedIndex(), 3);
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kJTUP));

    main->qvTabBar()->doSelectItemAtIndex(MainViewController::kHomeTab);
    coverAndUncover();
    EXPECT_EQ(main->selectedIndex(), 0u) << "taken once";

    main->qvTabBar()->doSelectItemAtIndex(MainViewController::kUserTab);
    GlobalToDo::addToDo(GlobalToDo::kJTUP, Value(1));
    coverAndUncover();
    EXPECT_EQ(main->selectedIndex(), 3u);
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kJTUP));
}

// The switches, the splash list and push start after the first appearance of a run, once:
// not again at later appearances, nor for the tabs made after a log-out.
TEST_F(MainViewControllerTest, StartsTheServicesOncePerRun) {
    ASSERT_TRUE(server_->signInAs("lin"));
    showMain();
    ASSERT_TRUE(clock_.runUntil(
        [&] {
            return !server_->sentTo("getcmd").empty() &&
                   !server_->sentTo("getsplashscreen").empty();
        },
        60));
    waitForAnswers();
    coverAndUncover();
    showMain(MainViewController::renewMainController());
    waitForAnswers();
    EXPECT_EQ(server_->sentTo("getcmd").size(), 1u);
    EXPECT_EQ(server_->sentTo("getsplashscreen").size(), 1u);
}

}  // namespace
