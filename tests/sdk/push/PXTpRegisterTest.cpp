// Groups: the register packet (its fields, the reserved text); the reply (result codes,
// the row written, the one callback, a reply in two writes); exchanges that end without
// a reply (silence, a refused port, a reply of impossible length); nothing sent without
// a key or token.
#include "platform/foundation/NSString.h"
#include "sdk/push/PXHelper.h"
#include "sdk/push/PXServiceSettings.h"
#include "sdk/push/PXTpRecords.h"
#include "sdk/push/PXTpRegister.h"
#include "tests/sdk/push/PXAsyncSocketTestSupport.h"
#include "tests/sdk/push/PushExchangeTesting.h"

namespace {

// Drives PXTpRegister against a fake push server and checks the three things a registration leaves
// behind: the packet with command 4, the callbacks and the stored row. A test scripts the server's
// answer first, starts the exchange through registerNow, waits for a packet, a callback or the
// finishing log line, and then reads what was recorded. The clock moves when a test advances it,
// so time-outs are checked to the exact second. The server, clock, log and callback tally come
// from the base fixture and are shared by the cases of one test, which is why loops compare
// against counts taken beforehand or start a new tally.
constexpr const char* kRegisterToken =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr uint32_t kRegisterAccessId = 2100000001;
constexpr const char* kRegisterAccessKey = "IX2F43L1VZ9N";

class PXTpRegisterTest : public PushExchangeTest {
protected:
    // Starts one registration and returns without waiting for it. The local handle is gone on
    // return while the callbacks come later, so the exchange has to keep itself alive until it
    // ends. A key or token of nullopt stands for a missing one; without callbacks, both are passed
    // as null.
    void registerNow(std::optional<std::string> account, bool withCallbacks = true,
                     std::optional<std::string> key = kRegisterAccessKey,
                     std::optional<std::string> token = kRegisterToken) {
        auto operation = withCallbacks ? PXTpRegister::initWithSuccessCallback(success(), error())
                                       : PXTpRegister::initWithSuccessCallback(nullptr, nullptr);
        operation->connect();
        operation->send(token, kRegisterAccessId, key, account);
    }
};

}  // namespace

TEST_F(PXTpRegisterTest, PacketCarriesTheRegistrationFields) {
    // Channel and game server are cleared so that the reserved text checked at the end holds no
    // entries.
    PXSetting::getInstance()->setChannel(std::nullopt);
    PXSetting::getInstance()->setGameServer(std::nullopt);
    registerNow("alice");
    ASSERT_TRUE(waitForCallbacks());

    ASSERT_EQ(server_.packets().size(), 1u);
    auto request = server_.record<PXTpRegisterReq>(4);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->tlv_accessId, kRegisterAccessId);
    EXPECT_EQ(request->tlv_account, "alice");
    EXPECT_EQ(request->tlv_token, kRegisterToken);
    // The access key does not travel as it is: the field holds the MD5 of the token followed
    // directly by the key, in that order. Its 16 bytes make 32 hexadecimal digits, which must be
    // lower case.
    EXPECT_EQ(request->tlv_accessKey,
              PXHelper::getInstance()->md5(std::string(kRegisterToken) + kRegisterAccessKey));
    EXPECT_EQ(request->tlv_accessKey->size(), 32u);
    EXPECT_EQ(request->tlv_accessKey, NSString::lowercaseString(*request->tlv_accessKey));
    EXPECT_EQ(request->tlv_deviceType, 1);
    EXPECT_EQ(request->tlv_deviceId, "");
    EXPECT_EQ(request->tlv_appCert, "");
    EXPECT_EQ(request->tlv_keyEncrypted, 1);
    EXPECT_EQ(request->tlv_updateAutoTag, 2);
    EXPECT_EQ(request->tlv_appVersion, PXHelper::getInstance()->getAppVersion());
    ASSERT_TRUE(request->tlv_mutableInfo);
    EXPECT_EQ(request->tlv_mutableInfo->tlv_ssid, "vesk");  // the device's "Vesk", lower-cased
    EXPECT_EQ(request->tlv_mutableInfo->tlv_bssid, "a4:2b:b0:5c:1d:e7");
    EXPECT_EQ(request->tlv_mutableInfo->tlv_mac, PXHelper::getMacAddress());
    ASSERT_TRUE(request->tlv_deviceInfo);
    EXPECT_EQ(request->tlv_deviceInfo->tlv_language, "zh-Hans");
    EXPECT_EQ(request->tlv_deviceInfo->tlv_model, "");
    // With neither value set, the reserved field still goes out as an empty JSON object and not as
    // an empty string.
    EXPECT_EQ(request->tlv_reserved, "{}");
}

