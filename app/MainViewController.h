#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/AppScreens.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UITabBarController.h"
#include "ui/QVImageTabBar.h"

class BadgeHub;
struct NSNotification;
class QVImageTabBarItem;

// The main screen under the launch screen: four navigation stacks (home feed, square,
// messages, the own user page) behind the custom image tab bar, whose fifth item is the
// compose button; a dot on the message tab when new notices arrive; the start of the
// background services (switches, push, splash list) after the first appearance in a run; and
// the hand-off of a notification payload that launched the app. One shared instance exists at
// a time; log-out replaces it.
//
// The pages come from AppScreens' makers (installed by the program's main); a page without a
// maker is an empty one.
// Thread: main thread.
class MainViewController : public UITabBarController, public QVImageTabBarDelegate {
public:
    enum TabIndex : int32_t {
        kHomeTab = 0,
        kSquareTab = 1,
        kMessageTab = 2,
        kUserTab = 3,
        kComposeItem = 4,
    };
    static constexpr double kComposeImageWidth = 33;

    MainViewController();
    ~MainViewController() override;

    // The shared instance, made on first use in each run of the app (a new device
    // generation makes a new one).
    static std::shared_ptr<MainViewController> mainController();
    // Makes a new instance the shared one and answers it (log-out); the previous one lives on
    // only where it is still held.
    static std::shared_ptr<MainViewController> renewMainController();

    // Hides or shows both the system tab bar and the custom bar; screens call it when they
    // push or pop full-screen pages.
    void hideTabBar(bool hidden);

    // Presents the controller modally over everything this controller shows: from the
    // controller presented last in the chain of presentations that starts here, or from
    // this one when it presents nothing. Presenting from a controller that already presents
    // another would be refused, and the screen would never show.
    void qvPresentViewController(std::shared_ptr<UIViewController> controller, bool animated,
                                 std::function<void()> completion = {});

    // A remote-notification payload kept from launch; handled (and cleared) at the next
    // appearance.
    const std::optional<Value>& delayHandleNotification() const { return delayHandleNotification_; }
    void setDelayHandleNotification(std::optional<Value> payload) {
        delayHandleNotification_ = std::move(payload);
    }

    // The custom image tab bar; nullptr until the view has loaded.
    const std::shared_ptr<QVImageTabBar>& qvTabBar() const { return qvTabBar_; }
    // The dot on the message item; nullptr until the view has loaded.
    const std::shared_ptr<BadgeHub>& hub() const { return hub_; }
    const std::shared_ptr<QVImageTabBarItem>& tabItemMessage() const { return tabItem_message_; }
    const std::shared_ptr<UIViewController>& userInfoViewController() const {
        return userPage_.controller;
    }
    const std::shared_ptr<UIViewController>& messagePageVC() const { return messages_.controller; }

    // "Noti_GotNewNotice": a dot on the message item while there are new notices.
    void onGotNewNotice(const NSNotification& notification);

    // QVImageTabBarDelegate
    void didSelectQVItemAtIndex(int32_t index) override;
    void didReSelectQVItemAtIndex(int32_t index) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    std::shared_ptr<QVImageTabBar> qvTabBar_;

private:
    void clearBadgeAndRefreshMessages();

    std::optional<Value> delayHandleNotification_;
    std::shared_ptr<BadgeHub> hub_;
    std::shared_ptr<QVImageTabBarItem> tabItem_message_;
    AppScreens::MessagesScreen messages_;
    AppScreens::UserPageScreen userPage_;
};
