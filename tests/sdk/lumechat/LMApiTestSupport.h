#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/SourceTree.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "sdk/lumechat/LMApi.h"
#include "sdk/lumechat/stats/LMStat.h"
#include "sdk/lumechat/stats/LMStatDispatcher.h"
#include "sdk/lumechat/stats/LMStatSession.h"
#include "sdk/lumechat/stats/LMStatStore.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

// The application's delegate for the Lumechat library: what it was handed.
class LMApiRecorder : public LMApiDelegate {
public:
    std::vector<std::shared_ptr<BaseReq>> reqs;
    std::vector<std::shared_ptr<BaseResp>> resps;
    void onReq(const std::shared_ptr<BaseReq>& req) override { reqs.push_back(req); }
    void onResp(const std::shared_ptr<BaseResp>& resp) override { resps.push_back(resp); }
    template <class T>
    std::shared_ptr<T> lastResp() const {
        return resps.empty() ? nullptr : std::dynamic_pointer_cast<T>(resps.back());
    }
};

// The application under test: every URL opened into it goes to LMApi::handleOpenURL with
// the recorder as delegate, as the application's delegate does.
class LMApiAppDelegate : public UIApplicationDelegate {
public:
    std::shared_ptr<LMApiRecorder> lumechat = std::make_shared<LMApiRecorder>();
    std::vector<std::string> urls;
    std::vector<bool> handled;
    bool applicationOpenURL(const App&, const NSURL& url, const std::string&,
                            const Value&) override {
        urls.push_back(url.absoluteString());
        handled.push_back(LMApi::handleOpenURL(url, lumechat));
        return handled.back();
    }
};

// A simulated phone at the system version the test names, whose main bundle is the
// application "com.vesk.lumechattest" with the URL scheme kLMApiAppID (its Lumechat app id),
// launched with LMApiAppDelegate. The network is down, so the statistics that registration
// starts only store their events.
class LMApiFixture : public VirtualTimeTest {
protected:
    static constexpr const char* kLMApiAppID = "lm3a9d1c";

    virtual std::string systemVersion() const { return "8.1"; }

    void SetUp() override {
        VirtualTimeTest::SetUp();
        UIApplication::resetSharedApplication();
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& f) { f.systemVersion = systemVersion(); }));
        SCNetworkReachability::setSimulatedFlags(SCNetworkReachabilityFlags(0));
        app_ = std::make_shared<LMApiAppDelegate>();
        UIApplication::launchApplication(app_);
    }
    void TearDown() override {
        drainLMApiStatistics();
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        UIApplication::resetSharedApplication();
        VirtualTimeTest::TearDown();
    }
    static void drainLMApiStatistics() {
        for (int pass = 0; pass < 3; ++pass) {
            if (LMStatSession::isStarted()) LMStat::getInstance()->getTaskQueue()->sync([] {});
            LMStatStore::getInstance()->taskQueue()->sync([] {});
            LMStatDispatcher::getInstance()->taskQueue()->sync([] {});
        }
    }
    // Lets URLs opened on this turn reach their apps (they go on the main queue).
    void deliverURLs() { clock_.settle(); }
    const std::shared_ptr<LMApiRecorder>& lumechat() const { return app_->lumechat; }

    TemporaryDevice device_{SourceTree::path("tests/sdk/lumechat/data/Bundle")};
    std::shared_ptr<LMApiAppDelegate> app_;
};
