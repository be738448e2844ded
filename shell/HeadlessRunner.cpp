/*
 * Carries out parsed commands one at a time and turns each into touches, typing, photo picks,
 * waits or text checks. run settles the app, then hands each command to perform, which resets the
 * command's real-time allowance, dispatches on the kind and settles again after a success. Waiting
 * goes through letTimePass, which alternates waitForRequests, where real time passes, with small
 * advances of the virtual clock. Helpers report a failure by returning false with a reason, and
 * run adds the script position and a screenshot to it.
 */
#include "shell/HeadlessRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/foundation/VirtualClock.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWebView.h"
#include "platform/uikit/UIWindow.h"
#include "platform/urlloading/URLLoader.h"
#include "shell/ScreenQuery.h"

namespace {

// How long one real-time wait for requests lasts before the runner looks again.
constexpr double kRequestSlice = 0.05;

// Searches depth first: the controller itself, then what it presents, then its children, so a
// presented picker is found before one among the children.
std::shared_ptr<UIImagePickerController> pickerIn(const std::shared_ptr<UIViewController>& c) {
    if (!c) return nullptr;
    if (auto picker = std::dynamic_pointer_cast<UIImagePickerController>(c)) return picker;
    if (auto found = pickerIn(c->presentedViewController())) return found;
    for (const auto& child : c->childViewControllers())
        if (auto found = pickerIn(child)) return found;
    return nullptr;
}

std::shared_ptr<UIImagePickerController> pickerOnScreen() {
    for (const auto& window : UIWindow::allWindows()) {
        if (window->isHidden()) continue;
        if (auto picker = pickerIn(window->rootViewController())) return picker;
    }
    return nullptr;
}

std::string quotedForMessage(const std::string& text) { return "\"" + text + "\""; }

// Whether a web view on screen is loading a page: the browser engine works in real time.
bool webPageLoading() {
    for (const auto& web : ScreenQuery::webViewsOnScreen())
        if (web->isLoading()) return true;
    return false;
}

// A finger in the window under the point (screen points), and the point in that window.
std::pair<TouchDriver, CGPoint> fingerAt(CGPoint point) {
    auto window = ScreenQuery::windowAt(point);
    // Only the window's origin is subtracted: with a window at y 264, the screen point (100, 300)
    // becomes (100, 36). With no window the point stays as it is.
    const CGPoint origin = window ? window->frame().origin : CGPoint{0, 0};
    return {TouchDriver(window), CGPoint{point.x - origin.x, point.y - origin.y}};
}

}  // namespace

HeadlessRunner::HeadlessRunner(VirtualClock& clock, std::string screenshotFolder,
                               std::function<void(const std::string&)> report)
    : clock_(clock),
      folder_(screenshotFolder.empty() ? "." : std::move(screenshotFolder)),
      report_(std::move(report)) {
    if (!report_)
        report_ = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
}

HeadlessRunner::~HeadlessRunner() = default;

int HeadlessRunner::run(const ShellScript& script) {
    clock_.settle();  // the launch's own work, before the first command
    for (const auto& command : script.commands()) {
        std::string failure;
        if (!perform(command, &failure)) {
            const std::string where = script.fileName() + ":" + std::to_string(command.line);
            const std::string name = "failed-line-" + std::to_string(command.line);
            // A screenshot that fails too only changes the note in brackets; the command's own
            // failure is still reported first.
            std::string problem;
            const std::string shot = screenshot(name, &problem)
                                         ? " (screen: " + screenshotPath(name) + ")"
                                         : " (no screenshot: " + problem + ")";
            report_(where + ": " + failure + shot + "\n    " + command.source);
            return 1;
        }
        if (quit_) break;
    }
    return 0;
}

bool HeadlessRunner::perform(std::string_view line, std::string* failure) {
    std::string why;
    auto command = ShellScript::parseLine(line, &why);
    if (!command) {
        if (failure) *failure = why;
        return false;
    }
    return perform(*command, failure);
}

bool HeadlessRunner::perform(const ShellScript::Command& command, std::string* failure) {
    using Kind = ShellScript::Kind;
    realSecondsUsed_ = 0;
    std::string why;
    bool ok = true;
    switch (command.kind) {
        case Kind::TapPoint: {
            auto [finger, at] = fingerAt(command.point);
            finger.tap(at);
            break;
        }
        case Kind::TapText:
            ok = tapText(command.text, &why);
            break;
        case Kind::Drag: {
            // Sixty moves a second, so 0.5 s gives 30; very short drags still get 2.
            const int steps = std::max(2, int(std::lround(command.seconds * 60)));
            auto [finger, from] = fingerAt(command.point);
            // The same offset applies to the end point, so both ends are in the coordinates of the
            // window where the drag starts, even when it ends over another one. With that window
            // at y 264 the shift is (0, -264).
            const CGPoint shift{from.x - command.point.x, from.y - command.point.y};
            finger.drag(from, CGPoint{command.to.x + shift.x, command.to.y + shift.y},
                        command.seconds, steps);
            break;
        }
        case Kind::Type:
            ok = KeyboardDriver::typeText(command.text);
            if (!ok) why = "the keyboard is not up";
            break;
        case Kind::Return:
            ok = KeyboardDriver::pressReturn();
            // Both causes give false, so the keyboard's visibility tells them apart.
            if (!ok)
                why = UIKeyboard::isVisible() ? "the return key is off" : "the keyboard is not up";
            break;
        case Kind::PickPhoto:
            ok = pickPhoto(command.index, &why);
            break;
        case Kind::Wait:
            letTimePass(command.seconds);
            break;
        case Kind::WaitForText:
            // With 0 seconds, requests under way can still finish before the text is judged
            // missing.
            ok = letTimePass(command.seconds, [&] { return ScreenQuery::isShowing(command.text); });
            if (!ok) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%g", command.seconds);
                why = quotedForMessage(command.text) + " did not show within " + seconds + " s";
            }
            break;
        case Kind::Expect:
            ok = ScreenQuery::isShowing(command.text);
            if (!ok) why = quotedForMessage(command.text) + " does not show";
            break;
        case Kind::ExpectNot:
            ok = !ScreenQuery::isShowing(command.text);
            if (!ok) why = quotedForMessage(command.text) + " shows";
            break;
        case Kind::Screenshot:
            ok = screenshot(command.text, &why);
            break;
        case Kind::Quit:
            quit_ = true;
            break;
    }
    // Skipped after a failure, so run's screenshot shows the screen as the failing command left
    // it.
    if (ok) clock_.settle();
    if (!ok && failure) *failure = why;
    return ok;
}

