// Groups: the common members and their conditions; each type's own members, parsed back
// and compared as dictionaries; the network member; the event index.
#include <gtest/gtest.h>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "sdk/lumechat/stats/LMStatConfig.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"
#include "sdk/lumechat/stats/LMStatEvents.h"
#include "sdk/lumechat/stats/LMStatHelper.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// The failure prints the offending text. A null value is then returned so that the test can go on,
// because a fatal assertion cannot be used in a function that returns a value.
Value parse(const std::string& text) {
    auto value = NSJSONSerialization::JSONObjectWithData(text);
    EXPECT_TRUE(value && value->isDictionary()) << text;
    return value ? *value : Value();
}

// Events are written to JSON and parsed back, so the checks do not depend on the order of members.
// The virtual clock fixes the time stamp and the simulated flags fix the network.
class LMStatEventTest : public VirtualTimeTest {
protected:
    // The flags say reachable without the cellular bit, which the events report as "WIFI". Tests
    // that need another network set their own flags.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
    }
    void TearDown() override {
        // The flags are shared by the whole process, so they are cleared here lest they reach
        // other tests.
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }
    // Writes without moving the index.
    Value write(LMStatEvent& event) { return parse(event.toJsonString(false)); }

    TemporaryDevice device_;
};

}  // namespace

TEST_F(LMStatEventTest, CommonMembersFollowTheSettingsAndTheDevice) {
    auto config = LMStatConfig::getInstance();
    const LMStatEnv& env = LMStatHelper::getInstance()->getEnv();
    LMStatCustomEvent event;
    event.sid = 77;
    event.eventID = "open";
    Value json = write(event);
    // The clock has not moved, so the stamp is the start time in whole seconds, compared as an
    // integer.
    EXPECT_EQ(json["ts"], Value(static_cast<int64_t>(VirtualClock::kStartWallTime)));
    EXPECT_EQ(json["si"], Value(77));
    // The index starts at 1 in a new launch, and write() leaves it there.
    EXPECT_EQ(json["idx"], Value(1));
    EXPECT_EQ(json["sv"], Value("1.4.1"));
    EXPECT_EQ(json["ut"], Value(0));  // no user record
    EXPECT_EQ(json["ch"], Value("appstore"));
    EXPECT_EQ(json["av"], Value(env.app_version));
    EXPECT_EQ(json["mc"], Value("02:00:00:00:00:00"));
    EXPECT_EQ(json["ui"], Value(env.deviceid));
    // Without a push token the member is still written, with a fixed word in place of the token.
    EXPECT_EQ(json["mid"], Value("none"));
    EXPECT_EQ(json["ifv"], Value(*env.ifv));
    EXPECT_EQ(json["et"], Value(1000));
    // Settings that have no value leave their member out altogether; they are not written as null
    // or as empty text.
    for (const char* absent : {"ky", "cui", "cav", "ifa"})
        EXPECT_FALSE(json.find(absent)) << absent;

    // The event was made before these settings. They still show in its JSON because they are read
    // at each write.
    config->setAppkey(std::string("settings-key"));
    config->setPushDeviceToken(std::string("tok"));
    config->setCustomerUserID(std::string("cu"));
    config->setIfa(std::string("IFA"));
    json = write(event);
    EXPECT_EQ(json["ky"], Value("settings-key"));
    EXPECT_EQ(json["mid"], Value("tok"));
    EXPECT_EQ(json["cui"], Value("cu"));
    EXPECT_EQ(json["ifa"], Value("IFA"));
    // A key set on the event itself wins over the one in the settings.
    event.appkey = "own-key";
    EXPECT_EQ(write(event)["ky"], Value("own-key"));
}

