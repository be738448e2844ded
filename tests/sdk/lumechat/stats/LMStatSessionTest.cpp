// Groups: when a session opens (time-out, midnight, first check, after stop) and how it is
// announced (environment event, real-time flag, IM addition, strategy 3's send); the
// per-session cap; events before start; the life cycle; session ids; events from several
// threads while replies change the configuration.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/SystemRandom.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/lumechat/stats/LMStatEvents.h"
#include "sdk/lumechat/stats/LMStatSession.h"
#include "tests/sdk/lumechat/stats/StatFlowTest.h"

namespace {

// Session ids come from the system's generator, here a counter, so two ids drawn in a test
// never meet by chance.
class LMStatSessionTest : public StatFlowTest {
protected:
    void SetUp() override {
        StatFlowTest::SetUp();
        SystemRandom::setSource([this] { return nextRandom_++; });  // under the source's lock
        reportEachEventAtOnce();
    }
    void TearDown() override {
        StatFlowTest::TearDown();
        SystemRandom::setSource({});
    }
    // The type ("et") of each event sent since the last call, "ei"/"pi" added where present.
    std::vector<std::string> newKinds() {
        drain();
        const auto all = sentEvents();
        std::vector<std::string> kinds;
        for (size_t i = seen_; i < all.size(); ++i) {
            std::string kind = all[i].find("et")->stringValue();
            for (const char* key : {"ei", "pi"})
                if (const Value* name = all[i].find(key)) kind += ":" + name->stringValue();
            kinds.push_back(kind);
        }
        seen_ = all.size();
        return kinds;
    }
    static void post(const char* name) {
        NSNotificationCenter::defaultCenter()->postNotificationName(name);
    }
    static void custom(const char* id) { LMStat::trackCustomEvent(id, std::nullopt); }
    size_t seen_ = 0;
    uint32_t nextRandom_ = 0x5eed;
};

using Kinds = std::vector<std::string>;

}  // namespace

TEST_F(LMStatSessionTest, QuietOpensANewSessionOnlyOnACheckWithTheTimeOut) {
    start();
    EXPECT_EQ(newKinds(), Kinds{"2"});  // the first check opens one
    const int32_t first = LMStatSession::touch(std::nullopt);
    advance(29);
    LMStat::startNewSession();
    EXPECT_EQ(LMStatSession::touch(std::nullopt), first);
    advance(30);
    custom("touch");  // touching never opens one
    EXPECT_EQ(LMStatSession::touch(std::nullopt), first);
    advance(30);
    LMStat::startNewSession();
    const int32_t second = LMStatSession::touch(std::nullopt);
    EXPECT_NE(second, first);
    EXPECT_EQ(newKinds(), (Kinds{"1000:touch", "2"}));
    // After stopSession the next check opens one at once.
    LMStat::stopSession();
    LMStat::startNewSession();
    EXPECT_NE(LMStatSession::touch(std::nullopt), second);
    EXPECT_EQ(newKinds(), Kinds{"2"});
}

// The device is in Shanghai (UTC+8): the virtual day starts at 08:00 local, so local
// midnight is 16 hours on.
TEST_F(LMStatSessionTest, LocalMidnightOpensASession) {
    config()->setSessionTimeoutSecs(100000);
    start();
    newKinds();
    const int32_t first = LMStatSession::touch(std::nullopt);
    advance(16 * 3600 - 1);
    custom("before");
    advance(1);
    custom("after");
    EXPECT_EQ(newKinds(), (Kinds{"1000:before", "2", "1000:after"}));
    EXPECT_NE(LMStatSession::touch(std::nullopt), first);
}

TEST_F(LMStatSessionTest, NewSessionIsAnnouncedWithItsFlagAndTheIMNumber) {
    // Under strategy 3 only real-time events leave at once: the flag shows in what is sent.
    config()->setReportStrategy(3);
    start();
    EXPECT_TRUE(newKinds().empty());
    LMStat::stopSession();
    LMStat::startNewSession(true);
    const auto kinds = newKinds();
    // The stored announcement of the first session goes first (strategy 3 sends the store
    // at a new session), then the real-time one.
    EXPECT_EQ(kinds, (Kinds{"2", "2"}));
    EXPECT_EQ(stored(), 0u);

    config()->setReportStrategy(1);
    config()->setIm("777");
    LMStat::stopSession();
    LMStat::startNewSession();
    EXPECT_EQ(newKinds(), (Kinds{"2", "1001"}));
}

TEST_F(LMStatSessionTest, StoredEventsLeaveAtTheNextSessionAndTheNextLaunch) {
    config()->setReportStrategy(3);
    start();
    custom("s1");
    custom("s2");
    drain();
    EXPECT_TRUE(service_.arrays().empty());
    EXPECT_EQ(stored(), 3u);
    advance(30);
    LMStat::startNewSession();
    drain();
    // The first session's announcement and events, then the new one's (stored, and sent as
    // the store goes on until it is empty).
    EXPECT_EQ(sent("ei"), (std::vector<std::string>{"", "s1", "s2", ""}));

    custom("s3");
    drain();
    const size_t before = service_.arrays().size();
    device_.restart();  // the next launch on the same device
    config()->setReportStrategy(3);
    setNetwork(Network::Cellular);
    LMStat::getInstance();
    drain();
    ASSERT_GT(service_.arrays().size(), before);
    EXPECT_NE(service_.arrays()[before].find("\"ei\":\"s3\""), std::string::npos);
}

