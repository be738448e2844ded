#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NSRunLoop;
class DispatchQueue;

// Reachability flags, with the platform's bit values.
enum SCNetworkReachabilityFlags : uint32_t {
    kSCNetworkReachabilityFlagsTransientConnection = 1u << 0,
    kSCNetworkReachabilityFlagsReachable = 1u << 1,
    kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2,
    kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u << 3,
    kSCNetworkReachabilityFlagsInterventionRequired = 1u << 4,
    kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5,
    kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16,
    kSCNetworkReachabilityFlagsIsDirect = 1u << 17,
    kSCNetworkReachabilityFlagsIsWWAN = 1u << 18,
};

constexpr SCNetworkReachabilityFlags operator|(SCNetworkReachabilityFlags a,
                                               SCNetworkReachabilityFlags b) {
    return static_cast<SCNetworkReachabilityFlags>(static_cast<uint32_t>(a) |
                                                   static_cast<uint32_t>(b));
}

// Whether a host or an address can be reached, and how (the platform's
// SCNetworkReachability). Nothing is sent: the flags come from the machine's network
// interfaces and routes.
//  - An address on a local interface, or a loopback address: reachable, local, direct.
//  - An address in the subnet of an interface that is up: reachable and direct.
//  - Any other address, and 0.0.0.0 (the network as a whole): reachable when a
//    default route leaves through an interface that is up.
//  - A host name: "localhost" and address texts as above; any other name as the
//    network as a whole (names are not looked up, so the answer never waits).
// An interface named like a cellular modem (wwan*, rmnet*, ppp*, wwp*) adds IsWWAN.
//
// Changes: once scheduled on a run loop or a dispatch queue, the callback hears every
// change of the flags, on that run loop or queue, as the kernel reports interface and
// route changes.
// Tests: setSimulatedFlags() replaces what every reference reports, and announces the
// change to scheduled references as a real change would.
// Thread: any; callbacks run where the reference is scheduled.
class SCNetworkReachability : public std::enable_shared_from_this<SCNetworkReachability> {
public:
    using Callback = std::function<void(const std::shared_ptr<SCNetworkReachability>& target,
                                        SCNetworkReachabilityFlags flags)>;

    // nullptr for an empty name.
    static std::shared_ptr<SCNetworkReachability> createWithName(std::string_view nodename);
    // nullptr for an address that is neither IPv4 (AF_INET, 16 bytes) nor IPv6.
    static std::shared_ptr<SCNetworkReachability> createWithAddress(const sockaddr* address);
    // The IPv4 socket address for a dotted quad (port 0), for callers that build one.
    static sockaddr_storage ipv4Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    ~SCNetworkReachability();

    // The current flags; false (flags 0) when they cannot be read.
    bool getFlags(SCNetworkReachabilityFlags* flags) const;
    // Installs the change callback (nullptr removes it).
    bool setCallback(Callback callback);
    bool scheduleWithRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode);
    bool unscheduleFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop, std::string_view mode);
    // Callbacks on the queue; nullptr stops them.
    bool setDispatchQueue(std::shared_ptr<DispatchQueue> queue);

    // For tests: every reference reports these flags (nullopt: the machine's again).
    // Scheduled references whose flags change hear of it.
    static void setSimulatedFlags(std::optional<SCNetworkReachabilityFlags> flags);

    // The platform's SCError(): the status of the last call on this thread that failed
    // (kSCStatusOK before any), and SCErrorString() of a status.
    static constexpr int kSCStatusOK = 0;
    static constexpr int kSCStatusFailed = 1001;
    static int lastError();
    static const char* errorString(int status);
    // For tests: setCallback / setDispatchQueue fail (answer false, change nothing and
    // leave kSCStatusFailed as the thread's last error) while set.
    struct FailureSimulation {
        bool setCallbackFails = false;
        bool setDispatchQueueFails = false;
    };
    static void simulateFailures(FailureSimulation failures);

private:
    struct Target {
        bool isName = false;
        std::string name;
        sockaddr_storage address{};
    };
    explicit SCNetworkReachability(Target target) : target_(std::move(target)) {}
    SCNetworkReachabilityFlags currentFlags() const;
    bool isScheduled() const;
    // Looks for a change and tells the callback where it is scheduled.
    void check();
    void watch();    // joins the process's change watcher
    void unwatch();  // leaves it when nothing is scheduled any more
    friend class ReachabilityWatcher;

    const Target target_;
    mutable std::mutex mutex_;
    Callback callback_;
    std::vector<std::pair<std::weak_ptr<NSRunLoop>, std::string>> runLoops_;
    std::shared_ptr<DispatchQueue> queue_;
    std::optional<SCNetworkReachabilityFlags> lastFlags_;
};
