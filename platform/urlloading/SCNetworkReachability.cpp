/*
 * Works out reachability flags for a host name or address from the machine's own interfaces and
 * routing tables, and reports when they change. Each reading takes a fresh NetworkSnapshot and
 * matches the target against it; nothing is sent to the target. Scheduling a reference on a run
 * loop or queue records its present flags and registers it with one process-wide watcher. The
 * watcher's thread wakes on kernel network messages and has each live reference compare a new
 * reading with the recorded one, then pass the callback to its loops and queue. Simulated flags
 * replace the reading for all references and go through the same comparison.
 */
#include "platform/urlloading/SCNetworkReachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"

namespace {

std::mutex gSimulationMutex;
// While set, currentFlags() returns this for every reference and leaves the network unread.
// Guarded by gSimulationMutex.
std::optional<SCNetworkReachabilityFlags> gSimulated;

// Matches the start of the name only: "rmnet0" counts as cellular, "wlan0" does not.
bool isCellularName(const std::string& name) {
    for (const char* prefix : {"wwan", "rmnet", "ppp", "wwp"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// One address of an interface that is up.
struct InterfaceAddress {
    std::string interface;
    int family = AF_UNSPEC;
    // In network byte order; IPv4 fills the first 4 bytes and leaves the rest zero.
    uint8_t address[16] = {};
    // Stays all zero when the interface reports no netmask, which forAddress() takes as having no
    // subnet to match.
    uint8_t mask[16] = {};
    bool loopback = false;
};

// What the machine's network looks like now.
struct NetworkSnapshot {
    std::vector<InterfaceAddress> addresses;
    std::vector<std::string> defaultRoutes;  // interfaces a default route leaves through
    std::vector<std::string> upInterfaces;

    // A source that cannot be read adds nothing instead of failing the snapshot, so with no
    // readable routes a remote target comes out as not reachable.
    static NetworkSnapshot read() {
        NetworkSnapshot s;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs* i = list; i; i = i->ifa_next) {
                // An entry may carry no address at all, so the pointer is tested before the family
                // is read. The interface must be both switched on (UP) and operational (RUNNING).
                if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING))
                    continue;
                const int family = i->ifa_addr->sa_family;
                if (family != AF_INET && family != AF_INET6) continue;
                InterfaceAddress a;
                a.interface = i->ifa_name;
                a.family = family;
                a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
                const size_t n = family == AF_INET ? 4 : 16;
                const void* addr =
                    family == AF_INET
                        ? static_cast<const void*>(
                              &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr)
                        : static_cast<const void*>(
                              &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr);
                std::memcpy(a.address, addr, n);
                if (i->ifa_netmask) {
                    const void* mask =
                        family == AF_INET
                            ? static_cast<const void*>(
                                  &reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr)
                            : static_cast<const void*>(
                                  &reinterpret_cast<sockaddr_in6*>(i->ifa_netmask)->sin6_addr);
                    std::memcpy(a.mask, mask, n);
                }
                s.addresses.push_back(a);
                // getifaddrs lists an interface once per address, so one with both IPv4 and IPv6
                // turns up repeatedly; its name is kept once.
                if (std::find(s.upInterfaces.begin(), s.upInterfaces.end(), a.interface) ==
                    s.upInterfaces.end())
                    s.upInterfaces.push_back(a.interface);
            }
            freeifaddrs(list);
        }
        // IPv4 default routes: destination 0 and the "up" flag.
        std::ifstream v4("/proc/net/route");
        std::string line;
        std::getline(v4, line);  // header
        while (std::getline(v4, line)) {
            std::istringstream fields(line);
            std::string iface, destination, gateway;
            unsigned flags = 0;
            // The flags column is hexadecimal: "0003" reads as 3, whose lowest bit says the route
            // is up.
            fields >> iface >> destination >> gateway >> std::hex >> flags;
            if (destination == "00000000" && (flags & 0x1)) s.defaultRoutes.push_back(iface);
        }
        // IPv6 default routes: destination ::/0 on an interface other than loopback.
        std::ifstream v6("/proc/net/ipv6_route");
        while (std::getline(v6, line)) {
            std::istringstream fields(line);
            std::string destination, prefix, source, sourcePrefix, nextHop, metric, refs, use,
                flags, iface;
            fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >>
                refs >> use >> flags >> iface;
            // The table writes ::/0 as 32 hex zeros with prefix length "00". An entry with an
            // all-zero next hop names no gateway and is passed over, and a line cut short leaves
            // iface empty and is dropped.
            if (destination == std::string(32, '0') && prefix == "00" && iface != "lo" &&
                !iface.empty() && nextHop != std::string(32, '0'))
                s.defaultRoutes.push_back(iface);
        }
        // Routes can outlast their interface's usable state. Only those through an interface that
        // gave a running address above are kept, so this must come after both tables are read.
        std::erase_if(s.defaultRoutes, [&](const std::string& iface) {
            return std::find(s.upInterfaces.begin(), s.upInterfaces.end(), iface) ==
                   s.upInterfaces.end();
        });
        return s;
    }

