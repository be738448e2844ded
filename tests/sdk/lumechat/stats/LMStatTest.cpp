// Groups: start-up (keys, the version check); page views (timing, duplicates, limits,
// referrer, the kill switch); errors; custom, timed and key-value events with their timing
// keys; account, IM, monitor and game-user reports; the device id; committing stored events;
// the Lumechat bridge's two calls end to end.
#include <gtest/gtest.h>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "sdk/lumechat/stats/LMStat.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatSharedUDID.h"
#include "tests/sdk/lumechat/stats/StatFlowTest.h"

namespace {

// Every event goes out alone and at once, so the service sees them in order.
class LMStatTest : public StatFlowTest {
protected:
    void SetUp() override {
        StatFlowTest::SetUp();
        reportEachEventAtOnce();
    }
    // The events after the ones sent so far.
    std::vector<Value> newEvents() {
        // sentEvents() rebuilds the whole list on each call, so seen_ serves as an index into it:
        // with 1 seen and 3 in the list, the last 2 come back. Tests also call this and drop the
        // result, to pass over the session's announcement before the events they check.
        drain();
        auto all = sentEvents();
        std::vector<Value> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }
    static std::string member(const Value& event, const char* key) {
        const Value* value = event.find(key);
        return value ? value->stringValue() : std::string("<none>");
    }
    size_t seen_ = 0;
};

}  // namespace

TEST_F(LMStatTest, StartJoinsKeysAndRefusesAnEmptyOne) {
    EXPECT_FALSE(LMStatSession::isStarted());
    config()->setDebugEnable(true);
    LogCapture log;
    LMStat::startWithAppkey("");
    EXPECT_TRUE(log.contains("[ERROR]Failed to start LMStat sdk with nil/empty appkey."));
    EXPECT_FALSE(LMStatSession::isStarted());
    LMStat::startWithAppkey("K1");
    // The first check of the process opened one session and announced it once, with the
    // keys in force when the announcement was written (on the store's thread: waited for).
    const auto events = newEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(member(events[0], "et"), "2");
    EXPECT_EQ(member(events[0], "ky"), "K1");
    LMStat::startWithAppkey("K2");
    // A second start adds its key to the first with "|" and does not replace it.
    EXPECT_EQ(config()->appkey(), "K1|K2");
    EXPECT_TRUE(newEvents().empty());  // the session stays open: no second announcement
}

TEST_F(LMStatTest, VersionCheckStopsNewerCallers) {
    struct Case {
        const char* version;
        bool started;
    };
    // A caller may be as new as the library or older, but not newer: 1.4.1 passes and 1.4.2 does
    // not. The parts compare as numbers, so 1.10 is newer than 1.4.1, although as text it would
    // sort before it.
    for (const Case& c :
         {Case{"1.4.1", true}, Case{"1.4.0", true}, Case{"1.4.2", false}, Case{"1.10", false}}) {
        SCOPED_TRACE(c.version);
        // A refused start turns statEnable off and an accepted one leaves a session open, so each
        // case gets its own device and service.
        TemporaryDevice device;
        FakeStatService service;
        EXPECT_EQ(LMStat::startWithAppkey("K", c.version), c.started);
        EXPECT_EQ(config()->statEnable(), c.started);
        EXPECT_EQ(LMStatSession::isStarted(), c.started);
        // Queued work has to finish while this case's device and service still exist.
        drain();
    }
}

TEST_F(LMStatTest, PageViewsAreTimedWithTheirReferrer) {
    start();
    newEvents();
    LMStat::trackPageViewBegin("a");
    EXPECT_EQ(LMStat::getInstance()->LMStatCurrentPage(), "a");
    // No time has passed, yet the event checked below carries du 1: a view counts as at least one
    // second.
    LMStat::trackPageViewEnd("a");  // 0 s apart
    EXPECT_EQ(LMStat::getInstance()->LMStatCurrentPage(), std::nullopt);
    LMStat::trackPageViewBegin("b");
    advance(5);
    LMStat::trackPageViewBegin("b");  // refused: the first start counts
    advance(5);
    LMStat::trackPageViewEnd("b");
    const auto events = newEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(member(events[0], "pi"), "a");
    EXPECT_EQ(member(events[0], "du"), "1");
    EXPECT_EQ(member(events[0], "rf"), "<none>");
    EXPECT_EQ(member(events[1], "pi"), "b");
    // 5 + 5 from the first begin; had the second begin restarted the timing, this would be 5.
    EXPECT_EQ(member(events[1], "du"), "10");
    // The referrer is the page viewed before, even though that view has ended; the first page has
    // none.
    EXPECT_EQ(member(events[1], "rf"), "a");

    // An end never begun reports nothing, but the current page is cleared.
    LMStat::trackPageViewBegin("c");
    LMStat::trackPageViewEnd("never");
    EXPECT_EQ(LMStat::getInstance()->LMStatCurrentPage(), std::nullopt);
    EXPECT_TRUE(newEvents().empty());
}

