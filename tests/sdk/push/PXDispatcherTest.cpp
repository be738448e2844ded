// Groups: the request body (plain below 256 bytes, gzip from 256, too long); the
// exchange against a loopback server (headers, reply flags, failed statuses, short
// replies); the "TOKEN" send and its keychain markers; splitSpeedString.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSLog.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "sdk/push/PXDispatcher.h"
#include "sdk/push/PXHelper.h"
#include "sdk/push/PXServiceSettings.h"
#include "sdk/push/PXSetting.h"
#include "sdk/push/PXStore.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

std::string reply(std::string_view body, int status = 200) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// A reply body: the flag, two length bytes and the payload (gzip-compressed for flag 6).
std::string framedReply(uint8_t flag, const std::string& text) {
    std::string payload = text;
    // The flag's 2 bit means gzip, so 6 (4 + 2) compresses and 4 or 0 leaves the text as it is.
    if (flag & 2) {
        Data gzip;
        EXPECT_EQ(PXHelper::GZip(Data::fromString(text), &gzip), 0);
        payload = gzip.toString();
    }
    std::string body(1, static_cast<char>(flag));
    // The length counts the payload after compression, high byte first: 300 bytes become 0x01
    // 0x2c. Only 16 bits fit, so payloads must stay below 65536 bytes.
    body += static_cast<char>(payload.size() >> 8);
    body += static_cast<char>(payload.size() & 0xff);
    return body + payload;
}

// Uses zlib directly, so the code under test does not check its own compression. Window bits 31
// are 15 for the largest window plus 16 for a gzip wrapper. Output is limited to 65536 bytes, and
// a failed inflate shows only as a wrong or short text.
std::string zlibGunzip(std::string_view gzip) {
    z_stream stream{};
    inflateInit2(&stream, 31);
    std::string out(1 << 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// Drives the shared dispatcher against a local server, with reachability simulated. The address
// override and the simulated flags would outlast a test, so TearDown puts the former address back
// and ends the simulation.
class PXDispatcherTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        PXSetting::getInstance()->enableDebug(true);
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
        previousAddress_ = PXServiceSettings::setOverride(
            PXServiceSettings::kHTTPRegistrationAddress, server_.url("/register"));
    }
    void TearDown() override {
        PXServiceSettings::setOverride(PXServiceSettings::kHTTPRegistrationAddress,
                                       previousAddress_);
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        VirtualTimeTest::TearDown();
    }
    PXDispatcher& dispatcher() { return *PXDispatcher::getInstance(); }
    // Queues a send and waits until it has run.
    void send(const std::string& request, const std::string& type) {
        dispatcher().pxSend(request, type);
        // The empty block works as a barrier: it runs after the send queued ahead of it, which
        // needs the queue to run its blocks in order.
        dispatcher().queue()->sync([] {});
    }
    // Calls pxRequest straight on the test's thread, past the queue and the token markers that
    // send() goes through.
    bool exchange(std::string_view request, std::optional<std::string>* text) {
        return dispatcher().pxRequest(server_.url("/register"), request, text);
    }

    TemporaryDevice device_;
    RawHTTPServer server_;
    std::optional<std::string> previousAddress_;
};

}  // namespace

TEST_F(PXDispatcherTest, ShortTextsGoPlainLongerOnesCompressed) {
    server_.setResponder([](const RawHTTPServer::Request&) { return reply(""); });
    std::optional<std::string> text = "untouched";
    const std::string shortText(255, 's'), longText(256, 'l');
    ASSERT_TRUE(exchange(shortText, &text));
    ASSERT_TRUE(exchange(longText, &text));
    EXPECT_EQ(text, std::nullopt);  // an empty reply: no text, and a success

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.head.substr(0, 15), "POST /register ");
        EXPECT_EQ(request.header("Content-Type"), "json");
        EXPECT_EQ(request.header("Connection"), "keep-alive");
    }
    // The explicit size 3 keeps the NUL in the middle, which would otherwise end the string. The
    // header is flag 4, then 0x00ff for the 255 bytes of text.
    EXPECT_EQ(requests[0].body, std::string("\x04\x00\xff", 3) + shortText);
    const std::string& gzip = requests[1].body;
    ASSERT_GT(gzip.size(), 3u);
    EXPECT_EQ(gzip[0], 6);
    // Without the casts, a byte of 0x80 or more would turn negative where char is signed and spoil
    // the sum. The length leaves out the 3 header bytes.
    EXPECT_EQ((uint8_t(gzip[1]) << 8 | uint8_t(gzip[2])), gzip.size() - 3);
    EXPECT_EQ(zlibGunzip(gzip.substr(3)), longText);
}

