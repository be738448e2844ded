/*
 * Decodes image bytes after checking their content type, with GIF data sent to the animated
 * decoder and the rest turned into a single bitmap. The decoder and the separate orientation query
 * share one helper, which reads the properties of the first image in the source.
 */
#include "images/NSData+ImageContentType.h"
#include "images/UIImage+GIF.h"
#include "images/UIImage+MultiFormat.h"
#include "platform/graphics/CGImageSource.h"

namespace {
UIImageOrientation orientationOf(const CGImageSource& source) {
    const std::optional<CGImageProperties> properties = source.copyPropertiesAtIndex(0);
    if (!properties || !properties->orientation) return UIImageOrientationUp;
    return wi_exifOrientationToiOSOrientation(*properties->orientation);
}
}  // namespace

std::shared_ptr<UIImage> wi_imageWithData(const Data& data) {
    if (wi_contentTypeForImageData(data) == "image/gif") return wi_animatedGIFWithData(data);
    // One source for the pixels and the orientation, so the bytes are parsed once.
    auto source = CGImageSource::createWithData(data, UIImage::kMaxPixelCount);
    std::shared_ptr<CGImage> bitmap = source->createImageAtIndex(0);
    // Checked before the orientation is read, since a source without a first bitmap yields no
    // image at all.
    if (!bitmap) return nullptr;
    return UIImage::imageWithCGImage(std::move(bitmap), 1, orientationOf(*source));
}

UIImageOrientation wi_imageOrientationFromImageData(const Data& data) {
    auto source = CGImageSource::createWithData(data, UIImage::kMaxPixelCount);
    return orientationOf(*source);
}

UIImageOrientation wi_exifOrientationToiOSOrientation(int32_t exifOrientation) {
    return UIImage::orientationFromEXIF(exifOrientation);
}
