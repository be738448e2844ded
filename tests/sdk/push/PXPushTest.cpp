// Groups: the registration rule (tokens, gates, the 14-hour cache, access id and account);
// registering a token given as text; unregistration; click reports by application state
// and on launch; getBid; the game platform's id table; local notifications, the
// foreground alert (with its picture) and cancelling.
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UILocalNotification.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/push/PXConfig.h"
#include "sdk/push/PXPush.h"
#include "sdk/push/PXStore.h"
#include "sdk/push/PXTpRecords.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/sdk/push/PushExchangeTesting.h"
#include "tests/support/PictureFiles.h"

namespace {

constexpr uint32_t kFacadeAccessId = 2100000042;
constexpr const char* kFacadeAccessKey = "PUSHKEY42";
// No flag is set, so the reachable bit is missing.
constexpr auto kNotReachable = static_cast<SCNetworkReachabilityFlags>(0);

// A 32-byte token whose bytes count up from the given one: 0x40 gives 40 41 42 43 and so on up to
// 5f. Different first bytes therefore give tokens that are easy to tell apart in a failed
// comparison.
Data facadeTokenBytes(uint8_t first) {
    std::vector<uint8_t> bytes(32);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return Data(std::move(bytes));
}

// The lowercase form without separators is what registration returns, stores and sends, so the
// tests compare against this text.
std::string facadeTokenText(uint8_t first) { return facadeTokenBytes(first).hexString(); }

// Base of the push tests: each one starts with a valid access id and key on top of the simulated
// exchange, and a test that needs the state "not started" calls startApp again with id 0.
class PXPushTest : public PushExchangeTest {
protected:
    void SetUp() override {
        PushExchangeTest::SetUp();
        PXPush::startApp(kFacadeAccessId, std::string(kFacadeAccessKey));
    }
    // Registers and waits until the exchange (if any) has ended and its row has landed.
    std::optional<std::string> registerAndSettle(const std::optional<Data>& token) {
        // A new tally for each registration, so the counts read afterwards belong to this call
        // alone.
        tally_ = std::make_shared<CallbackTally>();
        // The result is known as soon as the call returns, before the exchange has run, so it is
        // kept while the clock moves on.
        auto result = PXPush::registerDevice(token, success(), error());
        // Either callback ends the wait. Settling the clock and flushing the store come after it,
        // because a following call decides by the stored row and must find it written.
        clock_.runUntil([&] { return tally_->total() > 0; });
        clock_.settle();
        flushStore();
        return result;
    }
    std::optional<std::string> lastAccessID() {
        // stringValue lets an id stored as a number and one stored as text compare alike.
        auto value = PXConfig::getInstance()->loadValueByKey(PXPush::kLastAccessIDKey);
        return value ? std::optional(value->stringValue()) : std::nullopt;
    }
};

}  // namespace

// ---- registration ----

