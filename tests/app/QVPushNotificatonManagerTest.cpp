// Groups: registration by system version (settings, category and action from system 8, the
// older call on 7.1) ending in a registration the loopback push service receives with the
// settings' access id and key; access ids that leave push unstarted; the key never logged.
#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "app/QVPushNotificatonManager.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/security/CCDigest.h"
#include "platform/uikit/UIApplication.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "sdk/push/PXConfig.h"
#include "sdk/push/PXPush.h"
#include "sdk/push/PXSqlite.h"
#include "sdk/push/PXTpRecords.h"
#include "tests/app/AppLogOn.h"
#include "tests/sdk/push/FakePushServer.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

constexpr uint32_t kShippedAccessId = 4052941758u;
constexpr const char* kShippedAccessKey = "QM7RT2KX9BWE";
constexpr int kRegisterCommand = 4;

// What the app delegate does with a device token: hands it to the push library.
class TokenToPushLibrary : public UIApplicationDelegate {
public:
    Data token;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const App&,
                                                                     const Data& t) override {
        token = t;
        PXPush::registerDevice(t);
    }
};

class QVPushNotificatonManagerTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        UIApplication::resetSharedApplication();
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
    }
    void TearDown() override {
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        UIApplication::resetSharedApplication();
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<UIApplication> launchOn(const char* system) {
        EXPECT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.systemVersion = system; }));
        return UIApplication::launchApplication(delegate_);
    }
    // Lets the library's queued work land before the device folder goes away.
    static void settleLibrary() {
        PXSqlite::getInstance()->writeQueue()->sync([] {});
    }
    // Waits until the library has taken the service's answer to its registration and noted
    // the device as registered. Left running, the answer would be noted in whichever device
    // folder is current when it comes: a later test's, which would then not register.
    bool registrationNoted() {
        return clock_.runUntil([] {
            const auto row = PXSqlite::getInstance()->loadRegisterModel();
            return row && row->IsRegistered;
        });
    }

    TemporaryDevice device_;  // the app's own bundle, with its settings file
    FakePushServer server_;   // the push library's host and port point at it
    AppLogOn appLog_;
    LogCapture log_;
    std::shared_ptr<TokenToPushLibrary> delegate_ = std::make_shared<TokenToPushLibrary>();
};

}  // namespace

TEST_F(QVPushNotificatonManagerTest, RegistersBySystemAndTheServiceGetsTheSettingsIdAndKey) {
    for (const char* system : {"7.1", "8.1"}) {
        SCOPED_TRACE(system);
        const bool eight = std::string(system) == "8.1";
        TemporaryDevice device;
        FakePushServer server;
        delegate_->token = Data();
        auto app = launchOn(system);

        QVPushNotificatonManager::initPXPush();
        ASSERT_TRUE(clock_.runUntil([&] { return !server.packetsOf(kRegisterCommand).empty(); }));

        EXPECT_TRUE(app->isRegisteredForRemoteNotifications());
        EXPECT_EQ(app->enabledRemoteNotificationTypes(), 7u);  // badge, sound and alert
        const auto settings = app->currentUserNotificationSettings();
        ASSERT_EQ(settings != nullptr, eight) << "7.1 has only the older call";
        if (eight) {
            EXPECT_EQ(settings->types(), 7u);
            ASSERT_EQ(settings->categories().size(), 1u);
            const auto& category = *settings->categories()[0];
            EXPECT_EQ(category.identifier, "INVITE_CATEGORY");
            for (auto context :
                 {UIUserNotificationActionContextDefault, UIUserNotificationActionContextMinimal}) {
                const auto actions = category.actionsForContext(context);
                ASSERT_EQ(actions.size(), 1u);
                EXPECT_EQ(actions[0]->identifier, "ACCEPT_IDENTIFIER");
                EXPECT_EQ(actions[0]->title, "Accept");
                EXPECT_EQ(actions[0]->activationMode, UIUserNotificationActivationModeForeground);
                EXPECT_FALSE(actions[0]->destructive);
                EXPECT_FALSE(actions[0]->authenticationRequired);
            }
        }

        // The library was started with the settings file's id and key: the service sees the
        // id, and the key as the digest of the token and the key.
        const auto request = server.record<PXTpRegisterReq>(kRegisterCommand);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->tlv_accessId, kShippedAccessId);
        const std::string token = delegate_->token.hexString();
        EXPECT_EQ(request->tlv_token, token);
        EXPECT_EQ(request->tlv_accessKey, CCDigest::md5(token + kShippedAccessKey).hexString());
        EXPECT_TRUE(registrationNoted());
        settleLibrary();
        UIApplication::resetSharedApplication();
    }
    EXPECT_FALSE(log_.contains(kShippedAccessKey));
}

