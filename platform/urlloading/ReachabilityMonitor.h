#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/urlloading/SCNetworkReachability.h"

// The reachability monitor that libraries carry in their own copies under their own
// names (the HTTP layer's Reachability, the push library's PXReachability, ...): answers
// at any moment whether a host, an address or the network can be reached and over
// which kind of interface, and can watch for changes, calling a block and posting a
// notification. Self names the library's class, which derives from
// ReachabilityMonitor<Self>, befriends it, and gives the notification's name as
//     static constexpr const char* kChangedNotificationName = "...";
// and may give its own static notifierDidFail(const char* call).
//
// Queries read the current flags on the caller's thread; flags that cannot be read
// answer "not reachable" (false, 0).
// Notifying: between startNotifier() and stopNotifier() changes arrive on the serial
// queue "com.velmarsh.reachability", where the reachable or unreachable block runs;
// the notification (object: the monitor) follows on the main queue. A notifying
// monitor keeps itself alive until stopNotifier(), even when its owner lets go of it.
// Thread: any; the blocks run on the monitor's serial queue.
namespace detail {
// The flag rules and texts every monitor shares.
struct ReachabilityRules {
    // Reachable, not waiting for a transient connection, and not over WWAN unless allowed.
    static bool isReachable(SCNetworkReachabilityFlags flags, bool reachableOnWWAN);
    static bool viaWWAN(SCNetworkReachabilityFlags flags);
    static bool viaWiFi(SCNetworkReachabilityFlags flags);
    static bool connectionRequired(SCNetworkReachabilityFlags flags);
    static bool connectionOnDemand(SCNetworkReachabilityFlags flags);
    static bool interventionRequired(SCNetworkReachabilityFlags flags);
    // "Cellular" (1), "WiFi" (2) or "No Connection", from the main bundle's default table.
    static std::string statusText(int64_t status);
    // "WR ctiCDld", a clear flag shown as "-".
    static std::string flagsText(SCNetworkReachabilityFlags flags);
    // The current flags of the reference; 0 and false when they cannot be read.
    static bool read(const SCNetworkReachability& reference, SCNetworkReachabilityFlags* flags);
};
}  // namespace detail

template <class Self>
class ReachabilityMonitor : public std::enable_shared_from_this<Self> {
public:
    // The connection status.
    enum NetworkStatus : int64_t { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using Block = std::function<void(const std::shared_ptr<Self>& reachability)>;

