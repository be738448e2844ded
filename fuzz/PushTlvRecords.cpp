// Feeds arbitrary bytes to the Tlv reader as a push protocol record or through a list
// or map description, the first byte choosing which. Whatever decodes must encode
// again, and that encoding must decode and encode to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/NSLog.h"
#include "sdk/push/PXTlvException.h"
#include "sdk/push/PXTpRecords.h"

namespace {

const char* const kDescriptions[] = {
    "VONSString",
    "VONSNumber",
    "VONSData",
    "VOPXTpPushMsg",
    "VVOPXAppInfo",
    "M09ONSStringONSNumber",
    "M09ONSNumberVONSData",
    "M09ONSStringM09ONSStringOPXUnregInfo",
};

std::optional<Data> encode(const PXTlvValue& value) {
    try {
        PXTlvOutputStream stream;
        stream.writeAnything(&value, 0, true);
        return stream.data();
    } catch (const NSException&) {
        return std::nullopt;
    }
}

std::optional<PXTlvValue> decode(const uint8_t* bytes, size_t size,
                                 const PXTlvDescription& description) {
    try {
        PXTlvInputStream stream(bytes, size);
        return stream.readAnything(0, true, description);
    } catch (const NSException& exception) {
        if (!PXTlvIsSerializableException(exception)) std::abort();
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    LogCapture quiet;  // a failure logs three lines; keep them off the terminal
    const auto& records = PXTpRecordClasses();
    constexpr size_t kDescriptionCount = sizeof kDescriptions / sizeof kDescriptions[0];
    const size_t choice = data[0] % (records.size() + kDescriptionCount);
    ++data;
    --size;

    if (choice < records.size()) {
        auto record = records[choice].maker();
        if (!record->decode(Data(data, size))) return 0;
        const std::optional<Data> once = record->toData();
        if (!once) std::abort();
        auto again = records[choice].maker();
        if (!again->decode(*once) || again->toData() != once) std::abort();
        return 0;
    }

    const PXTlvDescription description =
        PXTlvPair::analyzeExtStr(kDescriptions[choice - records.size()]);
    auto value = decode(data, size, description);
    if (!value) return 0;
    const std::optional<Data> once = encode(*value);
    if (!once) std::abort();
    auto again = decode(once->bytes(), once->length(), description);
    if (!again || encode(*again) != once) std::abort();
    return 0;
}
