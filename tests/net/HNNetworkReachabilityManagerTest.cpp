// Groups: status from flags; the state before any report; the first report (block,
// then notification with its one user-info entry); later changes and stopping; starting
// twice; managers that can never report. Flags come from SCNetworkReachability's
// simulation, so no test depends on the machine's network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/HNNetworkReachabilityManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

constexpr auto kReachable = kSCNetworkReachabilityFlagsReachable;
constexpr auto kWWAN = kSCNetworkReachabilityFlagsIsWWAN;

// Block calls and notifications go into one list, events_, in the order they arrive. A test can
// therefore check which came first as well as what was reported.
class HNNetworkReachabilityManagerTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        NSNotificationCenter::defaultCenter()->addObserver(
            this,
            [this](const NSNotification& n) {
                // Reports must arrive on the main thread. The check sits in the observer, so it
                // covers each notification in all the tests of this fixture.
                EXPECT_TRUE(NSThread::isMainThread());
                EXPECT_EQ(n.userInfo.size(), 1u);
                events_.push_back("notice " +
                                  n.userInfoValue(HNNetworkingReachabilityNotificationStatusItem)
                                      .stringValue("?"));
            },
            HNNetworkingReachabilityDidChangeNotification);
    }
    void TearDown() override {
        // The simulated flags are static state shared by all tests. Clearing them here keeps one
        // test's network from reaching the next.
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }
    // Returns a manager that is already monitoring and logs its block calls. Callers set the
    // simulated flags first, so that the first report has a known status. The block writes to this
    // fixture, which outlives the managers held in the test bodies.
    std::shared_ptr<HNNetworkReachabilityManager> monitored() {
        auto manager = HNNetworkReachabilityManager::managerForDomain("api.vesk.example");
        manager->startMonitoring();
        // Set right after starting, in the same turn of the main loop, as the app does.
        manager->setReachabilityStatusChangeBlock([this](HNNetworkReachabilityStatus status) {
            EXPECT_TRUE(NSThread::isMainThread());
            events_.push_back("block " + std::to_string(status));
        });
        return manager;
    }
    // Waits for at least count entries, then lets the loop settle so that a surplus report shows
    // up before the caller compares. Each report leaves two entries, block and notice, so two
    // reports mean a count of 4. A failed ASSERT here leaves only this helper, and the calling
    // test goes on.
    void reportsSettle(size_t count) {
        ASSERT_TRUE(clock_.runUntil([&] { return events_.size() >= count; }));
        clock_.settle();
    }

    std::vector<std::string> events_;
};

}  // namespace

TEST_F(HNNetworkReachabilityManagerTest, StatusFromFlags) {
    struct Case {
        const char* name;
        uint32_t flags;
        HNNetworkReachabilityStatus status;
    };
    // Without the reachable flag the result is not reachable, whatever else is set. A required
    // connection also blocks, unless it can come up on demand or on traffic and needs no
    // intervention. WWAN only chooses between the two reachable results: required, on traffic and
    // WWAN gives WWAN, while required and on demand without it gives WiFi.
    const Case cases[] = {
        {"none", 0, HNNetworkReachabilityStatusNotReachable},
        {"reachable", kReachable, HNNetworkReachabilityStatusReachableViaWiFi},
        {"reachable over WWAN", kReachable | kWWAN, HNNetworkReachabilityStatusReachableViaWWAN},
        {"WWAN without reachable", kWWAN, HNNetworkReachabilityStatusNotReachable},
        {"connection required", kReachable | kSCNetworkReachabilityFlagsConnectionRequired,
         HNNetworkReachabilityStatusNotReachable},
        {"required, on demand",
         kReachable | kSCNetworkReachabilityFlagsConnectionRequired |
             kSCNetworkReachabilityFlagsConnectionOnDemand,
         HNNetworkReachabilityStatusReachableViaWiFi},
        {"required, on traffic, WWAN",
         kReachable | kSCNetworkReachabilityFlagsConnectionRequired |
             kSCNetworkReachabilityFlagsConnectionOnTraffic | kWWAN,
         HNNetworkReachabilityStatusReachableViaWWAN},
        {"required, on demand, intervention",
         kReachable | kSCNetworkReachabilityFlagsConnectionRequired |
             kSCNetworkReachabilityFlagsConnectionOnDemand |
             kSCNetworkReachabilityFlagsInterventionRequired,
         HNNetworkReachabilityStatusNotReachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HNNetworkReachabilityManager::statusForFlags(
                      static_cast<SCNetworkReachabilityFlags>(c.flags)),
                  c.status);
    }
    // Plain numbers are passed because these values also appear in the event texts, such as "block
    // 1" for WWAN. A number outside the known range, here 7, gives "Unknown" and no failure.
    EXPECT_EQ(HNNetworkReachabilityManager::stringFromNetworkReachabilityStatus(1),
              "Reachable via WWAN");
    EXPECT_EQ(HNNetworkReachabilityManager::stringFromNetworkReachabilityStatus(2),
              "Reachable via WiFi");
    EXPECT_EQ(HNNetworkReachabilityManager::stringFromNetworkReachabilityStatus(0),
              "Not Reachable");
    EXPECT_EQ(HNNetworkReachabilityManager::stringFromNetworkReachabilityStatus(7), "Unknown");
}

