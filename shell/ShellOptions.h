#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The options of the vesk program, read strictly: an unknown option, a missing value or a
// value that is not what its option wants is an error with a message, never a quiet default.
struct ShellOptions {
    // One of the phones the shell can be: points and scale of its screen, and the hardware
    // model the simulated device reports with it.
    struct Screen {
        double width = 375;
        double height = 667;
        double scale = 2;
        const char* machine = "iPhone7,2";
    };

    Screen screen;
    // Window pixels per point (window mode only); the app still sees the screen's scale.
    double zoom = 1;
    // The device folder (empty: the kit's default, VESK_DEVICE_DIR or the user's data folder).
    std::string device;
    // The application server's base URL (empty: the app's own setting).
    std::string server;
    // Settings, in the order given: the app's by key, a library's as "Section.Key".
    std::vector<std::pair<std::string, std::string>> settings;
    bool peerApps = false;
    // The account the peer apps approve logins as (empty: their default, lin).
    std::string peerAccount;
    bool headless = false;
    std::string script;       // headless: the script to run
    std::string screenshots;  // headless: where screenshots go (empty: the current folder)
    bool help = false;

    // The screens --screen accepts ("375x667" and the others), with their scale and model.
    static const std::vector<std::pair<std::string, Screen>>& screens();

    // The options of the arguments after the program's name; nullopt with the message in
    // error when they are not right.
    static std::optional<ShellOptions> parse(const std::vector<std::string>& arguments,
                                             std::string* error);
    // What `vesk --help` prints: the options and the script language.
    static std::string usage();
};
