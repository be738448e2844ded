// Groups: flags from the machine (loopback, local addresses, bad targets); changes
// (simulated flags reach references scheduled on a run loop or a queue, once per
// change, and never unscheduled ones).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/urlloading/SCNetworkReachability.h"

namespace {

// Compares whole flag sets with exact values, so an extra flag fails a test just as a missing one
// does. The first tests query real addresses of the machine through flagsOf; the last replaces the
// machine's state with simulated flags, which are static and seen by every reference. That test
// takes three references from simulated 0 to cellular: one scheduled on the main run loop, one on
// a queue, one on neither. The fixture clears the simulated flags and the main run loop after each
// test, since both would outlive it.
constexpr auto kLocal = kSCNetworkReachabilityFlagsReachable |
                        kSCNetworkReachabilityFlagsIsLocalAddress |
                        kSCNetworkReachabilityFlagsIsDirect;

SCNetworkReachabilityFlags flagsOf(const std::shared_ptr<SCNetworkReachability>& target) {
    SCNetworkReachabilityFlags flags{};
    EXPECT_TRUE(target->getFlags(&flags));
    return flags;
}

class SCNetworkReachabilityTest : public ::testing::Test {
protected:
    void TearDown() override {
        // nullopt means no simulation at all, unlike a simulated 0, which is a state of its own
        // with no flag set.
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        NSRunLoop::resetMainRunLoop();
    }
};

}  // namespace

TEST_F(SCNetworkReachabilityTest, LoopbackIsReachableLocalAndDirect) {
    auto loopback = SCNetworkReachability::ipv4Address(127, 0, 0, 1);
    EXPECT_EQ(
        flagsOf(SCNetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&loopback))),
        kLocal);
    EXPECT_EQ(flagsOf(SCNetworkReachability::createWithName("localhost")), kLocal);
    EXPECT_EQ(flagsOf(SCNetworkReachability::createWithName("127.0.0.1")), kLocal);
    EXPECT_EQ(flagsOf(SCNetworkReachability::createWithName("::1")), kLocal);
}

TEST_F(SCNetworkReachabilityTest, AnAddressOfThisMachineIsLocal) {
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    std::optional<sockaddr_in> own;
    // Without a break the last match wins. The address is copied into own, so it stays valid once
    // freeifaddrs has released the list.
    for (ifaddrs* i = list; i; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
            (i->ifa_flags & IFF_RUNNING) && !(i->ifa_flags & IFF_LOOPBACK))
            own = *reinterpret_cast<sockaddr_in*>(i->ifa_addr);
    freeifaddrs(list);
    if (!own) GTEST_SKIP() << "no IPv4 interface besides loopback";
    EXPECT_EQ(flagsOf(SCNetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&*own))),
              kLocal);
}

TEST_F(SCNetworkReachabilityTest, RefusesTargetsItCannotJudge) {
    EXPECT_EQ(SCNetworkReachability::createWithName(""), nullptr);
    sockaddr unix{};
    unix.sa_family = AF_UNIX;
    EXPECT_EQ(SCNetworkReachability::createWithAddress(&unix), nullptr);
    EXPECT_EQ(SCNetworkReachability::createWithAddress(nullptr), nullptr);
}

TEST_F(SCNetworkReachabilityTest, SimulatedChangesReachScheduledReferencesOnce) {
    auto zero = SCNetworkReachability::ipv4Address(0, 0, 0, 0);
    auto onLoop = SCNetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&zero));
    auto onQueue = SCNetworkReachability::createWithName("www.example.com");
    auto idle = SCNetworkReachability::createWithName("www.example.com");
    // A plain vector is enough here because this callback runs while the test's own thread runs
    // the main loop; the queue's callback may run on another thread, hence the atomics.
    std::vector<SCNetworkReachabilityFlags> loopCalls;
    std::atomic<int> queueCalls{0};
    std::atomic<uint32_t> queueFlags{0};
    std::atomic<int> idleCalls{0};
    onLoop->setCallback(
        [&](const auto&, SCNetworkReachabilityFlags flags) { loopCalls.push_back(flags); });
    onQueue->setCallback([&](const auto&, SCNetworkReachabilityFlags flags) {
        // Stored before the count goes up, so a wait that sees queueCalls at 1 also finds the
        // flags in place.
        queueFlags = flags;
        ++queueCalls;
    });
    idle->setCallback([&](const auto&, SCNetworkReachabilityFlags) { ++idleCalls; });

    // A known starting state, set before scheduling, makes the step to cellular a change whatever
    // network the machine has.
    SCNetworkReachability::setSimulatedFlags(static_cast<SCNetworkReachabilityFlags>(0));
    ASSERT_TRUE(onLoop->scheduleWithRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes));
    ASSERT_TRUE(onQueue->setDispatchQueue(DispatchQueue::create("reachability test")));

    const auto cellular = kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN;
    SCNetworkReachability::setSimulatedFlags(cellular);
    SCNetworkReachability::setSimulatedFlags(cellular);  // no change: no call
    ASSERT_TRUE(
        NSRunLoop::mainRunLoop()->runUntil([&] { return !loopCalls.empty() && queueCalls == 1; }));
    EXPECT_EQ(loopCalls, std::vector<SCNetworkReachabilityFlags>{cellular});
    EXPECT_EQ(queueFlags, static_cast<uint32_t>(cellular));
    EXPECT_EQ(flagsOf(idle), cellular) << "queries see the simulated flags too";

    onLoop->unscheduleFromRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    onQueue->setDispatchQueue(nullptr);
    SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
    // The condition never holds, so the loop runs for the whole 0.2 seconds and a call that should
    // not come has time to show up in the counts.
    NSRunLoop::mainRunLoop()->runUntil([] { return false; }, 0.2);
    EXPECT_EQ(loopCalls.size(), 1u);
    EXPECT_EQ(queueCalls, 1);
    EXPECT_EQ(idleCalls, 0);
}
