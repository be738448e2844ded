/*
 * Turns a word of network flags into the answers and texts that every ReachabilityMonitor class
 * shares. The rules are pure bit tests, so a caller that takes one reading with read() can put
 * several questions to it and get answers that agree. Only statusText() looks outside its
 * arguments, fetching its wording from the main bundle.
 */
#include "platform/urlloading/ReachabilityMonitor.h"

#include "platform/foundation/NSBundle.h"

namespace detail {

namespace {

bool hasFlag(SCNetworkReachabilityFlags flags, SCNetworkReachabilityFlags flag) {
    return (flags & flag) != 0;
}

// Without a main bundle the key itself is the text, so the result still reads as English.
std::string localizedReachabilityText(std::string_view key) {
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, "", "") : std::string(key);
}

}  // namespace

bool ReachabilityRules::isReachable(SCNetworkReachabilityFlags flags, bool reachableOnWWAN) {
    if (!hasFlag(flags, kSCNetworkReachabilityFlagsReachable)) return false;
    // A required connection alone does not rule the target out; it does so only together with the
    // transient flag.
    if (hasFlag(flags, kSCNetworkReachabilityFlagsConnectionRequired) &&
        hasFlag(flags, kSCNetworkReachabilityFlagsTransientConnection))
        return false;
    if (hasFlag(flags, kSCNetworkReachabilityFlagsIsWWAN) && !reachableOnWWAN) return false;
    return true;
}

bool ReachabilityRules::viaWWAN(SCNetworkReachabilityFlags flags) {
    return hasFlag(flags, kSCNetworkReachabilityFlagsReachable) &&
           hasFlag(flags, kSCNetworkReachabilityFlagsIsWWAN);
}

bool ReachabilityRules::viaWiFi(SCNetworkReachabilityFlags flags) {
    return hasFlag(flags, kSCNetworkReachabilityFlagsReachable) &&
           !hasFlag(flags, kSCNetworkReachabilityFlagsIsWWAN);
}

bool ReachabilityRules::connectionRequired(SCNetworkReachabilityFlags flags) {
    return hasFlag(flags, kSCNetworkReachabilityFlagsConnectionRequired);
}

// A connection must be required and also be one that traffic or demand brings up; either of the
// two is enough.
bool ReachabilityRules::connectionOnDemand(SCNetworkReachabilityFlags flags) {
    return hasFlag(flags, kSCNetworkReachabilityFlagsConnectionRequired) &&
           (hasFlag(flags, kSCNetworkReachabilityFlagsConnectionOnTraffic) ||
            hasFlag(flags, kSCNetworkReachabilityFlagsConnectionOnDemand));
}

bool ReachabilityRules::interventionRequired(SCNetworkReachabilityFlags flags) {
    return hasFlag(flags, kSCNetworkReachabilityFlagsConnectionRequired) &&
           hasFlag(flags, kSCNetworkReachabilityFlagsInterventionRequired);
}

// The numbers are those of ReachabilityMonitor's NetworkStatus; 0 and unknown values share the
// default text.
std::string ReachabilityRules::statusText(int64_t status) {
    switch (status) {
        case 1:
            return localizedReachabilityText("Cellular");
        case 2:
            return localizedReachabilityText("WiFi");
        default:
            return localizedReachabilityText("No Connection");
    }
}

// Each flag keeps its fixed place: reachable, WWAN and connection required together give "WR
// c------".
std::string ReachabilityRules::flagsText(SCNetworkReachabilityFlags flags) {
    auto mark = [flags](SCNetworkReachabilityFlags flag, char letter) {
        return hasFlag(flags, flag) ? letter : '-';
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

bool ReachabilityRules::read(const SCNetworkReachability& reference,
                             SCNetworkReachabilityFlags* flags) {
    *flags = SCNetworkReachabilityFlags{};
    if (reference.getFlags(flags)) return true;
    *flags = SCNetworkReachabilityFlags{};
    // The flags are cleared again on failure because reachabilityFlags() ignores the result and
    // returns whatever is left in them.
    return false;
}

}  // namespace detail
