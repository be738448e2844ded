// Feeds arbitrary bytes to progressive image decoding as a download delivers them: an
// incremental source is given longer and longer prefixes of the same bytes (the first
// byte sets the step), then all of them as final. A PNG or JPEG prefix that decodes must
// be as wide as the size its header states and no taller, the stated size must not change
// as more bytes come, and the final decode must match a decode of the whole data at once.
// fuzz-flags: -len_control=0
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/graphics/CGImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kMaxPixels = 1 << 20;  // as the image targets: fast runs, the limit tested
    if (size < 2) return 0;
    const size_t step = 16 + size_t(data[0]) * 8;
    const Data bytes(data + 1, size - 1);
    const std::string type = CGImageSource::typeOfData(bytes);
    const bool stillImage = type == "public.png" || type == "public.jpeg";

    auto source = CGImageSource::createIncremental(kMaxPixels);
    std::optional<std::pair<size_t, size_t>> stated;
    for (size_t length = step; length < bytes.length(); length += step) {
        source->updateData(bytes.subdataWithRange(NSMakeRange(0, length)), false);
        (void)source->status();
        const auto properties = source->copyPropertiesAtIndex(0);
        auto image = source->createImageAtIndex(0);
        if (!stillImage || !properties) continue;
        const std::pair<size_t, size_t> size2{properties->pixelWidth, properties->pixelHeight};
        if (stated && *stated != size2) std::abort();
        stated = size2;
        if (image && (image->width() != size2.first || image->height() > size2.second))
            std::abort();
    }
    source->updateData(bytes, true);
    auto whole = CGImageSource::createWithData(bytes, kMaxPixels)->createImageAtIndex(0);
    auto last = source->createImageAtIndex(0);
    if (!whole != !last) std::abort();
    if (whole && (whole->width() != last->width() || whole->height() != last->height()))
        std::abort();
    return 0;
}
