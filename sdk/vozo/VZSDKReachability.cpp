/*
 * Turns the platform's reachability flags into a two-way status and announces changes. The
 * factories all end in make(), so an object always holds a handle and its members use it
 * unchecked. Queries read the flags afresh and keep nothing; localWiFiRef_ picks which of the two
 * flag rules judges them. The notifier methods and the destructor share notifierRunLoop_, which
 * tells whether a schedule is left to undo.
 */
#include "sdk/vozo/VZSDKReachability.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"

std::shared_ptr<VZSDKReachability> VZSDKReachability::make(
    std::shared_ptr<SCNetworkReachability> reference) {
    if (!reference) return nullptr;
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is needed,
    // because startNotifier() relies on weak_from_this().
    return std::shared_ptr<VZSDKReachability>(new VZSDKReachability(std::move(reference)));
}

std::shared_ptr<VZSDKReachability> VZSDKReachability::reachabilityWithHostName(
    std::string_view hostName) {
    return make(SCNetworkReachability::createWithName(hostName));
}

std::shared_ptr<VZSDKReachability> VZSDKReachability::reachabilityWithAddress(
    const sockaddr* address) {
    return make(SCNetworkReachability::createWithAddress(address));
}

std::shared_ptr<VZSDKReachability> VZSDKReachability::reachabilityForInternetConnection() {
    const sockaddr_storage zero = SCNetworkReachability::ipv4Address(0, 0, 0, 0);
    return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

std::shared_ptr<VZSDKReachability> VZSDKReachability::reachabilityForLocalWiFi() {
    const sockaddr_storage linkLocal = SCNetworkReachability::ipv4Address(169, 254, 0, 0);
    auto reachability = reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&linkLocal));
    // Set before the object is handed out, so queries on other threads never see it change.
    if (reachability) reachability->localWiFiRef_ = true;
    return reachability;
}

VZSDKReachability::~VZSDKReachability() {
    reachabilityRef_->setCallback(nullptr);
    // Uses the remembered run loop, not the current one, since the last owner may let go on
    // another thread. A loop that has already ended needs no unscheduling.
    if (auto runLoop = notifierRunLoop_.lock())
        reachabilityRef_->unscheduleFromRunLoop(runLoop, NSDefaultRunLoopMode);
}

bool VZSDKReachability::startNotifier() {
    // The callback holds this object weakly: it ends with the object.
    std::weak_ptr<VZSDKReachability> weak = weak_from_this();
    const bool installed = reachabilityRef_->setCallback(
        [weak](const std::shared_ptr<SCNetworkReachability>&, SCNetworkReachabilityFlags) {
            // The strong reference keeps the object alive while observers handle the notification.
            auto self = weak.lock();
            if (!self) return;
            NSNotificationCenter::defaultCenter()->postNotificationName(kChangedNotification,
                                                                        NotificationObject(self));
        });
    if (!installed) return false;
    auto runLoop = NSRunLoop::currentRunLoop();
    if (!reachabilityRef_->scheduleWithRunLoop(runLoop, NSDefaultRunLoopMode)) return false;
    // Recorded only once scheduling has succeeded, so the destructor never unschedules from a loop
    // that was not joined.
    notifierRunLoop_ = runLoop;
    return true;
}

void VZSDKReachability::stopNotifier() {
    reachabilityRef_->unscheduleFromRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    notifierRunLoop_.reset();
}

VZSDKReachability::NetworkStatus VZSDKReachability::currentReachabilityStatus() const {
    SCNetworkReachabilityFlags flags{};
    if (!reachabilityRef_->getFlags(&flags)) return NotReachable;
    return localWiFiRef_ ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool VZSDKReachability::connectionRequired() const {
    SCNetworkReachabilityFlags flags{};
    if (!reachabilityRef_->getFlags(&flags)) return false;
    return flags & kSCNetworkReachabilityFlagsConnectionRequired;
}

VZSDKReachability::NetworkStatus VZSDKReachability::networkStatusForFlags(
    SCNetworkReachabilityFlags flags) {
    if (!(flags & kSCNetworkReachabilityFlagsReachable)) return NotReachable;
    if (!(flags & kSCNetworkReachabilityFlagsConnectionRequired)) return Reachable;
    // Example: Reachable with ConnectionRequired and ConnectionOnDemand gives Reachable; adding
    // InterventionRequired gives NotReachable, unless IsWWAN is set too.
    const bool automatic = flags & (kSCNetworkReachabilityFlagsConnectionOnDemand |
                                    kSCNetworkReachabilityFlagsConnectionOnTraffic);
    if (automatic && !(flags & kSCNetworkReachabilityFlagsInterventionRequired)) return Reachable;
    if (flags & kSCNetworkReachabilityFlagsIsWWAN) return Reachable;
    return NotReachable;
}

VZSDKReachability::NetworkStatus VZSDKReachability::localWiFiStatusForFlags(
    SCNetworkReachabilityFlags flags) {
    const uint32_t needed =
        kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect;
    // Comparing with the whole mask demands both bits; a plain non-zero test would accept
    // Reachable without IsDirect.
    return (flags & needed) == needed ? Reachable : NotReachable;
}
