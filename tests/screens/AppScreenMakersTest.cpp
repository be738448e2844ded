// The screens the core makes through the installed makers, and the app started by its
// delegate with them against the seeded local server: the launch screen leaving for the main
// tabs with the real pages (pictures of the home and user tabs), and the settings screen's
// log-out bringing a new launch screen.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/AppDelegate.h"
#include "app/AppScreens.h"
#include "app/LaunchScreenViewController.h"
#include "app/MainViewController.h"
#include "app/User.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "screens/AppScreenMakers.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/HomeViewController.h"
#include "screens/LoginViewController.h"
#include "screens/MessagePageViewController.h"
#include "screens/NewTextCardViewController.h"
#include "screens/SettingPageControllerViewController.h"
#include "screens/SingleWebPageViewController.h"
#include "screens/SquarePageViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/DevServerProxy.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVImageTabBar.h"
#include "ui/QVImageTabBarItem.h"

namespace {

class AppScreenMakersTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        quietVozoAid();  // launching would ask Vozo's own service for an aid
        installAppScreenMakers();
    }
    void TearDown() override {
        clock_.advanceBy(5);
        // The other suites of this binary make their screens themselves.
        AppScreens::setCardDetailMaker(nullptr);
        AppScreens::setWebPageMaker(nullptr);
        AppScreens::setHomeMaker(nullptr);
        AppScreens::setSquareMaker(nullptr);
        AppScreens::setMessagesMaker(nullptr);
        AppScreens::setUserPageMaker(nullptr);
        AppScreens::setComposerMaker(nullptr);
        AppScreens::setEmailLoginMaker(nullptr);
        SettingPageControllerViewController::setLogOutHandler(nullptr);
        VozovAVA::hooks() = {};
        delegate_.reset();
        server_.reset();
        UIKitTest::TearDown();
    }
    template <class T>
    static std::shared_ptr<T> as(const std::shared_ptr<UIViewController>& controller) {
        return std::dynamic_pointer_cast<T>(controller);
    }
    // The root page of a tab's stack.
    static std::shared_ptr<UIViewController> tabRoot(MainViewController& main, size_t index) {
        auto nav = as<UINavigationController>(main.viewControllers().at(index));
        return nav ? nav->viewControllers().front() : nullptr;
    }
    // Pictures and the server's replies settle in real time.
    void settleScreens(double seconds) {
        for (int i = 0; i < 4; ++i) {
            clock_.runUntil([] { return false; }, 0.5);
            clock_.advanceBy(seconds / 4);
        }
    }

    std::unique_ptr<DevServerProxy> server_;
    std::shared_ptr<AppDelegate> delegate_;
};

TEST_F(AppScreenMakersTest, MakersMakeTheAppsScreens) {
    EXPECT_TRUE(as<HomeViewController>(AppScreens::home()));
    EXPECT_TRUE(as<SquarePageViewController>(AppScreens::square()));
    EXPECT_TRUE(as<NewTextCardViewController>(AppScreens::composer()));
    EXPECT_TRUE(as<LoginViewController>(AppScreens::emailLogin()));
    auto detail = as<DetailTextCardViewController>(AppScreens::cardDetail("5"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->singleTextCard(), "5");
    auto page = as<SingleWebPageViewController>(AppScreens::webPage("https://vesk.test/a"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), "https://vesk.test/a");

    const AppScreens::MessagesScreen messages = AppScreens::messages();
    EXPECT_TRUE(as<MessagePageViewController>(messages.controller));
    EXPECT_TRUE(messages.startRefresh);
    const AppScreens::UserPageScreen userPage = AppScreens::userPage();
    auto user = as<UserInfoViewController>(userPage.controller);
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->shouldShowTabBar());
    EXPECT_TRUE(user->isHomePage());
    auto me = std::make_shared<User>();
    me->uid = "1";
    userPage.showOwnUser(me);
    EXPECT_EQ(user->user(), me);
    EXPECT_EQ(&user->books(), &AccountManager::sharedAccountManager()->myBooks());
}

// lin's saved session: the launch screen checks it and leaves for the main tabs with the
// real pages; the settings screen's log-out then brings a new launch screen with the login
// choices.
TEST_F(AppScreenMakersTest, TheAppStartsIntoTheMainTabsAndLogsOutFromTheSettings) {
    server_ = std::make_unique<DevServerProxy>(clock_);
    ASSERT_TRUE(server_->started()) << server_->startError();
    auto lin = server_->signInAs("lin");
    ASSERT_TRUE(lin);
    delegate_ = std::make_shared<AppDelegate>();
    auto app = UIApplication::launchApplication(delegate_);
    auto launch = delegate_->launchScreenViewController();
    ASSERT_TRUE(clock_.runUntil([&] { return launch->canJumpNow(); }, 60)) << "the check";
    clock_.advanceBy(3);
    auto nav = delegate_->rootNav();
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    auto main = MainViewController::mainController();
    EXPECT_EQ(nav->topViewController(), main);
    EXPECT_TRUE(as<HomeViewController>(tabRoot(*main, 0)));
    EXPECT_TRUE(as<SquarePageViewController>(tabRoot(*main, 1)));
    EXPECT_TRUE(as<MessagePageViewController>(tabRoot(*main, 2)));
    auto user = as<UserInfoViewController>(tabRoot(*main, 3));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->user()->uid, lin->uid);
    settleScreens(2);
    writePicture(*delegate_->window()->renderImage(), "MainTabsHome.png");

    main->qvTabBar()->itemAt(MainViewController::kUserTab)->onTap();
    settleScreens(3);
    EXPECT_EQ(main->selectedIndex(), 3u);
    writePicture(*delegate_->window()->renderImage(), "MainTabsUser.png");

    auto settings = std::make_shared<SettingPageControllerViewController>();
    settings->doLogout();
    clock_.advanceBy(1);
    EXPECT_FALSE(AccountManager::sharedAccountManager()->hasLogined());
    ASSERT_NE(delegate_->launchScreenViewController(), launch);
    EXPECT_EQ(nav->topViewController(), delegate_->launchScreenViewController());
    EXPECT_NE(MainViewController::mainController(), main);
    EXPECT_FALSE(delegate_->launchScreenViewController()->vozoLoginView.lock()->isHidden());
}

}  // namespace
