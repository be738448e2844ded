// Groups: packets (header bytes, random r, command bits, empty and oversized bodies);
// replies (too short, header only, result codes, what is not checked), with the
// debug log's lines.
#include <gtest/gtest.h>

#include <set>

#include "TlvTestHelpers.h"
#include "platform/foundation/NSLog.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXTlv.h"
#include "sdk/push/PXTpRecords.h"

using tlvtest::hex;
using tlvtest::hexOf;

namespace {

// Builds packets with toFullTlvData, takes replies apart with fromFullTlvData, and checks the
// bytes, the result code and the log lines. Both directions share a 17-byte header with the
// command at byte 15 and the result code at byte 16; the body follows. The fixture switches the
// debug log on before each test and off again afterwards, since that setting outlives a single
// test. The last test stays outside the fixture because it needs the log off.
class PXTlvTest : public ::testing::Test {
protected:
    void SetUp() override { PXDebugLogSetEnabled(true); }
    void TearDown() override { PXDebugLogSetEnabled(false); }
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole
    // test.
    LogCapture quiet_;  // tests that read the log open their own capture inside this one
};

}  // namespace

TEST_F(PXTlvTest, PacketOfABody) {
    std::set<uint8_t> randoms;
    for (int i = 0; i < 200; ++i) {
        const std::optional<Data> packet = PXTlv::toFullTlvData(hex("AA BB CC"), 4);
        ASSERT_TRUE(packet);
        ASSERT_EQ(packet->length(), 20u);
        const std::string text = hexOf(*packet);
        // Byte 2 is random, so the text is compared around it: characters 0 to 4 are bytes 0 and
        // 1, and character 9 begins byte 3. In the rest, 14 is the total length in hex, 17 + 3 =
        // 20.
        EXPECT_EQ(text.substr(0, 5), "50 0A");
        EXPECT_EQ(text.substr(9), "00 00 00 00 00 00 14 00 00 00 00 01 04 00 AA BB CC");
        randoms.insert(packet->bytes()[2]);
    }
    // The set is sorted, so its last element is the largest value drawn.
    EXPECT_LE(*randoms.rbegin(), 4);
    EXPECT_GT(randoms.size(), 1u);  // drawn per packet
}

TEST_F(PXTlvTest, CommandKeepsItsLowSevenBits) {
    // 0x90 is 1001 0000 in binary; without the top bit 0x10 is left, the same byte that command 16
    // gives.
    EXPECT_EQ(PXTlv::toFullTlvData(Data(), 0x90)->bytes()[15], 0x10);
    EXPECT_EQ(PXTlv::toFullTlvData(Data(), 16)->bytes()[15], 16);
}

TEST_F(PXTlvTest, EmptyBodyGivesTheHeaderAlone) {
    LogCapture log;
    // An absent body and an empty one must give the same packet.
    for (const std::optional<Data>& body : {std::optional<Data>(), std::optional<Data>(Data())}) {
        const std::optional<Data> packet = PXTlv::toFullTlvData(body, 6);
        ASSERT_TRUE(packet);
        // Starts at byte 6 to pass over the random byte; the length reads 0x11, which is 17.
        EXPECT_EQ(hexOf(packet->subdataWithRange(NSRange{6, 11})),
                  "00 00 00 11 00 00 00 00 01 06 00");
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"package Size is 17", "package Size is 17"}));
}

// The length field has 16 bits: a longer packet would carry a wrong length.
TEST_F(PXTlvTest, OversizedBodyIsRefused) {
    LogCapture log;
    // 65518 body bytes and the 17 of the header make 65535, the largest length that fits. One more
    // body byte gives 65536 and no packet.
    const std::optional<Data> largest =
        PXTlv::toFullTlvData(Data(std::vector<uint8_t>(65535 - 17, 0x61)), 4);
    ASSERT_TRUE(largest);
    EXPECT_EQ(hexOf(largest->subdataWithRange(NSRange{6, 4})), "00 00 FF FF");
    EXPECT_EQ(PXTlv::toFullTlvData(Data(std::vector<uint8_t>(65535 - 16, 0x61)), 4), std::nullopt);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "package Size is 65535",
                               "[pxpush error]tlvData is too long! package Size is 65536"}));
}

