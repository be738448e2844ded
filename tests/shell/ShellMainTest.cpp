// The program's body with the test app: exit statuses (help, wrong options, a script that
// runs through, a failed line, an unreadable script, SIGTERM in a window, no display, no
// SDL2), what the options change (screen, settings, device folder), and the libraries a
// headless run leaves unloaded.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "app/AppSettings.h"
#include "platform/foundation/BundleSettings.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/VirtualDisplay.h"
#include "sdk/feedback/FDFeedbackSettings.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "shell/ShellMain.h"
#include "tests/shell/ShellTestApp.h"
#include "tests/support/LoadedLibraries.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

// Runs shellMain inside the test process with a ShellApp whose hooks only record what was asked of
// them, then checks the exit status, the captured standard error and those records. Each test sets
// up its script and launched_, calls runShell, and only then reads errors_, installs_, peers_ and
// delegate_. The application, the main run loop, the settings and the environment belong to the
// whole process, so the fixture or the test puts back what a later test would trip over. The last
// two tests need a process with no window history, and so do their run in a child and judge it by
// what it prints.
class ShellMainTest : public ::testing::Test {
protected:
    void SetUp() override { UIApplication::resetSharedApplication(); }
    // Both are shared by the whole process: an application or a queued block left by one test
    // would still be there for the next. Several runs inside one test get no such reset between
    // them.
    void TearDown() override {
        NSRunLoop::resetMainRunLoop();
        UIApplication::resetSharedApplication();
    }

    // Runs shellMain with the test app and the arguments; standard error into errors_.
    int runShell(std::vector<std::string> args) {
        // The program name takes argv[0], as main would receive it. It goes in before any pointer
        // is taken, since inserting moves the strings and would leave earlier pointers dangling.
        args.insert(args.begin(), "vesk");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // The null ends argv as main's callers expect; it is not counted, because the size passed
        // below is that of args.
        argv.push_back(nullptr);
        ShellApp app;
        app.installScreens = [this] { ++installs_; };
        app.makeDelegate = [this] {
            // launched_ is handed over here, so a test has to set it before calling runShell. The
            // fixture keeps only a weak pointer: lock() gives null when no delegate was made, and
            // it does not itself prolong the delegate's life.
            auto delegate = std::make_shared<ShellTestDelegate>(launched_);
            delegate_ = delegate;
            return delegate;
        };
        // Starts nothing and reports success, leaving the error string alone. An empty account is
        // written down as "(default)", so a run without --peer-account can be told from one that
        // names an account.
        app.startPeerApps = [this](const std::string& server, const std::string& account,
                                   std::string*) {
            peers_.push_back(server + " as " + (account.empty() ? "(default)" : account));
            return true;
        };
        // Only one capture of standard error can be open at a time, so a test must not hold its
        // own around runShell. errors_ is replaced by each run, while installs_ and peers_ add up
        // over the runs of a test.
        testing::internal::CaptureStderr();
        const int status = shellMain(int(args.size()), argv.data(), app);
        errors_ = testing::internal::GetCapturedStderr();
        return status;
    }
    std::string writeScript(const std::string& name, const std::string& text) {
        const std::string path = folder_.file(name);
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before shellMain reads it.
        std::ofstream(path) << text;
        return path;
    }

    TemporaryDevice device_;
    TemporaryDirectory folder_;
    std::function<void(ShellTestScreen&)> launched_;
    std::weak_ptr<ShellTestDelegate> delegate_;
    int installs_ = 0;
    std::vector<std::string> peers_;  // each start of the peer apps: "<server> as <account>"
    std::string errors_;
};

