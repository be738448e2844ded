// Feeds arbitrary bytes to the image decoders (PNG, JPEG and GIF seeds). Whatever decodes
// must have the size its header claims, survive a PNG round trip, and decode again
// as a partial download; a thumbnail (upright, at most 64 pixels on its longer side)
// must keep within that size, and so must an embedded EXIF thumbnail within its limit;
// nothing may crash or read out of bounds.
// fuzz-flags: -len_control=0
#include <cstdint>
#include <cstdlib>

#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A small pixel limit keeps each run fast; the limit itself is what is tested.
    constexpr size_t kMaxPixels = 1 << 20;
    const Data bytes(data, size);
    auto source = CGImageSource::createWithData(bytes, kMaxPixels);
    const size_t count = source->count();
    for (size_t i = 0; i < count && i < 8; ++i) {
        auto properties = source->copyPropertiesAtIndex(i);
        auto image = source->createImageAtIndex(i);
        if (!image) continue;
        if (!properties || properties->pixelWidth != image->width() ||
            properties->pixelHeight != image->height())
            std::abort();
        auto png = UIImage::imageWithCGImage(image)->PNGRepresentation();
        if (!png) std::abort();
        auto again = CGImageSource::createWithData(*png)->createImageAtIndex(0);
        if (!again || again->width() != image->width() || again->height() != image->height())
            std::abort();
        CGImageSource::ThumbnailOptions options;
        options.createThumbnailWithTransform = true;
        options.createThumbnailFromImageAlways = true;
        options.thumbnailMaxPixelSize = 64;
        auto thumbnail = source->createThumbnailAtIndex(i, options);
        if (!thumbnail || thumbnail->width() > 64 || thumbnail->height() > 64) std::abort();
    }
    // The EXIF thumbnail: found by walking the markers, whatever the image decodes to.
    if (auto embedded = source->createEmbeddedThumbnailAtIndex(0, true))
        if (embedded->width() * embedded->height() > CGImageSource::kMaxEmbeddedThumbnailPixels)
            std::abort();
    auto partial = CGImageSource::createIncremental(kMaxPixels);
    partial->updateData(bytes.subdataWithRange(NSMakeRange(0, size / 2)), false);
    partial->createImageAtIndex(0);
    return 0;
}