TEST_F(LMStatSessionTest, CapDropsEventsUntilANewSession) {
    config()->setMaxSessionStatReportCount(3);
    start();
    custom("e1");
    custom("e2");
    custom("e3");  // the fourth of the session, counting its announcement
    EXPECT_EQ(newKinds(), (Kinds{"2", "1000:e1", "1000:e2"}));
    LMStat::stopSession();
    LMStat::startNewSession();
    custom("e4");
    EXPECT_EQ(newKinds(), (Kinds{"2", "1000:e4"}));
}

TEST_F(LMStatSessionTest, EventsBeforeStartWaitInOrder) {
    LogCapture log;
    for (size_t i = 0; i <= LMStatSession::kMaxPreStartEvents; ++i) {
        auto event = std::make_shared<LMStatCustomEvent>();
        event->eventID = "early" + std::to_string(i);
        LMStatSession::submit(std::move(event));
    }
    EXPECT_TRUE(log.contains("[WARN]LMStat's init method is NOT invoked."));
    EXPECT_TRUE(log.contains("[ERROR]Too many cached sending events befor LMStat started."));
    start();
    const auto kinds = newKinds();
    ASSERT_EQ(kinds.size(), LMStatSession::kMaxPreStartEvents + 1);
    for (size_t i = 0; i < LMStatSession::kMaxPreStartEvents; ++i)
        EXPECT_EQ(kinds[i], "1000:early" + std::to_string(i));
    EXPECT_EQ(kinds.back(), "2");  // the start's own announcement comes after them
}

TEST_F(LMStatSessionTest, LifeCycleEndsAndRestartsThePageOnScreen) {
    start();
    LMStat::trackPageViewBegin("home");
    advance(10);
    newKinds();
    post(UIApplicationWillResignActiveNotification);
    post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(newKinds(), Kinds{"1:home"});
    EXPECT_EQ(LMStat::getInstance()->LMStatCurrentPage(), "home");
    advance(30);
    post(UIApplicationWillEnterForegroundNotification);  // opens the session
    post(UIApplicationDidBecomeActiveNotification);      // restarts the page
    advance(5);
    LMStat::trackPageViewEnd("home");
    drain();
    const auto events = sentEvents();
    EXPECT_EQ(newKinds(), (Kinds{"2", "1:home"}));
    EXPECT_EQ(events.back().find("du")->stringValue(), "5");

    config()->setDebugEnable(true);
    LogCapture log;
    post(UIApplicationWillTerminateNotification);
    EXPECT_TRUE(log.contains("LMStat shutdown."));
}

// Every id is a draw of its own: with the clock standing still, a thousand draws take a
// thousand different numbers from the generator and give a thousand ids, where a generator
// seeded from the second would repeat one. The generator's numbers that a mask or a
// remainder would turn into 0 give ids from 1 to 2^31 - 1.
TEST_F(LMStatSessionTest, SessionIdsDifferWithinOneSecondAndAreNeverZero) {
    std::set<int32_t> ids;
    for (int i = 0; i < 1000; ++i) ids.insert(LMStatSession::drawSessionId());
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_FALSE(ids.contains(0));

    for (const uint32_t number :
         {0u, 2u, 0x7ffffffeu, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu}) {
        nextRandom_ = number;
        EXPECT_GT(LMStatSession::drawSessionId(), 0) << "from " << number;
    }
}

// Run under ThreadSanitizer in CI: the main thread and two others report while the
// service's replies change the strategy.
TEST_F(LMStatSessionTest, EventsFromSeveralThreadsWhileRepliesChangeTheConfiguration) {
    for (int version = 1; version <= 20; ++version)
        service_.script({.status = 200,
                         .json = R"({"cfg":{"1":{"c":{"rs":)" +
                                 std::to_string(version % 2 ? 1 : 6) + R"(},"v":)" +
                                 std::to_string(version) + R"(,"m":"x"}}})",
                         .enciphered = true,
                         .encoding = "rc4"});
    start();
    auto report = [](const char* prefix) {
        for (int i = 0; i < 20; ++i) {
            const std::string id = prefix + std::to_string(i);
            LMStat::trackCustomEvent(id, std::nullopt);
            LMStat::trackCustomKeyValueEventBegin(id, std::nullopt);
            LMStat::trackCustomKeyValueEventEnd(id, std::nullopt);
            LMStat::trackPageViewBegin(id);
            LMStat::trackPageViewEnd(id);
        }
    };
    std::thread first(report, "a");
    std::thread second(report, "b");
    report("m");
    first.join();
    second.join();
    LMStat::commitCachedStats(-1);
    drain();
    EXPECT_GE(service_.reports().size(), 1u);
    size_t custom = 0;
    for (const std::string& id : sent("ei")) custom += !id.empty();
    EXPECT_LE(custom, 120u);
}
