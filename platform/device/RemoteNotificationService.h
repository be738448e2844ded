#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

// The platform's push service, as far as the phone sees it: an app registers and gets
// its device token; the service later delivers payloads to that token.
//
// A token is 32 random bytes made when an installed app first registers and kept in
// its installed-app record for as long as the app stays installed (an update keeps it,
// uninstalling drops it). Registration answers through the running app's hooks
// (SpringBoard::ApplicationHooks), on the main queue after the call has returned:
// didRegisterForRemoteNotifications with the token, or, on a device whose facts say
// it has no push service, didFailToRegisterForRemoteNotifications with
// NSCocoaErrorDomain 3010 (what the platform's simulator answers).
//
// Delivery is what a test does in the service's place: the payload (a dictionary that
// is valid JSON of at most kMaxPayloadBytes, the platform's limit) reaches the
// didReceiveRemoteNotification hook of the app that holds the token, on the main queue.
//
// Thread: every member may be called from any thread.
class RemoteNotificationService {
public:
    static constexpr size_t kDeviceTokenLength = 32;
    static constexpr size_t kMaxPayloadBytes = 2048;
    static constexpr int64_t kNotSupportedErrorCode = 3010;

    // Registers the app for pushes and answers through its hooks; false (nothing
    // happens) when the app is not installed.
    static bool registerForRemoteNotifications(std::string_view bundleIdentifier);
    // Ends the registration; the token is kept for a later registration.
    static void unregisterForRemoteNotifications(std::string_view bundleIdentifier);
    static bool isRegisteredForRemoteNotifications(std::string_view bundleIdentifier);
    // The app's token; nullopt before its first registration.
    static std::optional<Data> deviceTokenForApplication(std::string_view bundleIdentifier);

    // Pushes the payload to the app holding the token. False with an error in
    // SpringBoardErrorDomain when no installed app holds it, the app is not registered
    // or not running, or the payload is refused.
    static bool deliverRemoteNotification(const Data& deviceToken, const Value& payload,
                                          NSError* error = nullptr);
};
