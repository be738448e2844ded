/*
 * Registers closures that build screens; no screen is built while installing. Each call of a maker
 * creates a new controller, sets what it needs and returns it. Two makers also return an action
 * bound to the screen they made, so the caller can refresh it or give it a user without knowing
 * its class.
 */
#include "screens/AppScreenMakers.h"

#include <memory>

#include "app/AppDelegate.h"
#include "app/AppScreens.h"
#include "app/User.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/HomeViewController.h"
#include "screens/LoginViewController.h"
#include "screens/MessagePageViewController.h"
#include "screens/NewTextCardViewController.h"
#include "screens/SettingPageControllerViewController.h"
#include "screens/SingleWebPageViewController.h"
#include "screens/SquarePageViewController.h"
#include "screens/UserInfoViewController.h"

void installAppScreenMakers() {
    AppScreens::setCardDetailMaker([](const std::string& textCardId) {
        auto detail = std::make_shared<DetailTextCardViewController>();
        // Set before the controller is returned, so the caller never holds a detail screen without
        // its card id.
        detail->setSingleTextCard(textCardId);
        return detail;
    });
    AppScreens::setWebPageMaker([](const std::string& url) {
        auto page = std::make_shared<SingleWebPageViewController>();
        page->setUrl(url);
        return page;
    });
    AppScreens::setHomeMaker([] { return std::make_shared<HomeViewController>(); });
    AppScreens::setSquareMaker([] { return std::make_shared<SquarePageViewController>(); });
    AppScreens::setMessagesMaker([] {
        auto messages = std::make_shared<MessagePageViewController>();
        // Held weakly, so the action does not keep the page alive; once the page is gone, calling
        // it does nothing.
        std::weak_ptr<MessagePageViewController> weak = messages;
        return AppScreens::MessagesScreen{messages, [weak] {
                                              if (auto page = weak.lock()) page->startRefresh();
                                          }};
    });
    AppScreens::setUserPageMaker([] {
        auto page = std::make_shared<UserInfoViewController>();
        page->setShouldShowTabBar(true);
        page->setIsHomePage(true);
        std::weak_ptr<UserInfoViewController> weak = page;
        return AppScreens::UserPageScreen{page, [weak](std::shared_ptr<User> user) {
                                              // The strong reference keeps the page alive through
                                              // both calls below.
                                              auto shown = weak.lock();
                                              if (!shown) return;
                                              shown->setUser(std::move(user));
                                              shown->setBooksToOwnBooks();
                                          }};
    });
    AppScreens::setComposerMaker([] { return std::make_shared<NewTextCardViewController>(); });
    AppScreens::setEmailLoginMaker([] { return std::make_shared<LoginViewController>(); });
    SettingPageControllerViewController::setLogOutHandler([] {
        // The delegate is looked up at log-out and not while installing, which happens before
        // UIApplicationMain, when there need not be one yet.
        if (auto delegate = AppDelegate::sharedDelegate()) delegate->logOut();
    });
}
