// Groups: the decision table (strategy, network, smart reporting, real time: sent, stored
// or dropped); the instant path behind stored events, and a rejected event; batches of
// strategy 2; the period of strategy 5.
#include <gtest/gtest.h>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sdk/lumechat/stats/LMStatEvents.h"
#include "sdk/lumechat/stats/LMStatReportStrategy.h"
#include "tests/sdk/lumechat/stats/StatFlowTest.h"

namespace {

// Sends events through the report strategies and checks where each one ends: posted to the fake
// service, kept in the store, or in neither place. Tests set the strategy, smart reporting and
// network first, then report, then drain the queued work before looking at the service and the
// store. The table covers single decisions; the later tests cover what depends on earlier events,
// such as order, batch size, elapsed time and rows already taken by another send.
class LMStatReportStrategyTest : public StatFlowTest {
protected:
    void report(const std::string& id, bool realTime = false) {
        auto event = std::make_shared<LMStatCustomEvent>();
        event->eventID = id;
        event->isRealTime = realTime;
        LMStatReportStrategy::reportEvent(std::move(event));
        // Draining here settles one event before the next is reported, so the order of calls is
        // the order in the store.
        drain();
    }
    // Stores n events under strategy 6, named s1, s2, ...
    void storeEvents(int n) {
        // The caller's strategy is put back afterwards, so a test can fill the store and then go
        // on under its own. With smart reporting on, strategy 6 sends on Wi-Fi, as the table
        // shows, so this stores only outside that combination.
        const int32_t strategy = config()->reportStrategy();
        config()->setReportStrategy(6);
        for (int i = 1; i <= n; ++i) report("s" + std::to_string(i));
        config()->setReportStrategy(strategy);
    }
    // A key that was never written reads as 0.
    static int64_t sentTimestamp() {
        return NSUserDefaults::standardUserDefaults()->integerForKey(
            LMStatReportStrategy::kSentTimestampKey);
    }
};

}  // namespace

TEST_F(LMStatReportStrategyTest, EachEventIsSentStoredOrDropped) {
    enum class Fate { Sent, Stored, Dropped };
    struct Case {
        const char* name;
        int32_t strategy;
        Network network;
        bool smart = false;
        bool realTime = false;
        Fate fate;
        // Null means the row makes no claim about the log.
        const char* log = nullptr;
    };
    // Smart reporting turns 3 and 6 into sending on Wi-Fi but does not rescue an event under 7 on
    // cellular. Being real time does: under 7 it is sent on cellular, and stored instead of
    // dropped when there is no network. Codes 0 and 8 lie just outside the supported range and
    // drop the event.
    const Case cases[] = {
        {.name = "1 on cellular", .strategy = 1, .network = Network::Cellular, .fate = Fate::Sent},
        {.name = "3 stores while the network is up",
         .strategy = 3,
         .network = Network::Cellular,
         .fate = Fate::Stored},
        {.name = "4 on Wi-Fi", .strategy = 4, .network = Network::WiFi, .fate = Fate::Sent},
        {.name = "4 on cellular",
         .strategy = 4,
         .network = Network::Cellular,
         .fate = Fate::Stored},
        {.name = "6 on Wi-Fi", .strategy = 6, .network = Network::WiFi, .fate = Fate::Stored},
        {.name = "7 on cellular",
         .strategy = 7,
         .network = Network::Cellular,
         .fate = Fate::Dropped,
         .log = "Disard event since no active wifi network."},
        {.name = "7 without network",
         .strategy = 7,
         .network = Network::None,
         .fate = Fate::Dropped},
        {.name = "7 on Wi-Fi", .strategy = 7, .network = Network::WiFi, .fate = Fate::Sent},
        {.name = "real time under 7 on cellular",
         .strategy = 7,
         .network = Network::Cellular,
         .realTime = true,
         .fate = Fate::Sent},
        {.name = "real time under 7 without network",
         .strategy = 7,
         .network = Network::None,
         .realTime = true,
         .fate = Fate::Stored,
         .log = "Store event since no active network."},
        {.name = "smart reporting: 3 on Wi-Fi",
         .strategy = 3,
         .network = Network::WiFi,
         .smart = true,
         .fate = Fate::Sent},
        {.name = "smart reporting: 6 on Wi-Fi",
         .strategy = 6,
         .network = Network::WiFi,
         .smart = true,
         .fate = Fate::Sent},
        {.name = "smart reporting leaves 7 alone",
         .strategy = 7,
         .network = Network::Cellular,
         .smart = true,
         .fate = Fate::Dropped},
        {.name = "1 without network",
         .strategy = 1,
         .network = Network::None,
         .fate = Fate::Stored},
        {.name = "code 0",
         .strategy = 0,
         .network = Network::Cellular,
         .fate = Fate::Dropped,
         .log = "Not supported report strategy:0"},
        {.name = "code 8",
         .strategy = 8,
         .network = Network::Cellular,
         .fate = Fate::Dropped,
         .log = "Not supported report strategy:8"},
    };
    config()->setDebugEnable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDevice device;  // a fresh store and settings each row
        FakeStatService service;
        // The row's new device starts with settings of its own, so the debug switch set before the
        // loop has to be set again.
        config()->setDebugEnable(true);
        config()->setReportStrategy(c.strategy);
        config()->setSmartReporting(c.smart);
        setNetwork(c.network);
        LogCapture log;
        auto event = std::make_shared<LMStatCustomEvent>();
        event->eventID = "e";
        event->isRealTime = c.realTime;
        LMStatReportStrategy::reportEvent(std::move(event));
        drain();
        // Both counts are checked in every row: sent is 1 and 0, stored 0 and 1, dropped 0 and 0.
        // An event that was both sent and stored would fail.
        EXPECT_EQ(service.arrays().size(), c.fate == Fate::Sent ? 1u : 0u);
        EXPECT_EQ(stored(), c.fate == Fate::Stored ? 1u : 0u);
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
    }
}

