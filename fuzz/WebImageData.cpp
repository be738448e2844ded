// Feeds arbitrary bytes to the web image loader's decoding, as downloads and cache files
// reach it: type sniffing, the multi-format decode with its EXIF orientation and GIF
// frame timing, the scale a key names, force decoding and the aspect-fill scaling of
// animated images. Whatever decodes must keep its pixel size and orientation through
// each step; nothing may crash or read out of bounds.
// fuzz-flags: -len_control=0
#include <cstdint>
#include <cstdlib>

#include "images/NSData+ImageContentType.h"
#include "images/UIImage+ForceDecode.h"
#include "images/UIImage+GIF.h"
#include "images/UIImage+MultiFormat.h"
#include "images/WIImageCache.h"
#include "platform/graphics/CGImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Data bytes(data, size);
    const std::optional<std::string> type = wi_contentTypeForImageData(bytes);
    // The loader decodes up to UIImage::kMaxPixelCount; inputs whose header names more
    // than a small limit are left to the codecs' own targets, which test the limits, so
    // that each run here stays fast.
    constexpr size_t kMaxPixels = 1 << 20;
    auto probe = CGImageSource::createWithData(bytes, kMaxPixels);
    const size_t count = probe->count();
    if (count == 0) return 0;
    for (size_t i = 0; i < count; ++i) {
        const std::optional<CGImageProperties> properties = probe->copyPropertiesAtIndex(i);
        if (properties && properties->pixelWidth * properties->pixelHeight > kMaxPixels) return 0;
    }

    const UIImageOrientation orientation = wi_imageOrientationFromImageData(bytes);
    std::shared_ptr<UIImage> image = wi_imageWithData(bytes);
    if (!image) return 0;
    if (!type) std::abort();  // nothing decodes without a type its first bytes name
    const bool animated = !image->images().empty();
    if (animated) {
        if (image->images().size() < 2 || !(image->duration() > 0)) std::abort();
    } else if (image->imageOrientation() != orientation) {
        std::abort();
    }

    auto scaled = WIImageApplyKeyScale("http://example.com/a@2x.png", image);
    if (!scaled || scaled->images().size() != image->images().size()) std::abort();
    auto decoded = decodedImageWithImage(scaled);
    if (!decoded) std::abort();
    if (!animated) {
        if (decoded->CGImage()->width() != image->CGImage()->width() ||
            decoded->CGImage()->height() != image->CGImage()->height() ||
            decoded->imageOrientation() != image->imageOrientation() || decoded->scale() != 2)
            std::abort();
    } else {
        auto filled = wi_animatedImageByScalingAndCroppingToSize(image, CGSize{7, 5});
        if (!filled || filled->images().size() != image->images().size()) std::abort();
    }
    return 0;
}
