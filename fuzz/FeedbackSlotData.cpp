// Feeds arbitrary bytes to the feedback library's reader of SharedUDID slots (a slot
// pasteboard is written by any app on the device): it must answer a dictionary, empty
// when the bytes hold none, and never crash.
#include <cstdint>
#include <cstdlib>

#include "sdk/feedback/FDFeedbackSharedUDID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value dictionary = FDFeedbackSharedUDID::dictionaryFromSlotData(Data(data, size));
    if (!dictionary.isDictionary()) std::abort();
    (void)dictionary["SharedUDID"].isString();
    return 0;
}
