// Groups: the reconnect packet every kind sends first (the stored token, not the
// argument); each kind's own packet and outcome on the same connection; refusals at either
// step; a tag request without a tag; a hundred click reports in a row.
#include <dirent.h>

#include "platform/foundation/Clock.h"
#include "sdk/push/PXConfig.h"
#include "sdk/push/PXHelper.h"
#include "sdk/push/PXPush.h"
#include "sdk/push/PXStore.h"
#include "sdk/push/PXTpPushClick.h"
#include "sdk/push/PXTpRecords.h"
#include "sdk/push/PXTpTokenTag.h"
#include "sdk/push/PXTpUnregister.h"
#include "tests/sdk/push/PushExchangeTesting.h"

namespace {

// Runs the three operations that need two packets, unregister, set tag and click report, against
// the fake push server. Each sends a reconnect packet with command 6 first and, once that is
// accepted, its own packet on the same connection; a refusal at either step ends in one error. The
// fixture stores an access id, a key and a token beforehand, since the operations take these from
// the app's state. Tests go through the table of kinds, so that one set of checks covers them all,
// and then look at the recorded packets, the tally and the log.
constexpr const char* kExchangeStoredToken =
    "aa112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr uint32_t kExchangeAccessId = 2100000007;
constexpr const char* kExchangeAccessKey = "K9Q2WERTY7";

// Counts the entries of the process's descriptor directory. The total includes the dot entries and
// the descriptor opened for the listing itself, so only the difference between two counts means
// anything. It is 0 if the directory cannot be opened.
size_t openDescriptors() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

class PXTpTwoPacketExchangeTest : public PushExchangeTest {
protected:
    // The base fixture is set up first; the app's id and key and the stored token are then put in
    // place for every test here.
    void SetUp() override {
        PushExchangeTest::SetUp();
        PXPush::startApp(kExchangeAccessId, std::string(kExchangeAccessKey));
        PXStore::getInstance()->saveToken(kExchangeStoredToken);
    }
};

// One kind of exchange: how to start it with the fixture's callbacks, and its command.
struct ExchangeKind {
    const char* name;
    int command;
    std::function<void(PXCallback, PXCallback)> start;
};

// The order matters: other tests pick unregister as entry 0 and the click report as entry 2.
const std::vector<ExchangeKind>& exchangeKinds() {
    static const std::vector<ExchangeKind> all = {
        {.name = "unregister",
         .command = 5,
         .start =
             [](PXCallback s, PXCallback e) {
                 auto operation =
                     PXTpUnregister::initWithSuccessCallback(std::move(s), std::move(e));
                 operation->connect();
                 // This token differs from the stored one on purpose, so that the packet shows
                 // which of the two was used.
                 operation->send(std::string("a token that is not the stored one"));
             }},
        {.name = "set tag",
         .command = 15,
         .start =
             [](PXCallback s, PXCallback e) {
                 auto operation =
                     PXTpTokenTag::initWithSuccessCallback(std::move(s), std::move(e), "vip", 1);
                 operation->connect();
                 operation->send();
             }},
        {.name = "click report",
         .command = 16,
         .start =
             [](PXCallback s, PXCallback e) {
                 // The 12 is the broadcast id and 345 the timestamp; the 1 given to send becomes
                 // the report's type.
                 auto operation =
                     PXTpPushClick::initWithSuccessCallback(std::move(s), std::move(e), 12, 345);
                 operation->connect();
                 operation->send(1);
             }},
    };
    return all;
}

}  // namespace

