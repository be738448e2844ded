// Groups: the shared instance per run; hiding the tab bar gives its room to the page.
#include "app/MainViewController.h"

#include <gtest/gtest.h>

#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "tests/uikit/UIKitTest.h"

using MainViewControllerTest = UIKitTest;

TEST_F(MainViewControllerTest, OneSharedInstancePerRun) {
    auto first = MainViewController::mainController();
    EXPECT_EQ(MainViewController::mainController(), first);
    device_.restart();
    EXPECT_NE(MainViewController::mainController(), first);
}

TEST_F(MainViewControllerTest, HidingTheTabBarGivesItsRoomToThePage) {
    auto main = MainViewController::mainController();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(main);
    window->makeKeyAndVisible();
    settle();
    auto page = main->selectedViewController();
    page->setEdgesForExtendedLayout(UIRectEdgeNone);  // ends above a shown bar
    main->hideTabBar(false);
    const CGFloat height = window->bounds().size.height;
    ASSERT_EQ(page->view()->frame().size.height, height - UITabBar::kHeight);

    main->hideTabBar(true);
    EXPECT_TRUE(main->tabBar()->isHidden());
    EXPECT_EQ(page->view()->frame().size.height, height);
    main->hideTabBar(false);
    EXPECT_FALSE(main->tabBar()->isHidden());
    EXPECT_EQ(page->view()->frame().size.height, height - UITabBar::kHeight);
}
