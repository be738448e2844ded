#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/urlloading/SCNetworkReachability.h"

class DispatchQueue;

// Posted on the main thread after every change a notifying monitor hears, with the
// monitor (shared_ptr<Reachability>) as object and no user info.
inline constexpr const char* kReachabilityChangedNotification =
    "ZarReachabilityChangedNotification";

// Answers at any moment whether a host, an address or the network can be reached, and
// over which kind of interface; can also watch for changes, calling a block and posting
// kReachabilityChangedNotification.
//
// Queries read the current flags on the caller's thread; flags that cannot be read
// answer "not reachable" (false, 0).
// Notifying: between startNotifier() and stopNotifier() changes arrive on the serial
// queue "com.velmarsh.reachability", where the reachable or unreachable block runs;
// the notification follows on the main queue. A notifying monitor keeps itself alive
// until stopNotifier(), even when its owner lets go of it.
// Thread: any; the blocks run on the monitor's serial queue.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    // The connection status.
    enum NetworkStatus : int64_t { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using Block = std::function<void(const std::shared_ptr<Reachability>& reachability)>;

    // Each nullptr when the platform makes no reference for the target.
    static std::shared_ptr<Reachability> reachabilityWithHostname(std::string_view hostname);
    static std::shared_ptr<Reachability> reachabilityWithHostName(std::string_view hostname) {
        return reachabilityWithHostname(hostname);
    }
    static std::shared_ptr<Reachability> reachabilityWithAddress(const sockaddr* address);
    // The network as a whole: the IPv4 address 0.0.0.0.
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    // The link-local network: the IPv4 address 169.254.0.0.
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();
    static std::shared_ptr<Reachability> initWithReachabilityRef(
        std::shared_ptr<SCNetworkReachability> reference);
    // Stops notifying and drops both blocks.
    ~Reachability();

    // Called when a change leaves the target reachable / unreachable.
    void setReachableBlock(Block block);
    void setUnreachableBlock(Block block);
    // When false, a connection over the cellular interface counts as not reachable.
    // True on creation.
    bool reachableOnWWAN() const { return reachableOnWWAN_.load(); }
    void setReachableOnWWAN(bool reachable) { reachableOnWWAN_.store(reachable); }
    const std::shared_ptr<SCNetworkReachability>& reachabilityRef() const { return reference_; }

    // Not reachable without Reachable, when a transient connection is still required, or
    // over WWAN while reachableOnWWAN is false.
    bool isReachableWithFlags(SCNetworkReachabilityFlags flags) const;
    bool isReachable() const;
    // Reachable over the cellular interface (reachableOnWWAN plays no part).
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;
    bool connectionRequired() const;
    bool isConnectionRequired() const { return connectionRequired(); }
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    NetworkStatus currentReachabilityStatus() const;
    // The current flags; 0 when they cannot be read.
    SCNetworkReachabilityFlags reachabilityFlags() const;
    // "Cellular", "WiFi" or "No Connection", from the main bundle's default string table.
    std::string currentReachabilityString() const;
    // The flags for debugging: "WR ctiCDld", a clear flag shown as "-".
    std::string currentReachabilityFlags() const;
    // "<Reachability: 0x...>".
    std::string description() const;

    // Starts watching; false (and idle) when the platform refuses the callback or queue.
    bool startNotifier();
    void stopNotifier();
    // Runs for each change (on the serial queue): the matching block, then the
    // notification on the main queue.
    void reachabilityChanged(SCNetworkReachabilityFlags flags);

private:
    explicit Reachability(std::shared_ptr<SCNetworkReachability> reference);
    bool readFlags(SCNetworkReachabilityFlags* flags) const;

    const std::shared_ptr<SCNetworkReachability> reference_;
    std::atomic<bool> reachableOnWWAN_{true};
    mutable std::mutex mutex_;  // guards the four below
    Block reachableBlock_;
    Block unreachableBlock_;
    std::shared_ptr<DispatchQueue> reachabilitySerialQueue_;
    // Set while notifying: the monitor keeps itself alive.
    std::shared_ptr<Reachability> reachabilityObject_;
};
