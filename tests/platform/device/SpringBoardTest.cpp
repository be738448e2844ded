// Groups: installed apps (a new device has Safari; install, update, uninstall; schemes
// are exclusive, case-blind and checked; records are shared through the device
// folder); opening URLs (delivered to the owner with the opener's bundle identifier,
// after the call returns; unowned schemes answer NO; URLs wait for an app that is not
// running); running apps (a later launch replaces an earlier one).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/device/SpringBoard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSRunLoop.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// One delivered URL with the bundle identifier of the app that opened it. The defaulted comparison
// lets a test check both at once.
struct Opened {
    std::string url;
    std::string source;
    bool operator==(const Opened&) const = default;
};

// Dereferences the parse result directly, so the text must be one that NSURL accepts;
// "relative/path" is, though it has no scheme.
NSURL url(std::string_view text) { return *NSURL::URLWithString(text); }

}  // namespace

class SpringBoardTest : public ::testing::Test {
protected:
    // A test double of an app: installs it and runs it, keeping what it is sent.
    std::shared_ptr<SpringBoard::RunningApplication> runDouble(const std::string& bundleIdentifier,
                                                               std::vector<std::string> schemes,
                                                               std::vector<Opened>* opened) {
        // The identifier doubles as the display name. EXPECT is used because the ASSERT macros
        // return without a value and cannot stand in a function that returns one.
        EXPECT_TRUE(SpringBoard::installApplication(
            {bundleIdentifier, bundleIdentifier, std::move(schemes)}));
        SpringBoard::ApplicationHooks hooks;
        // The hook keeps the bare pointer, so the vector must outlive the run. The tests declare
        // their vectors before the handles, which are therefore destroyed first.
        hooks.openURL = [opened](const NSURL& u, const std::string& source) {
            opened->push_back({u.absoluteString(), source});
        };
        // The caller must hold on to the returned handle, since dropping it ends the run.
        return SpringBoard::launchApplication(bundleIdentifier, std::move(hooks));
    }
    // Returns once at least count URLs have arrived or the limit of 5 is reached. It reports
    // neither, so callers check the exact number themselves.
    void runMainQueue(const std::vector<Opened>& opened, size_t count) {
        NSRunLoop::mainRunLoop()->runUntil([&] { return opened.size() >= count; }, 5);
    }

    TemporaryDevice device_;
};

TEST_F(SpringBoardTest, ANewDeviceHasSafariAndAppsComeAndGo) {
    const auto apps = SpringBoard::installedApplications();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].bundleIdentifier, SpringBoard::kSafariBundleIdentifier);
    EXPECT_TRUE(SpringBoard::canOpenURL(url("https://example.com/page")));

    // Schemes are stored in lower case, so "LMAuth" is listed as "lmauth", and lookups ignore
    // case, so "LUMECHAT" finds the app.
    ASSERT_TRUE(
        SpringBoard::installApplication({"com.lumechat.app", "Lumechat", {"lumechat", "LMAuth"}}));
    auto lumechat = SpringBoard::applicationForURLScheme("LUMECHAT");
    ASSERT_TRUE(lumechat);
    EXPECT_EQ(lumechat->bundleIdentifier, "com.lumechat.app");
    EXPECT_EQ(lumechat->urlSchemes, (std::vector<std::string>{"lumechat", "lmauth"}));

    // Records are files of the device: a new process sees them.
    device_.restart();
    EXPECT_TRUE(SpringBoard::canOpenURL(url("lumechat://app/lm5a17c03e9b42d6f8/")));
    // Safari and Lumechat.
    EXPECT_EQ(SpringBoard::installedApplications().size(), 2u);

    // An update replaces the schemes.
    ASSERT_TRUE(SpringBoard::installApplication({"com.lumechat.app", "Lumechat", {"lumechat"}}));
    // The new list is not merged with the old one: lmauth is missing from the update, so no app
    // owns it any more.
    EXPECT_FALSE(SpringBoard::canOpenURL(url("lmauth://x")));

    EXPECT_TRUE(SpringBoard::uninstallApplication("com.lumechat.app"));
    // The first call removed the record, so the second finds nothing to remove and answers false.
    EXPECT_FALSE(SpringBoard::uninstallApplication("com.lumechat.app"));
    EXPECT_FALSE(SpringBoard::canOpenURL(url("lumechat://app/")));
}