TEST_F(LMStatTest, ParallelTimingsAreLimitedPerTable) {
    start();
    // Pages have one table and the other timings another, each with room for 2: p1 and p2 fill the
    // first, e1 and e2 the second, so p3 and e3 are refused.
    config()->setMaxParallelTimingEvents(2);
    config()->setDebugEnable(true);
    LogCapture log;
    LMStat::trackPageViewBegin("p1");
    LMStat::trackPageViewBegin("p2");
    LMStat::trackPageViewBegin("p3");
    EXPECT_TRUE(log.contains("[ERROR]Too many parallel page events in memory."));
    // Custom and key-value timings share their own table.
    LMStat::trackCustomEventBegin("e1", std::nullopt);
    LMStat::trackCustomKeyValueEventBegin("e2", Value::dictionary({{"a", Value(1)}}));
    LMStat::trackCustomEventBegin("e3", std::nullopt);
    EXPECT_TRUE(log.contains("[ERROR]Too many parallel events in memory."));
    newEvents();
    // Ends are sent for the refused ones too; with no begin on record they report nothing.
    for (const char* page : {"p1", "p2", "p3"}) LMStat::trackPageViewEnd(page);
    LMStat::trackCustomEventEnd("e1", std::nullopt);
    LMStat::trackCustomKeyValueEventEnd("e2", Value::dictionary({{"a", Value(1)}}));
    LMStat::trackCustomEventEnd("e3", std::nullopt);
    const auto events = newEvents();
    std::vector<std::string> names;
    for (const Value& event : events)
        names.push_back(member(event, event.find("pi") ? "pi" : "ei"));
    EXPECT_EQ(names, (std::vector<std::string>{"p1", "p2", "e1", "e2"}));
}

TEST_F(LMStatTest, KillSwitchStopsTrackingButNotTheDirectPageForm) {
    start();
    newEvents();
    // The switch is thrown with the session already open and announced. Page and custom tracking
    // report nothing from here on, while the direct form still does.
    LMStatHelper::getInstance()->setLMStatEnableFlag(false);
    LMStat::trackPageViewBegin("killed");
    EXPECT_EQ(LMStat::getInstance()->LMStatCurrentPage(), std::nullopt);
    LMStat::trackCustomEvent("killed", std::nullopt);
    LMStat::trackDirectPageViewBegin("direct", std::nullopt);
    advance(3);
    LMStat::trackDirectPageViewEnd("direct", std::nullopt, false);
    const auto events = newEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(member(events[0], "pi"), "direct");
    EXPECT_EQ(member(events[0], "du"), "3");
}

TEST_F(LMStatTest, ErrorsCarryTheirAttributeAndSession) {
    start();
    // at(0) throws when no announcement came, so the test fails here instead of reading past the
    // end.
    const std::string session = member(newEvents().at(0), "si");
    const NSException exception(NSInvalidArgumentException, "bad value");
    LMStat::trackException(&exception);
    LMStat::trackException(nullptr);
    LMStat::trackError("disk full");
    LMStat::trackError("");
    const auto events = newEvents();
    // Four calls, two events: the null exception and the empty text are dropped.
    ASSERT_EQ(events.size(), 2u);
    const std::string text = member(events[0], "er");
    // The text is the exception's reason, a line break and then the call stack as a bracketed
    // list, each checked separately here.
    EXPECT_TRUE(text.starts_with("bad value\n(\n    ")) << text;
    ASSERT_FALSE(exception.callStackSymbols().empty());
    EXPECT_NE(text.find(exception.callStackSymbols().front()), std::string::npos);
    // ea tells the two kinds apart: 1 for an exception, 0 for a plain error text.
    EXPECT_EQ(member(events[0], "ea"), "1");
    // An id of its own, not the session's, and the session goes on.
    EXPECT_NE(member(events[0], "si"), session);
    EXPECT_NE(member(events[0], "si"), "0");
    EXPECT_EQ(member(events[1], "er"), "disk full");
    EXPECT_EQ(member(events[1], "ea"), "0");
    EXPECT_EQ(member(events[1], "si"), session);
}

