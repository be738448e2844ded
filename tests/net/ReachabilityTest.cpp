// Groups: queries over the flags (reachability, interface, status and its texts, the
// debugging text, reachableOnWWAN); notifying (blocks on the monitor's queue, the
// notification on the main thread, the monitor keeping itself alive); constructors.
#include <gtest/gtest.h>

#include <atomic>

#include "net/Reachability.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

constexpr auto kFlagReachable = kSCNetworkReachabilityFlagsReachable;
constexpr auto kFlagWWAN = kSCNetworkReachabilityFlagsIsWWAN;
constexpr auto kRequired = kSCNetworkReachabilityFlagsConnectionRequired;

class ReachabilityTest : public VirtualTimeTest {
protected:
    // The simulated flags are static state shared by all monitors, so they are cleared here to
    // keep one test's network from reaching the next.
    void TearDown() override {
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }
};

}  // namespace

TEST_F(ReachabilityTest, QueriesReadTheCurrentFlags) {
    struct Case {
        const char* name;
        uint32_t flags;
        // Only the refused case sets this to false; the others rely on the default.
        bool onWWAN = true;
        bool reachable;
        Reachability::NetworkStatus status;
        bool viaWWAN, viaWiFi;
        // flagsText has a fixed place for each flag: W and R, a space, then seven more. Required
        // plus transient on a reachable network reads "-R ct-----", while a direct one ends in d.
        std::string text, flagsText;
    };
    // Two pairs matter most. The WWAN cases share their flags and differ only in onWWAN, which
    // changes reachable, status and text but not viaWWAN or flagsText. A required connection alone
    // still counts as reachable; together with the transient flag it does not, though viaWiFi
    // stays true.
    const Case cases[] = {
        {.name = "nothing",
         .flags = 0,
         .reachable = false,
         .status = Reachability::NotReachable,
         .viaWWAN = false,
         .viaWiFi = false,
         .text = "No Connection",
         .flagsText = "-- -------"},
        {.name = "Wi-Fi",
         .flags = kFlagReachable | kSCNetworkReachabilityFlagsIsDirect,
         .reachable = true,
         .status = Reachability::ReachableViaWiFi,
         .viaWWAN = false,
         .viaWiFi = true,
         .text = "WiFi",
         .flagsText = "-R ------d"},
        {.name = "WWAN",
         .flags = kFlagReachable | kFlagWWAN,
         .reachable = true,
         .status = Reachability::ReachableViaWWAN,
         .viaWWAN = true,
         .viaWiFi = false,
         .text = "Cellular",
         .flagsText = "WR -------"},
        {.name = "WWAN refused",
         .flags = kFlagReachable | kFlagWWAN,
         .onWWAN = false,
         .reachable = false,
         .status = Reachability::NotReachable,
         .viaWWAN = true,
         .viaWiFi = false,
         .text = "No Connection",
         .flagsText = "WR -------"},
        {.name = "transient connection required",
         .flags = kFlagReachable | kRequired | kSCNetworkReachabilityFlagsTransientConnection,
         .reachable = false,
         .status = Reachability::NotReachable,
         .viaWWAN = false,
         .viaWiFi = true,
         .text = "No Connection",
         .flagsText = "-R ct-----"},
        {.name = "connection required alone",
         .flags = kFlagReachable | kRequired,
         .reachable = true,
         .status = Reachability::ReachableViaWiFi,
         .viaWWAN = false,
         .viaWiFi = true,
         .text = "WiFi",
         .flagsText = "-R c------"},
    };
    // One monitor serves all the cases, so its answers must follow the flags set after it was
    // made.
    auto monitor = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->reachableOnWWAN());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCNetworkReachability::setSimulatedFlags(static_cast<SCNetworkReachabilityFlags>(c.flags));
        // Set on every pass, because the refused case would otherwise leave it false for the cases
        // after it.
        monitor->setReachableOnWWAN(c.onWWAN);
        EXPECT_EQ(monitor->isReachable(), c.reachable);
        EXPECT_EQ(monitor->currentReachabilityStatus(), c.status);
        EXPECT_EQ(monitor->isReachableViaWWAN(), c.viaWWAN);
        EXPECT_EQ(monitor->isReachableViaWiFi(), c.viaWiFi);
        EXPECT_EQ(monitor->currentReachabilityString(), c.text);
        EXPECT_EQ(monitor->currentReachabilityFlags(), c.flagsText);
        EXPECT_EQ(monitor->reachabilityFlags(), c.flags);
    }

    SCNetworkReachability::setSimulatedFlags(kFlagReachable | kRequired |
                                             kSCNetworkReachabilityFlagsConnectionOnDemand |
                                             kSCNetworkReachabilityFlagsInterventionRequired);
    EXPECT_TRUE(monitor->connectionRequired());
    EXPECT_TRUE(monitor->isConnectionRequired());
    EXPECT_TRUE(monitor->isConnectionOnDemand());
    EXPECT_TRUE(monitor->isInterventionRequired());
    // The on-demand flag stays set and only the required flag is gone, so the answer below turns
    // on the latter.
    SCNetworkReachability::setSimulatedFlags(kFlagReachable |
                                             kSCNetworkReachabilityFlagsConnectionOnDemand);
    EXPECT_FALSE(monitor->isConnectionOnDemand()) << "only while a connection is required";
}