TEST_F(LMStatEventTest, EachTypeWritesItsOwnMembers) {
    auto config = LMStatConfig::getInstance();
    config->setAccount(std::string("acc-1"));
    config->setIm(std::string("im-9"));

    LMStatPageView page;
    page.page = "Home";
    // A page that names itself as its referrer is written with "-" instead.
    page.refer = "Home";
    page.duration = 12;
    Value json = write(page);
    EXPECT_EQ(json["pi"], Value("Home"));
    EXPECT_EQ(json["rf"], Value("-"));
    EXPECT_EQ(json["du"], Value(12));
    EXPECT_EQ(json["et"], Value(1));

    LMStatCustomEvent custom;
    custom.eventID = "tap";
    custom.args = Value::array({"a"});
    custom.kvs = Value::dictionary({{"k", "v"}});
    json = write(custom);
    // Without a duration the member is absent; once it is set to 5 below, the same event writes
    // it.
    EXPECT_FALSE(json.find("du"));
    EXPECT_EQ(json["ar"], Value::array({"a"}));
    EXPECT_EQ(json["kv"], Value::dictionary({{"k", "v"}}));
    custom.duration = 5;
    EXPECT_EQ(write(custom)["du"], Value(5));

    LMStatErrorEvent error;
    std::string text;
    for (int line = 1; line <= 150; ++line)
        text += "line " + std::to_string(line) + (line < 150 ? "\n" : "");
    error.error = text;
    error.attr = 1;
    json = write(error);
    EXPECT_EQ(json["er"].asString(), text.substr(0, text.find("line 101") - 1));
    EXPECT_EQ(json["ea"], Value(1));
    EXPECT_EQ(json["ut"], Value(0));
    // This member is a string that itself holds JSON, not a nested dictionary, so it has to be
    // parsed a second time.
    ASSERT_TRUE(json["errkv"].isString());
    const Value kv = parse(json["errkv"].asString());
    EXPECT_EQ(kv["im"], Value("im-9"));  // the IM replaces the account
    EXPECT_EQ(kv["os"], Value(2));
    EXPECT_EQ(kv["cn"], Value("WIFI"));
    // The user type stands among the outer members and is not repeated in the inner text.
    EXPECT_FALSE(kv.find("ut"));

    LMStatAccountEvent account;
    json = write(account);
    EXPECT_EQ(json["acc"], Value::dictionary({{"a", "acc-1"}, {"t", 0}}));
    // For this event type "im" carries the account, even though the settings hold "im-9".
    EXPECT_EQ(json["im"], Value("acc-1"));
    // With the account cleared, both "a" and "im" disappear. The IM setting does not step in.
    config->setAccount(std::nullopt);
    json = write(account);
    EXPECT_EQ(json["acc"], Value::dictionary({{"t", 0}}));
    EXPECT_FALSE(json.find("im"));

    LMStatAdditionEvent addition;
    // This type does take the IM setting, and it does so with no account set.
    EXPECT_EQ(write(addition)["im"], Value("im-9"));

    LMStatMonitorStatEvent monitor;
    monitor.stat = LMStatAppMonitorStat{.interface = "feed",
                                        .requestPackageSize = 10,
                                        .responsePackageSize = 20,
                                        .consumedMilliseconds = (uint64_t(1) << 32) + 5,
                                        .returnCode = -2,
                                        .resultType = 1,
                                        .sampling = 0};
    json = write(monitor);
    EXPECT_EQ(json["na"], Value("feed"));
    // Only the low 32 bits of the duration are written: 2^32 + 5 leaves 5.
    EXPECT_EQ(json["tm"], Value(5));
    EXPECT_EQ(json["sp"], Value(1));
    // A sampling of 0 is raised to 1 in the event itself, not just in the JSON, so writing changes
    // the caller's object.
    EXPECT_EQ(monitor.stat->sampling, 1u);
    EXPECT_EQ(json["rc"], Value(-2));
    EXPECT_EQ(json["et"], Value(1002));
    monitor.stat->interface.clear();
    // An empty interface name leaves the member out.
    EXPECT_FALSE(write(monitor).find("na"));

    LMStatGameUserEvent game;
    game.uid = "g1";
    game.level = "7";
    json = write(game);
    EXPECT_EQ(json["gid"], Value("g1"));
    EXPECT_EQ(json["lev"], Value("7"));
    // Only the members that were set are written; this one was not.
    EXPECT_FALSE(json.find("wod"));
}

