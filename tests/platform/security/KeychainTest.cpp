// Groups: items by service and account (add, find, update, delete, platform status
// codes); the file (persistence across a restart, mode 0600, one file per app, atomic
// replacement); damage (a damaged file is moved aside); processes (two writers at once
// lose nothing).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/security/Keychain.h"
#include "platform/security/SecItem.h"
#include "platform/security/detail/KeychainFile.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

Data secret(std::string_view text) { return Data::fromString(text); }

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

class KeychainTest : public ::testing::Test {
protected:
    TemporaryDevice device_;
};

TEST_F(KeychainTest, AddsFindsUpdatesAndDeletesWithPlatformStatus) {
    OSStatus status = errSecSuccess;
    EXPECT_FALSE(Keychain::passwordData("c", "session", &status));
    EXPECT_EQ(status, errSecItemNotFound);
    EXPECT_EQ(status, -25300);

    ASSERT_EQ(Keychain::addPasswordData(secret("cookie-1"), "c", "session"), errSecSuccess);
    EXPECT_EQ(Keychain::addPasswordData(secret("cookie-2"), "c", "session"), errSecDuplicateItem);
    EXPECT_EQ(errSecDuplicateItem, -25299);
    EXPECT_EQ(Keychain::passwordData("c", "session"), secret("cookie-1"));  // the first kept

    // Service and account together are the key; either alone is another item.
    EXPECT_EQ(Keychain::addPasswordData(secret("token"), "m", "session"), errSecSuccess);
    EXPECT_EQ(Keychain::addPasswordData(secret("other"), "c", "other"), errSecSuccess);

    EXPECT_EQ(Keychain::updatePasswordData(secret("cookie-3"), "c", "session"), errSecSuccess);
    EXPECT_EQ(Keychain::passwordData("c", "session"), secret("cookie-3"));
    EXPECT_EQ(Keychain::passwordData("m", "session"), secret("token"));
    EXPECT_EQ(Keychain::updatePasswordData(secret("x"), "c", "nobody"), errSecItemNotFound);

    EXPECT_EQ(Keychain::deletePassword("c", "session"), errSecSuccess);
    EXPECT_EQ(Keychain::deletePassword("c", "session"), errSecItemNotFound);
    EXPECT_FALSE(Keychain::passwordData("c", "session"));
    EXPECT_EQ(Keychain::passwordData("c", "other"), secret("other"));
}

TEST_F(KeychainTest, ItemsSurviveARestartInAPrivateFile) {
    ASSERT_EQ(Keychain::addPasswordData(secret("pxtoken"), "pxpush", "pxpush"), errSecSuccess);
    ASSERT_EQ(Keychain::addPasswordData(Data(), "empty", "secret"), errSecSuccess);
    device_.restart();
    EXPECT_EQ(Keychain::passwordData("pxpush", "pxpush"), secret("pxtoken"));
    EXPECT_EQ(Keychain::passwordData("empty", "secret"), Data());

    const std::string path = Keychain::path();
    EXPECT_EQ(path, DeviceFolder::path() + "/keychains/com.vesk.app.keychain");
    struct stat file {
    }, folder{};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat((DeviceFolder::path() + "/keychains").c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Replaced by a rename: no temporary file is left beside it.
    EXPECT_EQ(filesIn(DeviceFolder::path() + "/keychains"),
              (std::vector<std::string>{".com.vesk.app.keychain.lock", "com.vesk.app.keychain"}));

    // The file is what a later process reads, item for item.
    const auto items = KeychainFile::decode(*dataWithContentsOfFile(path));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0][kSecValueData], Value(secret("pxtoken")));
}

TEST_F(KeychainTest, EachAppHasItsOwnKeychain) {
    ASSERT_EQ(Keychain::addPasswordData(secret("vesk"), "s", "a"), errSecSuccess);

    TemporaryDirectory otherBundle;
    std::ofstream(otherBundle.file("Info.plist"))
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>CFBundleIdentifier</key><string>com.lumechat.app</string></dict></plist>";
    {
        TemporaryDevice sameDevice(otherBundle.path());
        DeviceFolder::setPath(device_.path());  // the other app on the same phone
        EXPECT_EQ(Keychain::path(), device_.path() + "/keychains/com.lumechat.app.keychain");
        EXPECT_FALSE(Keychain::passwordData("s", "a"));
        EXPECT_EQ(Keychain::addPasswordData(secret("lumechat"), "s", "a"), errSecSuccess);
    }
    DeviceFolder::setPath(device_.path());
    EXPECT_EQ(Keychain::passwordData("s", "a"), secret("vesk"));
    EXPECT_EQ(Keychain::pathForApplication("../evil"),
              device_.path() + "/keychains/unknown.keychain");
}

TEST_F(KeychainTest, ADamagedFileIsMovedAsideAndTheKeychainGoesOn) {
    const std::string folder = DeviceFolder::path() + "/keychains";
    std::filesystem::create_directories(folder);
    const Data junk = secret("bplist00 but not really");
    ASSERT_TRUE(writeToFile(junk, Keychain::path(), true));

    LogCapture log;
    EXPECT_FALSE(Keychain::passwordData("s", "a"));
    EXPECT_TRUE(log.contains("moved aside"));
    EXPECT_EQ(Keychain::addPasswordData(secret("fresh"), "s", "a"), errSecSuccess);
    EXPECT_EQ(Keychain::passwordData("s", "a"), secret("fresh"));

    std::string aside;
    for (const std::string& name : filesIn(folder)) {
        if (name.starts_with("com.vesk.app.keychain.damaged-")) aside = folder + "/" + name;
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(dataWithContentsOfFile(aside), junk);  // kept for inspection
}

TEST_F(KeychainTest, DecoderRefusesFilesThatAreNotKeychains) {
    const Value item = Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                          {kSecAttrService, "s"},
                                          {kSecAttrAccount, "a"},
                                          {kSecValueData, Data()},
                                          {kSecAttrCreationDate, Value::date(1)},
                                          {kSecAttrModificationDate, Value::date(1)}});
    ASSERT_TRUE(KeychainFile::decode(*KeychainFile::encode({item})));
    Value noData = item;
    noData.mutableDictionary().remove(kSecValueData);
    Value stringData = item;
    stringData.set(kSecValueData, "text");
    Value unknownKey = item;
    unknownKey.set("v_Ref", 1);
    Value otherClass = item;
    otherClass.set(kSecClass, "inet");
    const std::pair<const char*, std::vector<Value>> cases[] = {
        {"no data", {noData}},
        {"data as text", {stringData}},
        {"unknown attribute", {unknownKey}},
        {"internet password", {otherClass}},
        {"item twice", {item, item}},
        {"item not a dictionary", {Value("item")}},
    };
    for (const auto& [name, items] : cases) {
        SCOPED_TRACE(name);
        const auto bytes = KeychainFile::encode(items);
        ASSERT_TRUE(bytes);
        EXPECT_FALSE(KeychainFile::decode(*bytes));
    }
    EXPECT_FALSE(KeychainFile::decode(Data()));
}

// Two processes adding at the same moment: each add reads, changes and renames under the
// lock, so neither loses the other's items.
TEST_F(KeychainTest, WritersInTwoProcessesLoseNothing) {
    constexpr int kEach = 25;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    bool ok = true;
    for (int i = 0; i < kEach; ++i)
        ok = Keychain::addPasswordData(secret(who), who, std::to_string(i)) == errSecSuccess && ok;
    if (child == 0) ::_exit(ok ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ok);
    for (const char* name : {"child", "parent"}) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(Keychain::passwordData(name, std::to_string(i)), secret(name));
    }
}
