// The vesk program run headless on the smallest phone screen (--screen 320x480), on the script
// tests/shell/scripts/keyboard.vesk against the local server: the e-mail login's password
// field focused with the keyboard up shows above the keys with its 登录 button, which signs
// 林间 in. The script's pictures go to pictures/keyboard/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/shell/ScriptTesting.h"
#include "tests/shell/VeskProcess.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/devserver/DevServer.h"

TEST(KeyboardScriptTest, TheLoginPasswordAndItsButtonShowAboveTheKeyboardOnTheSmallestPhone) {
    ASSERT_TRUE(std::filesystem::exists(veskProgram()))
        << veskProgram() << " is not built (cmake --build <folder> --target vesk)";
    const std::filesystem::path script = shellScript("keyboard.vesk");
    ASSERT_TRUE(std::filesystem::exists(script))
        << "no script at " << script << " (set VESK_RESOURCES_DIR)";
    TemporaryDirectory folder;
    std::string error;
    DevServer server(scriptServerOptions(folder, folder.file("server.db")));
    const int port = server.start(0, &error);
    ASSERT_GT(port, 0) << error;

    const std::filesystem::path shots = pictureFolder() / "keyboard";
    std::filesystem::remove_all(shots);
    std::vector<std::string> args = {
        "--headless",          "--screen",      "320x480",       "--device",
        folder.file("device"), "--screenshots", shots.string(),  "--script",
        script.string(),       "--server",      server.baseURL()};
    for (std::string& arg : appSettingArgs("http://127.0.0.1:" + std::to_string(port)))
        args.push_back(std::move(arg));
    VeskProcess vesk;
    ASSERT_TRUE(vesk.start(args, folder.file("errors")));
    const int status = vesk.wait();
    EXPECT_EQ(status, 0) << vesk.errors();
    for (const char* shot : {"01-login-password", "02-signed-in"})
        EXPECT_TRUE(std::filesystem::exists(shots / (std::string(shot) + ".png"))) << shot;
    server.stop();
}
