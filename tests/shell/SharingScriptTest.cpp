// The vesk program run headless with the Lumechat and Vozo apps beside the app (--peer-apps),
// on the script that shares a card to Lumechat动态, Lumechat好友 and Vozo
// (tests/shell/scripts/sharing.vesk) against the local server: each share switches to the
// other app, which shows the card it received, and its 发送 or 取消 switches back to the
// card. The script's pictures go to pictures/sharing/; the test reads the bar of each peer's
// screen and the card page it came back to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/graphics/UIImage.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/shell/ScriptTesting.h"
#include "tests/shell/VeskProcess.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/devserver/DevServer.h"

TEST(SharingScriptTest, ACardGoesToEachPeerAppAndTheAppComesBack) {
    ASSERT_TRUE(std::filesystem::exists(veskProgram()))
        << veskProgram() << " is not built (cmake --build <folder> --target vesk)";
    const std::filesystem::path script = shellScript("sharing.vesk");
    ASSERT_TRUE(std::filesystem::exists(script))
        << "no script at " << script << " (set VESK_RESOURCES_DIR)";
    TemporaryDirectory folder;
    std::string error;
    DevServer server(scriptServerOptions(folder, folder.file("server.db")));
    const int port = server.start(0, &error);
    ASSERT_GT(port, 0) << error;

    const std::filesystem::path shots = pictureFolder() / "sharing";
    std::filesystem::remove_all(shots);
    std::vector<std::string> args = {
        "--headless", "--device",      folder.file("device"), "--screenshots", shots.string(),
        "--script",   script.string(), "--peer-apps",         "--server",      server.baseURL()};
    for (std::string& arg : appSettingArgs("http://127.0.0.1:" + std::to_string(port)))
        args.push_back(std::move(arg));
    VeskProcess vesk;
    ASSERT_TRUE(vesk.start(args, folder.file("errors")));
    ASSERT_EQ(vesk.wait(), 0) << vesk.errors();
    server.stop();

    // Each peer's screen wears its app's colour across its bar; back in the app, the card
    // page's white is there again.
    struct Shot {
        const char* name;
        uint32_t bar;  // the colour at the bar's left end, 0xAARRGGBB
    };
    constexpr uint32_t kLumechatGreen = 0xFF269E54, kVozoOrange = 0xFFE85E33, kPage = 0xFFFFFFFF;
    const Shot shotsTaken[] = {
        {"02-lumechat-moments", kLumechatGreen},
        {"03-back-from-moments", kPage},
        {"04-lumechat-friend", kLumechatGreen},
        {"05-back-from-friend", kPage},
        {"06-vozo", kVozoOrange},
        {"07-back-from-vozo", kPage},
    };
    for (const Shot& shot : shotsTaken) {
        SCOPED_TRACE(shot.name);
        auto picture =
            UIImage::imageWithContentsOfFile((shots / (std::string(shot.name) + ".png")).string());
        ASSERT_TRUE(picture);
        EXPECT_TRUE(colorsNear(pixelAt(*picture, 4, 10), shot.bar))
            << std::hex << pixelAt(*picture, 4, 10);
    }
}
