// Groups: the company domain; values shared by apps of one company; the keychain items.
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/security/SecItem.h"
#include "sdk/lumechat/stats/LMStatKeyChain.h"
#include "sdk/lumechat/stats/LMStatPasteboard.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Checks the company domain, the values shared inside it, and the keychain items, on a simulated
// phone made new for each test. Which app is running depends only on the main bundle, so an app
// here is just a temporary directory holding an Info.plist with its identifier. The sharing test
// keeps one device and switches bundles on it, so a value that crosses from one app to another
// must have travelled through the device. The keychain test also goes past the wrapper to the raw
// items, to plant bad data and to see what is left.
std::unique_ptr<TemporaryDirectory> bundleWithIdentifier(const std::string& identifier) {
    auto bundle = std::make_unique<TemporaryDirectory>();
    EXPECT_TRUE(writeToFile(Value::dictionary({{"CFBundleIdentifier", identifier}}),
                            bundle->file("Info.plist"), true));
    return bundle;
}

}  // namespace

TEST(LMStatPasteboardTest, CompanyDomainDropsTheLastComponent) {
    // "com.vesk.ios.app" loses only "app". A name of one component, "vesk", has nothing to drop
    // and comes back whole, not empty.
    for (const auto& [identifier, domain] :
         {std::pair{"com.vesk.ios.app", "com.vesk.ios"}, std::pair{"com.vesk.app", "com.vesk"},
          std::pair{"vesk", "vesk"}}) {
        SCOPED_TRACE(identifier);
        auto bundle = bundleWithIdentifier(identifier);
        TemporaryDevice device(bundle->path());
        EXPECT_EQ(LMStatPasteboard::getCompanyDomain(), domain);
    }
}

TEST(LMStatPasteboardTest, AppsOfOneCompanyShareValues) {
    TemporaryDevice device;
    auto first = bundleWithIdentifier("com.vesk.app");
    auto second = bundleWithIdentifier("com.vesk.reader");
    auto stranger = bundleWithIdentifier("com.other.app");
    // Another app's process on the same phone: only the main bundle changes.
    auto runAs = [&](const TemporaryDirectory& bundle, const std::function<void()>& body) {
        // The reset has to follow the switch, or shared instances made for the previous app would
        // go on serving the new one. The returned path lets the end of the call put the old bundle
        // back.
        const std::string previous = NSBundle::setMainBundlePath(bundle.path());
        DeviceFolder::resetSharedInstances();
        body();
        NSBundle::setMainBundlePath(previous);
        DeviceFolder::resetSharedInstances();
    };
    // Nothing is there before the set, so the "mid-1" read later can only come from it. The first
    // two identifiers both reduce to com.vesk, the stranger's to com.other.
    runAs(*first, [] { EXPECT_EQ(LMStatPasteboard::get("pxDeviceToken"), std::nullopt); });
    runAs(*first, [] { LMStatPasteboard::set("pxDeviceToken", "mid-1"); });
    runAs(*second, [] { EXPECT_EQ(LMStatPasteboard::get("pxDeviceToken"), "mid-1"); });
    runAs(*stranger, [] { EXPECT_EQ(LMStatPasteboard::get("pxDeviceToken"), std::nullopt); });
}

TEST(LMStatKeyChainTest, SaveLoadAndDelete) {
    TemporaryDevice device;
    EXPECT_EQ(LMStatKeyChain::load("stat.item"), std::nullopt);
    LMStatKeyChain::save("stat.item", Value::dictionary({{"k", 1}}));
    EXPECT_EQ(LMStatKeyChain::load("stat.item"), Value::dictionary({{"k", 1}}));
    // A second save under the same key replaces the value, even with one of another type.
    LMStatKeyChain::save("stat.item", Value("again"));
    EXPECT_EQ(LMStatKeyChain::load("stat.item"), Value("again"));
    LMStatKeyChain::deleteItem("stat.item");
    EXPECT_EQ(LMStatKeyChain::load("stat.item"), std::nullopt);

    // A damaged item reads as none and is deleted.
    Value item = LMStatKeyChain::getKeychainQuery("stat.item");
    EXPECT_EQ(item[kSecAttrAccessible], Value(kSecAttrAccessibleAfterFirstUnlock));
    // Adding the item directly skips the archiving that save does. The item deleted above must be
    // gone by now, since the keychain refuses a duplicate.
    item.set(kSecValueData, Data::fromString("not an archive"));
    ASSERT_EQ(SecItem::add(item), errSecSuccess);
    EXPECT_EQ(LMStatKeyChain::load("stat.item"), std::nullopt);
    // A null load would not prove the deletion, so the keychain itself is asked.
    EXPECT_EQ(SecItem::copyMatching(LMStatKeyChain::getKeychainQuery("stat.item")),
              errSecItemNotFound);
}