    SCNetworkReachabilityFlags viaDefaultRoute() const {
        // Must come before the all_of below, which is true for an empty list and would report a
        // cellular connection where there is none.
        if (defaultRoutes.empty()) return static_cast<SCNetworkReachabilityFlags>(0);
        // A route through Wi-Fi or a cable wins over one through a modem.
        const bool allCellular =
            std::all_of(defaultRoutes.begin(), defaultRoutes.end(), isCellularName);
        // With routes through "rmnet0" and "wlan0" the result is just Reachable; with "rmnet0"
        // alone IsWWAN is added.
        return allCellular
                   ? kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN
                   : kSCNetworkReachabilityFlagsReachable;
    }

    // Tests run from the most specific to the most general: unspecified address, loopback, the
    // machine's own addresses, directly attached subnets, then the default route. bytes must hold
    // 4 bytes for AF_INET and 16 otherwise, in network order.
    SCNetworkReachabilityFlags forAddress(int family, const uint8_t* bytes) const {
        const size_t n = family == AF_INET ? 4 : 16;
        const bool unspecified = std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
        if (unspecified) return viaDefaultRoute();
        // The whole 127.x.x.x block counts for IPv4, but only ::1 for IPv6.
        const bool loopback =
            family == AF_INET ? bytes[0] == 127
                              : std::all_of(bytes, bytes + 15, [](uint8_t b) { return b == 0; }) &&
                                    bytes[15] == 1;
        if (loopback)
            return kSCNetworkReachabilityFlagsReachable |
                   kSCNetworkReachabilityFlagsIsLocalAddress | kSCNetworkReachabilityFlagsIsDirect;
        for (const InterfaceAddress& a : addresses) {
            if (a.family != family) continue;
            if (std::memcmp(a.address, bytes, n) == 0)
                return kSCNetworkReachabilityFlagsReachable |
                       kSCNetworkReachabilityFlagsIsLocalAddress |
                       kSCNetworkReachabilityFlagsIsDirect;
        }
        for (const InterfaceAddress& a : addresses) {
            if (a.family != family || a.loopback) continue;
            // Starts false for an all-zero mask, since masking with zeros would make every address
            // look like a neighbour.
            bool sameSubnet = std::any_of(a.mask, a.mask + n, [](uint8_t m) { return m != 0; });
            for (size_t i = 0; i < n && sameSubnet; ++i)
                sameSubnet = (a.address[i] & a.mask[i]) == (bytes[i] & a.mask[i]);
            if (sameSubnet) {
                auto flags =
                    kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect;
                return isCellularName(a.interface) ? flags | kSCNetworkReachabilityFlagsIsWWAN
                                                   : flags;
            }
        }
        return viaDefaultRoute();
    }
};

}  // namespace

// Watches the kernel's interface and route changes (a netlink socket on a thread of
// its own) and has every scheduled reference look for a change of its flags.
class ReachabilityWatcher {
public:
    static ReachabilityWatcher& shared() {
        // Never deleted, because the detached thread keeps using the object until the process
        // ends.
        static auto* watcher = new ReachabilityWatcher();  // lives for the process
        return *watcher;
    }
    // Targets are held weakly, so being watched does not keep a reference alive. Adding one twice
    // is harmless: its second check() finds the flags already recorded, and remove() drops every
    // entry for it.
    void add(const std::shared_ptr<SCNetworkReachability>& target) {
        std::lock_guard lock(mutex_);
        std::erase_if(targets_, [](const auto& w) { return w.expired(); });
        targets_.push_back(target);
        // The thread starts with the first target and started_ is never cleared, so there is at
        // most one.
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
    }
    void remove(const SCNetworkReachability* target) {
        std::lock_guard lock(mutex_);
        std::erase_if(targets_, [target](const auto& w) {
            auto t = w.lock();
            return !t || t.get() == target;
        });
    }
    // Strong references are collected under the lock and checked after it is released. The targets
    // thus stay alive through check(), and the slow network readings do not hold up add() and
    // remove().
    void checkAll() {
        std::vector<std::shared_ptr<SCNetworkReachability>> targets;
        {
            std::lock_guard lock(mutex_);
            for (const auto& w : targets_)
                if (auto t = w.lock()) targets.push_back(t);
        }
        for (const auto& t : targets) t->check();
    }

private:
    void run() {
        const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0) return;  // no change events; the flags are still read on demand
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        // Link state, addresses and routes of both IP versions, the same things a snapshot is
        // built from.
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                          RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return;
        }
        // The messages only signal that something changed and are never parsed, so one cut off at
        // this size does no harm.
        char buffer[8192];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Waits without a time limit; a wait broken off by a signal simply starts again.
            if (::poll(&p, 1, -1) <= 0) continue;
            // A change comes as a burst of messages: read them all, then look once.
            while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
            checkAll();
        }
    }
    std::mutex mutex_;
    std::vector<std::weak_ptr<SCNetworkReachability>> targets_;
    bool started_ = false;
};