// The step's debug log writes the event with toJsonString, which moves the event index as
// a send does. After a launch the index is 1: an event sent at once carries 3 with the log
// (which took 2) and 2 without; one stored carries the index current then, 2 or 1.
TEST_F(LMStatReportStrategyTest, DebugLogOfTheStepMovesTheEventIndex) {
    struct Case {
        bool debug;
        int32_t strategy;
        int64_t idx;
    };
    // The fields are debug, strategy and expected index. Strategy 1 shows the event sent at once,
    // strategy 3 the stored one.
    for (const Case& c :
         {Case{false, 1, 2}, Case{true, 1, 3}, Case{false, 3, 1}, Case{true, 3, 2}}) {
        SCOPED_TRACE(std::string(c.debug ? "debug, " : "quiet, ") + "strategy " +
                     std::to_string(c.strategy));
        TemporaryDevice device;  // a fresh launch
        FakeStatService service;
        config()->setDebugEnable(c.debug);
        config()->setReportStrategy(c.strategy);
        // Otherwise strategy 3 would send at once on Wi-Fi and there would be no stored case to
        // compare.
        config()->setSmartReporting(false);
        LogCapture log;
        report("e");
        EXPECT_EQ(log.contains("Report event :"), c.debug);
        // Brings out the event stored under strategy 3. Under strategy 1 the store is already
        // empty, so this adds no post, and both cases end with exactly one array.
        LMStatStore::getInstance()->sendCachedEvents(-1);
        drain();
        ASSERT_EQ(service.arrays().size(), 1u);
        const auto array = NSJSONSerialization::JSONObjectWithData(
            Data::fromString(service.arrays()[0]), 0, nullptr);
        ASSERT_TRUE(array && array->isArray() && array->asArray().size() == 1);
        EXPECT_EQ(array->asArray()[0]["idx"], Value(c.idx));
    }
}

