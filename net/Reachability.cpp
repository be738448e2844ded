#include "net/Reachability.h"

#include <cstdio>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"

namespace {

std::string localized(std::string_view key) {
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, "", "") : std::string(key);
}

bool has(SCNetworkReachabilityFlags flags, SCNetworkReachabilityFlags flag) {
    return (flags & flag) != 0;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityWithHostname(std::string_view hostname) {
    return initWithReachabilityRef(SCNetworkReachability::createWithName(hostname));
}

std::shared_ptr<Reachability> Reachability::reachabilityWithAddress(const sockaddr* address) {
    return initWithReachabilityRef(SCNetworkReachability::createWithAddress(address));
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    const sockaddr_storage zero = SCNetworkReachability::ipv4Address(0, 0, 0, 0);
    return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    const sockaddr_storage linkLocal = SCNetworkReachability::ipv4Address(169, 254, 0, 0);
    return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&linkLocal));
}

std::shared_ptr<Reachability> Reachability::initWithReachabilityRef(
    std::shared_ptr<SCNetworkReachability> reference) {
    if (!reference) return nullptr;
    return std::shared_ptr<Reachability>(new Reachability(std::move(reference)));
}

Reachability::Reachability(std::shared_ptr<SCNetworkReachability> reference)
    : reference_(std::move(reference)) {}

Reachability::~Reachability() {
    reference_->setCallback(nullptr);
    reference_->setDispatchQueue(nullptr);
}

void Reachability::setReachableBlock(Block block) {
    std::lock_guard lock(mutex_);
    reachableBlock_ = std::move(block);
}

void Reachability::setUnreachableBlock(Block block) {
    std::lock_guard lock(mutex_);
    unreachableBlock_ = std::move(block);
}

bool Reachability::readFlags(SCNetworkReachabilityFlags* flags) const {
    *flags = SCNetworkReachabilityFlags{};
    if (reference_->getFlags(flags)) return true;
    *flags = SCNetworkReachabilityFlags{};
    return false;
}

bool Reachability::isReachableWithFlags(SCNetworkReachabilityFlags flags) const {
    if (!has(flags, kSCNetworkReachabilityFlagsReachable)) return false;
    if (has(flags, kSCNetworkReachabilityFlagsConnectionRequired) &&
        has(flags, kSCNetworkReachabilityFlagsTransientConnection))
        return false;
    if (has(flags, kSCNetworkReachabilityFlagsIsWWAN) && !reachableOnWWAN()) return false;
    return true;
}

bool Reachability::isReachable() const {
    SCNetworkReachabilityFlags flags;
    return readFlags(&flags) && isReachableWithFlags(flags);
}

bool Reachability::isReachableViaWWAN() const {
    SCNetworkReachabilityFlags flags;
    return readFlags(&flags) && has(flags, kSCNetworkReachabilityFlagsReachable) &&
           has(flags, kSCNetworkReachabilityFlagsIsWWAN);
}

bool Reachability::isReachableViaWiFi() const {
    SCNetworkReachabilityFlags flags;
    return readFlags(&flags) && has(flags, kSCNetworkReachabilityFlagsReachable) &&
           !has(flags, kSCNetworkReachabilityFlagsIsWWAN);
}

bool Reachability::connectionRequired() const {
    SCNetworkReachabilityFlags flags;
    return readFlags(&flags) && has(flags, kSCNetworkReachabilityFlagsConnectionRequired);
}

bool Reachability::isConnectionOnDemand() const {
    SCNetworkReachabilityFlags flags;
    return readFlags(&flags) && has(flags, kSCNetworkReachabilityFlagsConnectionRequired) &&
           (has(flags, kSCNetworkReachabilityFlagsConnectionOnTraffic) ||
            has(flags, kSCNetworkReachabilityFlagsConnectionOnDemand));
}

