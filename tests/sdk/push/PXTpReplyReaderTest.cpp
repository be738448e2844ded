// Groups: replies cut anywhere come out whole; lengths outside 17 to 65,535 and bytes
// past the end fail.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/push/PXTlv.h"
#include "sdk/push/PXTpReplyReader.h"

namespace {

// Feeds PXTpReplyReader whole, cut and malformed replies and checks its state, the bytes it asks
// for and the reply it hands out. Packets are built with command 4 around a filler body, 17 bytes
// longer than that body. The reader first wants the 10 bytes that end with the total length, then
// the rest; once complete or failed it wants none.
Data replyOfBody(size_t bodyLength) {
    return *PXTlv::toFullTlvData(Data(std::vector<uint8_t>(bodyLength, 0x5A)), 4);
}

// Feeds the packet in pieces of the given sizes (the last piece takes the rest).
PXTpReplyReader::State feedInPieces(PXTpReplyReader& reader, const Data& packet,
                                    const std::vector<size_t>& cuts) {
    size_t at = 0;
    PXTpReplyReader::State state = reader.state();
    for (size_t i = 0; at < packet.length(); ++i) {
        // A cut is limited to what is left. With cuts of 8 and 3, a 29-byte packet goes in as 8, 3
        // and 18 bytes.
        const size_t take =
            i < cuts.size() ? std::min(cuts[i], packet.length() - at) : packet.length() - at;
        state = reader.append(Data(packet.bytes() + at, take));
        at += take;
    }
    return state;
}

}  // namespace

TEST(PXTpReplyReaderTest, RepliesCutAnywhereComeOutWhole) {
    struct Case {
        const char* name;
        size_t body;
        std::vector<size_t> cuts;
    };
    // The length field is bytes 6 to 9, so a first piece of 8 splits it in half. Byte by byte
    // needs 22 cuts, for 17 plus a body of 5.
    const Case cases[] = {
        {.name = "in one piece", .body = 12, .cuts = {}},
        {.name = "frame start, then the rest", .body = 12, .cuts = {10}},
        {.name = "byte by byte", .body = 5, .cuts = std::vector<size_t>(22, 1)},
        {.name = "cut inside the length field", .body = 12, .cuts = {8, 3}},
        {.name = "header alone, no body", .body = 0, .cuts = {10}},
        {.name = "largest packet", .body = 65535 - 17, .cuts = {10, 30000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Data packet = replyOfBody(c.body);
        PXTpReplyReader reader;
        EXPECT_EQ(reader.bytesWanted(), 10u);
        EXPECT_EQ(feedInPieces(reader, packet, c.cuts), PXTpReplyReader::State::Complete);
        EXPECT_EQ(reader.reply(), packet);
        EXPECT_EQ(reader.bytesWanted(), 0u);
    }
}

TEST(PXTpReplyReaderTest, ImpossibleLengthsAndTrailingBytesFail) {
    // Writes the total most significant byte first: 65,536 becomes 00 01 00 00.
    auto frameStart = [](uint32_t total) {
        return Data({0x50, 0x0A, 0, 0, 0, 0, uint8_t(total >> 24), uint8_t(total >> 16),
                     uint8_t(total >> 8), uint8_t(total)});
    };
    struct Case {
        const char* name;
        Data bytes;
    };
    // The packet declares 20 bytes and 21 are fed in.
    Data trailing = replyOfBody(3);
    trailing.appendBytes("x", 1);
    const Case cases[] = {
        {.name = "length 16", .bytes = frameStart(16)},
        {.name = "length 0", .bytes = frameStart(0)},
        {.name = "length 65,536", .bytes = frameStart(65536)},
        {.name = "length 4 GB", .bytes = frameStart(0xFFFFFFFF)},
        {.name = "a byte after the reply", .bytes = trailing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PXTpReplyReader reader;
        EXPECT_EQ(reader.append(c.bytes), PXTpReplyReader::State::Failed);
        EXPECT_EQ(reader.bytesWanted(), 0u);
        EXPECT_TRUE(reader.reply().empty());
        // Failure is final: further bytes do not start a new reply.
        EXPECT_EQ(reader.append(Data({1, 2, 3})), PXTpReplyReader::State::Failed);
    }
}
