/*
 * Keeps each app's push token and registration flag in its installed-app record and hands payloads
 * to the hooks of running apps. Registering writes the record through InstalledApps::modify and
 * then answers through onMainQueue. Delivery runs the other way, from a token to the record that
 * holds it, then to the running app and its hook. A delivery is accepted once the record carries
 * the flag and the app is found running, so registration and launch both have to come first.
 */
#include "platform/device/RemoteNotificationService.h"

#include <algorithm>

#include "platform/device/DeviceFacts.h"
#include "platform/device/SpringBoard.h"
#include "platform/device/detail/InstalledApps.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/security/SecRandom.h"

namespace {

NSError failure(SpringBoardError code, std::string description) {
    return NSError::withDescription(SpringBoardErrorDomain, code, std::move(description));
}

// Calls a hook of the app as it runs when the main queue gets to it.
template <class Call>
void onMainQueue(std::string bundleIdentifier, Call call) {
    // The block captures the identifier, not the app, so a queued call does not keep an app alive.
    // If the app has ended by then the call is dropped, and if it was relaunched the new run gets
    // it. The local handle keeps the hooks alive while one of them runs.
    DispatchQueue::main()->async(
        [bundleIdentifier = std::move(bundleIdentifier), call = std::move(call)] {
            if (const auto app = SpringBoard::runningApplication(bundleIdentifier))
                call(app->hooks());
        });
}

}  // namespace

bool RemoteNotificationService::registerForRemoteNotifications(std::string_view bundleIdentifier) {
    // Without push support no token is made and no flag is set. The result is still true for an
    // installed app, because the refusal arrives through the failure hook.
    if (!DeviceFacts::current().remoteNotificationsSupported) {
        if (!InstalledApps::record(bundleIdentifier)) return false;
        onMainQueue(std::string(bundleIdentifier), [](const SpringBoard::ApplicationHooks& hooks) {
            if (hooks.didFailToRegisterForRemoteNotifications)
                hooks.didFailToRegisterForRemoteNotifications(NSError::withDescription(
                    NSCocoaErrorDomain, kNotSupportedErrorCode,
                    "remote notifications are not supported on this device"));
        });
        return true;
    }
    Data token;
    const bool registered = InstalledApps::modify(
        [&](InstalledApps::Records& records, NSError* refusal) {
            auto it = std::find_if(records.begin(), records.end(), [&](const Value& r) {
                return r["CFBundleIdentifier"].asString() == bundleIdentifier;
            });
            if (it == records.end()) {
                *refusal = failure(SpringBoardErrorNotInstalled, "not installed");
                return false;
            }
            // Only a record without a token gets a new one, so registering again, even after
            // unregistering, answers the same token.
            if (!(*it)["deviceToken"].isData())
                it->set("deviceToken", SecRandom::bytes(kDeviceTokenLength));
            it->set("remoteNotificationsRegistered", true);
            token = (*it)["deviceToken"].asData();
            return true;
        },
        nullptr);
    // Leaving here keeps the success hook from being queued when the record was not changed, as
    // for an app that is not installed.
    if (!registered) return false;
    onMainQueue(std::string(bundleIdentifier), [token](const SpringBoard::ApplicationHooks& hooks) {
        if (hooks.didRegisterForRemoteNotifications) hooks.didRegisterForRemoteNotifications(token);
    });
    return true;
}

void RemoteNotificationService::unregisterForRemoteNotifications(
    std::string_view bundleIdentifier) {
    InstalledApps::modify(
        [&](InstalledApps::Records& records, NSError*) {
            // Only the flag goes. With no matching record the loop changes nothing.
            for (Value& r : records) {
                if (r["CFBundleIdentifier"].asString() == bundleIdentifier)
                    r.mutableDictionary().remove("remoteNotificationsRegistered");
            }
            return true;
        },
        nullptr);
}

bool RemoteNotificationService::isRegisteredForRemoteNotifications(
    std::string_view bundleIdentifier) {
    const auto record = InstalledApps::record(bundleIdentifier);
    return record && (*record)["remoteNotificationsRegistered"].boolValue();
}

std::optional<Data> RemoteNotificationService::deviceTokenForApplication(
    std::string_view bundleIdentifier) {
    const auto record = InstalledApps::record(bundleIdentifier);
    if (!record || !(*record)["deviceToken"].isData()) return std::nullopt;
    return (*record)["deviceToken"].asData();
}

bool RemoteNotificationService::deliverRemoteNotification(const Data& deviceToken,
                                                          const Value& payload, NSError* error) {
    auto fail = [&](SpringBoardError code, std::string description) {
        if (error) *error = failure(code, std::move(description));
        return false;
    };
    // The payload is judged before the token, so a malformed payload sent to an unknown token
    // reports the payload error.
    if (!payload.isDictionary() || !NSJSONSerialization::isValidJSONObject(payload))
        return fail(SpringBoardErrorInvalidPayload, "a payload is a JSON object");
    const auto json = NSJSONSerialization::dataWithJSONObject(payload);
    // The limit counts serialized bytes: 2048 pass, 2049 are refused. A payload that yields no
    // JSON data is refused here too.
    if (!json || json->length() > kMaxPayloadBytes)
        return fail(SpringBoardErrorInvalidPayload, "the payload is larger than 2048 bytes");

    // A copy of the matching record, so it stays usable after the loop over the list has ended.
    std::optional<Value> holder;
    for (const Value& record : InstalledApps::records()) {
        if (record["deviceToken"].isData() && record["deviceToken"].asData() == deviceToken)
            holder = record;
    }
    if (!holder) return fail(SpringBoardErrorNotInstalled, "no installed app holds the token");
    if (!(*holder)["remoteNotificationsRegistered"].boolValue())
        return fail(SpringBoardErrorNotRegistered,
                    "the app is not registered for remote notifications");
    const std::string bundleIdentifier = (*holder)["CFBundleIdentifier"].asString();
    // This check holds only for the moment of the call. onMainQueue looks the app up again, so
    // true means the payload was queued, and unlike a URL it is not kept for a later launch.
    if (!SpringBoard::runningApplication(bundleIdentifier))
        return fail(SpringBoardErrorNotRunning, "the app is not running");
    onMainQueue(bundleIdentifier, [payload](const SpringBoard::ApplicationHooks& hooks) {
        if (hooks.didReceiveRemoteNotification) hooks.didReceiveRemoteNotification(payload);
    });
    return true;
}
