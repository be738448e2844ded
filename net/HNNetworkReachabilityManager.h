#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/urlloading/SCNetworkReachability.h"

// Posted on the main thread after every status report, with no object and one user-info
// entry: HNNetworkingReachabilityNotificationStatusItem, the status as an integer Value.
inline constexpr const char* HNNetworkingReachabilityDidChangeNotification =
    "com.vesknet.networking.reachability.change";
inline constexpr const char* HNNetworkingReachabilityNotificationStatusItem =
    "HNNetworkingReachabilityNotificationStatusItem";

enum HNNetworkReachabilityStatus : int64_t {
    HNNetworkReachabilityStatusUnknown = -1,  // before the first report
    HNNetworkReachabilityStatusNotReachable = 0,
    HNNetworkReachabilityStatusReachableViaWWAN = 1,  // over the cellular interface
    HNNetworkReachabilityStatusReachableViaWiFi = 2,  // over Wi-Fi or another local interface
};

// Watches whether a host, an address or the network as a whole can be reached, and
// how, through SCNetworkReachability; keeps the last status, calls the status block on
// every report and posts HNNetworkingReachabilityDidChangeNotification after it.
//
// Reports: startMonitoring() reads the current flags once on a background queue and
// reports them on the main queue; later changes are reported as the platform tells
// them, on the main run loop. Every report stores the status, then calls the block
// set at that moment (so a block set right after startMonitoring(), in the same turn of
// the main loop, hears the first report), then posts the notification.
// Lifetime: the platform's callback holds the manager weakly; destroying a manager
// stops its monitoring. The shared manager lives for the process.
// Thread: start, stop and the block setter on the main thread; the status may be read
// anywhere. Reports run on the main thread.
class HNNetworkReachabilityManager
    : public std::enable_shared_from_this<HNNetworkReachabilityManager> {
public:
    using StatusBlock = std::function<void(HNNetworkReachabilityStatus status)>;

    // The manager of the network as a whole (the zero IPv4 address), made once.
    static std::shared_ptr<HNNetworkReachabilityManager> sharedManager();
    // A manager for a host name; one that never reports when the platform makes no
    // reference for it (an empty name).
    static std::shared_ptr<HNNetworkReachabilityManager> managerForDomain(std::string_view domain);
    // A manager for a socket address (IPv4 or IPv6); one that never reports otherwise.
    static std::shared_ptr<HNNetworkReachabilityManager> managerForAddress(const sockaddr* address);
    // A manager owning the reference (which may be null: it never reports then).
    static std::shared_ptr<HNNetworkReachabilityManager> initWithReachability(
        std::shared_ptr<SCNetworkReachability> reachability);
    ~HNNetworkReachabilityManager();

    // The status the platform's flags stand for: not reachable without Reachable, or when
    // a connection is required that cannot be made without the user (only on traffic or
    // on demand, with no intervention, can it be); otherwise WWAN or Wi-Fi. Never Unknown.
    static HNNetworkReachabilityStatus statusForFlags(SCNetworkReachabilityFlags flags);
    // "Unknown", "Not Reachable", "Reachable via WWAN", "Reachable via WiFi", from the
    // string table "HNNetworking"; "Unknown" for any other value.
    static std::string stringFromNetworkReachabilityStatus(int64_t status);
    // The derived properties ("reachable", "reachableViaWWAN", "reachableViaWiFi") change
    // with "networkReachabilityStatus"; empty for any other key.
    static std::set<std::string> keyPathsForValuesAffectingValueForKey(std::string_view key);

    // Stops any monitoring, then watches and reports the current status once more.
    // Nothing without a reference.
    void startMonitoring();
    // Stops change reports (a first report already on its way still arrives).
    void stopMonitoring();
    // Stores a copy of the block; nullptr removes it.
    void setReachabilityStatusChangeBlock(StatusBlock block);

    HNNetworkReachabilityStatus networkReachabilityStatus() const { return status_.load(); }
    bool isReachable() const { return isReachableViaWWAN() || isReachableViaWiFi(); }
    bool isReachableViaWWAN() const {
        return status_.load() == HNNetworkReachabilityStatusReachableViaWWAN;
    }
    bool isReachableViaWiFi() const {
        return status_.load() == HNNetworkReachabilityStatusReachableViaWiFi;
    }
    std::string localizedNetworkReachabilityStatusString() const {
        return stringFromNetworkReachabilityStatus(status_.load());
    }

private:
    explicit HNNetworkReachabilityManager(std::shared_ptr<SCNetworkReachability> reachability);
    // Stores the status and calls the block (main thread).
    void report(HNNetworkReachabilityStatus status);
    static void postChange(HNNetworkReachabilityStatus status);

    const std::shared_ptr<SCNetworkReachability> networkReachability_;
    std::atomic<HNNetworkReachabilityStatus> status_{HNNetworkReachabilityStatusUnknown};
    mutable std::mutex blockMutex_;  // guards block_
    StatusBlock block_;
};
