// The vesk program run headless, as the README shows, on the script of a new user's first
// road (tests/shell/scripts/newcomer.vesk) against the local server, with the settings
// that point the app at the server's stand-ins for the outside pages and services
// (vesk-devserver --app-settings): the privacy terms, Vozo's login page signing 林间 in,
// 关于Vesk, and a feedback message answered by the developers. The script's pictures go to
// pictures/newcomer/; what the server holds afterwards is checked in its database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/shell/ScriptTesting.h"
#include "tests/shell/VeskProcess.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/devserver/DevServer.h"
#include "tools/devserver/DevStore.h"

TEST(NewcomerScriptTest, ANewUserReachesThePagesAndServicesFromOutside) {
    ASSERT_TRUE(std::filesystem::exists(veskProgram()))
        << veskProgram() << " is not built (cmake --build <folder> --target vesk)";
    const std::filesystem::path script = shellScript("newcomer.vesk");
    ASSERT_TRUE(std::filesystem::exists(script))
        << "no script at " << script << " (set VESK_RESOURCES_DIR)";
    TemporaryDirectory folder;
    const std::string database = folder.file("server.db");
    std::string error;
    {
        DevServer server(scriptServerOptions(folder, database));
        const int port = server.start(0, &error);
        ASSERT_GT(port, 0) << error;

        const std::filesystem::path shots = pictureFolder() / "newcomer";
        std::filesystem::remove_all(shots);
        std::vector<std::string> args = {"--headless",    "--device",     folder.file("device"),
                                         "--screenshots", shots.string(), "--script",
                                         script.string(), "--server",     server.baseURL()};
        for (std::string& arg : appSettingArgs("http://127.0.0.1:" + std::to_string(port)))
            args.push_back(std::move(arg));
        VeskProcess vesk;
        ASSERT_TRUE(vesk.start(args, folder.file("errors")));
        const int status = vesk.wait();
        EXPECT_EQ(status, 0) << vesk.errors();
        for (const char* shot : {"01-launch", "02-privacy", "03-vozo-login", "04-signed-in",
                                 "05-about", "06-feedback"})
            EXPECT_TRUE(std::filesystem::exists(shots / (std::string(shot) + ".png"))) << shot;
        server.stop();
    }

    // The Vozo login went through the stand-in page (a token for the app's key), and the
    // feedback service holds the message and its reply.
    auto store = DevStore::open(database, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->integer("SELECT count(*) FROM outside_grants WHERE kind = 'token'"
                             " AND actype = 3 AND platuid = '5820001' AND client = '4719305862'"),
              1);
    const std::vector<Value> items =
        store->rows("SELECT type, content FROM feedback_items ORDER BY created_at");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["type"].asString(), "user_reply");
    EXPECT_EQ(items[0]["content"].asString(), "希望能换字体颜色");
    EXPECT_EQ(items[1]["type"].asString(), "dev_reply");
}