TEST_F(LMStatTest, TimingKeysFollowTheArgumentsAndProperties) {
    struct Case {
        const char* name;
        std::string key;
        const char* expected;
    };
    // A timing is found again by this key, so an end must pass the same arguments, or the same
    // properties in the same order, as its begin. Plain events use "[" and key-value ones "{",
    // which keeps a plain buy and a key-value buy apart in the table they share. Names and values
    // are run together with nothing between them: z 1 and a 2.5 give z1a2.5.
    const Case cases[] = {
        {"plain with arguments", LMStat::timingKey("buy", Value::array({Value("x"), Value("y")})),
         "buy[xy"},
        {"plain without", LMStat::timingKey("buy", std::nullopt), "buy["},
        {"key-value", LMStat::keyValueTimingKey("buy", Value::dictionary({{"a", Value(1)}})),
         "buy{a1"},
        {"key-value in the properties' order",
         LMStat::keyValueTimingKey("buy",
                                   Value::dictionary({{"z", Value("1")}, {"a", Value(2.5)}})),
         "buy{z1a2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key, c.expected);
    }
}

TEST_F(LMStatTest, CustomEventsPlainTimedAndKeyValue) {
    start();
    newEvents();
    const Value args = Value::array({Value("x"), Value("y")});
    const Value props = Value::dictionary({{"a", Value(1)}});
    LMStat::trackCustomEvent("plain", args);
    LMStat::trackCustomKeyValueEvent("kv", props);
    LMStat::trackCustomEventBegin("timed", args);
    LMStat::trackCustomKeyValueEventBegin("buy", props);
    advance(4);
    LMStat::trackCustomEventEnd("timed", args);
    LMStat::trackCustomKeyValueEventEnd("buy", props);
    config()->setDebugEnable(true);
    LogCapture log;
    // The first end took the timing out of the table, so this one finds no key: it logs the error
    // and adds no event.
    LMStat::trackCustomKeyValueEventEnd("buy", props);  // already ended
    EXPECT_TRUE(log.contains("[ERROR]NULL key buy{a1 for event_id:buy"));
    LMStat::trackCustomEventBegin("", args);
    EXPECT_TRUE(log.contains("[ERROR]Failed to trace nil/empty event_id."));

    const auto events = newEvents();
    // The begins and the refused calls send nothing; the timed events go out when they end, so
    // they follow the plain ones.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(member(events[0], "ei"), "plain");
    EXPECT_EQ(events[0].find("ar")->description(), args.description());
    EXPECT_EQ(member(events[0], "du"), "<none>");
    EXPECT_EQ(member(events[1], "ei"), "kv");
    EXPECT_EQ(events[1].find("kv")->description(), props.description());
    EXPECT_EQ(member(events[2], "ei"), "timed");
    EXPECT_EQ(member(events[2], "du"), "4");
    EXPECT_EQ(member(events[3], "ei"), "buy");
    EXPECT_EQ(member(events[3], "du"), "4");
}

TEST_F(LMStatTest, AccountImMonitorAndGameUserReports) {
    start();
    newEvents();
    LMStat::reportAccount("alice", 3, "x");
    LMStat::reportIM("12345");
    LMStatAppMonitorStat stat;
    LMStat::reportAppMonitorStat(stat);  // no interface: refused
    LMStat::reportAppMonitorStat(std::nullopt);
    stat.interface = "/login";
    LMStat::reportAppMonitorStat(stat);
    LMStat::trackGameUser(std::nullopt, "w", "l");  // refused
    LMStat::trackGameUser("g1", "w", "9");
    const auto events = newEvents();
    // Seven calls, four events: the monitor reports without an interface or without a value, and
    // the game user without its first argument, are dropped.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].find("acc")->description(),
              Value::dictionary({{"a", Value("alice")}, {"t", Value(3)}, {"e", Value("x")}})
                  .description());
    EXPECT_EQ(member(events[1], "et"), "1001");
    EXPECT_EQ(member(events[1], "im"), "12345");
    EXPECT_EQ(member(events[2], "na"), "/login");
    EXPECT_EQ(member(events[3], "gid"), "g1");
    EXPECT_EQ(member(events[3], "wod"), "w");
    EXPECT_EQ(member(events[3], "lev"), "9");
}

