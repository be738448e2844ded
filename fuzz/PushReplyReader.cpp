// Feeds random chunks to the push reply reader: the first bytes of the input choose where
// the rest is cut. The reader never holds more than one packet of at most 65,535 bytes,
// a complete reply is exactly the length its frame says, and nothing crashes.
#include <cstdint>
#include <cstdlib>

#include "sdk/push/PXTpReplyReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t cutCount = data[0] % 8;
    if (size < 1 + cutCount) return 0;
    const uint8_t* cuts = data + 1;
    const uint8_t* bytes = data + 1 + cutCount;
    const size_t length = size - 1 - cutCount;

    PXTpReplyReader reader;
    size_t at = 0;
    for (size_t i = 0; at < length; ++i) {
        size_t take = i < cutCount ? size_t(cuts[i]) * 37 + 1 : length - at;
        if (take > length - at) take = length - at;
        const PXTpReplyReader::State state = reader.append(Data(bytes + at, take));
        at += take;
        if (reader.reply().length() > PXTpReplyReader::kMaxPacketLength) std::abort();
        if (state == PXTpReplyReader::State::Complete) {
            const Data& reply = reader.reply();
            const size_t total = (size_t(reply.bytes()[6]) << 24) |
                                 (size_t(reply.bytes()[7]) << 16) |
                                 (size_t(reply.bytes()[8]) << 8) | reply.bytes()[9];
            if (reply.length() != total || total < PXTpReplyReader::kMinPacketLength) std::abort();
        }
        if (state == PXTpReplyReader::State::Failed && !reader.reply().empty()) std::abort();
    }
    return 0;
}
