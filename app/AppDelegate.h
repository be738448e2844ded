#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/vozo/VozovAVA.h"

class LaunchScreenViewController;
class UINavigationController;
class UIWindow;

// The application's delegate: starts the outside libraries and the long-lived stores, builds
// the one window (the main tabs at the bottom of the root navigation stack, the launch screen
// over them), routes URLs opened by the Lumechat and Vozo apps back into the login flow,
// hands push notifications to the push library and the payload handler, announces
// re-activations, and logs out.
//
// The program's main hands a new one to UIApplicationMain; the application keeps it for the
// life of the process. The launch screen and the main tabs are made through AppScreens'
// makers where they are screens of the upper layer, so main installs those first
// (installAppScreenMakers()).
// Thread: main thread.
class AppDelegate : public UIApplicationDelegate,
                    public LMApiDelegate,
                    public VozovAVADelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // Posted 5 seconds after every activation but the first, on the main queue; the object
    // is the seconds (a double) since the activation before.
    static constexpr const char* kAppActiveFromBackgroundNotification =
        "Noti_AppActiveFromBackground";
    static constexpr double kActiveNoticeDelay = 5.0;

    AppDelegate();
    ~AppDelegate() override;

    // The shared application's delegate when it is an AppDelegate, else nullptr.
    static std::shared_ptr<AppDelegate> sharedDelegate();

    std::shared_ptr<UIWindow> window() const override { return window_; }
    const std::shared_ptr<UINavigationController>& rootNav() const { return rootNav_; }
    // The current launch screen; it receives the Lumechat and Vozo login results. Replaced
    // only by logOut().
    const std::shared_ptr<LaunchScreenViewController>& launchScreenViewController() const {
        return launchScreenViewController_;
    }
    // Seconds since 1970 of the latest activation; 0 until the first.
    double lastTimeActive() const { return lastTimeActive_; }

    // The launch sequence; always true.
    bool applicationDidFinishLaunchingWithOptions(const App& app, const Value& options) override;
    // URLs from other apps: offered to the Lumechat library first, then, only when it
    // declines, to the Vozo library; answers the last one asked.
    bool applicationOpenURL(const App& app, const NSURL& url, const std::string& sourceApplication,
                            const Value& annotation) override;
    bool applicationHandleOpenURL(const App& app, const NSURL& url) override;
    // Sends a token to the push service, bound first to the signed-in user's uid when there is
    // one.
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const App& app,
                                                                     const Data& token) override;
    // To the push library and the log; opened (through the payload handler) only when the
    // application is not active, that is, when the user opened the notification.
    void applicationDidReceiveRemoteNotification(const App& app, const Value& userInfo) override;
    void applicationDidReceiveLocalNotification(
        const App& app, const std::shared_ptr<UILocalNotification>& notification) override;
    void applicationHandleActionWithIdentifierForRemoteNotification(
        const App& app, const std::string& identifier, const Value& userInfo,
        std::function<void()> completionHandler) override;
    void applicationDidBecomeActive(const App& app) override;

    // Lumechat: a successful authorization response goes to the launch screen with its code
    // and state; every other response is ignored.
    void onResp(const std::shared_ptr<BaseResp>& resp) override;
    // Vozo: an authorization response goes to the launch screen whole (which takes only the
    // answer to its own login request); others are ignored.
    void didReceiveVozoRequest(const std::shared_ptr<VZBaseRequest>& request) override;
    void didReceiveVozoResponse(const std::shared_ptr<VZBaseResponse>& response) override;

    // Clears the login, the notices, the feed and the switches, and shows a new launch screen
    // over new main tabs. The settings screen calls it when the user logs out.
    void logOut();

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> rootNav_;
    std::shared_ptr<LaunchScreenViewController> launchScreenViewController_;
    double lastTimeActive_ = 0;
};