TEST_F(LMStatReportStrategyTest, InstantEventFollowsTheStoredOnesOldestFirst) {
    config()->setSmartReporting(false);
    storeEvents(5);
    ASSERT_EQ(stored(), 5u);
    EXPECT_TRUE(service_.arrays().empty());
    config()->setReportStrategy(1);
    report("now");
    // Checked as one flat list, so the order must hold across posts if there are several.
    EXPECT_EQ(sent("ei"), (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5", "now"}));
    EXPECT_EQ(stored(), 0u);
    // With the store empty an instant event goes alone.
    report("alone");
    EXPECT_EQ(postSizes().back(), 1u);
}

TEST_F(LMStatReportStrategyTest, InstantSendThatFailsStoresTheEvent) {
    config()->setReportStrategy(1);
    // A single reply with status 500 is scripted. The one array below shows that the send was
    // tried, the one stored row that the event outlived the failure.
    service_.script({.status = 500, .json = "", .enciphered = false, .encoding = ""});
    report("failed");
    EXPECT_EQ(service_.arrays().size(), 1u);
    EXPECT_EQ(stored(), 1u);
}

// An event the sender refuses (too long) is lost: not stored, and it sends nothing stored
// either, as a delivery would.
TEST_F(LMStatReportStrategyTest, RejectedInstantEventIsDroppedAlone) {
    config()->setReportStrategy(1);
    // The identifier alone has 700 characters, so the event passes the limit of 600 whatever its
    // other fields add.
    config()->setMaxReportEventLength(600);
    auto event = std::make_shared<LMStatCustomEvent>();
    event->eventID = std::string(700, 'x');
    LMStatReportStrategy::reportEvent(event);
    drain();
    EXPECT_TRUE(service_.arrays().empty());
    EXPECT_EQ(stored(), 0u);
}

TEST_F(LMStatReportStrategyTest, BatchStrategySendsAtTheThirtiethStoredEvent) {
    // Leaves the count of stored events alone to decide when to send.
    config()->setSmartReporting(false);
    config()->setReportStrategy(2);
    config()->setDebugEnable(true);
    LogCapture log;
    // One short of the batch: 29 events wait in the store and nothing is posted.
    for (int i = 1; i <= 29; ++i) report("b" + std::to_string(i));
    EXPECT_TRUE(service_.arrays().empty());
    EXPECT_EQ(stored(), 29u);
    EXPECT_TRUE(log.contains("Stored event count:29"));
    report("b30");
    // The event that completes the batch travels with the other 29 in a single post, as the newest
    // and therefore last.
    EXPECT_EQ(postSizes(), std::vector<size_t>{30});
    EXPECT_EQ(sent("ei").front(), "b1");
    EXPECT_EQ(sent("ei").back(), "b30");
    EXPECT_EQ(stored(), 0u);
}

TEST_F(LMStatReportStrategyTest, PeriodStrategyWritesTheTimeFirstAndSendsAPeriodLater) {
    config()->setSmartReporting(false);
    config()->setReportStrategy(5);
    // The period is 60 * 60 = 3600 seconds. The steps below stop at 3599, where nothing may leave,
    // and then at exactly 3600, where the send is due.
    config()->setSendPeriodMinutes(60);
    const auto start = static_cast<int64_t>(clock_.wallTime());
    report("p1");
    // With no time recorded yet, the first report writes the current one and waits. Taking the
    // missing value, 0, as the last send would make the period look long past and send p1 at once.
    EXPECT_EQ(sentTimestamp(), start);
    EXPECT_TRUE(service_.arrays().empty());
    advance(3599);
    report("p2");
    EXPECT_TRUE(service_.arrays().empty());
    EXPECT_EQ(stored(), 2u);
    advance(1);
    report("p3");
    EXPECT_EQ(sent("ei"), (std::vector<std::string>{"p1", "p2", "p3"}));
    // The recorded time moves on to this send, so the next period counts from here.
    EXPECT_EQ(sentTimestamp(), start + 3600);
}

// Two sends queued back to back: the second must not load the rows the first has taken.
TEST_F(LMStatReportStrategyTest, SendsQueuedTogetherSendEachEventOnce) {
    storeEvents(3);
    // Neither call is drained before the other, so both are waiting together. If the second loaded
    // the same rows, s1 to s3 would appear twice in the list below.
    LMStatStore::getInstance()->sendCachedEvents(-1);
    LMStatStore::getInstance()->sendCachedEvents(-1);
    drain();
    EXPECT_EQ(sent("ei"), (std::vector<std::string>{"s1", "s2", "s3"}));
    EXPECT_EQ(stored(), 0u);
}
