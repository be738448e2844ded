// Feeds arbitrary bytes to the JSON reader; whatever it accepts must write back and
// read again to the same value.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/NSJSONSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    NSError error;
    auto value = NSJSONSerialization::JSONObjectWithData(
        text, NSJSONSerialization::NSJSONReadingAllowFragments, &error);
    if (!value) return 0;
    auto written = NSJSONSerialization::dataWithJSONObject(
        *value, NSJSONSerialization::NSJSONWritingFragmentsAllowed);
    if (!written) std::abort();
    auto again = NSJSONSerialization::JSONObjectWithData(
        *written, NSJSONSerialization::NSJSONReadingAllowFragments);
    if (!again || !(*again == *value)) std::abort();
    return 0;
}
