#pragma once

#include "platform/urlloading/ReachabilityMonitor.h"

// The push library's reachability monitor: whether the network can be reached, and
// over Wi-Fi or cellular (status 0 not reachable, 1 cellular, 2 Wi-Fi). The library
// asks reachabilityForInternetConnection()->isReachable() before it contacts the
// service; nothing in it starts the notifier. Everything but the notification's name is
// the kit's ReachabilityMonitor (queries, notifying on "com.velmarsh.reachability",
// keeping itself alive while notifying); tests simulate the flags through
// SCNetworkReachability::setSimulatedFlags.
// Thread: any; the blocks run on the monitor's serial queue.
class PXReachability : public ReachabilityMonitor<PXReachability> {
public:
    // Posted on the main queue after each change a notifying monitor hears, with the
    // monitor as object.
    static constexpr const char* kChangedNotificationName = "kReachabilityChangedNotification";

private:
    friend class ReachabilityMonitor<PXReachability>;
    using ReachabilityMonitor::ReachabilityMonitor;
};
