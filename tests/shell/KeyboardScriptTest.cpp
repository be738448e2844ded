// The vesk program run headless on the smallest phone screen (--screen 320x480), on the script
// tests/shell/scripts/keyboard.vesk against the local server: the e-mail login's password
// field focused with the keyboard up shows above the keys with its 登录 button, which signs
// 林间 in. The script's pictures go to pictures/keyboard/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/shell/VeskProcess.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/devserver/DevServer.h"

namespace {

// The script, in the repository beside this suite's sources (found from the resources
// folder that the suites are run with).
std::filesystem::path keyboardScript() {
    const char* resources = std::getenv("VESK_RESOURCES_DIR");
    if (!resources || !*resources) return {};
    return std::filesystem::path(resources).parent_path() / "tests" / "shell" / "scripts" /
           "keyboard.vesk";
}

}  // namespace

TEST(KeyboardScriptTest, TheLoginPasswordAndItsButtonShowAboveTheKeyboardOnTheSmallestPhone) {
    ASSERT_TRUE(std::filesystem::exists(veskProgram()))
        << veskProgram() << " is not built (cmake --build <folder> --target vesk)";
    const std::filesystem::path script = keyboardScript();
    ASSERT_TRUE(std::filesystem::exists(script)) << "no script at " << script
                                                 << " (set VESK_RESOURCES_DIR)";
    TemporaryDirectory folder;
    std::string error;
    DevServer::Options options;
    options.databasePath = folder.file("server.db");
    options.pictureFolder = folder.file("pictures");
    options.session.passwordIterations = 1;  // sign-ins stay quick under the sanitizers
    options.closeAfterEachReply = true;      // stopping waits for no kept connection
    DevServer server(options);
    const int port = server.start(0, &error);
    ASSERT_GT(port, 0) << error;

    const std::filesystem::path shots = pictureFolder() / "keyboard";
    std::filesystem::remove_all(shots);
    std::vector<std::string> args = {"--headless", "--screen", "320x480", "--device",
                                     folder.file("device"), "--screenshots", shots.string(),
                                     "--script", script.string(), "--server", server.baseURL()};
    for (const auto& [key, value] :
         DevServer::appSettings("http://127.0.0.1:" + std::to_string(port))) {
        args.push_back("--setting");
        args.push_back(key + "=" + value);
    }
    VeskProcess vesk;
    ASSERT_TRUE(vesk.start(args, folder.file("errors")));
    const int status = vesk.wait();
    EXPECT_EQ(status, 0) << vesk.errors();
    for (const char* shot : {"01-login-password", "02-signed-in"})
        EXPECT_TRUE(std::filesystem::exists(shots / (std::string(shot) + ".png"))) << shot;
    server.stop();
}
