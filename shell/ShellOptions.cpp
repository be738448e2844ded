/*
 * Turns the argument list into one ShellOptions value, or into a message about the first thing
 * found wrong. parse walks the list once, and an option that takes a value moves the walk past it;
 * rules that tie options together are checked only after the walk. An empty text field stands for
 * an option that was not given, and the later checks rely on that. --screen is matched against the
 * table in screens(), while usage is fixed text that repeats the sizes, ranges and defaults by
 * hand, so a change to one needs the same change in the other.
 */
#include "shell/ShellOptions.h"

#include <charconv>
#include <cmath>

namespace {

// A number from the whole text, or nullopt.
std::optional<double> shellNumber(const std::string& text) {
    // from_chars takes no leading space or plus sign and ignores the locale. For "1.5x" it stops
    // at the x, so at is not end and the text is refused; "inf" and "nan" do parse, which is why
    // isfinite is checked too.
    double value = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

const std::vector<std::pair<std::string, ShellOptions::Screen>>& ShellOptions::screens() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The first row equals the defaults of Screen's members: "--screen 375x667" and no --screen
    // give the same phone.
    static const std::vector<std::pair<std::string, Screen>> kScreens = {
        {"375x667", Screen{375, 667, 2, "iPhone7,2"}},
        {"320x480", Screen{320, 480, 2, "iPhone4,1"}},
        {"320x568", Screen{320, 568, 2, "iPhone6,2"}},
        {"414x736", Screen{414, 736, 3, "iPhone7,1"}},
    };
    return kScreens;
}

std::optional<ShellOptions> ShellOptions::parse(const std::vector<std::string>& arguments,
                                                std::string* error) {
    ShellOptions options;
    // error may be null; the caller then learns of the failure from the nullopt alone.
    auto fail = [error](std::string message) -> std::optional<ShellOptions> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        // A reference to the argument itself, so it still names the option after value() has moved
        // i on.
        const std::string& name = arguments[i];
        // The value of an option that takes one; nullptr when it is missing.
        auto value = [&]() -> const std::string* {
            // Moving i makes the loop skip the value afterwards. Whatever comes next is taken,
            // even text that starts with dashes: "--device --headless" names a folder
            // "--headless".
            if (i + 1 >= arguments.size()) return nullptr;
            return &arguments[++i];
        };
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--headless") {
            options.headless = true;
        } else if (name == "--peer-apps") {
            options.peerApps = true;
        } else if (name == "--screen") {
            const std::string* v = value();
            if (!v) return fail("--screen needs a size, such as 320x568");
            bool known = false;
            for (const auto& [size, screen] : screens()) {
                if (size == *v) {
                    options.screen = screen;
                    known = true;
                }
            }
            if (!known) {
                std::string sizes;
                for (const auto& entry : screens())
                    sizes += (sizes.empty() ? "" : ", ") + entry.first;
                return fail("--screen " + *v + " is not one of " + sizes);
            }
        } else if (name == "--zoom") {
            const std::string* v = value();
            if (!v) return fail("--zoom needs a number");
            const auto zoom = shellNumber(*v);
            // Both ends are allowed: 0.25 and 4 pass, 4.01 does not. The test for a value comes
            // first because the comparisons read it.
            if (!zoom || *zoom < 0.25 || *zoom > 4)
                return fail("--zoom " + *v + " is not a number from 0.25 to 4");
            options.zoom = *zoom;
        } else if (name == "--device" || name == "--server" || name == "--script" ||
                   name == "--screenshots" || name == "--peer-account") {
            const std::string* v = value();
            // An empty value is refused because it would look the same as an option not given. An
            // option given twice keeps its last value.
            if (!v || v->empty()) return fail(name + " needs a value");
            if (name == "--peer-account") options.peerAccount = *v;
            if (name == "--device") options.device = *v;
            if (name == "--server") options.server = *v;
            if (name == "--script") options.script = *v;
            if (name == "--screenshots") options.screenshots = *v;
        } else if (name == "--setting") {
            const std::string* v = value();
            const size_t equals = v ? v->find('=') : std::string::npos;
            // The first = splits: "A.B=x=y" gives key "A.B" and value "x=y", and "KEY=" gives an
            // empty value. Refusing a dot at either end of the key keeps both the section and its
            // key non-empty. The tests on v and equals come first, since front() and equals - 1
            // need a character before the =.
            if (!v || equals == 0 || equals == std::string::npos || v->front() == '.' ||
                (*v)[equals - 1] == '.')
                return fail("--setting needs KEY=VALUE or SECTION.KEY=VALUE");
            options.settings.emplace_back(v->substr(0, equals), v->substr(equals + 1));
        } else {
            return fail("unknown option " + name);
        }
    }
    // Help skips the checks below but not the errors of the loop: "--help --zoom 9" still fails.
    if (options.help) return options;
    // Checked after the whole list is read, so order does not matter: "--script FILE --headless"
    // works like the reverse.
    if (!options.peerApps && !options.peerAccount.empty())
        return fail("--peer-account goes with --peer-apps");
    if (!options.headless && (!options.script.empty() || !options.screenshots.empty()))
        return fail("--script and --screenshots go with --headless");
    if (options.headless && options.script.empty()) return fail("--headless needs --script FILE");
    if (!options.server.empty() && !options.server.starts_with("http://") &&
        !options.server.starts_with("https://"))
        return fail("--server " + options.server + " is not an http or https address");
    return options;
}

