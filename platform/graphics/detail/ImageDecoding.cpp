/*
 * Shared steps of the still-image decoders: filling an optional error, refusing a size before
 * pixels are allocated, and scaling colour by alpha.
 */
#include "platform/graphics/detail/ImageDecoding.h"

#include "platform/graphics/CGImageSource.h"

void setImageError(NSError* error, int64_t code, const std::string& message) {
    if (error) *error = NSError::withDescription(CGImageErrorDomain, code, message);
}

bool imageSizeAllowed(size_t width, size_t height, size_t maxPixelCount) {
    if (width == 0 || height == 0) return false;
    if (width > CGImage::kMaxDimension || height > CGImage::kMaxDimension) return false;
    return width * height <= maxPixelCount;  // no overflow: both are below 2^15
}

void premultiplyPixels(uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 255) continue;
        // Adding 127, half the divisor, rounds to nearest: 201 at alpha 128 is 25728 / 255 =
        // 100.9, stored as 101 where plain division gives 100.
        p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
        p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
        p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
    }
}
