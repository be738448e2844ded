/*
 * Chooses a MIME type by switching on the first byte, reading further only for WebP.
 */
#include <cstring>

#include "images/NSData+ImageContentType.h"

std::optional<std::string> wi_contentTypeForImageData(const Data& data) {
    // The switch reads byte 0, so empty data has to leave here.
    if (data.empty()) return std::nullopt;
    switch (data.bytes()[0]) {
        case 0xFF:
            return "image/jpeg";
        case 0x89:
            return "image/png";
        case 0x47:
            return "image/gif";
        case 0x49:
        case 0x4D:
            return "image/tiff";
        // RIFF also wraps WAV and AVI; the length test keeps both comparisons in bounds, the
        // second covering bytes 8 to 11.
        case 0x52:
            // "RIFF" <4 bytes of length> "WEBP"
            if (data.length() >= 12 && std::memcmp(data.bytes(), "RIFF", 4) == 0 &&
                std::memcmp(data.bytes() + 8, "WEBP", 4) == 0)
                return "image/webp";
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> contentTypeForImageData(const Data& data) {
    return wi_contentTypeForImageData(data);
}
