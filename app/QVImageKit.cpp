#include "app/QVImageKit.h"

#include "platform/foundation/NSLog.h"

std::optional<Data> QVImageKit::getCompressedImageData(const UIImage& image,
                                                       int64_t maxDataLength) {
    std::optional<Data> data = image.JPEGRepresentation(0.5);
    if (data && static_cast<int64_t>(data->length()) > maxDataLength)
        data = image.JPEGRepresentation(0.3);
    if (!data) return std::nullopt;
    NSLog("image compressed data length: %ld", static_cast<long>(data->length()));
    return data;
}