// A device unregistered earlier registers again at the next start.
TEST_F(QVPushNotificatonManagerTest, AnUnregisteredDeviceRegistersAgain) {
    auto app = launchOn("8.1");
    PXSqlite::getInstance()->storeUnRegisterStatus(1, nullptr);
    settleLibrary();
    ASSERT_TRUE(PXPush::isUnRegisterStatus());

    QVPushNotificatonManager::initPXPush();
    ASSERT_TRUE(clock_.runUntil([&] { return app->isRegisteredForRemoteNotifications(); }));
    EXPECT_FALSE(PXPush::isUnRegisterStatus());
    EXPECT_TRUE(registrationNoted());
    settleLibrary();
}

TEST_F(QVPushNotificatonManagerTest, WithoutAUsableIdOrKeyPushStaysUnstarted) {
    struct Case {
        const char* name;
        std::optional<std::string> id, key;  // nullopt: the settings file's
        const char* log;
    };
    const char* const kNoId = "Push not started: the access id is not an unsigned 32-bit number";
    const Case cases[] = {
        {.name = "empty id", .id = "", .key = std::nullopt, .log = kNoId},
        {.name = "letters", .id = "QM7RT2KX9BWE", .key = std::nullopt, .log = kNoId},
        {.name = "negative", .id = "-1", .key = std::nullopt, .log = kNoId},
        {.name = "plus sign", .id = "+4052941758", .key = std::nullopt, .log = kNoId},
        {.name = "space around", .id = " 4052941758", .key = std::nullopt, .log = kNoId},
        {.name = "trailing text", .id = "4052941758x", .key = std::nullopt, .log = kNoId},
        {.name = "hex", .id = "0xF1932A3E", .key = std::nullopt, .log = kNoId},
        {.name = "one past 32 bits", .id = "4294967296", .key = std::nullopt, .log = kNoId},
        {.name = "a real", .id = "4052941758.0", .key = std::nullopt, .log = kNoId},
        {.name = "empty key",
         .id = std::nullopt,
         .key = "",
         .log = "Push not started: no access key is set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDevice device;
        AppLogOn appLog;
        LogCapture log;
        const auto idBefore = AppSettings::setString(AppSettings::kPushAccessId, c.id);
        const auto keyBefore = AppSettings::setString(AppSettings::kPushAccessKey, c.key);
        auto app = launchOn("8.1");

        QVPushNotificatonManager::initPXPush();
        clock_.settle();
        EXPECT_FALSE(PXConfig::getInstance()->isStarted());
        EXPECT_EQ(PXPush::getAccessID(), 0u);
        EXPECT_FALSE(app->isRegisteredForRemoteNotifications());
        EXPECT_EQ(app->currentUserNotificationSettings(), nullptr);
        EXPECT_TRUE(log.contains(c.log));
        if (c.id && !c.id->empty()) {
            EXPECT_FALSE(log.contains(*c.id));
        }
        EXPECT_FALSE(log.contains(kShippedAccessKey));

        AppSettings::setString(AppSettings::kPushAccessId, idBefore);
        AppSettings::setString(AppSettings::kPushAccessKey, keyBefore);
        UIApplication::resetSharedApplication();
    }
    EXPECT_TRUE(server_.packets().empty());
}

TEST(QVPushNotificatonManagerAccessIdTest, ReadsPlainDecimalUnsigned32BitNumbers) {
    EXPECT_EQ(QVPushNotificatonManager::accessIdFromText("4052941758"), kShippedAccessId);
    EXPECT_EQ(QVPushNotificatonManager::accessIdFromText("4294967295"), 4294967295u);
    EXPECT_EQ(QVPushNotificatonManager::accessIdFromText("0"), 0u);
    EXPECT_EQ(QVPushNotificatonManager::accessIdFromText("007"), 7u);
}

// The key lives in the settings file alone: a bundle without one has no key at all.
TEST(QVPushNotificatonManagerSettingsTest, TheKeyComesFromTheSettingsFileOnly) {
    {
        TemporaryDevice device;  // the repository's resources/ as the bundle
        EXPECT_EQ(AppSettings::stringForKey(AppSettings::kPushAccessId), "4052941758");
        EXPECT_EQ(AppSettings::stringForKey(AppSettings::kPushAccessKey), kShippedAccessKey);
    }
    TemporaryDirectory bareBundle;
    TemporaryDevice device(bareBundle.path());
    EXPECT_EQ(AppSettings::stringForKey(AppSettings::kPushAccessId), "4052941758");
    EXPECT_EQ(AppSettings::stringForKey(AppSettings::kPushAccessKey), std::nullopt);
}
