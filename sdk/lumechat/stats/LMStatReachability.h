#pragma once

#include "platform/urlloading/ReachabilityMonitor.h"

// The statistics library's own reachability monitor: whether the network can be reached,
// and over Wi-Fi or cellular (status 0 not reachable, 1 cellular, 2 Wi-Fi). Event writers
// and the reporting strategies ask reachabilityForInternetConnection() at the moment of
// use; nothing in the library starts the notifier. Everything but the notification's name
// and the logs of a notifier that cannot start is the kit's ReachabilityMonitor; tests
// simulate flags and failures through SCNetworkReachability.
// Thread: any; the blocks run on the monitor's serial queue.
class LMStatReachability : public ReachabilityMonitor<LMStatReachability> {
public:
    static constexpr const char* kChangedNotificationName = "kReachabilityChangedNotification";

private:
    friend class ReachabilityMonitor<LMStatReachability>;
    using ReachabilityMonitor::ReachabilityMonitor;
    // Logs "SCNetworkReachabilitySetCallback() failed: ..." or the dispatch queue's line.
    static void notifierDidFail(const char* call);
};
