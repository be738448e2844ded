#pragma once

#include <sys/socket.h>

#include <memory>
#include <string_view>

#include "platform/urlloading/SCNetworkReachability.h"

class NSRunLoop;

// Whether one target can be reached: a host name, a socket address, the network as a
// whole (the default route) or the link-local network. Status 0: not reachable; 1:
// reachable (by any route, cellular included; for the link-local object, a directly
// reachable Wi-Fi link).
//
// startNotifier() posts "kVZSDKNetworkStatusNetworkReachabilityChangedNotification"
// (object: this) on the default center whenever the target's flags change, on the run
// loop of the thread that started it; stopNotifier() on that thread ends it, and so does
// the object's end.
// Thread: status queries from any thread; the notifier on its own thread.
class VZSDKReachability : public std::enable_shared_from_this<VZSDKReachability> {
public:
    static constexpr const char* kChangedNotification =
        "kVZSDKNetworkStatusNetworkReachabilityChangedNotification";
    enum NetworkStatus : int { NotReachable = 0, Reachable = 1 };

    // nullptr when the platform makes no handle for the target.
    static std::shared_ptr<VZSDKReachability> reachabilityWithHostName(std::string_view hostName);
    static std::shared_ptr<VZSDKReachability> reachabilityWithAddress(const sockaddr* address);
    // The IPv4 address 0.0.0.0: the network as a whole.
    static std::shared_ptr<VZSDKReachability> reachabilityForInternetConnection();
    // The IPv4 address 169.254.0.0, judged by the link-local rule.
    static std::shared_ptr<VZSDKReachability> reachabilityForLocalWiFi();

    ~VZSDKReachability();

    bool startNotifier();
    void stopNotifier();
    NetworkStatus currentReachabilityStatus() const;
    // Whether the current flags say a connection must be made first; false when they
    // cannot be read.
    bool connectionRequired() const;

    // Reachable, and then: no connection required; or on demand or on traffic without
    // intervention; or over cellular.
    static NetworkStatus networkStatusForFlags(SCNetworkReachabilityFlags flags);
    // Reachable and direct.
    static NetworkStatus localWiFiStatusForFlags(SCNetworkReachabilityFlags flags);

    bool isLocalWiFi() const { return localWiFiRef_; }

private:
    explicit VZSDKReachability(std::shared_ptr<SCNetworkReachability> reference)
        : reachabilityRef_(std::move(reference)) {}
    static std::shared_ptr<VZSDKReachability> make(
        std::shared_ptr<SCNetworkReachability> reference);

    std::shared_ptr<SCNetworkReachability> reachabilityRef_;
    bool localWiFiRef_ = false;
    std::weak_ptr<NSRunLoop> notifierRunLoop_;
};
