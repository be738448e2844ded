#pragma once

// What the tests that run the vesk program on a script against the local server share: the
// script's path, the server's options and the app settings pointing at its stand-ins.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TemporaryDirectory.h"
#include "tools/devserver/DevServer.h"

// A script in the repository beside this suite's sources (found from the resources folder
// that the suites are run with); empty when that folder is not set.
inline std::filesystem::path shellScript(const std::string& name) {
    const char* resources = std::getenv("VESK_RESOURCES_DIR");
    if (!resources || !*resources) return {};
    return std::filesystem::path(resources).parent_path() / "tests" / "shell" / "scripts" / name;
}

// A server in the folder, quick to sign in to under the sanitizers, whose stop waits for no
// kept connection. Its database is in memory unless a path is given.
inline DevServer::Options scriptServerOptions(const TemporaryDirectory& folder,
                                              const std::string& database = "") {
    DevServer::Options options;
    if (!database.empty()) options.databasePath = database;
    options.pictureFolder = folder.file("pictures");
    options.session.passwordIterations = 1;
    options.closeAfterEachReply = true;
    return options;
}

// The "--setting key=value" arguments that point the app at the server's stand-ins on the
// origin, with the given settings replaced.
inline std::vector<std::string> appSettingArgs(
    const std::string& origin,
    const std::vector<std::pair<std::string, std::string>>& replaced = {}) {
    std::vector<std::string> args;
    for (auto [key, value] : DevServer::appSettings(origin)) {
        for (const auto& [name, other] : replaced)
            if (key == name) value = other;
        args.push_back("--setting");
        args.push_back(key + "=" + value);
    }
    return args;
}
