#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/ShellScript.h"

class VirtualClock;

// Runs a script's commands against the app on a virtual clock, as a person at the phone
// would act: taps and drags through TouchDriver in the window under the finger (the
// keyboard's above the app's), typing through KeyboardDriver, photos
// through the photo picker on screen, and screenshots of the main screen as PNG.
//
// Time: the app's time moves only in wait-for and in the gestures that take time (drag).
// It moves in steps of kStep; before each step, while requests to servers are under way
// (URLLoader) or a web view on screen loads a page, it stands and real time passes instead,
// up to kRealTimeLimit real seconds a command, so that replies and pages arrive in the app's
// time a person would wait for them. While a web view shows, each step also lets as much
// real time pass, since the browser engine runs in real time (a tap on a link, a page's
// scripts). After every command the app settles (what is due now runs; time stands).
//
// A failing command stops run(): "FILE:LINE: what failed" goes to the report function
// (standard error in the shell), the screen to <screenshots>/failed-line-LINE.png.
// Thread: main thread, with the clock installed before the app was launched.
class HeadlessRunner {
public:
    static constexpr double kStep = 0.02;
    static constexpr double kRealTimeLimit = 30;

    // Messages go to report (default: standard error).
    HeadlessRunner(VirtualClock& clock, std::string screenshotFolder,
                   std::function<void(const std::string&)> report = {});
    ~HeadlessRunner();
    HeadlessRunner(const HeadlessRunner&) = delete;
    HeadlessRunner& operator=(const HeadlessRunner&) = delete;

    // Runs the commands in order until one fails or quits. Answers the exit status: 0 when
    // every command held (or quit came first), 1 when one failed.
    int run(const ShellScript& script);
    // Runs one command; false with what failed in failure (without FILE:LINE).
    bool perform(const ShellScript::Command& command, std::string* failure);
    // The same for a line of the script language (for programs that drive the app step by
    // step); false with what failed, or why the line is not right.
    bool perform(std::string_view line, std::string* failure);

    // Whether a quit command ran.
    bool quitRequested() const { return quit_; }
    // Writes the main screen to <screenshots>/<name>.png; false with the reason.
    bool screenshot(const std::string& name, std::string* failure);
    // The path a screenshot of the name is written to.
    std::string screenshotPath(const std::string& name) const;

    // Lets seconds of the app's time pass (standing while requests are under way), or
    // until condition holds; answers whether it held (true at once for no condition after
    // the time passed).
    bool letTimePass(double seconds, const std::function<bool()>& condition = {});

private:
    bool tapText(const std::string& text, std::string* failure);
    bool pickPhoto(size_t index, std::string* failure);
    // Real time for requests and page loads under way; false when they outlast the
    // command's share.
    bool waitForRequests(const std::function<bool()>& condition);

    VirtualClock& clock_;
    std::string folder_;
    std::function<void(const std::string&)> report_;
    double realSecondsUsed_ = 0;  // real time spent on requests by the current command
    bool quit_ = false;
};
