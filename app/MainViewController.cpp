/*
 * Puts a custom image tab bar over four navigation stacks and keeps a badge on its message item.
 * viewDidLoad has to come first, because the appearance methods and the tap callbacks use the bar
 * and the badge it creates without checking them. Taps come back through the bar's delegate calls,
 * which switch the page, present the composer or clear the badge. The badge is raised from two
 * sides: by the notice manager's notification and by its total, read at each appearance.
 */
#include "app/MainViewController.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "app/AccountManager.h"
#include "app/CMDManager.h"
#include "app/GlobalToDo.h"
#include "app/NoticeManager.h"
#include "app/QVNotificationHandler.h"
#include "app/QVPushNotificatonManager.h"
#include "app/SplashManager.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarItem.h"
#include "ui/BadgeHub.h"
#include "ui/QVImageTabBarItem.h"

namespace {

struct TabImages {
    const char* normal;
    const char* selected;
};

// The five items of the custom bar, in order; the last is the compose button.
constexpr TabImages kTabImages[] = {
    {"icon-home-line-64-gray", "icon-home-fill-64-gray"},
    {"icon-search-line-64-gray", "icon-search-fill-64-gray"},
    {"icon-bubble-64-line-gray", "icon-bubble-64-fill-gary"},
    {"icon-user-line-64-gray", "icon-user-fill-64-gray"},
    {"icon-plus-fill-80-gray", "icon-plus-fill-80-gray"},
};

// Whether the services started after the first appearance have started in this run (a run
// ends with its device generation).
bool claimServicesStart() {
    // The flag is needed beside the number because a first generation of 0 would otherwise look
    // already claimed. If the generation goes from 3 to 4, the first call under 4 answers true
    // again and later ones false.
    static uint64_t startedGeneration = 0;
    static bool started = false;
    const uint64_t now = DeviceFolder::generation();
    if (started && startedGeneration == now) return false;
    started = true;
    startedGeneration = now;
    return true;
}

// A null page becomes an empty controller, so the array always has four stacks and the tab indices
// stay right.
std::shared_ptr<UIViewController> mainTabPage(std::shared_ptr<UIViewController> page) {
    if (!page) page = std::make_shared<UIViewController>();
    return std::make_shared<UINavigationController>(std::move(page));
}

// Compares as a number: "10.3.1" reads as 10.3 and passes, whereas a text comparison would sort it
// before "7".
bool systemSevenOrLater() {
    return NSString::doubleValue(UIDevice::currentDevice()->systemVersion()) >= 7.0;
}

// The shared instance and the device generation it belongs to; renewing replaces it.
struct SharedMain {
    std::shared_ptr<MainViewController> instance;
    uint64_t generation = 0;
};

SharedMain& sharedMain() {
    static auto* shared = new SharedMain;  // lives for the process
    return *shared;
}

}  // namespace

MainViewController::MainViewController() = default;

MainViewController::~MainViewController() {
    // The observer is named by its raw pointer, since sharedFromThis no longer works once
    // destruction has begun.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<MainViewController> MainViewController::mainController() {
    SharedMain& shared = sharedMain();
    const uint64_t now = DeviceFolder::generation();
    if (!shared.instance || shared.generation != now) {
        shared.instance = std::make_shared<MainViewController>();
        shared.generation = now;
    }
    return shared.instance;
}

std::shared_ptr<MainViewController> MainViewController::renewMainController() {
    SharedMain& shared = sharedMain();
    shared.instance = std::make_shared<MainViewController>();
    // Without the current generation stored here, the next mainController() could take the new
    // instance for a stale one and replace it.
    shared.generation = DeviceFolder::generation();
    return shared.instance;
}

void MainViewController::viewDidLoad() {
    UITabBarController::viewDidLoad();
    const bool modern = systemSevenOrLater();
    if (modern) {
        setEdgesForExtendedLayout(UIRectEdgeAll);
        tabBar()->setBarStyle(UIBarStyleDefault);
    }

    auto accounts = AccountManager::sharedAccountManager();
    messages_ = AppScreens::messages();
    userPage_ = AppScreens::userPage();
    if (userPage_.showOwnUser) userPage_.showOwnUser(accounts->mySelf());
    // The order must match TabIndex and the first four entries of kTabImages, because a bar index
    // is passed straight to setSelectedIndex.
    setViewControllers({mainTabPage(AppScreens::home()), mainTabPage(AppScreens::square()),
                        mainTabPage(messages_.controller), mainTabPage(userPage_.controller)});

    std::vector<std::shared_ptr<QVImageTabBarItem>> items;
    for (const TabImages& images : kTabImages)
        items.push_back(std::make_shared<QVImageTabBarItem>(UIImage::imageNamed(images.normal),
                                                            UIImage::imageNamed(images.selected)));
    const std::shared_ptr<QVImageTabBarItem>& compose = items[kComposeItem];
    // No page stands behind this item; didSelectQVItemAtIndex answers its index by presenting the
    // composer.
    compose->setIsSelectable(false);
    compose->setImageViewWidth(kComposeImageWidth);
    compose->reCalculateFrame();
    tabItem_message_ = items[kMessageTab];

    qvTabBar_ = std::make_shared<QVImageTabBar>(tabBar()->frame());
    qvTabBar_->addItems(items);
    qvTabBar_->setImageTabBarDelegate(sharedFromThis<MainViewController>());
    if (!modern) {
        tabBar()->setHidden(true);
        qvTabBar_->setBackgroundColor(UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, 1));
    }
    // The bar is a child of the view, not of the system bar, so hideTabBar has to hide both.
    view()->addSubview(qvTabBar_);
    // Moves the system items' titles 100 points down, out of the way of the custom bar.
    for (const auto& page : viewControllers())
        page->tabBarItem()->setTitlePositionAdjustment(UIOffset{0, 100});

    hub_ = std::make_shared<BadgeHub>(tabItem_message_);
    // The dot sits right of and above the item's centre: an item 80 wide and 50 high gives x = 46
    // and y = 11. It is computed once from the size at this moment.
    const CGRect itemFrame = tabItem_message_->frame();
    hub_->setCircleAtFrame(
        CGRect{itemFrame.size.width * 0.5 + 6, itemFrame.size.height * 0.5 - 14, 10, 10});
    hub_->hideCount();

    NSNotificationCenter::defaultCenter()->addObserver(sharedFromThis<MainViewController>(),
                                                       &MainViewController::onGotNewNotice,
                                                       NoticeManager::kGotNewNoticeNotification);
}

