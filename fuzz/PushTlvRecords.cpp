// Feeds arbitrary bytes to the Tlv reader as every push protocol record and through
// list and map descriptions. Whatever decodes must encode again, and that encoding
// must decode and encode to the same bytes.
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

std::optional<PXTlvValue> decode(const uint8_t* bytes, size_t size, const PXTlvDescription& description) {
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
    LogCapture quiet;  // a failure logs three lines; keep them off the terminal
    const Data input(data, size);

    for (const PXTpRecordClass& recordClass : PXTpRecordClasses()) {
        auto record = recordClass.maker();
        if (!record->decode(input)) continue;
        const std::optional<Data> once = record->toData();
        if (!once) std::abort();
        auto again = recordClass.maker();
        if (!again->decode(*once) || again->toData() != once) std::abort();
    }

    for (const char* text : kDescriptions) {
        const PXTlvDescription description = PXTlvPair::analyzeExtStr(text);
        auto value = decode(data, size, description);
        if (!value) continue;
        const std::optional<Data> once = encode(*value);
        if (!once) std::abort();
        auto again = decode(once->bytes(), once->length(), description);
        if (!again || encode(*again) != once) std::abort();
    }
    return 0;
}