TEST_F(PXTpRegisterTest, ReservedHoldsTheChannelAndGameServerThatAreSet) {
    struct Case {
        const char* name;
        std::optional<std::string> channel, gameServer;
        Value reserved;
    };
    const Case cases[] = {
        {.name = "channel only",
         .channel = "appstore",
         .gameServer = std::nullopt,
         .reserved = Value::dictionary({{"ch", "appstore"}})},
        {.name = "both",
         .channel = "beta",
         .gameServer = "s1",
         .reserved = Value::dictionary({{"ch", "beta"}, {"gs", "s1"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PXSetting::getInstance()->setChannel(c.channel);
        PXSetting::getInstance()->setGameServer(c.gameServer);
        // Packets of earlier cases stay in the server's list. With one packet per registration,
        // this count is both the number to wait past and the index of this case's own request.
        const size_t before = server_.packets().size();
        registerNow(std::nullopt);
        ASSERT_TRUE(waitForPackets(before + 1));
        auto request = server_.record<PXTpRegisterReq>(4, before);
        ASSERT_TRUE(request);
        // The text is parsed before it is compared, so the order of the keys in the JSON does not
        // matter.
        EXPECT_EQ(PXHelper::getInstance()->json2Obj(*request->tlv_reserved), c.reserved);
        // An account of nullopt arrives as an empty string, not as a field left out.
        EXPECT_EQ(request->tlv_account, "");
    }
}

// The row records the account that was sent, also when nobody listens for the outcome.
TEST_F(PXTpRegisterTest, ReplyDecidesTheOutcomeAndTheRow) {
    struct Case {
        const char* name;
        std::optional<std::string> account;
        bool withCallbacks;
        uint8_t code;
        // An unset body and an empty one differ: unset lets the server send its usual reply
        // record, while Data() sends a reply without any body. The latter still counts as
        // accepted, since the result code decides.
        std::optional<Data> body;  // none: the reply record
        int successes, errors;
        std::optional<std::string> rowAccount;  // none: no row written
    };
    const Case cases[] = {
        {.name = "accepted",
         .account = "alice",
         .withCallbacks = true,
         .code = 0,
         .body = {},
         .successes = 1,
         .errors = 0,
         .rowAccount = "alice"},
        {.name = "accepted, no callbacks, no account",
         .account = std::nullopt,
         .withCallbacks = false,
         .code = 0,
         .body = {},
         .successes = 0,
         .errors = 0,
         .rowAccount = ""},
        {.name = "accepted with an empty body",
         .account = "bob",
         .withCallbacks = true,
         .code = 0,
         .body = Data(),
         .successes = 1,
         .errors = 0,
         .rowAccount = "bob"},
        {.name = "refused with 3",
         .account = "alice",
         .withCallbacks = true,
         .code = 3,
         .body = {},
         .successes = 0,
         .errors = 1,
         .rowAccount = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDevice device;  // a register table of its own
        PXSetting::getInstance()->enableDebug(true);
        tally_ = std::make_shared<CallbackTally>();
        server_.setAnswer(4, {.code = c.code, .body = c.body});
        // One case has no callbacks to wait for, so the finishing log line marks the end. Lines of
        // earlier cases remain in the log, hence the comparison with a count taken before the
        // start.
        const size_t finished = logCount("[pxpush]Finished.");
        registerNow(c.account, c.withCallbacks);
        ASSERT_TRUE(clock_.runUntil([&] { return logCount("[pxpush]Finished.") > finished; }));
        // Remaining work is run and the store flushed before anything is checked, so that a
        // surplus callback is counted and a row still being written is seen.
        clock_.settle();
        flushStore();
        EXPECT_EQ(tally_->successes, c.successes);
        EXPECT_EQ(tally_->errors, c.errors);
        const auto row = PXSqlite::getInstance()->loadRegisterModel();
        // The refused case expects no row at all. That can be told only because each case has its
        // own device; otherwise the row for alice from the first case would still be there.
        ASSERT_EQ(row.has_value(), c.rowAccount.has_value());
        if (row) {
            EXPECT_EQ(row->Account, c.rowAccount);
            EXPECT_EQ(row->IsRegistered, 1);
            EXPECT_TRUE(row->UpdateTime);
        }
    }
}

TEST_F(PXTpRegisterTest, ReplyInTwoWritesASecondApartIsReadWhole) {
    server_.setAnswer(4, {.delivery = FakePushServer::Delivery::SplitWithPause, .pauseSeconds = 1});
    const NSTimeInterval start = Clock::now();
    registerNow("alice");
    // Time may move only once the server has sent the first part and is pausing; advanced earlier,
    // the second would pass before the pause began.
    ASSERT_TRUE(clock_.runUntil([&] { return server_.isPausing(); }));
    clock_.advanceBy(1);
    ASSERT_TRUE(waitForCallbacks());
    EXPECT_EQ(tally_->successes, 1);
    EXPECT_EQ(tally_->errors, 0);
    // The callback comes at exactly one second, when the second part arrives: the first part alone
    // ends nothing.
    EXPECT_DOUBLE_EQ(tally_->times.at(0), start + 1);
}

// Every way of ending without a usable reply gives the error callback, once.
TEST_F(PXTpRegisterTest, EndingWithoutAReplyGivesTheErrorOnce) {
    {
        SCOPED_TRACE("silent server");
        server_.setAnswer(4, {.delivery = FakePushServer::Delivery::Silent});
        const NSTimeInterval start = Clock::now();
        registerNow("alice");
        // The packet must have reached the server before time moves, so that the whole wait for
        // the reply is covered by the steps below: nothing at 19.5 seconds, the error at 20.
        ASSERT_TRUE(waitForPackets(1));
        clock_.advanceBy(19.5);
        EXPECT_EQ(tally_->total(), 0);
        clock_.advanceBy(0.5);
        ASSERT_TRUE(waitForCallbacks());
        EXPECT_EQ(tally_->errors, 1);
        EXPECT_EQ(tally_->successes, 0);
        EXPECT_DOUBLE_EQ(tally_->times.at(0), start + 20);
        // Another 30 seconds pass to show that the time-out does not report again.
        clock_.advanceBy(30);
        EXPECT_EQ(tally_->total(), 1);
        EXPECT_EQ(logCount("[pxpush]Finished."), 1u);
    }
    {
        SCOPED_TRACE("server closes");
        // A new tally keeps the error counted in the block above out of this one.
        tally_ = std::make_shared<CallbackTally>();
        server_.setAnswer(4, {.delivery = FakePushServer::Delivery::Close});
        registerNow("alice");
        ASSERT_TRUE(waitForCallbacks());
        EXPECT_EQ(tally_->errors, 1);
    }
    {
        SCOPED_TRACE("impossible reply length");
        tally_ = std::make_shared<CallbackTally>();
        // A bare listener takes the server's place because the reply must be malformed, so its
        // bytes are written by hand. The port setting is pointed at it before the exchange starts
        // and put back afterwards.
        LoopbackListener rogue;
        PXServiceSettings::setOverride(PXServiceSettings::kPort, std::to_string(rogue.port()));
        registerNow("alice");
        auto peer = rogue.accept();
        ASSERT_TRUE(peer);
        // The last four bytes are the total length, most significant first: 0, 0, 0, 16. The
        // smallest whole reply is 17 bytes, so the exchange must fail on these ten bytes without
        // waiting for more.
        const char frame[] = {0x50, 0x0A, 0, 0, 0,
                              0,    0,    0, 0, 16};  // 16 bytes in all: no result code
        // The size is given explicitly because the frame contains zero bytes; read as a C string
        // it would end after the first two.
        peer->send(std::string(frame, sizeof frame));
        ASSERT_TRUE(waitForCallbacks());
        EXPECT_EQ(tally_->errors, 1);
        EXPECT_EQ(tally_->successes, 0);
        PXServiceSettings::setOverride(PXServiceSettings::kPort, std::to_string(server_.port()));
    }
    {
        SCOPED_TRACE("refused port");
        tally_ = std::make_shared<CallbackTally>();
        PXServiceSettings::setOverride(PXServiceSettings::kPort,
                                       std::to_string(closedLoopbackPort()));
        registerNow("alice");
        ASSERT_TRUE(waitForCallbacks());
        // Time runs past the 20-second reply time-out, so a second error from a timer left running
        // would show up in the count.
        clock_.advanceBy(30);
        EXPECT_EQ(tally_->errors, 1);
        EXPECT_EQ(tally_->successes, 0);
        PXServiceSettings::setOverride(PXServiceSettings::kPort, std::to_string(server_.port()));
    }
}

TEST_F(PXTpRegisterTest, NothingIsSentWithoutAKeyOrAToken) {
    struct Case {
        const char* name;
        std::optional<std::string> key, token;
    };
    const Case cases[] = {
        {.name = "no key", .key = std::nullopt, .token = kRegisterToken},
        {.name = "no token", .key = kRegisterAccessKey, .token = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tally_ = std::make_shared<CallbackTally>();
        registerNow("alice", true, c.key, c.token);
        // The missing value comes to light in send, after connect has been called, and still has
        // to end in one error callback.
        ASSERT_TRUE(waitForCallbacks());
        clock_.advanceBy(30);
        EXPECT_EQ(tally_->errors, 1);
        EXPECT_EQ(tally_->successes, 0);
        EXPECT_TRUE(log_.contains("[pxpuh error]md5 value is nil"));
    }
    // Checked after both cases, so it covers each of them: the connection may have been opened,
    // but no packet was written.
    EXPECT_TRUE(server_.packets().empty());
    EXPECT_TRUE(log_.contains("[pxpuh error]appkey is nil"));
    EXPECT_TRUE(log_.contains("[pxpuh error]deviceTokenStr is nil"));
}