TEST_F(PXTpTwoPacketExchangeTest, ReconnectFirstThenTheOperationOnTheSameConnection) {
    for (const ExchangeKind& kind : exchangeKinds()) {
        SCOPED_TRACE(kind.name);
        tally_ = std::make_shared<CallbackTally>();
        const size_t before = server_.packets().size();
        kind.start(success(), error());
        ASSERT_TRUE(waitForCallbacks());
        EXPECT_EQ(tally_->successes, 1);
        EXPECT_EQ(tally_->errors, 0);

        const auto packets = server_.packets();
        // Exactly two new packets are expected, so the reconnect sits at index before and the
        // operation's own packet right after it.
        ASSERT_EQ(packets.size(), before + 2);
        EXPECT_EQ(packets[before].command, 6);
        EXPECT_EQ(packets[before + 1].command, kind.command);
        EXPECT_EQ(packets[before].connection, packets[before + 1].connection);
        auto reconnect = PXTpReconnectReq::fromData(packets[before].body);
        ASSERT_TRUE(reconnect);
        EXPECT_EQ(reconnect->tlv_token, kExchangeStoredToken);
        EXPECT_EQ(reconnect->tlv_deviceType, 1);
        // Unlike the register packet, the reconnect carries the network record with its strings
        // empty.
        ASSERT_TRUE(reconnect->tlv_mutableInfo);
        EXPECT_EQ(reconnect->tlv_mutableInfo->tlv_ssid, "");
        EXPECT_EQ(reconnect->tlv_mutableInfo->tlv_bssid, "");
        EXPECT_EQ(reconnect->tlv_mutableInfo->tlv_mac, "");
        EXPECT_EQ(reconnect->tlv_sdkVersion, "");
    }

    // The packets recorded during the loop are decoded here, one per command, to check the fields
    // special to each kind.
    auto unregister = server_.record<PXTpUnregisterReq>(5);
    ASSERT_TRUE(unregister);
    const auto& appInfo = unregister->tlv_unregInfo->tlv_appInfo;
    EXPECT_EQ(appInfo->tlv_accessId, kExchangeAccessId);
    // The digest is taken over the stored token followed by the key; the token passed to send
    // plays no part in it.
    EXPECT_EQ(appInfo->tlv_accessKey,
              PXHelper::getInstance()->md5(std::string(kExchangeStoredToken) + kExchangeAccessKey));
    EXPECT_EQ(appInfo->tlv_appCert, "");
    EXPECT_EQ(appInfo->tlv_keyEncrypted, 1);
    EXPECT_EQ(unregister->tlv_unregInfo->tlv_isUninstall, 1);
    // The seconds can be compared for equality because this test never advances the clock after
    // the packet is sent.
    EXPECT_EQ(unregister->tlv_unregInfo->tlv_timestamp, static_cast<uint32_t>(Clock::wallTime()));
    EXPECT_EQ(unregister->tlv_deviceType, 1);

    auto tag = server_.record<PXTpTokenTagReq>(15);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->tlv_accessId, kExchangeAccessId);
    EXPECT_EQ(tag->tlv_tag, "vip");
    EXPECT_EQ(tag->tlv_flag, 1);

    auto click = server_.record<PXTpPushClickReq>(16);
    ASSERT_TRUE(click);
    ASSERT_TRUE(click->tlv_msgClickList);
    ASSERT_EQ(click->tlv_msgClickList->size(), 1u);
    const auto& report = click->tlv_msgClickList->at(0);
    // A click report started this way names its message by broadcast id alone, so the message id
    // stays at its default of 0.
    EXPECT_EQ(report->tlv_msgId, 0u);
    EXPECT_EQ(report->tlv_accessId, kExchangeAccessId);
    EXPECT_EQ(report->tlv_broadcastId, 12u);
    EXPECT_EQ(report->tlv_timestamp, 345u);
    EXPECT_EQ(report->tlv_type, 1u);
}

TEST_F(PXTpTwoPacketExchangeTest, RefusalAtEitherStepGivesTheErrorOnce) {
    struct Case {
        const char* name;
        uint8_t reconnectCode, operationCode;
        bool secondSent;
    };
    const Case cases[] = {
        {.name = "reconnect refused", .reconnectCode = 2, .operationCode = 0, .secondSent = false},
        {.name = "operation refused", .reconnectCode = 0, .operationCode = 1, .secondSent = true},
    };
    for (const Case& c : cases) {
        for (const ExchangeKind& kind : exchangeKinds()) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
            tally_ = std::make_shared<CallbackTally>();
            // Both answers are set in every round because they stay in force: the refusal of the
            // reconnect would otherwise carry over into the cases where only the operation is
            // refused.
            server_.setAnswer(6, {.code = c.reconnectCode});
            server_.setAnswer(kind.command, {.code = c.operationCode});
            const size_t before = server_.packetsOf(kind.command).size();
            kind.start(success(), error());
            ASSERT_TRUE(waitForCallbacks());
            clock_.advanceBy(30);
            EXPECT_EQ(tally_->errors, 1);
            EXPECT_EQ(tally_->successes, 0);
            // A refused reconnect must keep the second packet from being sent, while a refused
            // operation has sent it once. Only the packets added in this round are counted.
            EXPECT_EQ(server_.packetsOf(kind.command).size() - before, c.secondSent ? 1u : 0u);
        }
    }
}

