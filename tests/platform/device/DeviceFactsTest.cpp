// Groups: defaults (what a fresh device reports through each platform face); overrides
// (update() is honoured everywhere, survives a restart, and the file holds only what
// differs); identifiers (made once, kept, grouped by vendor); the file (hand edits are
// seen, entries of the wrong kind ignored); process-wide facts (the time zone).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/device/ASIdentifierManager.h"
#include "platform/device/CTTelephonyNetworkInfo.h"
#include "platform/device/CaptiveNetwork.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/UIDevice.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSTimeZone.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// Checks the 8-4-4-4-12 layout with upper-case hex digits; lower-case digits are refused. The
// length is tested first, so the loop covers exactly 36 characters and stops at the first
// mismatch.
bool isUUID(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Hyphens follow groups of 8, 4, 4 and 4 characters, hence 8, 13, 18 and 23; indexes 24 to
        // 35 are the last 12 digits.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

class DeviceFactsTest : public ::testing::Test {
protected:
    // The default time zone belongs to the process, not to device_, so a zone set by one test
    // would still be in force in the next. The name restored is the zone a fresh device reports.
    void TearDown() override {
        NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    }
    TemporaryDevice device_;
};

TEST_F(DeviceFactsTest, AFreshDeviceIsAnIPhone6WithSystem81) {
    const auto device = UIDevice::currentDevice();
    EXPECT_EQ(device->systemName(), "iPhone OS");
    EXPECT_EQ(device->systemVersion(), "8.1");
    EXPECT_EQ(device->model(), "iPhone");
    EXPECT_EQ(device->userInterfaceIdiom(), UIDevice::UIUserInterfaceIdiomPhone);
    const DeviceFacts facts = DeviceFacts::current();
    EXPECT_EQ(facts.machine, "iPhone7,2");
    EXPECT_EQ(facts.screenWidth, 375);
    EXPECT_EQ(facts.screenHeight, 667);
    EXPECT_EQ(facts.screenScale, 2);
    EXPECT_EQ(facts.timeZone, "Asia/Shanghai");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(facts.preferredLanguages, (std::vector<std::string>{"zh-Hans", "en"}));

    const auto carrier = CTTelephonyNetworkInfo().subscriberCellularProvider();
    // Stops the test here when there is no carrier, because the next line dereferences it.
    ASSERT_TRUE(carrier);
    EXPECT_EQ(carrier->mobileCountryCode(), "460");
    EXPECT_EQ(CaptiveNetwork::copySupportedInterfaces(), Value::array({"en0"}));
    const Value network = CaptiveNetwork::copyCurrentNetworkInfo("en0");
    EXPECT_EQ(network[kCNNetworkInfoKeySSID], Value("Vesk"));
    EXPECT_EQ(network[kCNNetworkInfoKeySSIDData], Value(Data::fromString("Vesk")));
    EXPECT_TRUE(CaptiveNetwork::copyCurrentNetworkInfo("en1").isNull());
}

TEST_F(DeviceFactsTest, OverridesAreHonouredEverywhereAndSurviveARestart) {
    // update() hands over the facts to edit in place. The values differ from the defaults (7.0.4
    // against 8.1, scale 3 against 2), so the checks below cannot pass on defaults.
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) {
        f.machine = "iPad4,1";
        f.model = "iPad";
        f.systemVersion = "7.0.4";
        f.name = "Vesk's iPad";
        f.carrier.reset();
        f.wifi.reset();
        f.advertisingTrackingEnabled = false;
        f.screenScale = 3;
    }));
    device_.restart();
    const auto device = UIDevice::currentDevice();
    EXPECT_EQ(device->systemVersion(), "7.0.4");
    EXPECT_EQ(device->name(), "Vesk's iPad");
    // The idiom is not set above; it has to follow from the overridden facts.
    EXPECT_EQ(device->userInterfaceIdiom(), UIDevice::UIUserInterfaceIdiomPad);
    EXPECT_EQ(DeviceFacts::current().machine, "iPad4,1");
    EXPECT_EQ(DeviceFacts::current().screenScale, 3);
    EXPECT_FALSE(CTTelephonyNetworkInfo().subscriberCellularProvider());
    EXPECT_TRUE(CaptiveNetwork::copyCurrentNetworkInfo("en0").isNull());
    EXPECT_FALSE(ASIdentifierManager::sharedManager()->isAdvertisingTrackingEnabled());

    // The file holds what differs from the defaults, and the identifiers.
    const auto file = dictionaryWithContentsOfFile(DeviceFacts::path());
    ASSERT_TRUE(file);
    // A missing key means the default carrier, so having no carrier needs an entry of its own:
    // false.
    EXPECT_EQ((*file)["carrier"], Value(false));
    EXPECT_EQ((*file)["systemVersion"], Value("7.0.4"));
    EXPECT_FALSE(file->find("systemName"));
    EXPECT_FALSE(file->find("timeZone"));

    // Back to a default: the entry leaves the file.
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.systemVersion = "8.1"; }));
    // 8.1 equals the default again, so the key is dropped instead of being stored with the default
    // value.
    EXPECT_FALSE(dictionaryWithContentsOfFile(DeviceFacts::path())->find("systemVersion"));
}