std::string ShellOptions::usage() {
    // In a raw string the backslashes of the script rules print as typed. The text ends at the
    // first closing parenthesis directly followed by a double quote, so that pair must not appear
    // inside it.
    return R"(usage: vesk [options]
       vesk --headless --script FILE [--screenshots DIR] [options]

Runs the Vesk app on a simulated phone: in a window, or headless on a virtual clock,
following a script.

  --screen WxH           the phone's screen in points: 375x667 (default, scale 2),
                         320x480, 320x568 (scale 2) or 414x736 (scale 3)
  --zoom Z               window pixels per point (default 1; 0.25 to 4)
  --device DIR           the simulated phone's folder (default: $VESK_DEVICE_DIR, else
                         ~/.local/share/vesk/device)
  --server URL           the application server's base URL, such as
                         http://127.0.0.1:8080/vesk/
  --setting KEY=VALUE    replaces one of the app's settings (Settings.plist) for this
                         run, or with SECTION.KEY one of a library's (such as
                         Vozo.AuthorizePageHost or Feedback.ServiceAddress); may be repeated
  --peer-apps            also runs the Lumechat and Vozo apps on the phone, so that their
                         login buttons work: they approve as an account of the server's
                         login services (vesk-devserver --help lists them); a card shared
                         to them shows in them, with 发送 and 取消, until one is tapped
  --peer-account NAME    the account they approve as (default: lin)
  --headless             no window: runs --script on a virtual clock
  --script FILE          the script to follow (headless)
  --screenshots DIR      where screenshots go (headless; default: the current folder)
  --help                 this text

In a window the mouse is a finger, the wheel scrolls, and typing reaches the text input
while the phone's keyboard is up. Closing the window ends the app.

Scripts (headless): one command a line; blank lines and lines starting with # are
skipped. Arguments are separated by spaces; text with spaces goes in double quotes
(\" and \\ inside). Points are in the screen's points from its top left. TEXT finds
the frontmost view on screen whose accessibility label or text is TEXT, or the element of
a web page on screen whose text is TEXT (when none is exactly, one whose text holds it).

  tap X Y                    taps the point
  tap TEXT                   taps the middle of the view
  drag X1 Y1 X2 Y2 [SECONDS] a finger from one point to the other (default 0.3 s)
  type TEXT                  types into the input the keyboard is up for
  return                     presses the keyboard's return key
  pick-photo [N]             in the photo picker on screen, picks the album's photo N
                             (0, the oldest, by default) and chooses it
  wait-for SECONDS           lets SECONDS of the app's time pass
  wait-for TEXT [SECONDS]    lets time pass until TEXT shows (at most SECONDS, default 10)
  expect TEXT                TEXT shows now
  expect-not TEXT            TEXT does not show now
  screenshot NAME            writes the screen to DIR/NAME.png
  quit                       ends the app and the script

The app's time is virtual: it moves only in wait-for, drag and the like, so timers and
animations run at once. While requests to a server are under way, or a web page on screen
loads, it stands and real time passes instead (up to 30 s a line), so replies arrive in
the app's time they take. While a web page shows, the app's time goes no faster than real
time: the browser engine runs in real time (give a page a wait-for after a tap on it).
A line that fails stops the run: FILE:LINE and what failed go to standard error, the
screen to DIR/failed-line-LINE.png, and vesk exits with 1. Otherwise it exits with 0.
)";
}
