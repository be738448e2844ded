// Feeds arbitrary bytes to the statistics library's readers of outside data: SharedUDID
// slot data (any app writes the slots) and the capped gunzip. The first byte chooses the
// reader. Nothing may crash, a slot reads as a dictionary (empty when damaged), and a
// gunzip never yields more than its cap.
#include <cstdint>
#include <cstdlib>

#include "sdk/lumechat/stats/LMStatHelper.h"
#include "sdk/lumechat/stats/LMStatSharedUDID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Data bytes(data + 1, size - 1);
    if (data[0] & 1) {
        if (!LMStatSharedUDID::dictionaryFromSlotData(bytes).isDictionary()) std::abort();
    } else {
        Data out;
        if (LMStatHelper::GUnzip(bytes, &out) == 0 && out.length() > LMStatHelper::kMaxGunzipBytes)
            std::abort();
    }
    return 0;
}