    // Each nullptr when the platform makes no reference for the target.
    static std::shared_ptr<Self> reachabilityWithHostname(std::string_view hostname) {
        return initWithReachabilityRef(SCNetworkReachability::createWithName(hostname));
    }
    static std::shared_ptr<Self> reachabilityWithAddress(const sockaddr* address) {
        return initWithReachabilityRef(SCNetworkReachability::createWithAddress(address));
    }
    // The network as a whole: the IPv4 address 0.0.0.0.
    static std::shared_ptr<Self> reachabilityForInternetConnection() {
        const sockaddr_storage zero = SCNetworkReachability::ipv4Address(0, 0, 0, 0);
        return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&zero));
    }
    // The link-local network: the IPv4 address 169.254.0.0.
    static std::shared_ptr<Self> reachabilityForLocalWiFi() {
        const sockaddr_storage linkLocal = SCNetworkReachability::ipv4Address(169, 254, 0, 0);
        return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&linkLocal));
    }
    static std::shared_ptr<Self> initWithReachabilityRef(
        std::shared_ptr<SCNetworkReachability> reference) {
        if (!reference) return nullptr;
        return std::shared_ptr<Self>(new Self(std::move(reference)));
    }

    // Stops notifying and drops both blocks.
    ~ReachabilityMonitor() {
        reference_->setCallback(nullptr);
        reference_->setDispatchQueue(nullptr);
    }

    // Called when a change leaves the target reachable / unreachable.
    void setReachableBlock(Block block) {
        std::lock_guard lock(mutex_);
        reachableBlock_ = std::move(block);
    }
    void setUnreachableBlock(Block block) {
        std::lock_guard lock(mutex_);
        unreachableBlock_ = std::move(block);
    }
    // When false, a connection over the cellular interface counts as not reachable.
    // True on creation.
    bool reachableOnWWAN() const { return reachableOnWWAN_.load(); }
    void setReachableOnWWAN(bool reachable) { reachableOnWWAN_.store(reachable); }
    const std::shared_ptr<SCNetworkReachability>& reachabilityRef() const { return reference_; }

    bool isReachableWithFlags(SCNetworkReachabilityFlags flags) const {
        return detail::ReachabilityRules::isReachable(flags, reachableOnWWAN());
    }
    bool isReachable() const { return isReachableWithFlags(reachabilityFlags()); }
    // Reachable over the cellular interface (reachableOnWWAN plays no part).
    bool isReachableViaWWAN() const {
        return detail::ReachabilityRules::viaWWAN(reachabilityFlags());
    }
    bool isReachableViaWiFi() const {
        return detail::ReachabilityRules::viaWiFi(reachabilityFlags());
    }
    bool connectionRequired() const {
        return detail::ReachabilityRules::connectionRequired(reachabilityFlags());
    }
    bool isConnectionRequired() const { return connectionRequired(); }
    bool isConnectionOnDemand() const {
        return detail::ReachabilityRules::connectionOnDemand(reachabilityFlags());
    }
    bool isInterventionRequired() const {
        return detail::ReachabilityRules::interventionRequired(reachabilityFlags());
    }
    NetworkStatus currentReachabilityStatus() const {
        const SCNetworkReachabilityFlags flags = reachabilityFlags();  // one reading
        if (!isReachableWithFlags(flags)) return NotReachable;
        return detail::ReachabilityRules::viaWiFi(flags) ? ReachableViaWiFi : ReachableViaWWAN;
    }
    // The current flags; 0 when they cannot be read.
    SCNetworkReachabilityFlags reachabilityFlags() const {
        SCNetworkReachabilityFlags flags;
        detail::ReachabilityRules::read(*reference_, &flags);
        return flags;
    }
    std::string currentReachabilityString() const {
        return detail::ReachabilityRules::statusText(currentReachabilityStatus());
    }
    std::string currentReachabilityFlags() const {
        return detail::ReachabilityRules::flagsText(reachabilityFlags());
    }

    // Starts watching; false (and idle) when the platform refuses the callback or queue.
    bool startNotifier() {
        auto self = this->shared_from_this();
        auto queue = DispatchQueue::create("com.velmarsh.reachability");
        {
            std::lock_guard lock(mutex_);
            reachabilityObject_ = self;
            reachabilitySerialQueue_ = queue;
        }
        // The callback holds the monitor weakly: the monitor owns the reference that holds
        // the callback, and keeps itself alive through reachabilityObject_ meanwhile.
        std::weak_ptr<Self> weak = self;
        if (!reference_->setCallback([weak](const auto&, SCNetworkReachabilityFlags flags) {
                if (auto monitor = weak.lock()) monitor->reachabilityChanged(flags);
            })) {
            Self::notifierDidFail("SCNetworkReachabilitySetCallback()");
            becomeIdle();
            return false;
        }
        if (!reference_->setDispatchQueue(queue)) {
            Self::notifierDidFail("SCNetworkReachabilitySetDispatchQueue()");
            reference_->setCallback(nullptr);
            becomeIdle();
            return false;
        }
        return true;
    }
    void stopNotifier() {
        reference_->setCallback(nullptr);
        reference_->setDispatchQueue(nullptr);
        becomeIdle();
    }
    // Runs for each change (on the serial queue): the matching block, then the
    // notification on the main queue.
    void reachabilityChanged(SCNetworkReachabilityFlags flags) {
        auto self = this->shared_from_this();
        Block block;
        {
            std::lock_guard lock(mutex_);
            block = isReachableWithFlags(flags) ? reachableBlock_ : unreachableBlock_;
        }
        if (block) block(self);
        DispatchQueue::main()->async([self] {
            NSNotificationCenter::defaultCenter()->postNotificationName(
                Self::kChangedNotificationName, self);
        });
    }

protected:
    // Called when startNotifier() fails, with the platform call that failed (its error
    // is SCNetworkReachability::lastError() on this thread); a library's class may hide
    // it to log the failure.
    static void notifierDidFail(const char* /*call*/) {}

    explicit ReachabilityMonitor(std::shared_ptr<SCNetworkReachability> reference)
        : reference_(std::move(reference)) {}

private:
    void becomeIdle() {
        std::shared_ptr<Self> keep;  // released after the lock, possibly the last reference
        std::lock_guard lock(mutex_);
        reachabilitySerialQueue_.reset();
        keep = std::move(reachabilityObject_);
    }

    const std::shared_ptr<SCNetworkReachability> reference_;
    std::atomic<bool> reachableOnWWAN_{true};
    mutable std::mutex mutex_;  // guards the four below
    Block reachableBlock_;
    Block unreachableBlock_;
    std::shared_ptr<DispatchQueue> reachabilitySerialQueue_;
    // Set while notifying: the monitor keeps itself alive.
    std::shared_ptr<Self> reachabilityObject_;
};
