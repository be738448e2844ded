// scripts/run's own options, read before it builds or starts anything: a phone without the
// peer apps is one of them (the newcomer script's road needs it), and an option that cannot
// go with it is refused with the reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TemporaryDirectory.h"

namespace {

struct RunOutcome {
    int status = -1;
    std::string output;  // standard output and error
};

// scripts/run with the arguments, without a display, its output kept.
RunOutcome runScript(const std::string& arguments) {
    const char* resources = std::getenv("VESK_RESOURCES_DIR");
    if (!resources || !*resources) return {};
    const std::filesystem::path script =
        std::filesystem::path(resources).parent_path() / "scripts" / "run";
    TemporaryDirectory folder;
    const std::string output = folder.file("output");
    const std::string command =
        "env -u DISPLAY '" + script.string() + "' " + arguments + " >'" + output + "' 2>&1";
    RunOutcome outcome;
    const int raw = std::system(command.c_str());
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (FILE* file = std::fopen(output.c_str(), "r")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            outcome.output.append(buffer, read);
        std::fclose(file);
    }
    return outcome;
}

}  // namespace

TEST(RunScriptTest, APhoneWithoutThePeerAppsIsAnOption) {
    ASSERT_TRUE(std::getenv("VESK_RESOURCES_DIR")) << "set VESK_RESOURCES_DIR";
    const RunOutcome help = runScript("--help");
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_NE(help.output.find("--no-peer-apps"), std::string::npos) << help.output;

    // An account for the apps left out: refused before anything is built or started.
    const RunOutcome refused = runScript("--no-peer-apps --peer-account kestrel");
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("--no-peer-apps leaves out"), std::string::npos)
        << refused.output;
}
