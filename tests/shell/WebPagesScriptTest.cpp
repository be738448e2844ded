// The vesk program run headless on the script of the web pages a user reaches from the
// settings screen (tests/shell/scripts/webpages.vesk) against the local server, with the
// settings that point the app at the server's stand-ins (vesk-devserver --app-settings),
// the Vozo row's page pointed at an address the server has no page at: 关于Vesk's share
// sheet with its 取消 on screen, the store's page for 给「Vesk」好评 in the phone's browser,
// and the missing page's error panel. The script's pictures go to pictures/webpages/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/shell/ScriptTesting.h"
#include "tests/shell/VeskProcess.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/devserver/DevServer.h"

TEST(WebPagesScriptTest, SharingRatingAndAMissingPageFromTheSettings) {
    ASSERT_TRUE(std::filesystem::exists(veskProgram()))
        << veskProgram() << " is not built (cmake --build <folder> --target vesk)";
    const std::filesystem::path script = shellScript("webpages.vesk");
    ASSERT_TRUE(std::filesystem::exists(script))
        << "no script at " << script << " (set VESK_RESOURCES_DIR)";
    TemporaryDirectory folder;
    DevServer server(scriptServerOptions(folder));
    std::string error;
    const int port = server.start(0, &error);
    ASSERT_GT(port, 0) << error;
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);

    const std::filesystem::path shots = pictureFolder() / "webpages";
    std::filesystem::remove_all(shots);
    std::vector<std::string> args = {"--headless",    "--device",     folder.file("device"),
                                     "--screenshots", shots.string(), "--script",
                                     script.string(), "--server",     server.baseURL()};
    for (std::string& arg :
         appSettingArgs(origin, {{"VozoProfileURL", origin + "/pages/vozo-profile.html"}}))
        args.push_back(std::move(arg));
    VeskProcess vesk;
    ASSERT_TRUE(vesk.start(args, folder.file("errors")));
    const int status = vesk.wait();
    EXPECT_EQ(status, 0) << vesk.errors();
    for (const char* shot : {"01-about-share", "02-store", "03-missing-page"})
        EXPECT_TRUE(std::filesystem::exists(shots / (std::string(shot) + ".png"))) << shot;
    server.stop();
}