TEST_F(PXPushTest, RegistrationNeedsATokenAStartAndANetwork) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::optional<Data> token;
        std::optional<std::string> result, sent;  // sent: the token that reached the service
        const char* log;
    };
    // The cases walk through the gates: a token given or stored, an app started with a nonzero id,
    // and a reachable network. A null log means that the log is not checked.
    const Case cases[] = {
        {.name = "no token anywhere",
         .prepare = [] {},
         .token = std::nullopt,
         .result = std::nullopt,
         .sent = std::nullopt,
         .log = "[pxpush error]deviceToken is nil"},
        {.name = "the stored token is used",
         .prepare = [] { PXStore::getInstance()->saveToken(facadeTokenText(0x40)); },
         .token = std::nullopt,
         .result = facadeTokenText(0x40),
         .sent = facadeTokenText(0x40),
         .log = "[pxpush] use cache deviceToken : 40414243…"},
        {.name = "bytes are turned into text and stored",
         .prepare = [] {},
         .token = facadeTokenBytes(0xa0),
         .result = facadeTokenText(0xa0),
         .sent = facadeTokenText(0xa0),
         .log = "startChanged"},
        {.name = "not started",
         .prepare = [] { PXPush::startApp(0, std::string(kFacadeAccessKey)); },
         .token = facadeTokenBytes(0xa0),
         .result = std::nullopt,
         .sent = std::nullopt,
         .log = " appID is not inited"},
        {.name = "not reachable",
         .prepare = [] { SCNetworkReachability::setSimulatedFlags(kNotReachable); },
         .token = facadeTokenBytes(0xa0),
         .result = std::nullopt,
         .sent = std::nullopt,
         .log = nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so a token stored by one case is not found by the next.
        // Debug mode and the start from SetUp are therefore repeated on it.
        TemporaryDevice device;
        PXSetting::getInstance()->enableDebug(true);
        PXPush::startApp(kFacadeAccessId, std::string(kFacadeAccessKey));
        // Set again for each case, since a case may take the network away.
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
        // A marker that differs from the id in use. If it is still "7" after the call, the call
        // stopped before recording its id.
        PXConfig::getInstance()->saveKeyValue(PXPush::kLastAccessIDKey, Value("7"));
        // Runs last, so that a case can override the start, the network or the stored token set
        // just above.
        c.prepare();
        // The server is shared by all the cases, so only packets beyond this count belong to the
        // current one.
        const size_t packets = server_.packets().size();
        EXPECT_EQ(registerAndSettle(c.token), c.result);
        const auto sent = server_.packets().size() > packets
                              ? server_.record<PXTpRegisterReq>(4, packets)
                              : nullptr;
        // Compares what reached the service, not only what was returned: a token could be returned
        // and yet not be sent.
        EXPECT_EQ(sent ? std::optional(*sent->tlv_token) : std::nullopt, c.sent);
        // Exactly one callback per call: a registration stopped at a gate reports one error and
        // does not end silently.
        EXPECT_EQ(tally_->successes, c.sent ? 1 : 0);
        EXPECT_EQ(tally_->errors, c.sent ? 0 : 1);
        if (c.log) {
            EXPECT_TRUE(log_.contains(c.log)) << c.log;
        }
        // Only a call that passed the gates records the access id.
        EXPECT_EQ(lastAccessID(), c.result ? std::to_string(kFacadeAccessId) : "7");
        // Only bytes handed in by the caller have to be stored; in the stored-token case the token
        // was there already.
        if (c.token && c.result) {
            EXPECT_EQ(PXStore::getInstance()->getLocalToken(), c.result);
        }
    }
    EXPECT_FALSE(log_.contains(facadeTokenText(0x40)));  // the whole token is never logged
}

