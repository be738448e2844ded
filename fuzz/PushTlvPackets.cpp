// Feeds arbitrary bytes to the push reply reader: a body comes back only with result
// code 0, and is the reply less its 17-byte header; the body is then read as the
// replies the library receives.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/NSLog.h"
#include "sdk/push/PXDebugLog.h"
#include "sdk/push/PXTlv.h"
#include "sdk/push/PXTpRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LogCapture quiet;
    PXDebugLogSetEnabled(true);
    const Data reply(data, size);
    uint8_t code = 0;
    const std::optional<Data> body = PXTlv::fromFullTlvData(reply, &code);
    if (size < PXTlv::kHeaderLength) {
        if (body || code != 255) std::abort();
        return 0;
    }
    if (code != data[16] || body.has_value() != (code == 0)) std::abort();
    if (!body) return 0;
    if (body->length() != size - PXTlv::kHeaderLength) std::abort();
    (void)PXTpRegisterRsp::fromData(body);
    (void)PXTpUnregisterRsp::fromData(body);
    (void)PXTpTokenTagRsp::fromData(body);
    (void)PXTpPushClickRsp::fromData(body);
    (void)PXTpReconnectRsp::fromData(body);
    return 0;
}
