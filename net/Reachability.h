#pragma once

#include <string>

#include "platform/urlloading/ReachabilityMonitor.h"

// Posted on the main thread after every change a notifying monitor hears, with the
// monitor (shared_ptr<Reachability>) as object and no user info.
inline constexpr const char* kReachabilityChangedNotification =
    "ZarReachabilityChangedNotification";

// The HTTP layer's reachability monitor: answers at any moment whether a host, an
// address or the network can be reached, and over which kind of interface; can also
// watch for changes, calling a block and posting kReachabilityChangedNotification.
// Everything but its name and description is the kit's ReachabilityMonitor (queries,
// notifying on "com.velmarsh.reachability", keeping itself alive while notifying).
// Thread: any; the blocks run on the monitor's serial queue.
class Reachability : public ReachabilityMonitor<Reachability> {
public:
    static constexpr const char* kChangedNotificationName = kReachabilityChangedNotification;

    static std::shared_ptr<Reachability> reachabilityWithHostName(std::string_view hostname) {
        return reachabilityWithHostname(hostname);
    }
    // "<Reachability: 0x...>".
    std::string description() const;

private:
    friend class ReachabilityMonitor<Reachability>;
    using ReachabilityMonitor::ReachabilityMonitor;
};
