// Groups: reading (missing items, items without data); storing (once, update or keep,
// replacing a dataless item); failures answered NO with or without an error argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/security/Keychain.h"
#include "platform/security/SecItem.h"
#include "sdk/vozo/VZSDKKeychainUtils.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

namespace {

// Runs the helper against the keychain of a temporary device, and looks at the stored item through
// SecItem as well, so a wrong answer and a wrong write show up separately. The tests keep to the
// account "user" under the service "svc", and within a test each step starts from the item the
// step before left behind. Time comes from the virtual clock, so the modification date tells a
// real write from a skipped one.
class VZSDKKeychainUtilsTest : public VirtualTimeTest {
protected:
    // Asks SecItem for the attributes instead of going through the helper under test. A missing
    // item and a missing date both give nullopt, and two nullopts compare equal, so a caller must
    // assert the first result before comparing a later one with it.
    static std::optional<Value> modificationDate() {
        Value found;
        const OSStatus status =
            SecItem::copyMatching(Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                                     {kSecAttrAccount, "user"},
                                                     {kSecAttrService, "svc"},
                                                     {kSecReturnAttributes, true}}),
                                  &found);
        if (status != errSecSuccess || !found.isDictionary()) return std::nullopt;
        const Value* date = found.find(kSecAttrModificationDate);
        return date ? std::optional<Value>(*date) : std::nullopt;
    }
    TemporaryDevice device_;
};

}  // namespace

TEST_F(VZSDKKeychainUtilsTest, ReadsNothingWithoutAnErrorForAMissingItem) {
    // The error starts out filled, so the empty domain below proves that the call clears it. That
    // is how a caller tells "no such item" from a failure.
    NSError error("stale", 1);
    EXPECT_FALSE(VZSDKKeychainUtils::getPasswordForUsername("user", "svc", &error));
    EXPECT_TRUE(error.domain.empty());
    EXPECT_FALSE(VZSDKKeychainUtils::getPasswordForUsername(std::nullopt, "svc", &error));
    EXPECT_EQ(error.domain, VZSDKKeychainUtils::kErrorDomain);
    EXPECT_EQ(error.code, VZSDKKeychainUtils::kMissingArgument);
    EXPECT_FALSE(VZSDKKeychainUtils::storeUsername("user", std::nullopt, "svc", true, &error));
    EXPECT_EQ(error.code, VZSDKKeychainUtils::kMissingArgument);
}

TEST_F(VZSDKKeychainUtilsTest, StoresOnceUpdatesOnlyWhenAskedAndReplacesADatalessItem) {
    ASSERT_TRUE(VZSDKKeychainUtils::storeUsername("user", "first", "svc", false));
    const auto written = modificationDate();
    ASSERT_TRUE(written);
    // Without this step a second write would carry the same date as the first, and the comparison
    // below could not notice it.
    clock_.advanceBy(60);
    NSError error;
    EXPECT_TRUE(VZSDKKeychainUtils::storeUsername("user", "first", "svc", true, &error));
    EXPECT_EQ(modificationDate(), written);  // the same password is not written again
    // YES here means that a password is in place, not that "second" was stored: with updating off,
    // the next read still gives "first".
    EXPECT_TRUE(VZSDKKeychainUtils::storeUsername("user", "second", "svc", false, &error));
    EXPECT_EQ(VZSDKKeychainUtils::getPasswordForUsername("user", "svc"), "first");
    EXPECT_TRUE(VZSDKKeychainUtils::storeUsername("user", "second", "svc", true, &error));
    EXPECT_EQ(VZSDKKeychainUtils::getPasswordForUsername("user", "svc"), "second");

    // An item that has attributes and no data reads as an error and is written anew.
    ASSERT_TRUE(VZSDKKeychainUtils::deleteItemForUsername("user", "svc"));
    // Added through SecItem because the helper refuses to store without a password.
    ASSERT_EQ(SecItem::add(Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                              {kSecAttrAccount, "user"},
                                              {kSecAttrService, "svc"}})),
              errSecSuccess);
    EXPECT_FALSE(VZSDKKeychainUtils::getPasswordForUsername("user", "svc", &error));
    EXPECT_EQ(error.code, VZSDKKeychainUtils::kItemWithoutData);
    // Updating is off, yet the item is written: one without data does not count as a password to
    // keep.
    EXPECT_TRUE(VZSDKKeychainUtils::storeUsername("user", "third", "svc", false, &error));
    EXPECT_EQ(VZSDKKeychainUtils::getPasswordForUsername("user", "svc"), "third");
}

// A keychain that cannot be written: its folder is a file. Without an error argument
// too, the answer is NO.
TEST_F(VZSDKKeychainUtilsTest, FailuresAnswerNoWithOrWithoutAnErrorArgument) {
    ASSERT_TRUE(VZSDKKeychainUtils::storeUsername("user", "kept", "svc", false));
    const std::filesystem::path folder = std::filesystem::path(Keychain::path()).parent_path();
    std::filesystem::remove_all(folder);
    // The stream is a temporary, so the file is closed and on disk before the next call.
    std::ofstream(folder) << "not a folder";
    NSError error;
    EXPECT_FALSE(VZSDKKeychainUtils::storeUsername("user", "new", "svc", true, &error));
    EXPECT_FALSE(error.domain.empty());
    EXPECT_FALSE(VZSDKKeychainUtils::storeUsername("user", "new", "svc", true));
    EXPECT_FALSE(VZSDKKeychainUtils::deleteItemForUsername("user", "svc"));
    // With the obstacle gone the delete fails for another reason: the stored item went with the
    // folder, so the code is errSecItemNotFound.
    std::filesystem::remove(folder);
    EXPECT_FALSE(VZSDKKeychainUtils::deleteItemForUsername("user", "svc", &error));  // none left
    EXPECT_EQ(error.code, errSecItemNotFound);
}