TEST_F(SpringBoardTest, InstallRefusesMalformedAppsAndClaimedSchemes) {
    ASSERT_TRUE(
        SpringBoard::installApplication({"com.vozo.app", "Vozo", {"vozovava", "rezazorer"}}));
    // In the first row "web" is free and the second scheme differs from Vozo's only in case, so
    // the whole list has to be checked before any of it is claimed. Records are files named after
    // the identifier, so "../apps" would point outside their folder.
    const std::pair<const char*, SpringBoard::Application> refused[] = {
        {"scheme owned by another app", {"com.fake.app", "Fake", {"web", "Rezazorer"}}},
        {"Safari's scheme", {"com.fake.app", "Fake", {"https"}}},
        {"scheme with a colon", {"com.fake.app", "Fake", {"fake:"}}},
        {"scheme starting with a digit", {"com.fake.app", "Fake", {"2fake"}}},
        {"identifier leaving its folder", {"../apps", "Fake", {"fake"}}},
        {"empty identifier", {"", "Fake", {"fake"}}},
    };
    for (const auto& [name, app] : refused) {
        SCOPED_TRACE(name);
        // Made anew for each row, so the domain check cannot pass on an error left by the row
        // before.
        NSError error;
        EXPECT_FALSE(SpringBoard::installApplication(app, &error));
        EXPECT_EQ(error.domain, SpringBoardErrorDomain);
        EXPECT_FALSE(SpringBoard::applicationWithBundleIdentifier(app.bundleIdentifier));
    }
    EXPECT_FALSE(SpringBoard::canOpenURL(url("web://x")));  // nothing half-installed
    // The refused claim leaves the scheme with its first owner.
    EXPECT_EQ(SpringBoard::applicationForURLScheme("rezazorer")->bundleIdentifier, "com.vozo.app");
}

TEST_F(SpringBoardTest, AppFromItsInformationDictionary) {
    // The schemes are spread over two URL types with one each; the result joins them into a single
    // list in the same order.
    const Value info = Value::dictionary(
        {{"CFBundleIdentifier", "com.vesk.app"},
         {"CFBundleName", "Vesk"},
         {"CFBundleDisplayName", ""},
         {"CFBundleURLTypes",
          Value::array(
              {Value::dictionary({{"CFBundleURLSchemes", Value::array({"lm5a17c03e9b42d6f8"})}}),
               Value::dictionary({{"CFBundleURLSchemes", Value::array({"vz4719305862"})}})})}});
    const auto app = SpringBoard::applicationWithInfoDictionary(info);
    EXPECT_EQ(app.bundleIdentifier, "com.vesk.app");
    EXPECT_EQ(app.displayName, "Vesk");  // an empty display name falls back to the name
    EXPECT_EQ(app.urlSchemes, (std::vector<std::string>{"lm5a17c03e9b42d6f8", "vz4719305862"}));
}

TEST_F(SpringBoardTest, OpenURLDeliversToTheOwnerWithTheSourceAfterTheCallReturns) {
    // The vectors come before the handles so that they are still there for as long as the hooks
    // can write to them.
    std::vector<Opened> toLumechat, toVesk;
    auto lumechat = runDouble("com.lumechat.app", {"lumechat"}, &toLumechat);
    auto vesk = runDouble("com.vesk.app", {"lm5a17c03e9b42d6f8"}, &toVesk);
    ASSERT_TRUE(lumechat && vesk);

    // True means that an installed app owns the scheme; the delivery itself waits for the main run
    // loop.
    EXPECT_TRUE(SpringBoard::openURL(
        url("lumechat://app/lm5a17c03e9b42d6f8/auth/?scope=snsapi_userinfo&state=123"),
        "com.vesk.app"));
    EXPECT_TRUE(toLumechat.empty());  // the other app runs later, as after an app switch
    runMainQueue(toLumechat, 1);
    ASSERT_EQ(toLumechat.size(), 1u);
    // The URL must arrive unchanged, query included, together with the opener's identifier.
    EXPECT_EQ(toLumechat[0],
              (Opened{"lumechat://app/lm5a17c03e9b42d6f8/auth/?scope=snsapi_userinfo&state=123",
                      "com.vesk.app"}));

    // The answer travels back the same way.
    EXPECT_TRUE(SpringBoard::openURL(url("lm5a17c03e9b42d6f8://oauth?code=0a1b&state=123"),
                                     "com.lumechat.app"));
    runMainQueue(toVesk, 1);
    ASSERT_EQ(toVesk.size(), 1u);
    EXPECT_EQ(toVesk[0].source, "com.lumechat.app");

    EXPECT_FALSE(SpringBoard::canOpenURL(url("vozovava://request?id=1")));
    // No app on this device owns vozovava, and the relative URL on the next line has no scheme to
    // look up. Both are refused at once.
    EXPECT_FALSE(SpringBoard::openURL(url("vozovava://request?id=1"), "com.vesk.app"));
    EXPECT_FALSE(SpringBoard::openURL(url("relative/path"), "com.vesk.app"));
    // The condition is never true, so the loop runs for the whole 0.05 and a wrongly queued URL
    // gets its chance to arrive. The total stays at 2, one for each app.
    NSRunLoop::mainRunLoop()->runUntil([] { return false; }, 0.05);
    EXPECT_EQ(toVesk.size() + toLumechat.size(), 2u);
}

