// The app left alone, as a window shell sees it: once the launch screen's slogan has shone,
// and on the home screen (its empty feed, whose footer hides a spinner that keeps breathing,
// and a pulled feed), virtual seconds pass without the screen's content generation moving,
// so the shell draws no frame and sleeps.
#include "platform/uikit/UIScreen.h"
#include "tests/shell/AppOnDevServerTest.h"

class IdleScreenTest : public AppOnDevServerTest {
protected:
    void SetUp() override {
        AppOnDevServerTest::SetUp();
        if (HasFatalFailure()) return;
        launchApp(pictureFolder() / "idle");
    }

    // Lets the screen finish what it started, then checks that ten more seconds change
    // nothing on it.
    void expectRest(const std::string& screen) {
        runner_->letTimePass(3);
        const uint64_t before = UIScreen::contentGeneration();
        runner_->letTimePass(10);
        EXPECT_EQ(UIScreen::contentGeneration(), before) << screen << " keeps changing";
        std::string failure;
        EXPECT_TRUE(runner_->screenshot(screen, &failure)) << failure;
    }
};

TEST_F(IdleScreenTest, TheLaunchAndHomeScreensRestWhenLeftAlone) {
    perform({"wait-for \"邮箱登录 / 注册\" 5"});
    expectRest("launch");
    perform({"tap \"邮箱登录 / 注册\"", "wait-for 1", "tap 邮箱", "type lin@vesk.test", "tap 密码",
             "type linjian-2015", "tap 登录", "wait-for \"「右划刷新」\" 10"});
    expectRest("home-empty");
    perform({"drag 40 360 340 360 0.4", "wait-for \"落霞与孤鹜齐飞，秋水共长天一色。\" 10"});
    expectRest("home-pulled");
    EXPECT_TRUE(reports_.empty()) << reports_;
}
