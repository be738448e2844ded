// Groups: the flag table (reachability, status and its text, the flags text,
// reachableOnWWAN); the notifier and its notification name.
#include <gtest/gtest.h>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSThread.h"
#include "sdk/push/PXReachability.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Drives PXReachability with simulated network flags in place of a real network. The table test
// sets the flags and the cellular switch for each row, then reads the answers through one shared
// object. The notifier test begins with a reachable network, takes it away and runs the virtual
// clock until the notification arrives. The simulated flags are static state outside the object,
// so the fixture clears them after each test.
constexpr auto kReachable = kSCNetworkReachabilityFlagsReachable;
constexpr auto kWWAN = kSCNetworkReachabilityFlagsIsWWAN;

class PXReachabilityTest : public VirtualTimeTest {
protected:
    // Passing nullopt ends the simulation. Flags of 0 would not do that, since they simulate a
    // device without a network.
    void TearDown() override {
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }
};

}  // namespace

TEST_F(PXReachabilityTest, FlagTable) {
    struct Case {
        const char* name;
        uint32_t flags;
        // Goes to setReachableOnWWAN before the answers are read. The same cellular flags give
        // status 1 when it is true and 0 when it is false.
        bool onWWAN;
        bool reachable;
        int64_t status;
        const char* text;
        // One character for each flag, with '-' for a clear bit. It follows the raw flags alone,
        // so cellular still reads "WR -------" when cellular is not counted as reachable.
        const char* flagsText;
    };
    const Case cases[] = {
        {.name = "no network",
         .flags = 0,
         .onWWAN = true,
         .reachable = false,
         .status = 0,
         .text = "No Connection",
         .flagsText = "-- -------"},
        {.name = "transient connection still required",
         .flags = kReachable | kSCNetworkReachabilityFlagsConnectionRequired |
                  kSCNetworkReachabilityFlagsTransientConnection,
         .onWWAN = true,
         .reachable = false,
         .status = 0,
         .text = "No Connection",
         .flagsText = "-R ct-----"},
        {.name = "cellular",
         .flags = kReachable | kWWAN,
         .onWWAN = true,
         .reachable = true,
         .status = 1,
         .text = "Cellular",
         .flagsText = "WR -------"},
        {.name = "cellular not counted",
         .flags = kReachable | kWWAN,
         .onWWAN = false,
         .reachable = false,
         .status = 0,
         .text = "No Connection",
         .flagsText = "WR -------"},
        {.name = "Wi-Fi",
         .flags = kReachable,
         .onWWAN = true,
         .reachable = true,
         .status = 2,
         .text = "WiFi",
         .flagsText = "-R -------"},
        {.name = "every other bit",
         .flags = kReachable | kSCNetworkReachabilityFlagsInterventionRequired |
                  kSCNetworkReachabilityFlagsConnectionOnTraffic |
                  kSCNetworkReachabilityFlagsConnectionOnDemand |
                  kSCNetworkReachabilityFlagsIsLocalAddress | kSCNetworkReachabilityFlagsIsDirect,
         .onWWAN = true,
         .reachable = true,
         .status = 2,
         .text = "WiFi",
         .flagsText = "-R --iCDld"},
    };
    auto reachability = PXReachability::reachabilityForInternetConnection();
    ASSERT_TRUE(reachability);
    // Checked before the loop, because each row overwrites the switch.
    EXPECT_TRUE(reachability->reachableOnWWAN());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object was made before these flags were set, so a row passes only if the queries
        // read the current flags.
        SCNetworkReachability::setSimulatedFlags(static_cast<SCNetworkReachabilityFlags>(c.flags));
        reachability->setReachableOnWWAN(c.onWWAN);
        EXPECT_EQ(reachability->isReachable(), c.reachable);
        EXPECT_EQ(reachability->currentReachabilityStatus(), c.status);
        EXPECT_EQ(reachability->currentReachabilityString(), c.text);
        EXPECT_EQ(reachability->currentReachabilityFlags(), c.flagsText);
    }
}

TEST_F(PXReachabilityTest, NotifierPostsTheLibrarysNotification) {
    // Starts out reachable, so that clearing the flags later is a real change.
    SCNetworkReachability::setSimulatedFlags(kReachable);
    auto reachability = PXReachability::reachabilityForLocalWiFi();
    ASSERT_TRUE(reachability);
    int unreachable = 0;
    reachability->setUnreachableBlock([&](const std::shared_ptr<PXReachability>& r) {
        EXPECT_FALSE(NSThread::isMainThread());
        EXPECT_EQ(r, reachability);
        ++unreachable;
    });
    std::vector<const void*> notified;
    // The name is spelled out as text, so renaming the notification fails here. The observer keeps
    // the sender's address, which is compared with the object further down.
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [&](const NSNotification& n) { notified.push_back(n.object.identity()); },
        "kReachabilityChangedNotification");
    ASSERT_TRUE(reachability->startNotifier());
    SCNetworkReachability::setSimulatedFlags(SCNetworkReachabilityFlags{});
    ASSERT_TRUE(clock_.runUntil([&] { return notified.size() == 1; }));
    // Read once the notification has arrived, so the block must have run exactly once by then.
    EXPECT_EQ(unreachable, 1);
    EXPECT_EQ(notified.front(), reachability.get());
    // Stops the notifier while the locals that the block captured by reference still exist.
    reachability->stopNotifier();
}
