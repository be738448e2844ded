#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/graphics/CGImage.h"

// What every still-image decoder of the kit shares: the limits it enforces and the
// header facts it reports before any pixel memory is taken.
struct ImageDecodeOptions {
    // Images whose width x height exceeds this are refused before allocation.
    size_t maxPixelCount = 0;
    // Data may still grow (a download in progress): a cut-off image gives the rows
    // decoded so far instead of an error.
    bool allowPartial = false;
    // JPEG only: decode at 1/2, 1/4 or 1/8 of the size (each side rounded up) by scaling
    // in the DCT, which skips most of the decoder's work; 1 decodes at full size. Other
    // values, and other formats, decode at full size.
    unsigned scaleDenominator = 1;
};

struct ImageHeader {
    size_t width = 0;
    size_t height = 0;
    bool hasAlpha = false;
    size_t bitsPerComponent = 8;         // as stored (decoded pixels always have 8)
    std::string colorModel = "RGB";      // "RGB", "Gray" or "CMYK", as stored
    std::optional<int> exifOrientation;  // 1...8 as stored, when the file names one
};

// Fills an error of the image domain (see CGImageSource.h); error may be null.
void setImageError(NSError* error, int64_t code, const std::string& message);
// Whether width x height pixels are within both the kit's and the caller's limits.
bool imageSizeAllowed(size_t width, size_t height, size_t maxPixelCount);
// Converts straight-alpha B, G, R, A pixels to premultiplied, in place.
void premultiplyPixels(uint8_t* pixels, size_t count);