TEST_F(PXTpTwoPacketExchangeTest, OutcomesWithoutAReplyOrAPacket) {
    {
        SCOPED_TRACE("success without a success callback runs nothing");
        // No callback will tell when this exchange is over, so its end is taken from a new
        // finishing line in the log.
        const size_t finished = logCount("[pxpush]Finished.");
        exchangeKinds()[2].start(nullptr, error());
        ASSERT_TRUE(clock_.runUntil([&] { return logCount("[pxpush]Finished.") > finished; }));
        clock_.settle();
        EXPECT_EQ(tally_->total(), 0);
    }
    {
        SCOPED_TRACE("no tag: reported before connecting");
        const size_t connections = server_.connections();
        auto operation = PXTpTokenTag::initWithSuccessCallback(success(), error(), std::nullopt, 1);
        // A missing tag makes connect return false. The send that follows must neither open a
        // connection nor report a second error, which the 30 seconds below would bring out.
        EXPECT_FALSE(operation->connect());
        operation->send();
        ASSERT_TRUE(waitForCallbacks());
        clock_.advanceBy(30);
        EXPECT_EQ(tally_->errors, 1);
        EXPECT_TRUE(log_.contains("[pxwarn]tag's value is nil"));
        EXPECT_EQ(server_.connections(), connections);
        // No disconnection follows a socket that never connected: the exchange lets go
        // of its socket and of itself at once.
        const std::weak_ptr<PXAsyncSocket> socket = operation->socket();
        // The weak pointer does not keep the socket alive, so it expires only if this handle was
        // the last thing holding the exchange.
        operation.reset();
        EXPECT_TRUE(socket.expired());
    }
    {
        SCOPED_TRACE("unregister without a stored token");
        tally_ = std::make_shared<CallbackTally>();
        // The start function still passes a token to send, but the digest needs the stored one, so
        // deleting that is enough to make the exchange fail.
        PXStore::getInstance()->delToken();
        exchangeKinds()[0].start(success(), error());
        ASSERT_TRUE(waitForCallbacks());
        EXPECT_EQ(tally_->errors, 1);
        EXPECT_TRUE(log_.contains("[pxpuh error]md5 value is nil"));
        EXPECT_TRUE(server_.packetsOf(5).empty());
    }
    {
        SCOPED_TRACE("silent service after the reconnect");
        tally_ = std::make_shared<CallbackTally>();
        // Only command 16 goes unanswered; the reconnect is still accepted, so the wait that runs
        // out is the one for the second reply.
        server_.setAnswer(16, {.delivery = FakePushServer::Delivery::Silent});
        const NSTimeInterval start = Clock::now();
        exchangeKinds()[2].start(success(), error());
        ASSERT_TRUE(clock_.runUntil([&] { return !server_.packetsOf(16).empty(); }));
        // The reply's read, and its time-out, start just after the write the service saw:
        // time moves a second at a time until the exchange gives up.
        for (int i = 0; i < 60 && tally_->total() == 0; ++i) clock_.advanceBy(1);
        ASSERT_TRUE(waitForCallbacks());
        EXPECT_EQ(tally_->errors, 1);
        // Only a lower bound is checked: the 20 seconds count from the second read, which starts
        // later than the exchange.
        EXPECT_GE(tally_->times.at(0), start + 20);
    }
}

// Each exchange lets go of its socket when it ends: a hundred leave no descriptor behind.
TEST_F(PXTpTwoPacketExchangeTest, HundredClickReportsInARow) {
    exchangeKinds()[2].start(success(),
                             error());  // the kit's threads and their descriptors start here
    ASSERT_TRUE(waitForCallbacks());
    // The first connection has to be closed before the baseline is taken, or its descriptors would
    // be counted in it and hide a leak of the same size.
    ASSERT_TRUE(clock_.runUntil([&] { return server_.closedConnections() == 1; }));
    const size_t descriptors = openDescriptors();
    constexpr int kReports = 100;
    // One slot per report: a success adds 1 and an error 1000. Exactly 1 therefore means one
    // success and nothing else, while 2 would be a repeated success and 1001 one of each. The
    // callbacks refer to this vector, so it must outlive the exchanges.
    std::vector<int> calls(kReports, 0);
    for (int i = 0; i < kReports; ++i) {
        // The loop does not wait between starts, so many exchanges can be open at once. The index
        // doubles as the broadcast id.
        auto operation = PXTpPushClick::initWithSuccessCallback(
            [&calls, i] { ++calls[i]; }, [&calls, i] { calls[i] += 1000; }, i, 345);
        operation->connect();
        operation->send(2);
    }
    ASSERT_TRUE(clock_.runUntil(
        [&] {
            // Having every callback is not enough, since a connection may close after its callback
            // has run. The wait also asks for 101 closed connections, the hundred and the one from
            // the first report.
            return std::all_of(calls.begin(), calls.end(), [](int n) { return n != 0; }) &&
                   server_.closedConnections() == kReports + 1;
        },
        30));
    clock_.settle();
    // The wait above accepts any nonzero slot; this is where errors and repeated callbacks are
    // told from single successes.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 1), kReports);
    EXPECT_EQ(server_.packetsOf(16).size(), size_t(kReports) + 1);
    EXPECT_EQ(openDescriptors(), descriptors);
}
