// Feeds arbitrary bytes to what the Vozo library reads from outside: the device
// identifier's slot pasteboards (any app on the phone writes them) and Base64 text.
//
// Input: the bytes as a slot's data, read directly and through a slot pasteboard, and as
// Base64 text. A slot must read as a dictionary (empty when it holds none), and
// Base64 read back from what the library writes must give the bytes again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzDevices.h"
#include "platform/device/UIPasteboard.h"
#include "sdk/vozo/NSData+VZSDKBase64.h"
#include "sdk/vozo/VZSDKSharedUDID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDevices::usePrivate();
    const Data bytes(data, size);
    if (!VZSDKSharedUDID::dictionaryFromSlotData(bytes).isDictionary()) std::abort();

    auto slot =
        UIPasteboard::pasteboardWithName(std::string(VZSDKSharedUDID::kSlotPrefix) + "0", true);
    if (slot && slot->setData(bytes, VZSDKSharedUDID::kDomain)) {
        if (!VZSDKSharedUDID::getDictFromPasteboard(slot).isDictionary()) std::abort();
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Data read = vzsdk_dataFromBase64String(text);
    if (read.length() > size) std::abort();
    if (vzsdk_dataFromBase64String(vzsdk_base64EncodedString(bytes)) != bytes) std::abort();
    return 0;
}
