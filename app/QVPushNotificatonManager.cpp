/*
 * Checks the push settings, starts the push library and registers the device with the system.
 * initPXPush stops at the first unusable setting, before any library call, and otherwise leaves
 * registration to a callback it gives the library. That callback goes through registerApplePush,
 * which picks the call that suits the system version.
 */
#include "app/QVPushNotificatonManager.h"

#include <charconv>
#include <memory>
#include <string>

#include "app/AppSettings.h"
#include "app/QVLog.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIUserNotificationSettings.h"
#include "sdk/push/PXPush.h"
#include "ui/QVDeviceChecks.h"

std::optional<uint32_t> QVPushNotificatonManager::accessIdFromText(std::string_view text) {
    // Emptiness is tested first because front() on an empty view is undefined.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    uint32_t id = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, id);
    // Both tests are needed: "12a" parses as 12 without an error but stops before the end, while
    // "4294967296" is consumed whole and reports a range error.
    if (error != std::errc() || stop != end) return std::nullopt;
    return id;
}

void QVPushNotificatonManager::initPXPush() {
    const std::optional<std::string> idText = AppSettings::stringForKey(AppSettings::kPushAccessId);
    // A missing setting becomes empty text, which accessIdFromText refuses like any other bad id.
    const std::optional<uint32_t> accessId = accessIdFromText(idText.value_or(""));
    if (!accessId) {
        QVLog::log("Push not started: the access id is not an unsigned 32-bit number");
        return;
    }
    std::optional<std::string> accessKey = AppSettings::stringForKey(AppSettings::kPushAccessKey);
    if (!accessKey || accessKey->empty()) {
        QVLog::log("Push not started: no access key is set");
        return;
    }
    // The key is moved away here, so accessKey must not be read after this call.
    PXPush::startApp(*accessId, std::move(accessKey));
    PXPush::initForReregister([] {
        // The library has just cleared the unregistered state, so this holds; it is asked
        // all the same, the way the library means it to be.
        if (!PXPush::isUnRegisterStatus()) registerApplePush();
    });
}

void QVPushNotificatonManager::registerApplePush() {
    if (!QVIsIos8OrLater()) {
        UIApplication::sharedApplication()->registerForRemoteNotificationTypes(
            UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeSound |
            UIRemoteNotificationTypeAlert);
        return;
    }
    registerApplePush_IOS8();
}

void QVPushNotificatonManager::registerApplePush_IOS8() {
    auto action = std::make_shared<UIMutableUserNotificationAction>();
    action->identifier = kAcceptActionIdentifier;
    action->title = kAcceptActionTitle;
    // Choosing the action brings the app to the foreground instead of handling it in the
    // background.
    action->activationMode = UIUserNotificationActivationModeForeground;
    action->destructive = false;
    action->authenticationRequired = false;

    auto category = std::make_shared<UIMutableUserNotificationCategory>();
    category->identifier = kInviteCategoryIdentifier;
    // The same action is set for both contexts, so it is offered in the full layout and where
    // space is short.
    category->setActions({action}, UIUserNotificationActionContextDefault);
    category->setActions({action}, UIUserNotificationActionContextMinimal);

    auto application = UIApplication::sharedApplication();
    // registerForRemoteNotifications takes no types, so badge, sound and alert (1 + 2 + 4 = 7) are
    // requested through the settings, together with the category.
    application->registerUserNotificationSettings(
        UIUserNotificationSettings::settingsForTypes(kNotificationTypes, {category}));
    application->registerForRemoteNotifications();
}
