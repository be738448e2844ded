#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/graphics/UIImage.h"

// Picture compression for uploads. Class operations only; safe from any thread.
class QVImageKit {
public:
    // The picture as JPEG at quality 0.5, or, when that is longer than maxDataLength bytes,
    // at quality 0.3 whatever its length. Writes the length returned to the debug log
    // (QVLog). nullopt when the picture cannot be encoded.
    static std::optional<Data> getCompressedImageData(const UIImage& image, int64_t maxDataLength);
};
