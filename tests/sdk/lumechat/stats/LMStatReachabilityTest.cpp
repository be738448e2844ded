// Groups: the flag table; a notifier that cannot start, with its logs.
#include <gtest/gtest.h>

#include "platform/foundation/NSLog.h"
#include "sdk/lumechat/stats/LMStatReachability.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Drives the reachability object with simulated network flags and simulated failures, so no real
// network matters. The simulation is static state shared by the whole process: a test sets it,
// then asks the object, and TearDown clears it. One test maps flags to status, answers and text;
// the other makes each step of starting the notifier fail in turn, then starts it normally.
class LMStatReachabilityTest : public VirtualTimeTest {
protected:
    // Flags or failures left set would leak into whichever test runs next in the process.
    void TearDown() override {
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        SCNetworkReachability::simulateFailures({});
        VirtualTimeTest::TearDown();
    }
};

}  // namespace

TEST_F(LMStatReachabilityTest, FlagTable) {
    struct Case {
        const char* name;
        uint32_t flags;
        // onWWAN is the setting given to the object, while viaWWAN below is an expected answer.
        // They differ in "cellular not counted": the status falls to 0 and the text to "No
        // Connection", yet isReachableViaWWAN stays true, because it follows the flags and not the
        // setting.
        bool onWWAN;
        int64_t status;
        bool viaWiFi, viaWWAN;
        const char* text;
    };
    constexpr auto R = kSCNetworkReachabilityFlagsReachable;
    constexpr auto W = kSCNetworkReachabilityFlagsIsWWAN;
    const Case cases[] = {
        {.name = "Wi-Fi",
         .flags = R,
         .onWWAN = true,
         .status = 2,
         .viaWiFi = true,
         .viaWWAN = false,
         .text = "WiFi"},
        {.name = "cellular",
         .flags = R | W,
         .onWWAN = true,
         .status = 1,
         .viaWiFi = false,
         .viaWWAN = true,
         .text = "Cellular"},
        {.name = "cellular not counted",
         .flags = R | W,
         .onWWAN = false,
         .status = 0,
         .viaWiFi = false,
         .viaWWAN = true,
         .text = "No Connection"},
        {.name = "none",
         .flags = 0,
         .onWWAN = true,
         .status = 0,
         .viaWiFi = false,
         .viaWWAN = false,
         .text = "No Connection"},
    };
    // One object serves all rows, so the answers must follow flags and settings changed after it
    // was created.
    auto reachability = LMStatReachability::reachabilityForInternetConnection();
    ASSERT_TRUE(reachability);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCNetworkReachability::setSimulatedFlags(static_cast<SCNetworkReachabilityFlags>(c.flags));
        reachability->setReachableOnWWAN(c.onWWAN);
        EXPECT_EQ(reachability->currentReachabilityStatus(), c.status);
        EXPECT_EQ(reachability->isReachableViaWiFi(), c.viaWiFi);
        EXPECT_EQ(reachability->isReachableViaWWAN(), c.viaWWAN);
        EXPECT_EQ(reachability->currentReachabilityString(), c.text);
    }
}

TEST_F(LMStatReachabilityTest, NotifierThatCannotStartLogsWhyAndStaysIdle) {
    struct Case {
        const char* name;
        SCNetworkReachability::FailureSimulation failures;
        const char* log;
    };
    // Each simulation breaks one step only, so the logged message shows which step stopped the
    // start.
    SCNetworkReachability::FailureSimulation callback, queue;
    callback.setCallbackFails = true;
    queue.setDispatchQueueFails = true;
    const Case cases[] = {
        {.name = "callback",
         .failures = callback,
         .log = "SCNetworkReachabilitySetCallback() failed: Failed!"},
        {.name = "queue",
         .failures = queue,
         .log = "SCNetworkReachabilitySetDispatchQueue() failed: Failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCNetworkReachability::simulateFailures(c.failures);
        auto reachability = LMStatReachability::reachabilityForInternetConnection();
        // A weak pointer watches the object without owning it, so after the reset below only a
        // reference held elsewhere could keep it alive.
        std::weak_ptr<LMStatReachability> watch = reachability;
        LogCapture log;
        EXPECT_FALSE(reachability->startNotifier());
        EXPECT_TRUE(log.contains(c.log));
        reachability.reset();
        EXPECT_TRUE(watch.expired());  // not kept alive by a notifier that never started
    }
    // With the failures cleared the same call succeeds, which ties the earlier refusals to the
    // simulation. The notifier is stopped so that it does not run on into the next test.
    SCNetworkReachability::simulateFailures({});
    auto reachability = LMStatReachability::reachabilityForInternetConnection();
    EXPECT_TRUE(reachability->startNotifier());
    reachability->stopNotifier();
}