TEST_F(PXDispatcherTest, PayloadsThatCannotFitTheLengthAreRefused) {
    // Random digits compress to about half: 200,000 of them stay far above 65,535 bytes.
    std::mt19937 random(7);
    // The fixed seed gives the same text on each run. A random digit carries about 3.3 bits, so
    // 200,000 need some 83,000 bytes even at best, more than two length bytes can state.
    std::string text(200000, '0');
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    LogCapture log;
    std::optional<std::string> out;
    EXPECT_FALSE(exchange(text, &out));
    EXPECT_TRUE(log.contains("too long"));
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PXDispatcherTest, RepliesAreReadByTheirFlag) {
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        // What the output holds afterwards: nullopt for a success without text, and "untouched",
        // the starting value, where a failure must leave it alone.
        std::optional<std::string> text;
        const char* log;
    };
    const std::string json = R"({"st":0,"msg":"fine"})";
    // The mismatched gzip case builds a plain frame and swaps its first byte from 4 to 6, so
    // decompression is given JSON. The last case is one byte short of the three-byte header.
    const Case cases[] = {
        {.name = "gzip payload",
         .reply = reply(framedReply(6, json)),
         .ok = true,
         .text = json,
         .log = "zip is true"},
        {.name = "plain payload",
         .reply = reply(framedReply(4, json)),
         .ok = true,
         .text = json,
         .log = nullptr},
        {.name = "no payload flag",
         .reply = reply(framedReply(0, json)),
         .ok = true,
         .text = std::nullopt,
         .log = nullptr},
        {.name = "gzip flag on plain bytes",
         .reply = reply(framedReply(4, json).replace(0, 1, "\x06")),
         .ok = false,
         .text = "untouched",
         .log = "Failed to gzip data."},
        {.name = "status 500",
         .reply = reply("broken", 500),
         .ok = false,
         .text = "untouched",
         .log = "Receive invalid response:500"},
        {.name = "two bytes",
         .reply = reply(std::string("\x04\x00", 2)),
         .ok = false,
         .text = "untouched",
         .log = "Receive invalid response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setResponder([&](const RawHTTPServer::Request&) { return c.reply; });
        LogCapture log;
        std::optional<std::string> text = "untouched";
        EXPECT_EQ(exchange("{}", &text), c.ok);
        EXPECT_EQ(text, c.text);
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
    }
    std::optional<std::string> text;
    LogCapture log;
    // Relies on nothing listening on port 1, so the connection itself fails and there is no
    // response to judge.
    EXPECT_FALSE(dispatcher().pxRequest("http://127.0.0.1:1/", "{}", &text));
    EXPECT_TRUE(log.contains("Failed to send request for reason:"));
}

TEST_F(PXDispatcherTest, AcceptedTokenIsRememberedAndNotSentAgain) {
    server_.setResponder(
        [](const RawHTTPServer::Request&) { return reply(framedReply(4, R"({"st":0})")); });
    auto store = PXStore::getInstance();
    send(R"({"token":"t"})", "TOKEN");
    EXPECT_TRUE(store->ifDeviceTokenRegistered());
    EXPECT_EQ(server_.requests().size(), 1u);
    LogCapture log;
    // The st of 0 in the first reply set the marker, so this identical send must stop before the
    // network and the request count stays at 1.
    send(R"({"token":"t"})", "TOKEN");
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_TRUE(log.contains("device token is already registered"));
    // Another send type is not held back by the marker.
    send("{}", "TAG");
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(PXDispatcherTest, ThreeRefusalsEndTheTokenSends) {
    server_.setResponder(
        [](const RawHTTPServer::Request&) { return reply(framedReply(4, R"({"st":5})")); });
    auto store = PXStore::getInstance();
    // Each reply with st 5 adds one to the retry count. At 3 the next send is held back, giving 3
    // requests for 4 attempts.
    for (int attempt = 1; attempt <= 4; ++attempt) send("{}", "TOKEN");
    EXPECT_EQ(server_.requests().size(), 3u);
    EXPECT_EQ(store->getDeviceTokenRetryNum(), 3);
    EXPECT_FALSE(store->ifDeviceTokenRegistered());

    // A failed exchange or an unreadable reply changes nothing.
    store->saveDeviceTokenRetryNum(Value("1"));
    // The count was set back to 1, below the limit, so both sends go out: 3 earlier requests plus
    // 2 make 5. Had either been counted as a refusal, the count would no longer be 1.
    for (const std::string& body : {reply("", 500), reply(framedReply(4, "not json"))}) {
        server_.setResponder([&](const RawHTTPServer::Request&) { return body; });
        send("{}", "TOKEN");
    }
    EXPECT_EQ(server_.requests().size(), 5u);
    EXPECT_EQ(store->getDeviceTokenRetryNum(), 1);
}

TEST_F(PXDispatcherTest, NoNetworkSendsNothing) {
    // Replaces the reachable flags from SetUp with an empty set, which the dispatcher has to take
    // as no network.
    SCNetworkReachability::setSimulatedFlags(SCNetworkReachabilityFlags{});
    LogCapture log;
    send("{}", "TOKEN");
    EXPECT_TRUE(log.contains("no active network."));
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PXDispatcherTest, SplitSpeedString) {
    // Semicolons part the entries and a comma parts host from port; the order is kept.
    EXPECT_EQ(PXDispatcher::splitSpeedString("a.example,8080;10.0.0.2,81"),
              (std::vector<std::string>{"http://a.example:8080", "http://10.0.0.2:81"}));
    // The two empty entries after "h,1" are skipped rather than turned into addresses without a
    // host.
    EXPECT_EQ(PXDispatcher::splitSpeedString("h,1;;"), std::vector<std::string>{"http://h:1"});
    EXPECT_EQ(PXDispatcher::splitSpeedString(""), std::vector<std::string>{});
}