// The name is not looked up here or later, so a host that does not exist still gets a reference.
// Only an empty name gives nullptr.
std::shared_ptr<SCNetworkReachability> SCNetworkReachability::createWithName(
    std::string_view nodename) {
    if (nodename.empty()) return nullptr;
    Target target;
    target.isName = true;
    target.name = std::string(nodename);
    return std::shared_ptr<SCNetworkReachability>(new SCNetworkReachability(std::move(target)));
}

// Copies the address, so the caller's sockaddr may go away afterwards. The family decides how many
// bytes are read, so address must point to a complete structure of that family; families other
// than IPv4 and IPv6 give nullptr.
std::shared_ptr<SCNetworkReachability> SCNetworkReachability::createWithAddress(
    const sockaddr* address) {
    if (!address) return nullptr;
    Target target;
    if (address->sa_family == AF_INET)
        std::memcpy(&target.address, address, sizeof(sockaddr_in));
    else if (address->sa_family == AF_INET6)
        std::memcpy(&target.address, address, sizeof(sockaddr_in6));
    else
        return nullptr;
    return std::shared_ptr<SCNetworkReachability>(new SCNetworkReachability(std::move(target)));
}

sockaddr_storage SCNetworkReachability::ipv4Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    sockaddr_storage storage{};
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = AF_INET;
    const uint8_t bytes[4] = {a, b, c, d};
    // The bytes are copied in the order given, which is already network order, so no swapping is
    // needed on any machine.
    std::memcpy(&in->sin_addr, bytes, 4);
    return storage;
}

SCNetworkReachability::~SCNetworkReachability() = default;

SCNetworkReachabilityFlags SCNetworkReachability::currentFlags() const {
    {
        // Held only while the simulated value is copied, not during the network reading below.
        std::lock_guard lock(gSimulationMutex);
        if (gSimulated) return *gSimulated;
    }
    const NetworkSnapshot network = NetworkSnapshot::read();
    if (target_.isName) {
        uint8_t bytes[16];
        if (target_.name == "localhost")
            return network.forAddress(AF_INET, reinterpret_cast<const uint8_t*>("\x7f\0\0\1"));
        if (inet_pton(AF_INET, target_.name.c_str(), bytes) == 1)
            return network.forAddress(AF_INET, bytes);
        if (inet_pton(AF_INET6, target_.name.c_str(), bytes) == 1)
            return network.forAddress(AF_INET6, bytes);
        return network.viaDefaultRoute();
    }
    if (target_.address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&target_.address);
        return network.forAddress(AF_INET, reinterpret_cast<const uint8_t*>(&in->sin_addr));
    }
    // createWithAddress() admits just two families, so whatever is not IPv4 here is IPv6.
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&target_.address);
    return network.forAddress(AF_INET6, reinterpret_cast<const uint8_t*>(&in6->sin6_addr));
}

bool SCNetworkReachability::getFlags(SCNetworkReachabilityFlags* flags) const {
    if (!flags) return false;
    *flags = currentFlags();
    return true;
}

namespace {

// Kept per thread, so a caller reads the failure of its own call. A later success does not reset
// it.
thread_local int tLastReachabilityError = SCNetworkReachability::kSCStatusOK;
std::mutex gFailureMutex;
SCNetworkReachability::FailureSimulation gFailures;

// Whether the simulated failure is set; records it as the thread's last error.
bool reachabilityCallFails(bool SCNetworkReachability::FailureSimulation::*which) {
    std::lock_guard lock(gFailureMutex);
    if (!(gFailures.*which)) return false;
    tLastReachabilityError = SCNetworkReachability::kSCStatusFailed;
    return true;
}

}  // namespace

int SCNetworkReachability::lastError() { return tLastReachabilityError; }

const char* SCNetworkReachability::errorString(int status) {
    switch (status) {
        case kSCStatusOK:
            return "Success!";
        case kSCStatusFailed:
            return "Failed!";
        default:
            return "Unknown error";
    }
}

// Replaces the whole set, which stays in force until the next call; a default-made one should not
// be assumed to merge with earlier settings.
void SCNetworkReachability::simulateFailures(FailureSimulation failures) {
    std::lock_guard lock(gFailureMutex);
    gFailures = failures;
}

