#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

inline constexpr const char* UILocalNotificationDefaultSoundName =
    "UILocalNotificationDefaultSoundName";

// A notification the app schedules for itself (the platform's UILocalNotification): a plain
// record the application schedules (UIApplication::scheduleLocalNotification) and hands
// back to the app delegate when it fires while the app is active. Held by shared_ptr; the
// application compares notifications by identity.
struct UILocalNotification {
    // When to fire (wall clock); none or a past date fires at once.
    std::optional<NSDate> fireDate;
    std::string timeZone;  // IANA name; empty: absolute time
    std::string alertBody;
    std::string alertAction;
    bool hasAction = true;
    std::string alertLaunchImage;
    std::string soundName;
    // Set on the app icon when the notification fires while the app is not active; 0
    // leaves the badge as it is.
    int64_t applicationIconBadgeNumber = 0;
    Value userInfo;
    std::string category;

    static std::shared_ptr<UILocalNotification> create() {
        return std::make_shared<UILocalNotification>();
    }
};
