#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Starts the push library with the app's access id and key and registers the device for
// remote notifications. Class operations only.
//
// The access id and key are settings (AppSettings::kPushAccessId, kPushAccessKey). An id that
// is not an unsigned 32-bit number in decimal, or no key, leaves the library unstarted and
// the device unregistered; that is logged, the values never are.
//
// Registration follows the system: below system 8 the older call for badge, sound and alert;
// from system 8 on the notification settings (the same types, with the category
// "INVITE_CATEGORY" holding the one action "ACCEPT_IDENTIFIER") and then remote
// notifications. The device token reaches the application delegate.
// Thread: main thread.
class QVPushNotificatonManager {
public:
    static constexpr const char* kAcceptActionIdentifier = "ACCEPT_IDENTIFIER";
    static constexpr const char* kAcceptActionTitle = "Accept";
    static constexpr const char* kInviteCategoryIdentifier = "INVITE_CATEGORY";
    // Badge, sound and alert.
    static constexpr unsigned kNotificationTypes = 7;

    QVPushNotificatonManager() = delete;

    // Starts the push library (PXPush::startApp), then, once the library has cleared a
    // stored unregistered state (PXPush::initForReregister), registers for remote
    // notifications unless the library still reports the device as unregistered. Called
    // once per process by the main controller.
    static void initPXPush();
    static void registerApplePush();
    static void registerApplePush_IOS8();

    // The access id the text gives: plain decimal digits of an unsigned 32-bit number;
    // nullopt for anything else (signs, spaces, other bases, out of range, empty).
    static std::optional<uint32_t> accessIdFromText(std::string_view text);
};
