/*
 * Turns the system's reachability flags into a status and announces it twice, to the change block
 * and as a notification. startMonitoring() sets up two sources, a run-loop callback for changes
 * and one background read for the starting status; both go through statusForFlags(), then report()
 * and postChange() on the main thread. The callbacks hold the manager weakly, so a first read
 * still under way when the manager goes skips the block but posts its notification.
 */
#include "net/HNNetworkReachabilityManager.h"

#include "net/detail/HNStrings.h"
#include "platform/foundation/DispatchOnce.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"

std::shared_ptr<HNNetworkReachabilityManager> HNNetworkReachabilityManager::sharedManager() {
    static DispatchOnce once;
    static std::shared_ptr<HNNetworkReachabilityManager>* shared = nullptr;
    once.perform([] {
        const sockaddr_storage zero = SCNetworkReachability::ipv4Address(0, 0, 0, 0);
        shared = new std::shared_ptr<HNNetworkReachabilityManager>(
            managerForAddress(reinterpret_cast<const sockaddr*>(&zero)));
    });
    return *shared;
}

std::shared_ptr<HNNetworkReachabilityManager> HNNetworkReachabilityManager::managerForDomain(
    std::string_view domain) {
    return initWithReachability(SCNetworkReachability::createWithName(domain));
}

std::shared_ptr<HNNetworkReachabilityManager> HNNetworkReachabilityManager::managerForAddress(
    const sockaddr* address) {
    return initWithReachability(SCNetworkReachability::createWithAddress(address));
}

std::shared_ptr<HNNetworkReachabilityManager> HNNetworkReachabilityManager::initWithReachability(
    std::shared_ptr<SCNetworkReachability> reachability) {
    // A null reachability still makes a manager; starting or stopping it then does nothing.
    return std::shared_ptr<HNNetworkReachabilityManager>(
        new HNNetworkReachabilityManager(std::move(reachability)));
}

HNNetworkReachabilityManager::HNNetworkReachabilityManager(
    std::shared_ptr<SCNetworkReachability> reachability)
    : networkReachability_(std::move(reachability)) {}

HNNetworkReachabilityManager::~HNNetworkReachabilityManager() {
    // stopMonitoring() only unschedules and leaves the callback set, so the callback is cleared
    // separately afterwards.
    stopMonitoring();
    if (networkReachability_) networkReachability_->setCallback(nullptr);
}

HNNetworkReachabilityStatus HNNetworkReachabilityManager::statusForFlags(
    SCNetworkReachabilityFlags flags) {
    const bool reachable = flags & kSCNetworkReachabilityFlagsReachable;
    const bool needsConnection = flags & kSCNetworkReachabilityFlagsConnectionRequired;
    const bool automatic = (flags & (kSCNetworkReachabilityFlagsConnectionOnTraffic |
                                     kSCNetworkReachabilityFlagsConnectionOnDemand)) != 0;
    // A connection still to be made counts as reachable if the system can bring it up alone:
    // Reachable, ConnectionRequired and ConnectionOnDemand together pass, but adding
    // InterventionRequired makes the answer NotReachable.
    const bool withoutUser =
        automatic && !(flags & kSCNetworkReachabilityFlagsInterventionRequired);
    if (!reachable || (needsConnection && !withoutUser))
        return HNNetworkReachabilityStatusNotReachable;
    // The WWAN flag matters only past the test above; on its own, without Reachable, it gives
    // NotReachable.
    return (flags & kSCNetworkReachabilityFlagsIsWWAN)
               ? HNNetworkReachabilityStatusReachableViaWWAN
               : HNNetworkReachabilityStatusReachableViaWiFi;
}

// Takes the plain integer that postChange() puts into the notification, so a value outside the
// known statuses is possible and falls to the default.
std::string HNNetworkReachabilityManager::stringFromNetworkReachabilityStatus(int64_t status) {
    switch (status) {
        case HNNetworkReachabilityStatusNotReachable:
            return hn::detail::localizedString("Not Reachable");
        case HNNetworkReachabilityStatusReachableViaWWAN:
            return hn::detail::localizedString("Reachable via WWAN");
        case HNNetworkReachabilityStatusReachableViaWiFi:
            return hn::detail::localizedString("Reachable via WiFi");
        default:
            return hn::detail::localizedString("Unknown");
    }
}

std::set<std::string> HNNetworkReachabilityManager::keyPathsForValuesAffectingValueForKey(
    std::string_view key) {
    // These three keys are derived from the status, so an observer of one depends on changes of
    // networkReachabilityStatus; other keys depend on nothing.
    if (key == "reachable" || key == "reachableViaWWAN" || key == "reachableViaWiFi")
        return {"networkReachabilityStatus"};
    return {};
}

void HNNetworkReachabilityManager::setReachabilityStatusChangeBlock(StatusBlock block) {
    std::lock_guard lock(blockMutex_);
    block_ = std::move(block);
}

void HNNetworkReachabilityManager::report(HNNetworkReachabilityStatus status) {
    // Stored before the block runs, so a block that reads the status back finds the new one.
    status_.store(status);
    StatusBlock block;
    {
        std::lock_guard lock(blockMutex_);
        block = block_;  // looked up at each report; called with no lock held
    }
    if (block) block(status);
}

void HNNetworkReachabilityManager::postChange(HNNetworkReachabilityStatus status) {
    NSNotification::UserInfo userInfo;
    userInfo[HNNetworkingReachabilityNotificationStatusItem] = Value(static_cast<int64_t>(status));
    // No sending object is given: an observer learns the status but not which manager it came
    // from.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        HNNetworkingReachabilityDidChangeNotification, {}, std::move(userInfo));
}

void HNNetworkReachabilityManager::startMonitoring() {
    // Stopping first keeps a repeated start from scheduling the same reachability twice.
    stopMonitoring();
    if (!networkReachability_) return;
    std::weak_ptr<HNNetworkReachabilityManager> weak = weak_from_this();

    // Changes arrive on the main run loop: the report at once, the notice afterwards.
    networkReachability_->setCallback([weak](const auto&, SCNetworkReachabilityFlags flags) {
        // The status is captured by value, so the later notification carries the flags of its own
        // change even if another change comes in between.
        const HNNetworkReachabilityStatus status = statusForFlags(flags);
        if (auto self = weak.lock()) self->report(status);
        DispatchQueue::main()->async([status] { postChange(status); });
    });
    networkReachability_->scheduleWithRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);

    // The first report: flags read in the background (unreadable flags count as none,
    // that is not reachable), reported on the main queue.
    DispatchQueue::global(DispatchQueue::Priority::Background)
        ->async([weak, reachability = networkReachability_] {
            // Reading flags can block, for instance on a name lookup, so it stays off the main
            // thread. The captured shared_ptr keeps the reachability alive if the manager goes
            // meanwhile.
            SCNetworkReachabilityFlags flags{};
            if (!reachability->getFlags(&flags)) flags = SCNetworkReachabilityFlags{};
            const HNNetworkReachabilityStatus status = statusForFlags(flags);
            DispatchQueue::main()->async([weak, status] {
                if (auto self = weak.lock()) self->report(status);
                postChange(status);
            });
        });
}

void HNNetworkReachabilityManager::stopMonitoring() {
    if (!networkReachability_) return;
    // This ends the change callbacks only; a first read already started by startMonitoring() still
    // reports.
    networkReachability_->unscheduleFromRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
}
