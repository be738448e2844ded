#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/vozo/VZBaseResponse.h"
#include "sdk/vozo/VozovAVA.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

// The application as the login screen and the buttons meet it: a window of 375 x 667
// points whose root controller presents the library's screens, and a URL hook that hands
// every URL to the facade and keeps the responses it delivers.
class VZLoginAppDelegate : public UIApplicationDelegate, public VozovAVADelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationOpenURL(const App&, const NSURL& url, const std::string&,
                            const Value&) override {
        return VozovAVA::handleOpenURL(url, self.lock());
    }
    void didReceiveVozoRequest(const std::shared_ptr<VZBaseRequest>&) override {}
    void didReceiveVozoResponse(const std::shared_ptr<VZBaseResponse>& response) override {
        responses.push_back(response);
    }
    std::weak_ptr<VZLoginAppDelegate> self;
    std::shared_ptr<UIWindow> window_;
    std::vector<std::shared_ptr<VZBaseResponse>> responses;
};

class VZLoginScreenTestBase : public UIKitTest {
protected:
    static constexpr const char* kLoginAppKey = "4719305862";

    void SetUp() override {
        UIKitTest::SetUp();
        startApp();
    }
    // The application on a phone changed by change (its screen, its system), started
    // afresh as a new process would be: the screen is read once per start.
    void restartOnDevice(const std::function<void(DeviceFacts&)>& change) {
        if (root_->presentedViewController()) root_->dismissViewControllerAnimated(false);
        clock_.advanceBy(1);
        window_->setHidden(true);
        ASSERT_TRUE(DeviceFacts::update(change));
        DeviceFolder::resetSharedInstances();
        startApp();
    }
    void startApp() {
        quietVozoAid();
        app_ = std::make_shared<VZLoginAppDelegate>();
        app_->self = app_;
        UIApplication::sharedApplication()->setDelegate(app_);
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        root_ = std::make_shared<UIViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        app_->window_ = window_;
        ASSERT_TRUE(VozovAVA::registerApp(kLoginAppKey));
    }
    void TearDown() override {
        // Whatever is still presented goes, so no screen outlives its test.
        if (root_->presentedViewController()) root_->dismissViewControllerAnimated(false);
        clock_.advanceBy(1);
        app_->window_.reset();
        window_.reset();
        root_.reset();
        VozovAVA::hooks() = {};
        UIKitTest::TearDown();
    }
    // Lets presentations and dismissals run their animations.
    void finishTransitions() { clock_.advanceBy(1); }

    std::shared_ptr<VZLoginAppDelegate> app_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
};