bool SCNetworkReachability::setCallback(Callback callback) {
    // Only setting a callback can be made to fail; clearing it with nullptr always goes through,
    // so teardown can rely on it.
    if (callback && reachabilityCallFails(&FailureSimulation::setCallbackFails)) return false;
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
    return true;
}

// Reads runLoops_ and queue_ without locking, so the caller must hold mutex_. A run loop entry
// counts until it is unscheduled.
bool SCNetworkReachability::isScheduled() const { return !runLoops_.empty() || queue_ != nullptr; }

bool SCNetworkReachability::scheduleWithRunLoop(const std::shared_ptr<NSRunLoop>& runLoop,
                                                std::string_view mode) {
    if (!runLoop) return false;
    {
        std::lock_guard lock(mutex_);
        runLoops_.emplace_back(runLoop, std::string(mode));
    }
    // Called after the lock is released because watch() takes mutex_ itself.
    watch();
    return true;
}

bool SCNetworkReachability::unscheduleFromRunLoop(const std::shared_ptr<NSRunLoop>& runLoop,
                                                  std::string_view mode) {
    bool removed;
    {
        std::lock_guard lock(mutex_);
        const size_t before = runLoops_.size();
        // Removes every entry for this loop and mode, so one call undoes repeated scheduling of
        // the same pair.
        std::erase_if(runLoops_,
                      [&](const auto& s) { return s.first.lock() == runLoop && s.second == mode; });
        removed = runLoops_.size() != before;
    }
    unwatch();
    return removed;
}

bool SCNetworkReachability::setDispatchQueue(std::shared_ptr<DispatchQueue> queue) {
    // Noted before the move below, which leaves queue empty.
    const bool attach = queue != nullptr;
    if (attach && reachabilityCallFails(&FailureSimulation::setDispatchQueueFails)) return false;
    {
        std::lock_guard lock(mutex_);
        queue_ = std::move(queue);
    }
    if (attach)
        watch();
    else
        unwatch();
    return true;
}

void SCNetworkReachability::watch() {
    // Read before taking mutex_, so that interface and route lookups do not block other callers.
    const SCNetworkReachabilityFlags now = currentFlags();
    {
        std::lock_guard lock(mutex_);
        // An existing record is kept when a further loop or queue is added; overwriting it could
        // swallow a change that check() has yet to report.
        if (!lastFlags_) lastFlags_ = now;  // changes are told from here on
    }
    ReachabilityWatcher::shared().add(shared_from_this());
}

void SCNetworkReachability::unwatch() {
    {
        std::lock_guard lock(mutex_);
        // Another loop or queue may still be attached, in which case watching goes on with the
        // same record.
        if (isScheduled()) return;
        // Forgotten so that scheduling again starts from the flags of that moment, not from a
        // stale reading.
        lastFlags_.reset();
    }
    ReachabilityWatcher::shared().remove(this);
}

void SCNetworkReachability::check() {
    const SCNetworkReachabilityFlags flags = currentFlags();
    Callback callback;
    std::vector<std::pair<std::shared_ptr<NSRunLoop>, std::string>> loops;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        // The reference may have been unscheduled since checkAll() took its copy, so this is
        // tested again under the lock.
        if (!isScheduled() || lastFlags_ == flags) return;
        // Recorded even when no callback is set, so a callback installed later is not told of this
        // change.
        lastFlags_ = flags;
        callback = callback_;
        for (const auto& [loop, mode] : runLoops_)
            if (auto l = loop.lock()) loops.emplace_back(l, mode);
        queue = queue_;
    }
    // From here on only the local copies are used, with mutex_ released, so handing out the work
    // cannot block on this object's own lock.
    if (!callback) return;
    auto self = shared_from_this();
    // Holds the reference, the callback and the flags by value. The call therefore reports this
    // reading even if the network changes again, and it can still run after setCallback(nullptr)
    // if it was queued before.
    auto call = [self, callback, flags] { callback(self, flags); };
    // Each scheduled loop gets its own call, and the queue one more, so a reference attached to
    // both hears a change in both places.
    for (const auto& [loop, mode] : loops) loop->performBlock(call, {mode});
    if (queue) queue->async(call);
}

void SCNetworkReachability::setSimulatedFlags(std::optional<SCNetworkReachabilityFlags> flags) {
    {
        std::lock_guard lock(gSimulationMutex);
        gSimulated = flags;
    }
    // Runs on the caller's thread, and only after the lock is released: each check() calls
    // currentFlags(), which takes gSimulationMutex again and would deadlock. Passing nullopt
    // returns to the real network and reports any difference the same way.
    ReachabilityWatcher::shared().checkAll();
}
