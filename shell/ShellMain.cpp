/*
 * Turns the parsed options into settings the rest of the program reads, then hands control to
 * UIApplicationMain. prepareDevice and applySettings write through static calls and run before
 * startApp, whose peer apps get the server's URL back from AppSettings. runHeadless and runWindow
 * differ in what they make ready first (a loaded script and a virtual clock, or an open window)
 * and in what ends the app. A failure comes back as false or an empty result with a message, goes
 * out through shellSay and ends as the exit status shellMain returns.
 */
#include "shell/ShellMain.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "app/AppSettings.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/BundleSettings.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationMain.h"
#include "shell/HeadlessRunner.h"
#include "shell/ShellOptions.h"
#include "shell/ShellScript.h"
#include "shell/WindowHost.h"

namespace {

void shellSay(const std::string& text) { std::fprintf(stderr, "vesk: %s\n", text.c_str()); }

// The device folder and the phone's screen; false with the reason.
bool prepareDevice(const ShellOptions& options, std::string* error) {
    // The folder is chosen before DeviceFacts::update runs; an empty option leaves DeviceFolder's
    // own choice in force.
    if (!options.device.empty()) DeviceFolder::setPath(options.device);
    NSError problem;
    const ShellOptions::Screen screen = options.screen;
    const bool written = DeviceFacts::update(
        [&](DeviceFacts& facts) {
            facts.screenWidth = screen.width;
            facts.screenHeight = screen.height;
            facts.screenScale = screen.scale;
            facts.machine = screen.machine;
        },
        &problem);
    if (!written)
        *error = "cannot set up the device in " + DeviceFolder::path() + ": " +
                 problem.localizedDescription();
    return written;
}

// A key "Section.Key" names a library's setting (its dictionary in the settings file); any
// other is the app's own.
void applySettings(const ShellOptions& options) {
    if (!options.server.empty())
        AppSettings::setString(AppSettings::kServerBaseURL, options.server);
    for (const auto& [key, value] : options.settings) {
        // The first dot splits the key: "A.B.C" sets key "B.C" in section "A".
        if (const size_t dot = key.find('.'); dot != std::string::npos)
            BundleSettings::setLaunchSetting(key.substr(0, dot), key.substr(dot + 1), value);
        else
            AppSettings::setString(key, value);
    }
}

// Installs the screens and starts the peer apps; false when the peers cannot start.
bool startApp(const ShellOptions& options, const ShellApp& app) {
    if (app.installScreens) app.installScreens();
    if (!options.peerApps) return true;
    if (!app.startPeerApps) {
        shellSay("this program has no peer apps to start");
        return false;
    }
    std::string why;
    if (!app.startPeerApps(AppSettings::serverBaseURL(), options.peerAccount, &why)) {
        shellSay("cannot start the peer apps: " + why);
        return false;
    }
    return true;
}

int runHeadless(int argc, char** argv, const ShellOptions& options, const ShellApp& app) {
    std::string why;
    std::optional<ShellScript> script = ShellScript::load(options.script, &why);
    if (!script) {
        shellSay(why);
        return 1;
    }
    // Before the app schedules anything; the phone's calendar time starts at the host's, as a
    // server that checks the phone's time (the session check's digest) expects.
    VirtualClock clock(Clock::wallTime());
    if (!startApp(options, app)) return 1;
    int status = 0;
    // Queued before UIApplicationMain, which runs the main loop and holds this function until the
    // app ends. The block captures clock, script and status by reference; they are still alive
    // when it runs because this function has not returned. terminate comes after run, so status is
    // set by the time UIApplicationMain gives control back.
    NSRunLoop::mainRunLoop()->performBlock([&] {
        HeadlessRunner runner(clock, options.screenshots);
        status = runner.run(*script);
        UIApplication::sharedApplication()->terminate();
    });
    UIApplicationMain(argc, argv, nullptr, app.makeDelegate);
    return status;
}

int runWindow(int argc, char** argv, const ShellOptions& options, const ShellApp& app) {
    std::string why;
    // The window opens before startApp, so a missing display is reported without any peer app
    // having been started.
    auto host = WindowHost::open(options.zoom, "Vesk", &why);
    if (!host) {
        shellSay("cannot show the app in a window: " + why +
                 ".\n"
                 "Without a display, run a script headless instead:\n"
                 "    vesk --headless --script FILE [--screenshots DIR]\n"
                 "(vesk --help describes scripts)");
        return 1;
    }
    if (!startApp(options, app)) {
        host->close();
        return 1;
    }
    std::printf("vesk: the app runs in a window; closing it (or Ctrl-C) ends it\n");
    // Standard output to a pipe or file is buffered, so without the flush the line could stay
    // unseen until the app ends.
    std::fflush(stdout);
    UIApplicationMain(argc, argv, nullptr, app.makeDelegate);
    host->close();
    return 0;
}

}  // namespace

int shellMain(int argc, char** argv, const ShellApp& app) {
    std::string why;
    // The program's name, argv[0], is left out, so argc must be at least 1.
    std::optional<ShellOptions> options =
        ShellOptions::parse(std::vector<std::string>(argv + 1, argv + argc), &why);
    if (!options) {
        shellSay(why + " (vesk --help lists the options)");
        return 2;
    }
    if (options->help) {
        std::fputs(ShellOptions::usage().c_str(), stdout);
        return 0;
    }
    if (!prepareDevice(*options, &why)) {
        shellSay(why);
        return 1;
    }
    applySettings(*options);
    return options->headless ? runHeadless(argc, argv, *options, app)
                             : runWindow(argc, argv, *options, app);
}
