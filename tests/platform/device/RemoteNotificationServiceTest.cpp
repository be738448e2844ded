// Groups: registration (a 32-byte token, answered through the app's hooks after the
// call returns, kept for the install, new after a reinstall; failure on a device
// without the service); delivery (payloads reach the running app holding the token;
// refused payloads and targets).
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/device/RemoteNotificationService.h"
#include "platform/device/SpringBoard.h"
#include "platform/foundation/NSRunLoop.h"
#include "tests/support/TemporaryDevice.h"

// Runs one installed app whose hooks append what they receive to the vectors below. A test makes a
// request, turns the main run loop until the expected vector grows, and then checks its contents.
class RemoteNotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installing comes first because an app that is not installed cannot be launched. A fatal
        // failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(SpringBoard::installApplication({"com.vesk.app", "Vesk", {}}));
        SpringBoard::ApplicationHooks hooks;
        hooks.didRegisterForRemoteNotifications = [this](const Data& token) {
            tokens_.push_back(token);
        };
        hooks.didFailToRegisterForRemoteNotifications = [this](const NSError& e) {
            errors_.push_back(e);
        };
        hooks.didReceiveRemoteNotification = [this](const Value& payload) {
            payloads_.push_back(payload);
        };
        // The app runs for as long as this handle is held; resetting app_ ends it.
        app_ = SpringBoard::launchApplication("com.vesk.app", hooks);
    }
    // Gives up after the limit of 5 without reporting a failure, so callers check the vectors
    // themselves afterwards.
    void runMainUntil(const std::function<bool()>& done) {
        NSRunLoop::mainRunLoop()->runUntil(done, 5);
    }
    Data registerAndWait() {
        // Waits for a token beyond those already received. With one token from an earlier
        // registration the wait is for a second; a plain check for a non-empty vector would return
        // at once.
        const size_t before = tokens_.size();
        EXPECT_TRUE(RemoteNotificationService::registerForRemoteNotifications("com.vesk.app"));
        runMainUntil([&] { return tokens_.size() > before; });
        // Calling back() on an empty vector is undefined, so empty Data is returned when no token
        // has come.
        return tokens_.empty() ? Data() : tokens_.back();
    }

    // Members are destroyed in reverse order, so app_ ends its run while the device still exists.
    TemporaryDevice device_;
    std::shared_ptr<SpringBoard::RunningApplication> app_;
    std::vector<Data> tokens_;
    std::vector<NSError> errors_;
    std::vector<Value> payloads_;
};

TEST_F(RemoteNotificationServiceTest, RegistrationGivesOneTokenPerInstall) {
    // Before the first registration there is no token to look up.
    EXPECT_FALSE(RemoteNotificationService::deviceTokenForApplication("com.vesk.app"));
    EXPECT_TRUE(RemoteNotificationService::registerForRemoteNotifications("com.vesk.app"));
    EXPECT_TRUE(tokens_.empty());  // answered later, on the main queue
    runMainUntil([&] { return !tokens_.empty(); });
    ASSERT_EQ(tokens_.size(), 1u);
    const Data token = tokens_[0];
    EXPECT_EQ(token.length(), RemoteNotificationService::kDeviceTokenLength);
    EXPECT_TRUE(RemoteNotificationService::isRegisteredForRemoteNotifications("com.vesk.app"));

    // Again, after a restart and after an update: the same token.
    device_.restart();
    EXPECT_EQ(registerAndWait(), token);
    // The same identifier with a new display name counts as an update, so the token belongs to the
    // install and not to the details of its record.
    ASSERT_TRUE(SpringBoard::installApplication({"com.vesk.app", "Vesk 2", {}}));
    EXPECT_EQ(RemoteNotificationService::deviceTokenForApplication("com.vesk.app"), token);

    // A new install is a new token.
    ASSERT_TRUE(SpringBoard::uninstallApplication("com.vesk.app"));
    // Without an installed app the call itself answers false. The hooks hear nothing of it, which
    // is why errors_ is still empty at the end.
    EXPECT_FALSE(RemoteNotificationService::registerForRemoteNotifications("com.vesk.app"));
    ASSERT_TRUE(SpringBoard::installApplication({"com.vesk.app", "Vesk", {}}));
    EXPECT_NE(registerAndWait(), token);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(RemoteNotificationServiceTest, ADeviceWithoutTheServiceFailsRegistration) {
    ASSERT_TRUE(
        DeviceFacts::update([](DeviceFacts& f) { f.remoteNotificationsSupported = false; }));
    // The call still answers true, because it tells only that the request was taken; the failure
    // comes later through the error hook.
    EXPECT_TRUE(RemoteNotificationService::registerForRemoteNotifications("com.vesk.app"));
    runMainUntil([&] { return !errors_.empty(); });
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].is(NSCocoaErrorDomain, 3010));
    EXPECT_TRUE(tokens_.empty());
    EXPECT_FALSE(RemoteNotificationService::deviceTokenForApplication("com.vesk.app"));
}