// After one accepted registration (account "alice", now), what a second call does.
TEST_F(PXPushTest, SecondRegistrationFollowsTheFourteenHourRule) {
    struct Case {
        const char* name;
        std::function<void(VirtualClock&)> prepare;
        bool contacts;
        const char* log;
    };
    // The answer changes between 53,940 and 54,000 seconds: in whole hours that is 14, which still
    // uses the cache, and 15, which does not. A missing account or a missing last id does not
    // count as a difference; only another value does.
    const Case cases[] = {
        {.name = "same id and account, at once",
         .prepare = [](VirtualClock&) {},
         .contacts = false,
         .log = "[pxpush]注册策略缓存，本次启动没有请求后台服务器"},
        // Gone, so that the rewrite shows; a missing entry is no change of access id.
        {.name = "no last access id",
         .prepare =
             [](VirtualClock&) {
                 // Removed directly from the user defaults, where the configuration keeps it. The
                 // check after the second call then proves that a call answered from the cache
                 // writes the id again.
                 NSUserDefaults::standardUserDefaults()->removeObjectForKey(
                     PXPush::kLastAccessIDKey);
             },
         .contacts = false,
         .log = nullptr},
        {.name = "14 hours 59 minutes later",
         .prepare = [](VirtualClock& clock) { clock.advanceBy(14 * 3600 + 59 * 60); },
         .contacts = false,
         .log = nullptr},
        {.name = "15 hours later",
         .prepare = [](VirtualClock& clock) { clock.advanceBy(15 * 3600); },
         .contacts = true,
         .log = nullptr},
        {.name = "another access id",
         .prepare =
             [](VirtualClock&) {
                 // Only the id changes while the key stays, so the renewed contact is due to the
                 // id.
                 PXPush::startApp(kFacadeAccessId + 1, std::string(kFacadeAccessKey));
             },
         .contacts = true,
         .log = "startChanged"},
        {.name = "no account configured",
         .prepare = [](VirtualClock&) { PXPush::setAccount(std::nullopt); },
         .contacts = false,
         .log = nullptr},
        {.name = "another account",
         .prepare = [](VirtualClock&) { PXPush::setAccount(std::string("bob")); },
         .contacts = true,
         .log = nullptr},
        {.name = "row no longer registered",
         .prepare = [](VirtualClock&) { PXSqlite::getInstance()->updateRegisterStatus(0); },
         .contacts = true,
         .log = nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDevice device;
        PXSetting::getInstance()->enableDebug(true);
        PXPush::startApp(kFacadeAccessId, std::string(kFacadeAccessKey));
        // Set before the first registration so that its row carries the account; the later cases
        // compare against "alice".
        PXPush::setAccount(std::string("alice"));
        ASSERT_EQ(registerAndSettle(facadeTokenBytes(0x10)), facadeTokenText(0x10));
        ASSERT_EQ(tally_->successes, 1);
        // Without a row the second call would have nothing to compare with, and the cases that
        // expect a contact would prove nothing.
        ASSERT_TRUE(PXSqlite::getInstance()->loadRegisterModel());
        c.prepare(clock_);
        // A case may change the row through the store, and the change has to be written before the
        // second call reads it.
        flushStore();

        // Counts connections, since the question is whether the service is contacted at all.
        const size_t connections = server_.connections();
        EXPECT_EQ(registerAndSettle(facadeTokenBytes(0x10)), facadeTokenText(0x10));
        EXPECT_EQ(server_.connections() - connections, c.contacts ? 1u : 0u);
        // The tally is new for the second call, so a call answered from the cache still reports
        // success once, just as a real exchange does.
        EXPECT_EQ(tally_->successes, 1);
        EXPECT_EQ(tally_->errors, 0);
        // Compared with the current id and not the constant, because one case has moved on to
        // kFacadeAccessId + 1.
        EXPECT_EQ(lastAccessID(), std::to_string(PXPush::getAccessID()));
        if (c.log) {
            EXPECT_TRUE(log_.contains(c.log)) << c.log;
        }
    }
}

TEST_F(PXPushTest, RegisterDeviceStrUsesTheTextAsGivenWithoutCallbacks) {
    // The stored token differs from each text passed below, so the return value shows which of the
    // two was used.
    PXStore::getInstance()->saveToken(facadeTokenText(0x30));
    {
        SCOPED_TRACE("no text");
        EXPECT_EQ(PXPush::registerDeviceStr(std::nullopt), std::nullopt);
        EXPECT_TRUE(log_.contains("[pxpush error]deviceToken is nil"));
    }
    {
        SCOPED_TRACE("not started, then not reachable: the stored token, nothing sent");
        PXPush::startApp(0, std::string(kFacadeAccessKey));
        // A call stopped at a gate gives back the stored token and not "ABC", the text it was
        // given.
        EXPECT_EQ(PXPush::registerDeviceStr(std::string("ABC")), facadeTokenText(0x30));
        PXPush::startApp(kFacadeAccessId, std::string(kFacadeAccessKey));
        SCNetworkReachability::setSimulatedFlags(kNotReachable);
        EXPECT_EQ(PXPush::registerDeviceStr(std::string("ABC")), facadeTokenText(0x30));
        EXPECT_TRUE(log_.contains("no network"));
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
        // Gives a connection opened late the chance to show up before the count is taken.
        clock_.settle();
        EXPECT_EQ(server_.connections(), 0u);
    }
    {
        SCOPED_TRACE("registered as given, not kept");
        // A recorded id that differs from the current one, which is what the "accessID Changed"
        // line depends on.
        PXConfig::getInstance()->saveKeyValue(PXPush::kLastAccessIDKey, Value("5"));
        // The text is no hexadecimal token, which shows that it passes through without being
        // decoded or changed in case.
        EXPECT_EQ(PXPush::registerDeviceStr(std::string("Some-Token")), "Some-Token");
        ASSERT_TRUE(waitForPackets(1));
        EXPECT_EQ(server_.record<PXTpRegisterReq>(4)->tlv_token, "Some-Token");
        EXPECT_TRUE(log_.contains("accessID Changed"));
        // Unlike registerDevice with bytes, this call leaves the stored token as it was.
        EXPECT_EQ(PXStore::getInstance()->getLocalToken(), facadeTokenText(0x30));
    }
    {
        SCOPED_TRACE("answered from the row");
        // The first exchange must be over and its row written; a second call made earlier would
        // find no row to answer from.
        ASSERT_TRUE(clock_.runUntil([&] { return server_.closedConnections() == 1; }));
        clock_.settle();
        flushStore();
        EXPECT_EQ(PXPush::registerDeviceStr(std::string("Some-Token")), "Some-Token");
        EXPECT_TRUE(log_.contains(
            "[pxpush]本次注册由于策略缓存，没有请求服务器。如需查看注册日志，请删除app后再安装。"));
        clock_.settle();
        // Still the one connection of the first call, so the second was answered without the
        // network.
        EXPECT_EQ(server_.connections(), 1u);
    }
}

// ---- unregistration and reregistration ----

TEST_F(PXPushTest, UnregistrationWritesItsRowsBeforeTheNetwork) {
    PXPush::setAccount(std::string("alice"));
    // Leaves behind what the unregistration needs: a registered row and a stored token.
    ASSERT_TRUE(registerAndSettle(facadeTokenBytes(0x20)));
    // The earlier tally already holds the success of the registration, and waiting on it would end
    // at once.
    tally_ = std::make_shared<CallbackTally>();
    // Taking the network away separates the two halves of unregistering: what is written locally
    // and what is sent.
    SCNetworkReachability::setSimulatedFlags(kNotReachable);
    PXPush::unRegisterDevice(success(), error());
    ASSERT_TRUE(waitForCallbacks());
    flushStore();
    EXPECT_EQ(tally_->errors, 1);
    EXPECT_TRUE(log_.contains("no network"));
    // The status is set although the call ended in an error, so the user's choice to unregister
    // survives a missing network.
    EXPECT_TRUE(PXPush::isUnRegisterStatus());
    // The row is kept but marked as not registered, the state in which a later registration
    // contacts the service again.
    EXPECT_EQ(PXSqlite::getInstance()->loadRegisterModel()->IsRegistered, 0);
    EXPECT_FALSE(UIApplication::sharedApplication()->isRegisteredForRemoteNotifications());

    // Reregistering clears the status, then runs the block on the main queue.
    bool ran = false;
    // The block records whether the status was already cleared when it ran. Run too early, it
    // would leave ran false and the wait below would fail.
    PXPush::initForReregister([&] { ran = !PXPush::isUnRegisterStatus(); });
    ASSERT_TRUE(clock_.runUntil([&] { return ran; }));

    // Reachable: the exchange runs with the stored token.
    SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
    tally_ = std::make_shared<CallbackTally>();
    PXPush::unRegisterDevice(success(), error());
    ASSERT_TRUE(waitForCallbacks());
    EXPECT_EQ(tally_->successes, 1);
    ASSERT_EQ(server_.packetsOf(5).size(), 1u);
    // The token comes from the store, as unRegisterDevice is given none; it has survived the first
    // attempt.
    EXPECT_EQ(server_.record<PXTpReconnectReq>(6)->tlv_token, facadeTokenText(0x20));
}

TEST_F(PXPushTest, UnregistrationStopsWithoutAStartOrAStoredToken) {
    {
        SCOPED_TRACE("not started: nothing written");
        PXPush::startApp(0, std::nullopt);
        // The start is checked before anything is written, so the status stays clear here.
        PXPush::unRegisterDevice(success(), error());
        ASSERT_TRUE(waitForCallbacks());
        flushStore();
        EXPECT_FALSE(PXPush::isUnRegisterStatus());
    }
    {
        SCOPED_TRACE("no stored token");
        // The first block has left an error in the old tally; without a new one the wait below
        // would return before this call is answered.
        tally_ = std::make_shared<CallbackTally>();
        PXPush::startApp(kFacadeAccessId, std::string(kFacadeAccessKey));
        PXPush::unRegisterDevice(success(), error());
        ASSERT_TRUE(waitForCallbacks());
        flushStore();
        EXPECT_EQ(tally_->errors, 1);
        EXPECT_TRUE(log_.contains("[pxpush error]local deviceToken is nil"));
        // The status is written before the token is looked up, so it is set even though the call
        // then fails for want of a token.
        EXPECT_TRUE(PXPush::isUnRegisterStatus());
    }
    EXPECT_EQ(server_.connections(), 0u);
}

// ---- tags ----

TEST_F(PXPushTest, TagsCarryTheirFlagOnceTheGatesPass) {
    // With a token in place, the start and the network are the only gates left that can stop a
    // call.
    PXStore::getInstance()->saveToken(facadeTokenText(0x60));
    struct Case {
        const char* name;
        bool set, started, reachable;
        int flag;  // 0: nothing sent
    };
    // Setting and deleting go out as the same request and differ only in its flag, 1 or 2.
    const Case cases[] = {
        {.name = "set", .set = true, .started = true, .reachable = true, .flag = 1},
        {.name = "delete", .set = false, .started = true, .reachable = true, .flag = 2},
        {.name = "not started", .set = true, .started = false, .reachable = true, .flag = 0},
        {.name = "not reachable", .set = false, .started = true, .reachable = false, .flag = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tally_ = std::make_shared<CallbackTally>();
        // Started again for each case, because the case before may have left the id at 0.
        PXPush::startApp(c.started ? kFacadeAccessId : 0, std::string(kFacadeAccessKey));
        SCNetworkReachability::setSimulatedFlags(c.reachable ? kSCNetworkReachabilityFlagsReachable
                                                             : kNotReachable);
        // Requests add up over the cases, so each one looks only at what came after this count.
        const size_t before = server_.packetsOf(15).size();
        if (c.set) {
            PXPush::setTag(std::string("reader"), success(), error());
        } else {
            PXPush::delTag(std::string("reader"), success(), error());
        }
        // Holds for the stopped cases too: they report an error through the callback instead of
        // sending.
        ASSERT_TRUE(waitForCallbacks());
        EXPECT_EQ(tally_->successes, c.flag ? 1 : 0);
        EXPECT_EQ(tally_->errors, c.flag ? 0 : 1);
        ASSERT_EQ(server_.packetsOf(15).size() - before, c.flag ? 1u : 0u);
        if (c.flag) {
            auto request = server_.record<PXTpTokenTagReq>(15, before);
            EXPECT_EQ(request->tlv_tag, "reader");
            EXPECT_EQ(request->tlv_flag, c.flag);
            EXPECT_EQ(request->tlv_accessId, kFacadeAccessId);
        }
    }
    EXPECT_TRUE(log_.contains("no network"));
}

// ---- click reports ----

TEST_F(PXPushTest, ReceivedNotificationsAreReportedByApplicationState) {
    PXStore::getInstance()->saveToken(facadeTokenText(0x50));
    // The bid is a number and ts is a text on purpose: both have to arrive in the report as
    // numbers, 12 and 345.
    const Value payload =
        Value::dictionary({{"px", Value::dictionary({{"bid", 12}, {"ts", "345"}})}});
    struct Case {
        const char* name;
        std::function<void(UIApplication&)> state;
        uint32_t type;
        const char* log;
    };
    // The order matters, as the cases share one application object. It is inactive until launched,
    // so the case that changes nothing comes first, then launching makes it active, and last it
    // goes to the background. Type 1 reports an opened notification, type 2 one received while the
    // application was active.
    const Case cases[] = {
        {.name = "inactive (opened by the user)",
         .state = [](UIApplication&) {},
         .type = 1,
         .log = "[pxpush success]clicked message"},
        {.name = "active",
         .state = [](UIApplication& app) { app.launch(Value()); },
         .type = 2,
         .log = "[pxpush success]receive message, but not alarm"},
        {.name = "background",
         .state = [](UIApplication& app) { app.sendToBackground(); },
         .type = 1,
         .log = "[pxpush success]clicked message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tally_ = std::make_shared<CallbackTally>();
        c.state(*UIApplication::sharedApplication());
        // Lets the change of state finish, since the report type is chosen by the state at the
        // time of the call.
        clock_.settle();
        int completions = 0;
        const size_t before = server_.packetsOf(16).size();
        PXPush::handleReceiveNotification(payload, success(), error(), [&] { ++completions; });
        // Checked before the clock moves: the completion block runs within the call and does not
        // wait for the answer of the service.
        EXPECT_EQ(completions, 1);
        ASSERT_TRUE(waitForCallbacks());
        EXPECT_EQ(tally_->successes, 1);
        auto report = server_.record<PXTpPushClickReq>(16, before);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->tlv_msgClickList->at(0)->tlv_type, c.type);
        EXPECT_EQ(report->tlv_msgClickList->at(0)->tlv_broadcastId, 12u);
        EXPECT_EQ(report->tlv_msgClickList->at(0)->tlv_timestamp, 345u);
        EXPECT_TRUE(log_.contains(c.log));
    }
}

TEST_F(PXPushTest, ReportsThatCannotStartRunNoCompletion) {
    struct Case {
        const char* name;
        Value payload;
        bool started, reachable;
        int errors;
    };
    // A complete payload, so the cases that use it can fail only at the start or the network.
    const Value good = Value::dictionary({{"px", Value::dictionary({{"bid", 1}, {"ts", 2}})}});
    // A missing payload is ignored without a callback, whereas a payload without "px" counts as an
    // error.
    const Case cases[] = {
        {.name = "no px",
         .payload = Value::dictionary({{"aps", Value::dictionary({})}}),
         .started = true,
         .reachable = true,
         .errors = 1},
        {.name = "no payload", .payload = Value(), .started = true, .reachable = true, .errors = 0},
        {.name = "not started", .payload = good, .started = false, .reachable = true, .errors = 1},
        {.name = "not reachable",
         .payload = good,
         .started = true,
         .reachable = false,
         .errors = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tally_ = std::make_shared<CallbackTally>();
        PXPush::startApp(c.started ? kFacadeAccessId : 0, std::string(kFacadeAccessKey));
        SCNetworkReachability::setSimulatedFlags(c.reachable ? kSCNetworkReachabilityFlagsReachable
                                                             : kNotReachable);
        int completions = 0;
        PXPush::handleReceiveNotification(c.payload, success(), error(), [&] { ++completions; });
        // Settles the clock instead of waiting for a callback, because the case without a payload
        // has none to wait for.
        clock_.settle();
        // The completion block belongs to a report that was started; in these cases it must not
        // run.
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(tally_->errors, c.errors);
        EXPECT_EQ(tally_->successes, 0);
    }
    EXPECT_TRUE(log_.contains("msgid is not found!"));
    EXPECT_EQ(server_.connections(), 0u);
}

TEST_F(PXPushTest, LaunchFromANotificationIsReportedAsOpened) {
    PXStore::getInstance()->saveToken(facadeTokenText(0x50));
    const Value payload = Value::dictionary({{"px", Value::dictionary({{"bid", 77}, {"ts", 88}})}});
    struct Case {
        const char* name;
        Value options;
        int successes, errors;
    };
    // Options without a notification are ignored silently. An empty notification dictionary is
    // still a notification, so the lack of "px" in it is an error.
    const Case cases[] = {
        {.name = "no options", .options = Value(), .successes = 0, .errors = 0},
        {.name = "launched by a URL",
         .options = Value::dictionary({{UIApplicationLaunchOptionsURLKey, "vesk://x"}}),
         .successes = 0,
         .errors = 0},
        {.name = "a notification without px",
         .options = Value::dictionary(
             {{UIApplicationLaunchOptionsRemoteNotificationKey, Value::dictionary({})}}),
         .successes = 0,
         .errors = 1},
        {.name = "a push notification",
         .options = Value::dictionary({{UIApplicationLaunchOptionsRemoteNotificationKey, payload}}),
         .successes = 1,
         .errors = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tally_ = std::make_shared<CallbackTally>();
        PXPush::handleLaunching(c.options, success(), error());
        // Waits only where a callback is due; with none expected the wait itself would fail the
        // test.
        if (c.successes + c.errors > 0) {
            ASSERT_TRUE(waitForCallbacks());
        }
        // Runs in each case, so that a callback nobody expected still gets the chance to be
        // counted.
        clock_.settle();
        EXPECT_EQ(tally_->successes, c.successes);
        EXPECT_EQ(tally_->errors, c.errors);
    }
    // Counted once over all the cases: only the complete notification may produce a report.
    ASSERT_EQ(server_.packetsOf(16).size(), 1u);
    auto report = server_.record<PXTpPushClickReq>(16)->tlv_msgClickList->at(0);
    // The same type as for a notification opened while the application was inactive.
    EXPECT_EQ(report->tlv_type, 1u);
    EXPECT_EQ(report->tlv_broadcastId, 77u);
    EXPECT_TRUE(log_.contains("[pxpush success]clicked message on launching"));
}

TEST_F(PXPushTest, GetBidReadsTheBroadcastId) {
    struct Case {
        const char* name;
        Value payload;
        std::string bid;
    };
    // The id is returned as text whichever way the payload holds it, and "0" stands for a payload
    // in which it cannot be found.
    const Case cases[] = {
        {.name = "a number",
         .payload = Value::dictionary({{"px", Value::dictionary({{"bid", 12}})}}),
         .bid = "12"},
        {.name = "a text",
         .payload = Value::dictionary({{"px", Value::dictionary({{"bid", "34"}})}}),
         .bid = "34"},
        {.name = "no bid",
         .payload = Value::dictionary({{"px", Value::dictionary({{"ts", 1}})}}),
         .bid = "0"},
        {.name = "no px", .payload = Value::dictionary({{"aps", 1}}), .bid = "0"},
        {.name = "no payload", .payload = Value(), .bid = "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PXPush::getBid(c.payload), c.bid);
    }
    EXPECT_TRUE(log_.contains("bid is not found!"));
    EXPECT_TRUE(log_.contains("msgid is not found!"));
}

// ---- start ----

TEST_F(PXPushTest, GameIdsMapToAccessIdsByRange) {
    // The id is held in 64 bits and narrowed at the call; all the values used fit into 32 bits
    // with a sign, so none is changed by it.
    struct Case {
        int64_t id;
        std::optional<uint32_t> accessId;
    };
    // Each range has its own offset: 1 becomes 2,290,000,001 by adding 2,290,000,000, while
    // 99,000,000 becomes 2,299,000,000 by adding 2,200,000,000. The rows sit at the edges of
    // ranges, such as 199,999 and 200,000, where a wrong comparison shows. The results exceed the
    // largest signed 32-bit value, hence the unsigned type.
    const Case cases[] = {
        {0, std::nullopt},
        {1, 2'290'000'001u},
        {199'999, 2'290'199'999u},
        {200'000, std::nullopt},
        {98'999'999, std::nullopt},
        {99'000'000, 2'299'000'000u},
        {100'199'999, std::nullopt},
        {100'200'000, 2'290'200'000u},
        {100'999'999, 2'295'199'999u},
        {101'000'000, 2'290'600'000u},
        {101'400'000, std::nullopt},
        {900'099'999, 2'291'099'999u},
        {1'000'000'000, 2'291'100'000u},
        {1'104'499'999, 2'294'699'999u},
        {1'150'099'999, 2'294'799'999u},
        {1'150'100'000, std::nullopt},
        {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A known state before each id, so that a refused one can be seen to leave both the id and
        // the key as they were.
        PXPush::startApp(5, std::string("before"));
        PXPush::startAppForGSDK(static_cast<int32_t>(c.id), std::string("gskey"));
        EXPECT_EQ(PXPush::getAccessID(), c.accessId.value_or(5));
        // Id and key change together or not at all; a new key beside an old id would not match.
        EXPECT_EQ(PXConfig::getInstance()->appkey(), c.accessId ? "gskey" : "before");
    }
    EXPECT_TRUE(log_.contains("[pxpush error]appId is not valid"));
    EXPECT_TRUE(log_.contains("resultAppId is 2290000001"));
}

// ---- local notifications ----

TEST_F(PXPushTest, LocalNotificationsAreScheduledAndCancelled) {
    auto app = UIApplication::sharedApplication();
    const NSDate fire = NSDate::dateWithTimeIntervalSinceNow(3600);
    PXPush::localNotification(fire, "Time to read", -1, "Open",
                              Value::dictionary({{"clockID", "myid"}}));
    PXPush::localNotification(fire, "Second", 3, "Open", Value::dictionary({{"clockID", "other"}}));
    // Holds the number 7, not a text, for the deletion attempt further down.
    PXPush::localNotification(fire, "Third", 0, "Open", Value::dictionary({{"clockID", 7}}));
    // This is a copy of the list, so it has to be fetched again after each deletion.
    auto scheduled = app->scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 3u);
    EXPECT_EQ(scheduled[0]->applicationIconBadgeNumber, 0);  // -1: left unset
    EXPECT_EQ(scheduled[1]->applicationIconBadgeNumber, 3);
    EXPECT_EQ(scheduled[0]->soundName, UILocalNotificationDefaultSoundName);
    // The action passes through the bundle's localization. Comparing with the same lookup keeps
    // the test independent of the language in use.
    EXPECT_EQ(scheduled[0]->alertAction,
              NSBundle::mainBundle()->localizedStringForKey("Open", "", ""));
    EXPECT_EQ(scheduled[0]->timeZone, NSTimeZone::defaultTimeZone().name());
    EXPECT_EQ(scheduled[0]->alertBody, "Time to read");
    ASSERT_TRUE(scheduled[0]->fireDate);
    EXPECT_EQ(scheduled[0]->fireDate->timeIntervalSince1970, fire.timeIntervalSince1970);

    // Matches by a key and its value in the user info, so the notification with the clockID
    // "other" stays.
    PXPush::delLocalNotification("clockID", "myid");
    PXPush::delLocalNotification("clockID", "7");  // a number is not the text "7"
    scheduled = app->scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0]->alertBody, "Second");
    // The second form takes the notification object itself and needs no key.
    PXPush::delLocalNotification(scheduled[0]);
    EXPECT_EQ(app->scheduledLocalNotifications().size(), 1u);
    // What is left is the notification with the numeric clockID, which the text "7" could not
    // remove.
    PXPush::clearLocalNotifications();
    EXPECT_TRUE(app->scheduledLocalNotifications().empty());
}

TEST_F(PXPushTest, ForegroundAlertOnlyWhenActiveAndMatching) {
    // The alert needs a window to appear over, and the picture is rendered from this one.
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    auto notification = UILocalNotification::create();
    notification->alertBody = "该去读今天的卡片了";
    notification->userInfo = Value::dictionary({{"clockID", "myid"}});

    // Key and value match, so only the state of the application, not launched so far, can hold the
    // alert back.
    PXPush::localNotificationAtFrontEnd(notification, "clockID", "myid");  // not active yet
    EXPECT_FALSE(UIAlertView::visibleAlertView());
    UIApplication::sharedApplication()->launch(Value());
    clock_.settle();
    // From here on the application is active, so only the wrong value, and then the missing
    // notification, can be the reason for no alert.
    PXPush::localNotificationAtFrontEnd(notification, "clockID", "other");
    PXPush::localNotificationAtFrontEnd(nullptr, "clockID", "myid");
    EXPECT_FALSE(UIAlertView::visibleAlertView());

    PXPush::localNotificationAtFrontEnd(notification, "clockID", "myid");
    auto alert = UIAlertView::visibleAlertView();
    ASSERT_TRUE(alert);
    // The title is the application's display name from the bundle, as the notification supplies
    // only the message.
    EXPECT_EQ(
        alert->title(),
        NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName").stringValue());
    EXPECT_EQ(alert->message(), "该去读今天的卡片了");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    // The only button is also the cancel button, which is why index 0 closes the alert below.
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "关闭");
    // Without a delegate nobody is told about the tap; the alert only informs.
    EXPECT_FALSE(alert->delegate());
    // Moves the virtual clock on before the picture is taken, leaving time for the alert to finish
    // appearing.
    clock_.advanceBy(1);
    // The picture is written for a person to look at; nothing here compares it.
    writePicture(*window->renderImage(), "PXPushForegroundAlert.png");
    alert->tapButtonAtIndex(0);
    // Closing gets the same virtual second before the check that no alert is visible.
    clock_.advanceBy(1);
    EXPECT_FALSE(UIAlertView::visibleAlertView());
}