TEST_F(ReachabilityTest, NotifierCallsBlocksOffTheMainThreadThenNotifies) {
    SCNetworkReachability::setSimulatedFlags(kFlagReachable);
    auto monitor = Reachability::reachabilityWithHostname("api.vesk.example");
    ASSERT_TRUE(monitor);
    // Atomic because the blocks change these counters off the main thread while the test reads
    // them on its own.
    std::atomic<int> reachable{0}, unreachable{0}, offMain{0};
    monitor->setReachableBlock([&](const std::shared_ptr<Reachability>& r) {
        // Adds 1 for a call off the main thread and 0 for one on it, so offMain must end equal to
        // the number of block calls.
        offMain += !NSThread::isMainThread();
        EXPECT_EQ(r, monitor);
        ++reachable;
    });
    monitor->setUnreachableBlock([&](const std::shared_ptr<Reachability>&) {
        offMain += !NSThread::isMainThread();
        ++unreachable;
    });
    std::vector<const void*> notified;
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [&](const NSNotification& n) {
            EXPECT_TRUE(NSThread::isMainThread());
            EXPECT_TRUE(n.userInfo.empty());
            // The identity is an address, compared below with monitor.get().
            notified.push_back(n.object.identity());
        },
        kReachabilityChangedNotification);

    // Starting is expected to report nothing by itself: the totals below leave room only for the
    // two flag changes that follow.
    ASSERT_TRUE(monitor->startNotifier());
    SCNetworkReachability::setSimulatedFlags(SCNetworkReachabilityFlags{});
    // Waiting for each notification before the next change keeps the two reports apart. The block
    // is expected to have run by the time its notification arrives, so the counters can be checked
    // straight after the second wait.
    ASSERT_TRUE(clock_.runUntil([&] { return notified.size() == 1; }));
    SCNetworkReachability::setSimulatedFlags(kFlagReachable | kFlagWWAN);
    ASSERT_TRUE(clock_.runUntil([&] { return notified.size() == 2; }));
    EXPECT_EQ(unreachable, 1);
    EXPECT_EQ(reachable, 1);
    EXPECT_EQ(offMain, 2);
    EXPECT_EQ(notified, (std::vector<const void*>{monitor.get(), monitor.get()}));

    monitor->stopNotifier();
    // A change that would have called the reachable block; after settling, the sum must still be 1
    // + 1 = 2.
    SCNetworkReachability::setSimulatedFlags(kFlagReachable);
    clock_.settle();
    EXPECT_EQ(reachable + unreachable, 2);
}

TEST_F(ReachabilityTest, ANotifyingMonitorKeepsItselfAliveUntilStopped) {
    auto monitor = Reachability::reachabilityForLocalWiFi();
    ASSERT_TRUE(monitor);
    std::weak_ptr<Reachability> watch = monitor;
    ASSERT_TRUE(monitor->startNotifier());
    // This drops the test's only strong reference, so whatever keeps watch from expiring was taken
    // by startNotifier.
    monitor.reset();
    ASSERT_FALSE(watch.expired());
    // lock() gives a temporary owner that lasts to the end of this statement. Once it is gone
    // nothing may hold the monitor, so stopNotifier has to release the self-reference before it
    // returns, with no later queue work needed.
    watch.lock()->stopNotifier();
    EXPECT_TRUE(watch.expired());

    // An empty host name gives a null pointer rather than a monitor, so callers have to check the
    // result.
    EXPECT_FALSE(Reachability::reachabilityWithHostName(""));
    EXPECT_TRUE(Reachability::reachabilityWithHostName("localhost"));
}