TEST_F(LMStatTest, DeviceIdIsTheSharedOne) {
    EXPECT_EQ(LMStat::getLMStatUDID(), "");  // no user row before start
    start();
    EXPECT_EQ(LMStat::getLMStatUDID(), LMStatSharedUDID::value());
    EXPECT_EQ(LMStat::getLMStatUDID().size(), 40u);
}

TEST_F(LMStatTest, CommitSendsStoredEvents) {
    LogCapture log;
    LMStat::commitCachedStats(-1);  // before start: nothing but the warning
    EXPECT_TRUE(log.contains("[WARN]LMStat's init method is NOT invoked."));
    // Replaces the strategy from SetUp() before anything is sent, so the events stay in the store;
    // the empty arrays() below shows that it is the commit that sends them.
    config()->setReportStrategy(6);
    start();
    LMStat::trackCustomEvent("c1", std::nullopt);
    LMStat::trackCustomEvent("c2", std::nullopt);
    drain();
    EXPECT_TRUE(service_.arrays().empty());
    LMStat::commitCachedStats(-1);
    drain();
    EXPECT_EQ(stored(), 0u);
    EXPECT_EQ(sent("ei"), (std::vector<std::string>{"", "c1", "c2"}));  // the session event first
}

// What the Lumechat library does: start with its prefixed key, then report going to the
// background at once; the service deciphers both under the default strategy.
TEST_F(LMStatTest, LumechatBridgeEventsReachTheService) {
    // The fresh device leaves behind the strategy set in SetUp(), so the default one applies here.
    // sentEvents() and newEvents() read the fixture's service_, so this test goes through its own
    // service's arrays.
    TemporaryDevice device;
    FakeStatService service;
    LMStat::startWithAppkey("ILMOPwx0001");
    LMStat::trackCustomKeyValueEvent("onBackground_LM", std::nullopt, "ILMOPwx0001", true);
    drain();
    ASSERT_FALSE(service.reports().empty());
    bool found = false;
    for (const std::string& array : service.arrays()) {
        auto parsed = NSJSONSerialization::JSONObjectWithData(Data::fromString(array), 0, nullptr);
        // An array that cannot be read fails the test here, where sentEvents() would pass over it.
        ASSERT_TRUE(parsed && parsed->isArray()) << array;
        for (const Value& event : parsed->asArray()) {
            if (member(event, "ei") != "onBackground_LM") continue;
            found = true;
            EXPECT_EQ(member(event, "ky"), "ILMOPwx0001");
            EXPECT_EQ(member(event, "et"), "1000");
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(stored(), 0u);
}

// A stored configuration that no longer reads is reported through the error tracking as
// the library starts; being made before the library counts as started, it waits with the
// session's announcement for the next event.
TEST_F(LMStatTest, UnreadableStoredConfigurationIsReportedAsAnError) {
    LMStatDataConfig broken;
    broken.type = 1;
    broken.content = "not json";
    broken.version = 3;
    LMStatStore::getInstance()->storeConfig(broken);
    // The row must be written before the restart, since the new run reads it from the database as
    // it starts.
    drain();
    device_.restart();
    // SetUp() made these settings before the restart, so they are made again for the new run.
    reportEachEventAtOnce();
    start();
    EXPECT_TRUE(newEvents().empty());
    LMStat::trackCustomEvent("next", std::nullopt);
    const auto events = newEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(member(events[0], "et"), "2");
    EXPECT_TRUE(member(events[1], "er").starts_with("Decode response config JSON error :"))
        << member(events[1], "er");
    // Reported as an error text, not as an exception.
    EXPECT_EQ(member(events[1], "ea"), "0");
    EXPECT_EQ(member(events[2], "ei"), "next");
}
