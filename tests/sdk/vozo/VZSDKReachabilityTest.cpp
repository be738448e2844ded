// Groups: the general and link-local status rules over the flags; the notifier.
#include <gtest/gtest.h>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "sdk/vozo/VZSDKReachability.h"
#include "tests/sdk/vozo/VozoTestSupport.h"

namespace {

// Feeds simulated network flags to VZSDKReachability and checks the status it derives from them,
// first through the static flag rules and live objects, then through the change notification. The
// simulated flags are shared static state that both live objects read, so the fixture clears them
// after each test. The notifier test sets its flags before it starts listening, and relies on the
// virtual clock to run the loop that delivers the post.
constexpr auto kReach = kSCNetworkReachabilityFlagsReachable;
constexpr auto kRequired = kSCNetworkReachabilityFlagsConnectionRequired;
constexpr auto kOnTraffic = kSCNetworkReachabilityFlagsConnectionOnTraffic;
constexpr auto kIntervention = kSCNetworkReachabilityFlagsInterventionRequired;
constexpr auto kOnDemand = kSCNetworkReachabilityFlagsConnectionOnDemand;
constexpr auto kDirect = kSCNetworkReachabilityFlagsIsDirect;
constexpr auto kWWAN = kSCNetworkReachabilityFlagsIsWWAN;

class VZSDKReachabilityTest : public VirtualTimeTest {
protected:
    void TearDown() override {
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }
};

}  // namespace

TEST_F(VZSDKReachabilityTest, StatusRulesOverTheFlags) {
    struct Case {
        const char* name;
        SCNetworkReachabilityFlags flags;
        int general, linkLocal;
    };
    // A required connection counts as no connection unless cellular, on-demand or on-traffic is
    // set as well. Intervention cancels the on-demand exemption: reachable, required and on-demand
    // gives 1, and adding intervention gives 0.
    const Case cases[] = {
        {"nothing", SCNetworkReachabilityFlags(0), 0, 0},
        {"reachable", kReach, 1, 0},
        {"reachable and direct", kReach | kDirect, 1, 1},
        {"direct alone", kDirect, 0, 0},
        {"connection required", kReach | kRequired, 0, 0},
        {"required, over cellular", kReach | kRequired | kWWAN, 1, 0},
        {"required, on demand", kReach | kRequired | kOnDemand, 1, 0},
        {"required, on traffic", kReach | kRequired | kOnTraffic, 1, 0},
        {"required, on demand, intervention", kReach | kRequired | kOnDemand | kIntervention, 0, 0},
        {"cellular, not reachable", kWWAN, 0, 0},
    };
    auto internet = VZSDKReachability::reachabilityForInternetConnection();
    auto wifi = VZSDKReachability::reachabilityForLocalWiFi();
    ASSERT_TRUE(internet && wifi);
    EXPECT_TRUE(wifi->isLocalWiFi());
    EXPECT_FALSE(internet->isLocalWiFi());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VZSDKReachability::networkStatusForFlags(c.flags), c.general);
        EXPECT_EQ(VZSDKReachability::localWiFiStatusForFlags(c.flags), c.linkLocal);
        // Both live objects must agree with the static rules for the same flags.
        SCNetworkReachability::setSimulatedFlags(c.flags);
        EXPECT_EQ(internet->currentReachabilityStatus(), c.general);
        EXPECT_EQ(wifi->currentReachabilityStatus(), c.linkLocal);
        // This reports the raw flag, not the status: the cellular row has status 1 and still
        // requires a connection.
        EXPECT_EQ(internet->connectionRequired(), (c.flags & kRequired) != 0);
    }
    EXPECT_FALSE(VZSDKReachability::reachabilityWithHostName(""));
    EXPECT_TRUE(VZSDKReachability::reachabilityWithHostName("api.vozo.com"));
}

TEST_F(VZSDKReachabilityTest, NotifierPostsOnItsRunLoopUntilStopped) {
    // Starting from reachable makes the later drop to no flags a real change.
    SCNetworkReachability::setSimulatedFlags(kReach);
    auto internet = VZSDKReachability::reachabilityForInternetConnection();
    std::vector<const void*> posted;
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [&](const NSNotification& n) { posted.push_back(n.object.identity()); },
        VZSDKReachability::kChangedNotification);
    ASSERT_TRUE(internet->startNotifier());
    SCNetworkReachability::setSimulatedFlags(SCNetworkReachabilityFlags(0));
    // The post arrives only while the clock runs the loop.
    ASSERT_TRUE(clock_.runUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(posted.front(), internet.get());
    EXPECT_EQ(internet->currentReachabilityStatus(), VZSDKReachability::NotReachable);

    internet->stopNotifier();
    // The count is compared with itself later, because the number of posts before the stop is not
    // fixed.
    const size_t seen = posted.size();
    SCNetworkReachability::setSimulatedFlags(kReach);
    // The condition never holds, so the full 0.2 seconds pass and a late post would have time to
    // show up.
    clock_.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(posted.size(), seen);
    // The observer writes to the local vector by reference, so it must go before the test returns.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}