TEST_F(PXTlvTest, Replies) {
    // Ends just before the result code, so each case appends its own. The length in it stays at 17
    // even where a body follows, which shows that the reader does not compare it with the real
    // size.
    const std::string header16 = "50 0A 00 00 00 00 00 00 00 11 00 00 00 00 01 04";
    struct Case {
        const char* name;
        std::string bytes;
        uint8_t code;
        std::optional<Data> body;
        std::vector<std::string> log;
    };
    // The logged msgLen is the reply's size less 10. At 0 or below the first check stops the
    // reply; 11 and 16 bytes pass that one and fail the second; 17 bytes get through. With code 0
    // and nothing after it the body is empty but present, while code 3 gives no body.
    const Case cases[] = {
        {"empty",
         "",
         255,
         std::nullopt,
         {"[pxpush info]msgLen's length is -10", "[pxpush error]tlvData is wrong! msgLen<=0"}},
        {"10 bytes",
         "50 0A 00 00 00 00 00 00 00 0A",
         255,
         std::nullopt,
         {"[pxpush info]msgLen's length is 0", "[pxpush error]tlvData is wrong! msgLen<=0"}},
        {"11 bytes",
         "50 0A 00 00 00 00 00 00 00 0B 00",
         255,
         std::nullopt,
         {"[pxpush info]msgLen's length is 1", "[pxpush error]tlvData is wrong! tlvLen<=0"}},
        {"16 bytes",
         header16,
         255,
         std::nullopt,
         {"[pxpush info]msgLen's length is 6", "[pxpush error]tlvData is wrong! tlvLen<=0"}},
        {"17 bytes, code 0",
         header16 + " 00",
         0,
         Data(),
         {"[pxpush info]msgLen's length is 7", "[pxpush success]rspCode is 0"}},
        {"17 bytes, code 3",
         header16 + " 03",
         3,
         std::nullopt,
         {"[pxpush info]msgLen's length is 7", "[pxpush warning!]rspCode is 3"}},
        {"a body",
         header16 + " 00 0C 16 00",
         0,
         hex("0C 16 00"),
         {"[pxpush info]msgLen's length is 10", "[pxpush success]rspCode is 0"}},
        {"not starting 50 0A",
         "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 00 1C",
         0,
         hex("1C"),
         {"[pxpush info]msgLen's length is 8", "[pxpush success]rspCode is 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const Data reply = hex(c.bytes);
        // No case expects 77, so a code left unset would be noticed.
        uint8_t code = 77;
        EXPECT_EQ(PXTlv::fromFullTlvData(reply, &code), c.body);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(PXTlv::fromFullTlvData(reply, nullptr), c.body);
        const std::vector<std::string> lines = log.lines();
        // Each of the two calls logs two lines; the first call's pair is the one compared.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), c.log);
    }
    // Begins at 0 so that the 255 must come from the call.
    uint8_t code = 0;
    EXPECT_EQ(PXTlv::fromFullTlvData(nullptr, &code), std::nullopt);
    EXPECT_EQ(code, 255);
}

TEST_F(PXTlvTest, RequestTravelsThroughAPacket) {
    PXTpTokenTagReq request;
    request.tlv_accessId = 2100;
    request.tlv_tag = "vip";
    request.tlv_flag = 1;
    // The packet can be read back as a reply because its byte 16 is 0, which the reader takes as
    // the success code.
    const std::optional<Data> packet = PXTlv::toFullTlvData(request.toData(), 15);
    ASSERT_TRUE(packet);
    uint8_t code = 255;
    auto got = PXTpTokenTagReq::fromData(PXTlv::fromFullTlvData(*packet, &code));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->tlv_tag, "vip");
    EXPECT_EQ(got->tlv_flag, 1);
}

TEST(PXDebugLogTest, SilentWhileOff) {
    LogCapture log;
    // Set here as well, so the result does not depend on which test ran before.
    PXDebugLogSetEnabled(false);
    // With the log on, this call reports the package size and the next one its two lines about a
    // short reply.
    PXTlv::toFullTlvData(Data(), 4);
    PXTlv::fromFullTlvData(Data(), nullptr);
    EXPECT_TRUE(log.lines().empty());
}
