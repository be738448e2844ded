// Groups: PXConfig's defaults and started check; the debug switch and token-safe logs;
// the keychain items (names, keys, foreign archives); the token kept by PXDevice and
// PXStore, on a phone and on a simulator; the retry count.
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/security/SecItem.h"
#include "sdk/push/PXConfig.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXDevice.h"
#include "sdk/push/PXKeyChain.h"
#include "sdk/push/PXSetting.h"
#include "sdk/push/PXStore.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Covers what the push library keeps in memory and in the keychain. PXDevice turns token bytes
// into hex text, PXStore wraps the text in a dictionary, and PXKeyChain archives that under the
// item name held by PXConfig. That name must therefore be set before a token is saved or read,
// which the fixture does. Tests of the initial state restart the device first to drop what the
// fixture set. Several tests go to SecItem directly, to check or plant items without passing
// through the store.
constexpr const char* kTokenItem = "com.vesk";

// 32 bytes 0xa0, 0xa1, ... as the platform hands a device token.
Data tokenBytes(uint8_t first) {
    std::vector<uint8_t> bytes(32);
    // The sum is cut to one byte, so a start above 0xe0 would wrap round to 0x00 within the 32
    // bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return Data(std::move(bytes));
}

// A class another library might have archived into an item of the same name.
class ForeignRecord : public NSCoding {
public:
    // The archive carries this class name, so a reader expecting plain values meets a class it
    // does not accept.
    std::string classForKeyedArchiver() const override { return "PXForeignRecord"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override { coder.encodeString("x", "k"); }
    bool initWithCoder(NSKeyedUnarchiver&) override { return true; }
};

// The raw archive data of the named item, or nullopt.
std::optional<Data> itemData(std::string_view name) {
    Value query = PXKeyChain::getKeychainQuery(name);
    // Without this the search would report whether the item exists but not return its bytes.
    query.set(kSecReturnData, true);
    Value found;
    // A missing item and a result of another kind both answer nullopt.
    if (SecItem::copyMatching(query, &found) != errSecSuccess || !found.isData())
        return std::nullopt;
    return found.asData();
}

class PXStoreTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        PXSetting::getInstance()->enableDebug(true);
        // Set again for each test, because saveToken stores nothing while the key is missing.
        PXConfig::getInstance()->setKeyForKeyChain(std::string(kTokenItem));
    }
    PXStore& store() { return *PXStore::getInstance(); }

    TemporaryDevice device_;
};

}  // namespace

TEST_F(PXStoreTest, ConfigStartsWithItsDefaults) {
    // Drops the debug switch and keychain key that SetUp put in place, so that the defaults show.
    device_.restart();
    auto config = PXConfig::getInstance();
    EXPECT_FALSE(config->debugEnable());
    EXPECT_EQ(config->keyForKeyChain(), std::nullopt);
    EXPECT_EQ(config->appId(), 0u);
    EXPECT_EQ(config->appkey(), std::nullopt);
    EXPECT_EQ(config->account(), std::nullopt);
    EXPECT_EQ(config->deviceToken(), std::nullopt);
    EXPECT_EQ(config->channel(), "appstore");
    EXPECT_EQ(config->sessionTimeoutSecs(), 30u);
    EXPECT_EQ(config->reportStrategy(), 3);
    EXPECT_EQ(config->maxStoreEventCount(), 1024u);
    EXPECT_EQ(config->maxLoadEventCount(), 30u);
    EXPECT_EQ(config->minBatchReportCount(), 30u);
    EXPECT_EQ(config->maxSendRetryCount(), 3u);
    EXPECT_EQ(config->sendPeriodMinutes(), 1440u);
    EXPECT_EQ(config->maxParallelTimingEvents(), 1024u);
    EXPECT_TRUE(config->smartReporting());
    EXPECT_TRUE(config->autoExceptionCaught());
    EXPECT_EQ(config->maxReportEventLength(), 4096u);
    EXPECT_EQ(config->im(), std::nullopt);
    EXPECT_TRUE(config->needRegister());

    // Unlike the plain properties, a value saved by key survives a restart.
    EXPECT_TRUE(config->saveKeyValue("LastAccessID", Value(2100)));
    device_.restart();
    EXPECT_EQ(PXConfig::getInstance()->loadValueByKey("LastAccessID"), Value(2100));
    EXPECT_EQ(PXConfig::getInstance()->loadValueByKey("absent"), std::nullopt);
}