TEST_F(HNNetworkReachabilityManagerTest, FirstReportReachesALateBlockThenTheNotification) {
    SCNetworkReachability::setSimulatedFlags(kReachable | kWWAN);
    auto manager = HNNetworkReachabilityManager::managerForDomain("api.vesk.example");
    // The simulated flags are already set, yet the status stays unknown: a manager takes no status
    // from the network before monitoring starts.
    EXPECT_EQ(manager->networkReachabilityStatus(), HNNetworkReachabilityStatusUnknown);
    EXPECT_FALSE(manager->isReachable());
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Unknown");

    manager->startMonitoring();
    // Set only after startMonitoring(), and still in time for the first report, because that
    // report is delivered on a later turn of the main loop.
    manager->setReachabilityStatusChangeBlock([this](HNNetworkReachabilityStatus status) {
        events_.push_back("block " + std::to_string(status));
    });
    reportsSettle(2);
    // The block runs before the notification is posted. By the time both have been logged, the
    // manager's own status and its string agree with them.
    EXPECT_EQ(events_, (std::vector<std::string>{"block 1", "notice 1"}));
    EXPECT_TRUE(manager->isReachable());
    EXPECT_TRUE(manager->isReachableViaWWAN());
    EXPECT_FALSE(manager->isReachableViaWiFi());
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Reachable via WWAN");
}

TEST_F(HNNetworkReachabilityManagerTest, ChangesAreReportedUntilMonitoringStops) {
    SCNetworkReachability::setSimulatedFlags(kReachable);
    auto manager = monitored();
    reportsSettle(2);
    // An empty set of flags lacks the reachable one, so it is reported as status 0.
    SCNetworkReachability::setSimulatedFlags(SCNetworkReachabilityFlags{});
    // The count covers the whole list: two entries from the first report and two from this change.
    reportsSettle(4);
    EXPECT_EQ(events_, (std::vector<std::string>{"block 2", "notice 2", "block 0", "notice 0"}));
    EXPECT_EQ(manager->networkReachabilityStatus(), HNNetworkReachabilityStatusNotReachable);

    manager->stopMonitoring();
    SCNetworkReachability::setSimulatedFlags(kReachable | kWWAN);
    // Nothing is expected to arrive, so there is no count to wait for. Settling gives a wrong
    // report the chance to appear before the size is checked.
    clock_.settle();
    EXPECT_EQ(events_.size(), 4u);
    // Stopping keeps the last reported status, 0. It neither goes back to unknown nor follows the
    // new flags.
    EXPECT_EQ(manager->networkReachabilityStatus(), HNNetworkReachabilityStatusNotReachable);
}

TEST_F(HNNetworkReachabilityManagerTest, StartingAgainGivesAnotherFirstReportAndOneCallback) {
    SCNetworkReachability::setSimulatedFlags(kReachable);
    auto manager = monitored();
    // Called in the same turn as the first start, before any report has been delivered. Both
    // starts still give a first report, which makes four entries.
    manager->startMonitoring();
    reportsSettle(4);
    EXPECT_EQ(events_, (std::vector<std::string>{"block 2", "notice 2", "block 2", "notice 2"}));
    SCNetworkReachability::setSimulatedFlags(kReachable | kWWAN);
    reportsSettle(6);
    // The second start must replace the first registration and not add to it. With two of them
    // active, this one change would leave 8 entries instead of 6.
    EXPECT_EQ(events_.size(), 6u) << "one change, one report";
}

TEST_F(HNNetworkReachabilityManagerTest, ManagersWithoutAReferenceNeverReport) {
    SCNetworkReachability::setSimulatedFlags(kReachable);
    auto manager = HNNetworkReachabilityManager::managerForDomain("");
    // The block is in place before the start and the simulated network is reachable, so the
    // silence can come only from the manager itself.
    manager->setReachabilityStatusChangeBlock([this](auto) { events_.push_back("block"); });
    manager->startMonitoring();
    clock_.settle();
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(manager->networkReachabilityStatus(), HNNetworkReachabilityStatusUnknown);

    // A monitoring manager that goes away stops hearing changes.
    auto gone = monitored();
    reportsSettle(2);
    // Drops the test's reference to a manager that is still monitoring, without stopping it first.
    // The change that follows must reach neither the block nor the notification, so the list stays
    // at the 2 entries of the first report.
    gone.reset();
    SCNetworkReachability::setSimulatedFlags(kReachable | kWWAN);
    clock_.settle();
    EXPECT_EQ(events_.size(), 2u);

    // Both calls must return the same object, so that a block or status set through one caller is
    // seen by the others.
    EXPECT_EQ(HNNetworkReachabilityManager::sharedManager(),
              HNNetworkReachabilityManager::sharedManager());
}
