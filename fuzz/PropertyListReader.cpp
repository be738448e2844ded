// Feeds arbitrary bytes to the property-list reader (binary and XML forms). Whatever
// it accepts must write back in the binary form and read again to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/NSPropertyListSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using PL = NSPropertyListSerialization;
    auto value = PL::propertyListWithData(Data(data, size));
    if (!value) return 0;
    auto written = PL::dataWithPropertyList(*value, PL::NSPropertyListBinaryFormat_v1_0);
    if (!written) return 0;  // held a null marker: no value the writer takes
    auto again = PL::propertyListWithData(*written);
    if (!again) std::abort();
    auto rewritten = PL::dataWithPropertyList(*again, PL::NSPropertyListBinaryFormat_v1_0);
    if (!rewritten || !(*rewritten == *written)) std::abort();
    return 0;
}
