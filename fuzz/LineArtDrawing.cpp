// Feeds arbitrary bytes, read as a property list, to the reader of line drawings. Whatever
// it gives must be bounded and made only of finite points.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/NSPropertyListSerialization.h"
#include "ui/LineArtRefreshBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto drawing = NSPropertyListSerialization::propertyListWithData(Data(data, size));
    if (!drawing) return 0;
    const auto segments = lineArtSegments(*drawing);
    if (segments.size() > kMaxLineArtSegments) std::abort();
    for (const auto& s : segments)
        if (!std::isfinite(s.start.x) || !std::isfinite(s.start.y) || !std::isfinite(s.end.x) ||
            !std::isfinite(s.end.y))
            std::abort();
    return 0;
}
