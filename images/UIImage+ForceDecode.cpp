#include "images/UIImage+ForceDecode.h"
#include "platform/graphics/CGImage.h"

std::shared_ptr<UIImage> decodedImageWithImage(const std::shared_ptr<UIImage>& image) {
    if (!image || !image->images().empty()) return image;
    const std::shared_ptr<::CGImage>& source = image->CGImage();
    const std::shared_ptr<CGColorSpace> space = CGColorSpace::createDeviceRGB();

    CGBitmapInfo info = source->bitmapInfo();
    const uint32_t alpha = info & kCGBitmapAlphaInfoMask;
    const bool hasAlpha = !(alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipLast ||
                            alpha == kCGImageAlphaNoneSkipFirst);
    // The bitmap info of a device-RGB drawing context for this image: such a context
    // takes no plain "none", so the opaque layout it has; and for alpha the layout it
    // draws fastest.
    if (alpha == kCGImageAlphaNone && space->numberOfComponents() > 1) {
        info = (info & ~kCGBitmapAlphaInfoMask) | kCGImageAlphaNoneSkipFirst;
    } else if (hasAlpha && space->numberOfComponents() == 3) {
        info = (info & ~kCGBitmapAlphaInfoMask) | kCGImageAlphaPremultipliedFirst;
    }

    // Every bitmap of the kit is decoded already and holds its pixels in the layout of a
    // drawing context (premultiplied ARGB32), so drawing it into a fresh bitmap context
    // would copy it byte for byte, at the cost of two full-size buffers per image. The
    // result shares the pixels under its new bitmap info instead. Opaque sources keep an
    // opaque info and transparent ones a transparent info, so the pixels always fit.
    std::shared_ptr<::CGImage> decoded = source->createCopyWithBitmapInfo(info);
    if (!decoded) return image;
    return UIImage::imageWithCGImage(std::move(decoded), image->scale(), image->imageOrientation());
}