TEST_F(PXStoreTest, StartedNeedsAnIdAndAKey) {
    auto config = PXConfig::getInstance();
    struct Case {
        const char* name;
        uint32_t appId;
        std::optional<std::string> key;
        // logged tells whether the message about the app id is expected. A missing key makes the
        // check fail silently, while an id of 0 is logged.
        bool started, logged;
    };
    const Case cases[] = {
        {.name = "id 7, no key",
         .appId = 7,
         .key = std::nullopt,
         .started = false,
         .logged = false},
        {.name = "id 0 with a key", .appId = 0, .key = "k", .started = false, .logged = true},
        {.name = "id 7 with a key", .appId = 7, .key = "k", .started = true, .logged = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same config serves every row, so both values are set each time, even when one is
        // none.
        config->setAppId(c.appId);
        config->setAppkey(c.key);
        // A new capture for each row keeps messages of earlier rows out of the check.
        LogCapture log;
        EXPECT_EQ(config->isStarted(), c.started);
        EXPECT_EQ(log.contains(" appID is not inited"), c.logged);
    }
}

TEST_F(PXStoreTest, DebugLogPrintsOnlyAfterItIsSwitchedOn) {
    // Undoes the enableDebug call in SetUp, since this test is about the state before anyone
    // switches logging on.
    device_.restart();
    {
        LogCapture log;
        auto setting = PXSetting::getInstance();  // making the settings leaves logging off
        EXPECT_FALSE(setting->isEnableDebug());
        PXDebugLog("[pxpush]quiet");
        EXPECT_TRUE(log.lines().empty());
        setting->enableDebug(true);
        PXDebugLog("[pxpush]heard %d", 1);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"[pxpush]heard 1"});
        setting->enableDebug(false);
        PXDebugLog("[pxpush]quiet again");
        // Still the one line from before, so switching off takes effect at once.
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // The first eight characters are kept and the rest becomes an ellipsis. A text of exactly
    // eight would be shown whole by that rule, so it gives the ellipsis alone.
    EXPECT_EQ(PXLogToken("0123456789abcdef"), "01234567…");
    EXPECT_EQ(PXLogToken("01234567"), "…");
    EXPECT_EQ(PXLogToken(""), "…");

    auto setting = PXSetting::getInstance();
    setting->setChannel(std::string("beta"));
    setting->setGameServer(std::string("s1"));
    EXPECT_EQ(setting->Channel(), "beta");
    EXPECT_EQ(setting->GameServer(), "s1");
}