TEST_F(ShellMainTest, HelpAndWrongOptions) {
    testing::internal::CaptureStdout();
    // runShell captures standard error only; the help goes to standard output and needs a capture
    // of its own.
    EXPECT_EQ(runShell({"--help"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("wait-for TEXT [SECONDS]"),
              std::string::npos);
    EXPECT_EQ(runShell({"--zoom", "x"}), 2);
    EXPECT_EQ(errors_,
              "vesk: --zoom x is not a number from 0.25 to 4 (vesk --help lists the options)\n");
    // The count covers both runs above: neither the help nor a refused option gets as far as
    // installing the screens.
    EXPECT_EQ(installs_, 0);
}

TEST_F(ShellMainTest, AScriptThatRunsThroughExitsWithZero) {
    const std::string shots = folder_.file("shots");
    const std::string script = writeScript(
        "good.vesk", "expect \"Hello Vesk\"\ntap Press\nexpect \"Pressed 1\"\nscreenshot small\n");
    // A key without a dot lands in AppSettings; in a dotted one the part before the dot is the
    // section, so Feedback.ServiceAddress is read back as section "Feedback", key
    // "ServiceAddress".
    EXPECT_EQ(runShell({"--headless", "--script", script, "--screenshots", shots, "--screen",
                        "320x568", "--setting", "ShellTestKey=on", "--setting",
                        "Feedback.ServiceAddress=http://127.0.0.1:9", "--setting",
                        "Vozo.AuthorizePageHost=http://127.0.0.1:9/vozo"}),
              0)
        << errors_;
    EXPECT_EQ(installs_, 1);
    auto delegate = delegate_.lock();
    ASSERT_TRUE(delegate && delegate->screen());
    EXPECT_EQ(delegate->screen()->presses, 1);
    auto image = UIImage::imageWithContentsOfFile(shots + "/small.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CGImage()->width(), 640u);  // 320 x 568 at 2
    EXPECT_EQ(image->CGImage()->height(), 1136u);
    EXPECT_EQ(AppSettings::stringForKey("ShellTestKey"), "on");
    // The setting outlives the run that made it and would be seen by later tests in this process.
    AppSettings::setString("ShellTestKey", std::nullopt);
    // A library's settings by their section.
    EXPECT_EQ(FDFeedbackSettings::serviceAddress(), "http://127.0.0.1:9");
    EXPECT_EQ(VZSDKSettings::current().authorizePageHost, "http://127.0.0.1:9/vozo");
    // A setting of the same section that was not given keeps its default.
    EXPECT_EQ(VZSDKSettings::current().widgetHost, "https://widget.vozo.com");
    // Clearing the launch settings brings the defaults back, which the last check confirms for the
    // feedback address.
    BundleSettings::setLaunchSetting("Feedback", "ServiceAddress", std::nullopt);
    BundleSettings::setLaunchSetting("Vozo", "AuthorizePageHost", std::nullopt);
    EXPECT_EQ(FDFeedbackSettings::serviceAddress(), "http://127.0.0.1:8080");
}

TEST_F(ShellMainTest, PeerAppsStartForTheServerAsTheAccountAsked) {
    const std::string script = writeScript("peers.vesk", "expect \"Hello Vesk\"\n");
    const std::string server = "http://127.0.0.1:9/vesk/";
    EXPECT_EQ(runShell({"--headless", "--script", script, "--server", server}), 0) << errors_;
    EXPECT_EQ(runShell({"--headless", "--script", script, "--server", server, "--peer-apps"}), 0)
        << errors_;
    EXPECT_EQ(runShell({"--headless", "--script", script, "--server", server, "--peer-apps",
                        "--peer-account", "kestrel"}),
              0)
        << errors_;
    // Three runs leave two entries: the first had --server without --peer-apps and started none.
    EXPECT_EQ(peers_, (std::vector<std::string>{server + " as (default)", server + " as kestrel"}));
    // --server leaves its address in the app's settings, so it is taken out again for the tests
    // that follow.
    AppSettings::setString(AppSettings::kServerBaseURL, std::nullopt);
}

TEST_F(ShellMainTest, AFailedLineExitsWithOneNamingItsPlace) {
    const std::string shots = folder_.file("shots");
    const std::string script = writeScript("bad.vesk", "tap Press\n# then\nexpect \"Pressed 5\"\n");
    EXPECT_EQ(runShell({"--headless", "--script", script, "--screenshots", shots}), 1);
    EXPECT_NE(errors_.find(script + ":3: \"Pressed 5\" does not show (screen: " + shots +
                           "/failed-line-3.png)"),
              std::string::npos)
        << errors_;
    EXPECT_TRUE(UIImage::imageWithContentsOfFile(shots + "/failed-line-3.png"));

    EXPECT_EQ(runShell({"--headless", "--script", folder_.file("missing.vesk")}), 1);
    EXPECT_EQ(errors_, "vesk: " + folder_.file("missing.vesk") + ": cannot be read\n");
    const std::string wrong = writeScript("wrong.vesk", "tap\n");
    EXPECT_EQ(runShell({"--headless", "--script", wrong}), 1);
    // The whole of standard error is compared, so a malformed line yields this one message with no
    // picture named.
    EXPECT_EQ(errors_, "vesk: " + wrong + ":1: tap takes X Y or one TEXT\n");
}

TEST_F(ShellMainTest, AWindowEndsWellOnSigterm) {
    // This run is not headless and needs a display; where none is set, a virtual one is started
    // and DISPLAY points to it from then on.
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
        std::string why;
        auto started = startVirtualDisplay(&why);
        ASSERT_TRUE(started) << why;
        ::setenv("DISPLAY", started->c_str(), 1);
    }
    const std::string device = folder_.file("device");
    // The signal is sent from a block on the main run loop, so it arrives once the loop is turning
    // rather than in the middle of the launch. Unhandled, SIGTERM would end the test process
    // itself; a status of 0 means it was turned into an orderly return.
    launched_ = [](ShellTestScreen&) {
        NSRunLoop::mainRunLoop()->performBlock([] { ::kill(::getpid(), SIGTERM); });
    };
    EXPECT_EQ(runShell({"--device", device}), 0) << errors_;
    EXPECT_EQ(DeviceFolder::path(), device);
    auto delegate = delegate_.lock();
    ASSERT_TRUE(delegate && delegate->screen());
}

TEST_F(ShellMainTest, WithoutADisplayItSaysHowToRunHeadless) {
    const char* display = std::getenv("DISPLAY");
    // Copied into a string because the pointer from getenv may no longer hold after unsetenv.
    const std::optional<std::string> saved =
        display ? std::optional<std::string>(display) : std::nullopt;
    ::unsetenv("DISPLAY");
    const int status = runShell({});
    // Put back before the checks, and only if it was set, so that unset and empty stay distinct
    // for later tests.
    if (saved) ::setenv("DISPLAY", saved->c_str(), 1);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors_.find("there is no X display"), std::string::npos) << errors_;
    EXPECT_NE(errors_.find("vesk --headless --script FILE"), std::string::npos) << errors_;
    EXPECT_EQ(installs_, 0);
    EXPECT_FALSE(delegate_.lock());
}

// SDL2 comes with the first window: a headless run, its screenshot included, never loads
// it (nor the web engine, which the test app's screen does not use).
TEST_F(ShellMainTest, AHeadlessRunLoadsNeitherSDLNorTheWebEngine) {
    // In a process of its own, where no window has opened.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test binary afresh and runs this test, fixture included, up
    // to this statement. Nothing the child stores in members reaches the parent, so the findings
    // are printed to standard error and matched there; the exit code is 0 whatever the status,
    // which is part of the text.
    EXPECT_EXIT(
        {
            const std::string shots = folder_.file("shots");
            const std::string script =
                writeScript("shot.vesk", "expect \"Hello Vesk\"\nscreenshot first\n");
            const int status = runShell({"--headless", "--script", script, "--screenshots", shots});
            std::fprintf(stderr, "status %d | screenshot: %s | SDL2: %s | web engine: %s\n", status,
                         UIImage::imageWithContentsOfFile(shots + "/first.png") ? "yes" : "no",
                         isLibraryLoaded("libSDL2") ? "loaded" : "not loaded",
                         isLibraryLoaded("libwebkit2gtk") ? "loaded" : "not loaded");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "status 0 \\| screenshot: yes \\| SDL2: not loaded \\| web engine: not loaded");
}

// Without SDL2 no window can open: the program says which library is missing and how to
// run headless, and exits with 1.
TEST_F(ShellMainTest, WithoutSDLItSaysWhichLibraryIsMissing) {
    // In a process of its own, where SDL2 has not been loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The environment changes stay in the child. runShell has swallowed the program's message into
    // errors_, so it is printed again for the pattern to find; naming the library, not the
    // display, shows which of the two was looked for first.
    EXPECT_EXIT(
        {
            ::setenv("VESK_SDL2_LIBRARY", "libvesk-no-such-sdl.so.0", 1);
            ::setenv("DISPLAY", ":vesk-none", 1);  // SDL2 is looked for before the display
            const int status = runShell({});
            std::fprintf(stderr, "status %d, app made: %s | %s", status,
                         delegate_.lock() ? "yes" : "no", errors_.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "status 1, app made: no \\| vesk: cannot show the app in a window: cannot load "
        "libvesk-no-such-sdl.so.0: .*vesk --headless --script FILE");
}