TEST_F(DeviceFactsTest, IdentifiersAreMadeOnceAndGroupedByVendor) {
    const std::string advertising = ASIdentifierManager::sharedManager()->advertisingIdentifier();
    const std::string vendor = UIDevice::currentDevice()->identifierForVendor();  // com.vesk.app
    EXPECT_TRUE(isUUID(advertising)) << advertising;
    EXPECT_TRUE(isUUID(vendor)) << vendor;
    EXPECT_NE(advertising, vendor);

    // com.vesk.widget shares com.vesk with the main app and gets its identifier; com.lumechat.app
    // has another vendor part and gets a different one.
    EXPECT_EQ(DeviceFacts::identifierForVendor("com.vesk.widget"), vendor);
    const std::string other = DeviceFacts::identifierForVendor("com.lumechat.app");
    EXPECT_NE(other, vendor);

    device_.restart();
    EXPECT_EQ(ASIdentifierManager::sharedManager()->advertisingIdentifier(), advertising);
    EXPECT_EQ(UIDevice::currentDevice()->identifierForVendor(), vendor);
    EXPECT_EQ(DeviceFacts::identifierForVendor("com.lumechat.app"), other);

    // While this second device exists the static calls answer for it, so both identifiers are made
    // afresh although device_ is still alive.
    TemporaryDevice anotherPhone;
    EXPECT_NE(ASIdentifierManager::sharedManager()->advertisingIdentifier(), advertising);
    EXPECT_NE(UIDevice::currentDevice()->identifierForVendor(), vendor);
}

TEST_F(DeviceFactsTest, HandEditsAreSeenAndWrongKindsIgnored) {
    EXPECT_EQ(DeviceFacts::current().systemVersion, "8.1");  // cached now
    // The stream is a temporary that closes at the end of the statement, so the whole file is on
    // disk before current() reads it.
    std::ofstream(DeviceFacts::path())
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>systemVersion</key><string>9.0</string>"
        << "<key>screenWidth</key><string>wide</string>"
        << "<key>preferredLanguages</key><array><string>en</string></array>"
        << "<key>wifi</key><dict><key>SSID</key><string>Cafe</string><key>BSSID</key>"
        << "<string>00:11:22:33:44:55</string></dict>"
        << "</dict></plist>";
    // Capturing starts before the read, since the complaint about screenWidth is logged while the
    // file is being read. That one bad entry falls back to 375, and the good entries beside it
    // still count.
    LogCapture log;
    const DeviceFacts facts = DeviceFacts::current();
    EXPECT_EQ(facts.systemVersion, "9.0");
    EXPECT_EQ(facts.screenWidth, 375);  // the default stands
    EXPECT_TRUE(log.contains("screenWidth"));
    EXPECT_EQ(facts.preferredLanguages, std::vector<std::string>{"en"});
    ASSERT_TRUE(facts.wifi);
    EXPECT_EQ(facts.wifi->bssid, "00:11:22:33:44:55");

    // Opening the stream truncates the file, so nothing of the earlier list is left. With no
    // readable list every override is lost, and the version goes from 9.0 back to 8.1.
    std::ofstream(DeviceFacts::path()) << "not a property list";
    EXPECT_EQ(DeviceFacts::current().systemVersion, "8.1");
}

TEST_F(DeviceFactsTest, TheTimeZoneBecomesTheProcessDefault) {
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.timeZone = "America/New_York"; }));
    EXPECT_EQ(NSTimeZone::defaultTimeZone().name(), "America/New_York");
    {
        // Pointing the kit at another phone gives that phone's zone once its facts are read.
        TemporaryDevice anotherPhone;
        // The result is dropped on purpose: the call is made for its effect on the process
        // default.
        DeviceFacts::current();
        EXPECT_EQ(NSTimeZone::defaultTimeZone().name(), "Asia/Shanghai");
    }
    LogCapture log;
    // An unknown zone name does not make update() fail; it is reported in the log instead.
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.timeZone = "Mars/Olympus"; }));
    EXPECT_TRUE(log.contains("Mars/Olympus"));
}