bool Reachability::isInterventionRequired() const {
    SCNetworkReachabilityFlags flags;
    return readFlags(&flags) && has(flags, kSCNetworkReachabilityFlagsConnectionRequired) &&
           has(flags, kSCNetworkReachabilityFlagsInterventionRequired);
}

Reachability::NetworkStatus Reachability::currentReachabilityStatus() const {
    if (!isReachable()) return NotReachable;
    return isReachableViaWiFi() ? ReachableViaWiFi : ReachableViaWWAN;
}

SCNetworkReachabilityFlags Reachability::reachabilityFlags() const {
    SCNetworkReachabilityFlags flags;
    readFlags(&flags);
    return flags;
}

std::string Reachability::currentReachabilityString() const {
    switch (currentReachabilityStatus()) {
        case ReachableViaWWAN:
            return localized("Cellular");
        case ReachableViaWiFi:
            return localized("WiFi");
        case NotReachable:
            break;
    }
    return localized("No Connection");
}

std::string Reachability::currentReachabilityFlags() const {
    const SCNetworkReachabilityFlags flags = reachabilityFlags();
    auto mark = [flags](SCNetworkReachabilityFlags flag, char letter) {
        return has(flags, flag) ? letter : '-';
    };
    std::string out;
    out += mark(kSCNetworkReachabilityFlagsIsWWAN, 'W');
    out += mark(kSCNetworkReachabilityFlagsReachable, 'R');
    out += ' ';
    out += mark(kSCNetworkReachabilityFlagsConnectionRequired, 'c');
    out += mark(kSCNetworkReachabilityFlagsTransientConnection, 't');
    out += mark(kSCNetworkReachabilityFlagsInterventionRequired, 'i');
    out += mark(kSCNetworkReachabilityFlagsConnectionOnTraffic, 'C');
    out += mark(kSCNetworkReachabilityFlagsConnectionOnDemand, 'D');
    out += mark(kSCNetworkReachabilityFlagsIsLocalAddress, 'l');
    out += mark(kSCNetworkReachabilityFlagsIsDirect, 'd');
    return out;
}

std::string Reachability::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<Reachability: %p>", static_cast<const void*>(this));
    return text;
}

bool Reachability::startNotifier() {
    auto self = shared_from_this();
    auto queue = DispatchQueue::create("com.velmarsh.reachability");
    {
        std::lock_guard lock(mutex_);
        reachabilityObject_ = self;
        reachabilitySerialQueue_ = queue;
    }
    auto idle = [this] {
        std::lock_guard lock(mutex_);
        reachabilitySerialQueue_.reset();
        reachabilityObject_.reset();
    };
    // The callback holds the monitor weakly: the monitor owns the reference that holds
    // the callback, and keeps itself alive through reachabilityObject_ meanwhile.
    std::weak_ptr<Reachability> weak = self;
    if (!reference_->setCallback([weak](const auto&, SCNetworkReachabilityFlags flags) {
            if (auto monitor = weak.lock()) monitor->reachabilityChanged(flags);
        })) {
        idle();
        return false;
    }
    if (!reference_->setDispatchQueue(queue)) {
        reference_->setCallback(nullptr);
        idle();
        return false;
    }
    return true;
}

void Reachability::stopNotifier() {
    reference_->setCallback(nullptr);
    reference_->setDispatchQueue(nullptr);
    std::shared_ptr<Reachability> keep;  // released after the lock, possibly the last reference
    std::lock_guard lock(mutex_);
    reachabilitySerialQueue_.reset();
    keep = std::move(reachabilityObject_);
}

void Reachability::reachabilityChanged(SCNetworkReachabilityFlags flags) {
    auto self = shared_from_this();
    Block block;
    {
        std::lock_guard lock(mutex_);
        block = isReachableWithFlags(flags) ? reachableBlock_ : unreachableBlock_;
    }
    if (block) block(self);
    DispatchQueue::main()->async([self] {
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kReachabilityChangedNotification, self);
    });
}
