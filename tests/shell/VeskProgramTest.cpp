// The vesk program itself (the real app), run as a process: in a window it ends with 0 on
// SIGTERM; without a display it says how to run headless and ends with 1; headless, a script
// that runs through ends with 0 and a failed line with 1, FILE:LINE and a screenshot.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/VirtualDisplay.h"
#include "tests/shell/VeskProcess.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDirectory.h"

class VeskProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(veskProgram()))
            << veskProgram() << " is not built (cmake --build <folder> --target vesk)";
    }
    std::string script(const std::string& text) {
        const std::string path = folder_.file("script.vesk");
        std::ofstream(path) << text;
        return path;
    }
    TemporaryDirectory folder_;
};

TEST_F(VeskProgramTest, AWindowEndsWithZeroOnSigterm) {
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
        std::string why;
        auto started = startVirtualDisplay(&why);
        ASSERT_TRUE(started) << why;
        ::setenv("DISPLAY", started->c_str(), 1);
    }
    VeskProcess vesk;
    ASSERT_TRUE(vesk.start({"--device", folder_.file("device")}, folder_.file("errors")));
    ASSERT_TRUE(vesk.waitForOutput("the app runs in a window")) << vesk.errors();
    ASSERT_EQ(::kill(vesk.pid, SIGTERM), 0);
    EXPECT_EQ(vesk.wait(), 0) << vesk.errors();
}

TEST_F(VeskProgramTest, WithoutADisplayItNamesTheHeadlessForm) {
    VeskProcess vesk;
    ASSERT_TRUE(
        vesk.start({"--device", folder_.file("device")}, folder_.file("errors"), {"DISPLAY"}));
    EXPECT_EQ(vesk.wait(), 1);
    EXPECT_NE(vesk.errors().find("vesk --headless --script FILE"), std::string::npos)
        << vesk.errors();
}

// The launch screen needs no server: its login choices show at once.
TEST_F(VeskProgramTest, HeadlessScriptsEndWithZeroOrWithTheFailedLine) {
    const std::string shots = (pictureFolder() / "vesk-program").string();
    VeskProcess good;
    ASSERT_TRUE(
        good.start({"--headless", "--device", folder_.file("device"), "--screenshots", shots,
                    "--script", script("wait-for \"邮箱登录 / 注册\" 5\nscreenshot launch\n")},
                   folder_.file("errors")));
    EXPECT_EQ(good.wait(), 0) << good.errors();
    auto launch = UIImage::imageWithContentsOfFile(shots + "/launch.png");
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->CGImage()->width(), 750u);

    VeskProcess bad;
    const std::string path = script("wait-for 1\n\nexpect \"Not on this screen\"\n");
    ASSERT_TRUE(bad.start({"--headless", "--device", folder_.file("device"), "--screenshots", shots,
                           "--script", path},
                          folder_.file("errors")));
    EXPECT_EQ(bad.wait(), 1);
    EXPECT_NE(bad.errors().find(path + ":3: \"Not on this screen\" does not show"),
              std::string::npos)
        << bad.errors();
    EXPECT_TRUE(std::filesystem::exists(shots + "/failed-line-3.png"));
}
