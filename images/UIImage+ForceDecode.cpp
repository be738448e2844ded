#include "images/UIImage+ForceDecode.h"

#include "platform/graphics/CGContext.h"

std::shared_ptr<UIImage> decodedImageWithImage(const std::shared_ptr<UIImage>& image) {
    if (!image || !image->images().empty()) return image;
    const std::shared_ptr<::CGImage>& source = image->CGImage();
    const size_t width = source->width();
    const size_t height = source->height();
    const std::shared_ptr<CGColorSpace> space = CGColorSpace::createDeviceRGB();

    CGBitmapInfo info = source->bitmapInfo();
    const uint32_t alpha = info & kCGBitmapAlphaInfoMask;
    const bool hasAlpha = !(alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipLast ||
                            alpha == kCGImageAlphaNoneSkipFirst);
    // An RGB bitmap context takes no plain "none": ask for the opaque layout it has, and
    // for alpha in the layout it draws fastest.
    if (alpha == kCGImageAlphaNone && space->numberOfComponents() > 1) {
        info = (info & ~kCGBitmapAlphaInfoMask) | kCGImageAlphaNoneSkipFirst;
    } else if (hasAlpha && space->numberOfComponents() == 3) {
        info = (info & ~kCGBitmapAlphaInfoMask) | kCGImageAlphaPremultipliedFirst;
    }

    auto context = CGBitmapContext::create(width, height, source->bitsPerComponent(), 0, space,
                                           info);
    if (!context) return image;
    context->drawImage(CGRect::make(0, 0, static_cast<CGFloat>(width),
                                    static_cast<CGFloat>(height)),
                       *source);
    std::shared_ptr<::CGImage> decoded = context->createImage();
    if (!decoded) return image;
    return UIImage::imageWithCGImage(std::move(decoded), image->scale(), image->imageOrientation());
}