TEST_F(PXStoreTest, ItemsKeepTheirNamesAndKeys) {
    store().saveToken("abc");
    store().saveAppKey("KEY");
    store().saveDeviceTokenRegistered();
    store().saveDeviceTokenRetryNum(Value("2"));
    struct Case {
        const char* item;
        Value stored;
    };
    // The names and keys are written out because stored items are found by them. After a change to
    // either, a value already in the keychain would no longer be read.
    const Case cases[] = {
        {.item = kTokenItem, .stored = Value::dictionary({{"pxtoken", "abc"}})},
        {.item = "pxpush.com.quvo.px.sdk.appkey",
         .stored = Value::dictionary({{"pxappkey", "KEY"}})},
        {.item = "pxpush.com.quvo.px.sdk.registered",
         .stored = Value::dictionary({{"pxdevicetokenregistered", "1"}})},
        {.item = "pxpush.com.quvo.px.sdk.registered.retrynum",
         .stored = Value::dictionary({{"pxdevicetokenretrynum", "2"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(PXKeyChain::load(c.item), c.stored);
        // Service and account are both the name, readable after the first unlock.
        Value query = Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                         {kSecAttrService, c.item},
                                         {kSecAttrAccount, c.item},
                                         {kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock}});
        Value found;
        // The search succeeds only if a single item matches all four attributes, so a different
        // accessibility setting fails here as well.
        EXPECT_EQ(SecItem::copyMatching(query, &found), errSecSuccess);
    }
    EXPECT_EQ(store().getLocalToken(), "abc");
    EXPECT_EQ(store().getLocalAppKey(), "KEY");
    EXPECT_TRUE(store().ifDeviceTokenRegistered());
    // The count was saved as the text "2" and is read back as a number.
    EXPECT_EQ(store().getDeviceTokenRetryNum(), 2);

    store().delToken();
    EXPECT_EQ(store().getLocalToken(), std::nullopt);
    // Removing the item is enough to clear the flag, as no item means not registered.
    PXKeyChain::deleteItem("pxpush.com.quvo.px.sdk.registered");
    EXPECT_FALSE(store().ifDeviceTokenRegistered());
}

TEST_F(PXStoreTest, RetryCountReadsNumbersAndTextsAndZeroWithoutItem) {
    EXPECT_EQ(store().getDeviceTokenRetryNum(), 0);
    // Each save replaces the one before, so the number 3 gives way to the text "1".
    store().saveDeviceTokenRetryNum(Value(3));
    EXPECT_EQ(store().getDeviceTokenRetryNum(), 3);
    store().saveDeviceTokenRetryNum(Value("1"));
    EXPECT_EQ(store().getDeviceTokenRetryNum(), 1);
}

TEST_F(PXStoreTest, ForeignOrDamagedArchivesReadAsNone) {
    const auto foreign = NSKeyedArchiver::archivedDataWithRootObject(
        std::shared_ptr<const NSCoding>(std::make_shared<ForeignRecord>()));
    ASSERT_TRUE(foreign);
    // The first archive is well formed but holds a foreign class; the second is not an archive at
    // all.
    for (const Data& archive : {*foreign, Data::fromString("not an archive")}) {
        Value item = PXKeyChain::getKeychainQuery(kTokenItem);
        // Adding an item that already exists is refused as a duplicate, and the second pass finds
        // the archive of the first still there. On the first pass there is nothing to delete, so
        // the result is not checked.
        SecItem::deleteItems(item);
        item.set(kSecValueData, archive);
        ASSERT_EQ(SecItem::add(item), errSecSuccess);
        LogCapture log;
        EXPECT_EQ(PXKeyChain::load(kTokenItem), std::nullopt);
        // The store treats an unreadable item as no token, so callers see the same answer as on a
        // new device.
        EXPECT_EQ(store().getLocalToken(), std::nullopt);
        EXPECT_TRUE(log.contains(std::string("Unarchive of ") + kTokenItem + " failed: "));
    }
    // An archive of a value that is not the item's dictionary reads as no entry.
    PXKeyChain::save(kTokenItem, Value::array({"pxtoken"}));
    EXPECT_EQ(store().getLocalToken(), std::nullopt);
}

TEST_F(PXStoreTest, DeviceTokenTextIsStoredOncePerChange) {
    auto device = PXDevice::getInstance();
    // No data and empty data both answer none, and neither reaches the keychain as a token.
    EXPECT_EQ(device->getDeviceToken(std::nullopt), std::nullopt);
    EXPECT_EQ(device->getDeviceToken(Data()), std::nullopt);

    const std::string first = "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf";
    // Starts before the first token is handled, so the search at the end covers every line logged
    // from here on.
    LogCapture log;
    EXPECT_EQ(device->getDeviceToken(tokenBytes(0xa0)), first);
    EXPECT_EQ(device->getLocalDeviceToken(), first);
    const auto written = itemData(kTokenItem);
    ASSERT_TRUE(written);

    // The same bytes again leave the item as it was (its data is not even rewritten).
    ASSERT_TRUE(SecItem::update(PXKeyChain::getKeychainQuery(kTokenItem),
                                Value::dictionary({{kSecAttrComment, "marker"}})) == errSecSuccess);
    EXPECT_EQ(device->getDeviceToken(tokenBytes(0xa0)), first);
    Value query = PXKeyChain::getKeychainQuery(kTokenItem);
    // Asks for the attributes instead of the data, because the marker is in the attributes.
    query.set(kSecReturnAttributes, true);
    Value attributes;
    ASSERT_EQ(SecItem::copyMatching(query, &attributes), errSecSuccess);
    EXPECT_EQ(attributes[kSecAttrComment], Value("marker"));

    // New bytes replace it.
    const auto second = device->getDeviceToken(tokenBytes(0x00));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), 64u);
    EXPECT_EQ(second->substr(0, 8), "00010203");
    EXPECT_EQ(store().getLocalToken(), second);

    // Empty text changes nothing.
    store().saveToken("");
    EXPECT_EQ(store().getLocalToken(), second);

    // Nothing logged holds a token.
    for (const std::string& line : log.lines()) {
        // Looks for the whole token, so the shortened form from PXLogToken may still appear in a
        // line.
        EXPECT_EQ(line.find(first), std::string::npos) << line;
        EXPECT_EQ(line.find(*second), std::string::npos) << line;
    }
}

TEST_F(PXStoreTest, TokenNeedsTheKeychainKeyOfAStartedLibrary) {
    PXConfig::getInstance()->setKeyForKeyChain(std::nullopt);
    store().saveToken("abc");
    EXPECT_EQ(store().getLocalToken(), std::nullopt);
    // Looks under the usual item name directly, because getLocalToken would answer none without a
    // key even if something had been written.
    EXPECT_EQ(itemData(kTokenItem), std::nullopt);
}

TEST_F(PXStoreTest, SimulatorAlwaysAnswersItsFixedToken) {
    // Saved while the device still counts as a phone, so the fixed token has to win over a stored
    // one.
    store().saveToken("stored on a phone");
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.machine = "x86_64"; }));
    EXPECT_EQ(store().getLocalToken(), PXStore::kSimulatorToken);
    // The same length as the hex text of a 32-byte device token.
    EXPECT_EQ(std::string(PXStore::kSimulatorToken).size(), 64u);
}