TEST_F(SpringBoardTest, URLsWaitInOrderForAnAppThatIsNotRunning) {
    // Installed but not launched: the scheme has an owner, so the three openURL() calls below
    // answer true with nobody there to receive them.
    ASSERT_TRUE(SpringBoard::installApplication({"com.vozo.app", "Vozo", {"vozovava"}}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(SpringBoard::openURL(url("vozovava://request?id=" + std::to_string(i)),
                                         "com.vesk.app"));
    // Turning the loop before the launch makes the deliveries fall due while no app is running.
    // Without it the URLs could still be in the main queue at launch, and their being kept would
    // go untested.
    NSRunLoop::mainRunLoop()->runUntil([] { return false; }, 0.05);  // delivered to nobody yet

    std::vector<Opened> opened;
    SpringBoard::ApplicationHooks hooks;
    hooks.openURL = [&](const NSURL& u, const std::string& source) {
        opened.push_back({u.absoluteString(), source});
    };
    // The handle is held until the end of the test, because dropping it would end the app before
    // the waiting URLs arrive.
    auto vozo = SpringBoard::launchApplication("com.vozo.app", hooks);
    runMainQueue(opened, 3);
    ASSERT_EQ(opened.size(), 3u);
    // With exactly three URLs, finding id 0 first and id 2 last fixes the order of all of them.
    EXPECT_EQ(opened[0].url, "vozovava://request?id=0");
    EXPECT_EQ(opened[2].url, "vozovava://request?id=2");

    // An app that is not installed cannot be launched.
    NSError error;
    // The call gives back an empty handle and puts the reason in error.
    EXPECT_FALSE(SpringBoard::launchApplication("com.nobody.app", {}, &error));
    EXPECT_TRUE(error.is(SpringBoardErrorDomain, SpringBoardErrorNotInstalled));
}

TEST_F(SpringBoardTest, ALaterLaunchReplacesTheEarlierOne) {
    std::vector<Opened> first, second;
    auto one = runDouble("com.lumechat.app", {"lumechat"}, &first);
    // Installs the same identifier again, which is an update, so claiming a scheme the app already
    // owns is not refused. The new launch then takes the place of the first, although one is still
    // held.
    auto two = runDouble("com.lumechat.app", {"lumechat"}, &second);
    EXPECT_EQ(SpringBoard::runningApplication("com.lumechat.app"), two);
    one.reset();  // the replaced run ending does not end the new one
    EXPECT_EQ(SpringBoard::runningApplication("com.lumechat.app"), two);
    // The URL must go to the newer run only, so the wait is on second and first has to stay empty.
    SpringBoard::openURL(url("lumechat://x"), "com.vesk.app");
    runMainQueue(second, 1);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.size(), 1u);
    // This was the handle of the current run, so now no run is left, although the app remains
    // installed.
    two.reset();
    EXPECT_FALSE(SpringBoard::runningApplication("com.lumechat.app"));
}

TEST_F(SpringBoardTest, DamagedRecordsAreSkipped) {
    ASSERT_TRUE(SpringBoard::installApplication({"com.vozo.app", "Vozo", {"vozovava"}}));
    // Opening the file truncates it, so the valid record written by the install is replaced by
    // text that cannot be read.
    std::ofstream(DeviceFolder::path() + "/installed-apps/com.vozo.app.plist") << "garbage";
    // This record is well formed, but the identifier inside, com.impostor.app, does not match the
    // file name com.other.app. If it were accepted, vozovava would have an owner and the
    // canOpenURL() check below would fail.
    std::ofstream(DeviceFolder::path() + "/installed-apps/com.other.app.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>CFBundleIdentifier</key><string>com.impostor.app</string>"
        << "<key>URLSchemes</key><array><string>vozovava</string></array></dict></plist>";
    // Set up before the records are read again, so that the complaint about the mismatched file is
    // caught.
    LogCapture log;
    EXPECT_FALSE(SpringBoard::canOpenURL(url("vozovava://x")));
    EXPECT_EQ(SpringBoard::installedApplications().size(), 1u);  // Safari
    EXPECT_TRUE(log.contains("com.other.app.plist"));
}
