/*
 * Encodes a picture as JPEG once, and a second time only when the first result exceeds the byte
 * limit.
 */
#include "app/QVImageKit.h"

#include "app/QVLog.h"
#include "platform/foundation/NSString.h"

std::optional<Data> QVImageKit::getCompressedImageData(const UIImage& image,
                                                       int64_t maxDataLength) {
    std::optional<Data> data = image.JPEGRepresentation(0.5);
    // The signed cast makes a negative limit count as exceeded instead of wrapping to a huge one.
    if (data && static_cast<int64_t>(data->length()) > maxDataLength)
        data = image.JPEGRepresentation(0.3);
    if (!data) return std::nullopt;
    QVLog::log(
        NSString::format("image compressed data length: %ld", static_cast<long>(data->length())));
    return data;
}
