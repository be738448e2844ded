#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"
#include "sdk/push/PXTpExchange.h"

struct UILocalNotification;

// The push library's whole public surface: class operations only, never instantiated.
// The application starts the library with its access id and key, registers the device
// token (bound to the configured account), reports opened notifications, sets and deletes
// tags, unregisters, and shows and cancels local notifications.
//
// Operations that talk to the push service first check that the library is started
// (PXConfig::isStarted) and that the network is reachable (PXReachability), then start
// one exchange (PXTpRegister, PXTpUnregister, PXTpTokenTag, PXTpPushClick) and return at
// once. Callbacks are optional; success and error callbacks always run later, on the main
// queue, at most one of them per call. The facade keeps no state of its own: the
// configuration, the keychain token (PXStore) and the register table (PXSqlite) hold it.
//
// Registration rule: the service is contacted unless the register row shows a
// registration of the same account (when one is configured) under the same access id
// ("LastAccessID") at most 14 whole hours ago; otherwise the call is answered from that
// row.
//
// Thread: main thread.
class PXPush {
public:
    PXPush() = delete;

    // Stores the access id and key and the keychain domain; no network, no check.
    static void startApp(uint32_t appId, std::optional<std::string> appKey);
    // Maps a game platform's application id to an access id by its range and starts with
    // it; an id in no range starts nothing.
    static void startAppForGSDK(int32_t appId, std::optional<std::string> appKey);
    // Writes unregistered status 0, then runs block on the main queue.
    static void initForReregister(PXCallback block);
    static bool isUnRegisterStatus();
    static void setAccount(std::optional<std::string> account);
    static uint32_t getAccessID();

    // The token text of the bytes (stored in the keychain), or nullopt without bytes.
    static std::optional<std::string> getDeviceToken(const std::optional<Data>& token);
    // Registers the token (without bytes: the stored token) under the registration rule;
    // answers the token text, or nullopt when nothing could be registered.
    static std::optional<std::string> registerDevice(const std::optional<Data>& token,
                                                     PXCallback success, PXCallback error);
    static std::optional<std::string> registerDevice(const std::optional<Data>& token) {
        return registerDevice(token, nullptr, nullptr);
    }
    // Registers a token given as text, used unchanged and not stored, with no callbacks.
    // Not started or unreachable: answers the stored token and contacts nothing.
    static std::optional<std::string> registerDeviceStr(const std::optional<std::string>& token);
    // The error's description.
    static std::string registerError(const NSError& error);

    // Unregisters from remote notifications and marks the device unregistered (both
    // before the network), then tells the service.
    static void unRegisterDevice(PXCallback success, PXCallback error);
    static void unRegisterDevice() { unRegisterDevice(nullptr, nullptr); }

    static void setTag(const std::optional<std::string>& tag, PXCallback success, PXCallback error);
    static void setTag(const std::optional<std::string>& tag) { setTag(tag, nullptr, nullptr); }
    static void delTag(const std::optional<std::string>& tag, PXCallback success, PXCallback error);
    static void delTag(const std::optional<std::string>& tag) { delTag(tag, nullptr, nullptr); }

    // payload "px" → "bid" as text; "0" when there is none.
    static std::string getBid(const Value& payload);
    // Reports a remote notification: type 2 when it arrived while the application was
    // active, else type 1 (the user opened it). completion runs synchronously once the
    // report has started (not when a check stops the call).
    static void handleReceiveNotification(const Value& payload, PXCallback success,
                                          PXCallback error, PXCallback completion);
    static void handleReceiveNotification(const Value& payload) {
        handleReceiveNotification(payload, nullptr, nullptr, nullptr);
    }
    static void handleReceiveNotification(const Value& payload, PXCallback completion) {
        handleReceiveNotification(payload, nullptr, nullptr, std::move(completion));
    }
    // Reports the remote notification the application was launched from as opened.
    static void handleLaunching(const Value& launchOptions, PXCallback success, PXCallback error);
    static void handleLaunching(const Value& launchOptions) {
        handleLaunching(launchOptions, nullptr, nullptr);
    }

    // Schedules a local notification: the default sound, the action's localized text, and
    // the badge unless it is -1.
    static void localNotification(const NSDate& fireDate, const std::string& alertBody,
                                  int32_t badge, const std::string& alertAction,
                                  const Value& userInfo);
    // While the application is active, shows an alert of the notification whose user info
    // maps key to value; otherwise nothing.
    static void localNotificationAtFrontEnd(
        const std::shared_ptr<UILocalNotification>& notification, const std::string& key,
        const std::string& value);
    // Cancels every scheduled local notification whose user info maps key to value.
    static void delLocalNotification(const std::string& key, const std::string& value);
    static void delLocalNotification(const std::shared_ptr<UILocalNotification>& notification);
    static void clearLocalNotifications();

    static constexpr const char* kLastAccessIDKey = "LastAccessID";
    // A registration at most this many whole hours old is not repeated.
    static constexpr int32_t kRegisterCacheHours = 14;
};
