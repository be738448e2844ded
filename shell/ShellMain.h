#pragma once

#include <functional>
#include <memory>
#include <string>

class UIApplicationDelegate;

// The vesk program's body, apart from what it runs: main hands it the app (its screens'
// makers and its delegate), tests hand it a small app of their own.
//
// In order: reads the options (--help prints the usage, 0; wrong options: a message, 2);
// points the kit at the device folder and gives the simulated phone the screen asked for;
// applies --server and --setting (AppSettings overrides, or launch settings of a library's
// section for "Section.Key"); installs the screens; starts the
// peer apps when asked; then runs UIApplicationMain with the delegate, either
//  - in a window (WindowHost), saying so on standard output, until the window is closed or
//    the process gets SIGTERM or SIGINT: 0; with no X display, a message that names
//    --headless: 1; or
//  - headless on a virtual clock whose calendar time starts at the host's, following the
//    script (HeadlessRunner): 0 when it ran through, 1 when a line failed or the script
//    cannot be read.
// Thread: the process's main thread.
struct ShellApp {
    // Installs the screens' makers (before the delegate is made).
    std::function<void()> installScreens;
    std::function<std::shared_ptr<UIApplicationDelegate>()> makeDelegate;
    // Starts the Lumechat and Vozo peer apps for the server's base URL, approving logins as
    // the account (--peer-account; empty: the apps' default); false with the reason. Empty:
    // --peer-apps is refused.
    std::function<bool(const std::string& serverURL, const std::string& account,
                       std::string* error)>
        startPeerApps;
};

int shellMain(int argc, char** argv, const ShellApp& app);