TEST_F(LMStatEventTest, SessionEventCarriesTheEnvironmentAndTheConfigurationVersions) {
    LMStatSessionEnv session;
    Value json = write(session);
    // A session event does not carry these at the top level. The version and the channel are found
    // inside "ev" instead.
    for (const char* absent : {"sv", "ch", "av"}) EXPECT_FALSE(json.find(absent)) << absent;
    EXPECT_EQ(json["ut"], Value(0));
    // Both configuration types are listed even before any configuration has arrived, each with an
    // empty dictionary.
    EXPECT_EQ(json["cfg"], Value::dictionary(
                               {{"1", Value::emptyDictionary()}, {"2", Value::emptyDictionary()}}));
    const Value& ev = json["ev"];
    EXPECT_EQ(ev["os"], Value(2));
    EXPECT_EQ(ev["sv"], Value("1.4.1"));
    EXPECT_EQ(ev["ch"], Value("appstore"));
    // The Wi-Fi details are JSON text inside a string, with the network of the simulated device.
    EXPECT_EQ(ev["wf"], Value(R"({"ss":"Vesk","bs":"a4:2b:b0:5c:1d:e7"})"));
    EXPECT_EQ(ev["cn"], Value("WIFI"));

    LMStatDataConfigHolder::initSingleton()->setConfig(
        {.type = 2, .content = "{}", .md5 = "m", .version = 4});
    // Only the version of the stored configuration is reported; its content and checksum stay out.
    // Type 1 is still empty, so the two types are tracked separately.
    EXPECT_EQ(write(session)["cfg"], Value::dictionary({{"1", Value::emptyDictionary()},
                                                        {"2", Value::dictionary({{"v", 4}})}}));
}

TEST_F(LMStatEventTest, NetworkMemberFollowsReachability) {
    struct Case {
        const char* name;
        uint32_t flags;
        std::optional<std::string> cn;
    };
    // The cellular row needs both bits, as it is reachable through the mobile network. With no
    // bits set there is no network, and the member is left out rather than given a word for
    // "none".
    const Case cases[] = {
        {.name = "Wi-Fi", .flags = kSCNetworkReachabilityFlagsReachable, .cn = "WIFI"},
        {.name = "cellular",
         .flags = kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN,
         .cn = "CellNetwork"},
        {.name = "none", .flags = 0, .cn = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are set before the write because the event looks up the network while it is
        // written.
        SCNetworkReachability::setSimulatedFlags(static_cast<SCNetworkReachabilityFlags>(c.flags));
        LMStatMonitorStatEvent monitor;
        monitor.stat = LMStatAppMonitorStat();
        monitor.stat->interface = "x";
        const Value json = write(monitor);
        if (c.cn) {
            EXPECT_EQ(json["cn"], Value(*c.cn));
        } else {
            EXPECT_FALSE(json.find("cn"));
        }
    }
}

TEST_F(LMStatEventTest, OnlyTheSendingWriterAdvancesTheIndex) {
    LMStatCustomEvent event;
    event.eventID = "e";
    // The index moves before it is written, so from 1 the first event sent carries 2. The write
    // with false repeats 2, and the next sending write gives 3.
    EXPECT_EQ(parse(event.toJsonString())["idx"], Value(2));
    EXPECT_EQ(parse(event.toJsonString(false))["idx"], Value(2));
    EXPECT_EQ(parse(event.toJsonString())["idx"], Value(3));
    // The counter belongs to the class, not to one event, so all events share one sequence.
    EXPECT_EQ(LMStatEvent::currentIndex(), 3);
    device_.restart();  // a new launch starts again
    EXPECT_EQ(LMStatEvent::currentIndex(), 1);
}