TEST_F(RemoteNotificationServiceTest, PayloadsReachTheAppHoldingTheToken) {
    const Data token = registerAndWait();
    const Value payload =
        Value::dictionary({{"aps", Value::dictionary({{"alert", "新的评论"}, {"badge", 1}})},
                           {"textcardid", "1024"}});
    // A true result means the payload was accepted. It reaches the hook once the main run loop
    // turns, hence the wait.
    ASSERT_TRUE(RemoteNotificationService::deliverRemoteNotification(token, payload));
    runMainUntil([&] { return !payloads_.empty(); });
    ASSERT_EQ(payloads_.size(), 1u);
    EXPECT_EQ(payloads_[0], payload);
}

TEST_F(RemoteNotificationServiceTest, RefusesBadPayloadsAndTargets) {
    const Data token = registerAndWait();
    // The braces, quotes, colon and key add 17 bytes to the 2100, giving 2117, which is over the
    // limit of 2048.
    const Value big = Value::dictionary({{"webviewurl", std::string(2100, 'x')}});
    // The wrapper {"k":""} takes 8 bytes and leaves 2040 for the text. The limit is inclusive, so
    // this payload is accepted further down.
    const Value justFits =
        Value::dictionary({{"k", std::string(2048 - 8, 'x')}});  // {"k":"..."} is 2048 bytes
    struct Case {
        const char* name;
        Data token;
        Value payload;
        int64_t code;
    };
    // Each row has one thing wrong. The last uses a payload that fits and a token of the right
    // length, 32 bytes, so what is refused is that no app holds it.
    const Case cases[] = {
        {.name = "not a dictionary",
         .token = token,
         .payload = Value::array({1}),
         .code = SpringBoardErrorInvalidPayload},
        {.name = "over 2048 bytes",
         .token = token,
         .payload = big,
         .code = SpringBoardErrorInvalidPayload},
        {.name = "nobody's token",
         .token = Data(std::vector<uint8_t>(32, 7)),
         .payload = justFits,
         .code = SpringBoardErrorNotInstalled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh error for each case, so a code left by an earlier one cannot satisfy the check.
        NSError error;
        EXPECT_FALSE(
            RemoteNotificationService::deliverRemoteNotification(c.token, c.payload, &error));
        EXPECT_TRUE(error.is(SpringBoardErrorDomain, c.code)) << error.code;
    }
    // The real token with the largest allowed payload goes through, which shows that the refusals
    // above came from the altered part.
    EXPECT_TRUE(RemoteNotificationService::deliverRemoteNotification(token, justFits));

    NSError error;
    // Unregistering does not make the token unknown: the code is NotRegistered, not the
    // NotInstalled given for a token nobody holds.
    RemoteNotificationService::unregisterForRemoteNotifications("com.vesk.app");
    EXPECT_FALSE(RemoteNotificationService::deliverRemoteNotification(token, justFits, &error));
    EXPECT_TRUE(error.is(SpringBoardErrorDomain, SpringBoardErrorNotRegistered));
    // Registering again gives the same token for this install, so token is still right below. With
    // the app installed and registered, ending its run leaves NotRunning as the one reason to
    // refuse.
    registerAndWait();
    app_.reset();
    EXPECT_FALSE(RemoteNotificationService::deliverRemoteNotification(token, justFits, &error));
    EXPECT_TRUE(error.is(SpringBoardErrorDomain, SpringBoardErrorNotRunning));
}
