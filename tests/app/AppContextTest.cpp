// Groups: the 480-point screen by its height alone; whether Lumechat is installed; each
// answer kept for the run.
#include <gtest/gtest.h>

#include "app/AppContext.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/SpringBoard.h"
#include "sdk/lumechat/LMApi.h"
#include "tests/support/TemporaryDevice.h"

namespace {

void setScreen(double width, double height) {
    NSError error;
    ASSERT_TRUE(DeviceFacts::update(
        [&](DeviceFacts& facts) {
            facts.screenWidth = width;
            facts.screenHeight = height;
        },
        &error));
}

}  // namespace

TEST(AppContextTest, IsIphone4OnlyOnA480PointHighScreen) {
    struct Case {
        const char* name;
        double width, height;
        bool iphone4;
    };
    const Case cases[] = {
        {.name = "320 x 480", .width = 320, .height = 480, .iphone4 = true},
        {.name = "320 x 568", .width = 320, .height = 568, .iphone4 = false},
        {.name = "375 x 667", .width = 375, .height = 667, .iphone4 = false},
        {.name = "480 wide, not high", .width = 480, .height = 320, .iphone4 = false},
        {.name = "480.5 high", .width = 320, .height = 480.5, .iphone4 = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDevice device;
        setScreen(c.width, c.height);
        EXPECT_EQ(AppContext::isIphone4(), c.iphone4);
    }
}

TEST(AppContextTest, LooksAtTheScreenOncePerRun) {
    TemporaryDevice device;
    setScreen(320, 480);
    EXPECT_TRUE(AppContext::isIphone4());
    setScreen(375, 667);
    EXPECT_TRUE(AppContext::isIphone4()) << "kept for the run";
    device.restart();
    EXPECT_FALSE(AppContext::isIphone4());
}

// The Lumechat library answers from the installed apps once it knows the app's id; the
// answer is kept for the run, so an app installed meanwhile shows only in the next run.
TEST(AppContextTest, AsksWhetherLumechatIsInstalledOncePerRun) {
    const SpringBoard::Application lumechat{"com.lumechat.app", "Lumechat", {"lumechat"}};
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "not installed");
        TemporaryDevice device;
        if (installed) {
            ASSERT_TRUE(SpringBoard::installApplication(lumechat));
        }
        ASSERT_TRUE(LMApi::registerApp("lm5a17c03e9b42d6f8"));
        EXPECT_EQ(AppContext::isLumechatInstalled(), installed);
        if (installed)
            SpringBoard::uninstallApplication(lumechat.bundleIdentifier);
        else
            ASSERT_TRUE(SpringBoard::installApplication(lumechat));
        EXPECT_EQ(AppContext::isLumechatInstalled(), installed) << "kept for the run";
        device.restart();
        ASSERT_TRUE(LMApi::registerApp("lm5a17c03e9b42d6f8"));
        EXPECT_EQ(AppContext::isLumechatInstalled(), !installed);
    }
}
