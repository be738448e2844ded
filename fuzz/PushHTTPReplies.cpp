// Feeds arbitrary bytes to the push library's reading of HTTP registration replies: the
// flag byte and payload, the capped gunzip and the JSON reader. Nothing may crash, a
// gunzip never yields more than its cap, and a JSON object read is a dictionary or an
// array.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzDevices.h"
#include "sdk/push/PXDispatcher.h"
#include "sdk/push/PXHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDevices::usePrivate();
    const Data bytes(data, size);

    Data inflated;
    if (PXHelper::GUnzip(bytes, &inflated) == 0 && inflated.length() > PXHelper::kMaxGunzipBytes)
        std::abort();

    std::optional<std::string> text;
    if (!PXDispatcher::decodeReplyBody(bytes, &text) || !text) return 0;
    if (auto object = PXHelper::getInstance()->json2Obj(*text)) {
        if (!object->isDictionary() && !object->isArray()) std::abort();
    }
    return 0;
}