bool HeadlessRunner::tapText(const std::string& text, std::string* failure) {
    auto found = ScreenQuery::viewToTap(text);
    if (!found) {
        *failure = quotedForMessage(text) + " does not show";
        return false;
    }
    // Aims at the middle of the visible rectangle rather than of the whole view, whose own middle
    // may not be showing.
    auto [finger, at] = fingerAt(CGPoint{found->visible.midX(), found->visible.midY()});
    finger.tap(at);
    return true;
}

bool HeadlessRunner::pickPhoto(size_t index, std::string* failure) {
    auto picker = pickerOnScreen();
    if (!picker) {
        *failure = "no photo picker shows";
        return false;
    }
    const size_t count = picker->photoCount();
    // Indexes start at 0: with 3 photos, 2 is the last one accepted and 3 is refused.
    if (index >= count) {
        *failure = "the album has " + std::to_string(count) + " photo" + (count == 1 ? "" : "s") +
                   ", not a photo " + std::to_string(index);
        return false;
    }
    picker->selectPhotoAtIndex(index);
    if (picker->allowsEditing()) {
        letTimePass(1);  // the move-and-scale screen slides in
        picker->choosePhoto();
    }
    return true;
}

bool HeadlessRunner::waitForRequests(const std::function<bool()>& condition) {
    URLLoader& loader = URLLoader::shared();
    auto underWay = [&] { return loader.transfersUnderWay() > 0 || webPageLoading(); };
    bool waited = false;
    while (underWay()) {
        // The allowance is shared by all waits of one command. Once it is spent, later calls
        // return at once while requests are still under way, and letTimePass then moves the app's
        // time on regardless.
        if (realSecondsUsed_ >= kRealTimeLimit) return false;
        waited = true;
        // The condition is checked between slices: asking a page for its text runs a script.
        clock_.runUntil([&] { return loader.transfersUnderWay() == 0 && !webPageLoading(); },
                        kRequestSlice);
        // Charged as a full slice even when the wait ended early, so the limit of 30 s amounts to
        // about 600 slices.
        realSecondsUsed_ += kRequestSlice;
        if (condition && condition()) break;
    }
    // What the replies set off on the app's threads, before time moves on.
    if (waited) clock_.settle();
    return true;
}

bool HeadlessRunner::letTimePass(double seconds, const std::function<bool()>& condition) {
    const double end = clock_.now() + seconds;
    for (;;) {
        if (condition && condition()) return true;
        waitForRequests(condition);
        // Asked again because replies received during the wait may have changed the screen while
        // the app's time stood still.
        if (condition && condition()) return true;
        const double now = clock_.now();
        // Without a condition, running out of time is success; with one it is failure.
        if (now >= end) return !condition;
        // Capped so that the last step lands on the end: 0.05 s passes as 0.02, 0.02 and 0.01.
        const double next = std::min(end, now + kStep);
        // A page on screen runs in the engine's real time (its scripts, taps on it, the
        // loads they start): the app's time goes no faster.
        if (!ScreenQuery::webViewsOnScreen().empty())
            clock_.runUntil([] { return false; }, next - now);
        clock_.advanceTo(next);
    }
}

std::string HeadlessRunner::screenshotPath(const std::string& name) const {
    return (std::filesystem::path(folder_) / (name + ".png")).string();
}

bool HeadlessRunner::screenshot(const std::string& name, std::string* failure) {
    auto image = UIScreen::mainScreen()->snapshotImage();
    auto png = image ? image->PNGRepresentation() : std::nullopt;
    if (!png) {
        *failure = "the screen could not be drawn";
        return false;
    }
    std::error_code error;
    // The error isn't checked here, as an unusable folder makes the writing below fail.
    std::filesystem::create_directories(folder_, error);
    const std::string path = screenshotPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png->bytes()), std::streamsize(png->length()));
    // Closing flushes the buffer, so the one check after it covers opening, writing and flushing.
    out.close();
    if (!out) {
        *failure = "cannot write " + path;
        return false;
    }
    return true;
}