void MainViewController::viewWillAppear(bool animated) {
    UITabBarController::viewWillAppear(animated);
    auto accounts = AccountManager::sharedAccountManager();
    // The account may have changed since the view loaded, for example by a login on the launch
    // screen, so the page gets the user again.
    if (userPage_.showOwnUser) userPage_.showOwnUser(accounts->mySelf());
    auto notices = NoticeManager::sharedManager();
    if (notices->newNoticeCount() >= 1) hub_->increment();
    // The empty completion is enough, as a positive answer also posts the notification that
    // onGotNewNotice observes. Frequent appearances are harmless because the manager drops
    // requests that come too early.
    notices->doRequestNewNoticeCountWithCompletion([](int32_t) {});
    if (GlobalToDo::fetchToDo(GlobalToDo::kJTUP) && qvTabBar_->selectedIndex() != kUserTab)
        qvTabBar_->doSelectItemAtIndex(kUserTab);
}

void MainViewController::viewDidAppear(bool animated) {
    UITabBarController::viewDidAppear(animated);
    // The claim belongs to the run, not to the instance, so a controller made by
    // renewMainController does not start the services again.
    if (claimServicesStart()) {
        CMDManager::sharedManager()->refreshFromServer();
        QVPushNotificatonManager::initPXPush();
        SplashManager::sharedInstance()->tryToPullSplashInfo();
    }
    // The payload is taken out before it is handled, so an appearance caused by the handler finds
    // nothing left to repeat.
    if (auto payload = std::exchange(delayHandleNotification_, std::nullopt))
        QVNotificationHandler::sharedInstance()->handleNotification(*payload);
}

void MainViewController::onGotNewNotice(const NSNotification& /*notification*/) {
    if (hub_ && NoticeManager::sharedManager()->newNoticeCount() >= 1) hub_->increment();
}

void MainViewController::didSelectQVItemAtIndex(int32_t index) {
    switch (index) {
        case kMessageTab:
            // The refresh is tied to a lit badge; a visit without one only switches the page.
            if (hub_->count() != 0) clearBadgeAndRefreshMessages();
            setSelectedIndex(kMessageTab);
            break;
        case kComposeItem:
            if (auto composer = AppScreens::composer())
                presentViewController(std::make_shared<UINavigationController>(composer), true);
            break;
        default:
            // Handles the home, square and user tabs; an index such as -1 or 5 is ignored.
            if (index >= 0 && index < kComposeItem) setSelectedIndex(index);
            break;
    }
}

void MainViewController::didReSelectQVItemAtIndex(int32_t index) {
    if (index == kMessageTab && hub_->count() != 0) clearBadgeAndRefreshMessages();
}

void MainViewController::clearBadgeAndRefreshMessages() {
    // The badge counts announcements and appearances, not notices, so the largest int32 is taken
    // off whatever has built up. The manager's total stays as it is; the notice screen resets that
    // with setNewNoticeZero.
    hub_->decrementBy(std::numeric_limits<int32_t>::max());
    if (messages_.startRefresh) messages_.startRefresh();
}

void MainViewController::hideTabBar(bool hidden) {
    tabBar()->setHidden(hidden);
    if (qvTabBar_) qvTabBar_->setHidden(hidden);
    layoutContent();  // the shown page takes the bar's room, or gives it back
}

void MainViewController::qvPresentViewController(std::shared_ptr<UIViewController> controller,
                                                 bool animated, std::function<void()> completion) {
    // If this controller presents A and A presents B, the loop stops at B, which then does the
    // presenting.
    std::shared_ptr<UIViewController> presenter = sharedFromThis<UIViewController>();
    while (auto presented = presenter->presentedViewController()) presenter = std::move(presented);
    presenter->presentViewController(std::move(controller), animated, std::move(completion));
}
