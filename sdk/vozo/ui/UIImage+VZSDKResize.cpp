/*
 * Crops, scales, rotates and fills images, and reads image sizes from files. The resizing
 * functions end in vzsdkRedraw, which draws the raw bitmap and therefore needs an explicit
 * transform to turn it upright; the functions that draw through UIImage leave orientation to the
 * platform. Sizes are in points where a function multiplies by the image's scale or opens a
 * context with one, and in pixels where it works on the bitmap directly. Most failures to make a
 * bitmap come back as nullptr.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "sdk/vozo/ui/UIImage+VZSDKResize.h"

namespace {

// True for the orientations that show the bitmap turned by a quarter, where shown width and height
// are the stored height and width: a 400 by 300 bitmap is shown as 300 by 400.
bool vzsdkIsTransposed(UIImageOrientation orientation) {
    return orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight ||
           orientation == UIImageOrientationLeftMirrored ||
           orientation == UIImageOrientationRightMirrored;
}

// The image a context holds, at scale 1 and orientation up.
std::shared_ptr<UIImage> vzsdkImageOf(const std::shared_ptr<CGImage>& bitmap) {
    if (!bitmap) return nullptr;
    return UIImage::imageWithCGImage(bitmap, 1, UIImageOrientationUp);
}

// Draws the raw bitmap into a new context of newSize pixels and returns it upright at scale 1. A
// null backgroundColor pointer means an opaque result on white; otherwise the result has an alpha
// channel and starts from that colour. The transform has to fit newSize and the choice of
// drawTransposed.
std::shared_ptr<UIImage> vzsdkRedraw(const UIImage& image, CGSize newSize,
                                     const CGAffineTransform& transform, bool drawTransposed,
                                     CGInterpolationQuality quality,
                                     const std::shared_ptr<CGColor>* backgroundColor) {
    const CGRect newRect = CGRect::make(0, 0, newSize.width, newSize.height).integral();
    // For quarter-turned images the bitmap is drawn into a rectangle with swapped sides, which the
    // transform's rotation then lays exactly over newRect.
    const CGRect transposedRect = CGRect::make(0, 0, newRect.size.height, newRect.size.width);
    auto context = CGBitmapContext::create(
        static_cast<size_t>(newRect.size.width), static_cast<size_t>(newRect.size.height), 8,
        static_cast<size_t>(newRect.size.width) * 4, CGColorSpace::createDeviceRGB(),
        backgroundColor ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNoneSkipFirst);
    if (!context) return nullptr;
    if (backgroundColor) {
        context->setFillColorWithColor(*backgroundColor);
    } else {
        context->setRGBFillColor(1, 1, 1, 1);
    }
    // The fill comes before the transform; afterwards newRect would be moved or turned and could
    // leave part of the context unfilled.
    context->fillRect(newRect);
    context->concatCTM(transform);
    context->setInterpolationQuality(quality);
    context->drawImage(drawTransposed ? transposedRect : newRect, *image.CGImage());
    return vzsdkImageOf(context->createImage());
}

}  // namespace

// The rectangle is in points along the axes of the stored bitmap; the orientation is passed on to
// the result but not applied to the rectangle. At scale 2, (10, 20, 30, 40) cuts the pixels (20,
// 40, 60, 80).
std::shared_ptr<UIImage> vzsdk_croppedImage(const UIImage& image, const CGRect& rect) {
    const CGFloat s = image.scale();
    auto part = image.CGImage()->createWithImageInRect(CGRect::make(
        rect.origin.x * s, rect.origin.y * s, rect.size.width * s, rect.size.height * s));
    if (!part) return nullptr;
    return UIImage::imageWithCGImage(part, image.scale(), image.imageOrientation());
}

// Builds the transform that makes a raw bitmap upright in a context of newSize. Each added step
// acts on the drawn points before the earlier ones, so the mirroring of the second switch comes
// first, then the rotation, then the shift back into the context. For Left, a point (x, y) becomes
// (-y, x) and then (w - y, x). Sideways orientations expect the drawing rectangle to be h wide and
// w high.
CGAffineTransform vzsdk_transformForOrientation(const UIImage& image, CGSize newSize) {
    const CGFloat w = newSize.width, h = newSize.height;
    CGAffineTransform t = CGAffineTransformIdentity;
    switch (image.imageOrientation()) {
        case UIImageOrientationDown:
        case UIImageOrientationDownMirrored:
            t = t.translate(w, h).rotate(std::numbers::pi);
            break;
        case UIImageOrientationLeft:
        case UIImageOrientationLeftMirrored:
            t = t.translate(w, 0).rotate(std::numbers::pi / 2);
            break;
        case UIImageOrientationRight:
        case UIImageOrientationRightMirrored:
            t = t.translate(0, h).rotate(-std::numbers::pi / 2);
            break;
        default:
            break;
    }
    switch (image.imageOrientation()) {
        case UIImageOrientationUpMirrored:
        case UIImageOrientationDownMirrored:
            t = t.translate(w, 0).scale(-1, 1);
            break;
        case UIImageOrientationLeftMirrored:
        case UIImageOrientationRightMirrored:
            // Shifts by h, not w, because the mirroring acts inside the transposed rectangle,
            // whose width is h.
            t = t.translate(h, 0).scale(-1, 1);
            break;
        default:
            break;
    }
    return t;
}

std::shared_ptr<UIImage> vzsdk_resizedImage(const UIImage& image, CGSize newSize,
                                            const CGAffineTransform& transform, bool drawTransposed,
                                            CGInterpolationQuality quality) {
    return vzsdkRedraw(image, newSize, transform, drawTransposed, quality, nullptr);
}

std::shared_ptr<UIImage> vzsdk_resizedImage(const UIImage& image, CGSize newSize,
                                            const CGAffineTransform& transform, bool drawTransposed,
                                            CGInterpolationQuality quality,
                                            const std::shared_ptr<CGColor>& backgroundColor) {
    // Passes the address of the reference, so this overload takes the alpha path whatever the
    // colour pointer holds.
    return vzsdkRedraw(image, newSize, transform, drawTransposed, quality, &backgroundColor);
}

std::shared_ptr<UIImage> vzsdk_resizedImage(const UIImage& image, CGSize newSize,
                                            CGInterpolationQuality quality) {
    return vzsdk_resizedImage(image, newSize, vzsdk_transformForOrientation(image, newSize),
                              vzsdkIsTransposed(image.imageOrientation()), quality);
}

std::shared_ptr<UIImage> vzsdk_resizedImage(const UIImage& image, CGSize newSize,
                                            CGInterpolationQuality quality,
                                            const std::shared_ptr<CGColor>& backgroundColor) {
    return vzsdk_resizedImage(image, newSize, vzsdk_transformForOrientation(image, newSize),
                              vzsdkIsTransposed(image.imageOrientation()), quality,
                              backgroundColor);
}

// Scales to fill or fit the bounds with the proportions kept. A 400 by 300 image in bounds of 100
// by 100 has the ratios 0.25 and 0.333: fill gives 133 by 100, fit gives 100 by 75. Fill does not
// crop, so one side may exceed the bounds. Other modes raise an exception.
std::shared_ptr<UIImage> vzsdk_resizedImageWithContentMode(const UIImage& image, int contentMode,
                                                           CGSize bounds,
                                                           CGInterpolationQuality quality) {
    const CGSize size = image.size();
    const CGFloat horizontal = bounds.width / size.width;
    const CGFloat vertical = bounds.height / size.height;
    CGFloat ratio = 0;
    if (contentMode == kVZSDKContentModeScaleAspectFill) {
        ratio = std::max(horizontal, vertical);
    } else if (contentMode == kVZSDKContentModeScaleAspectFit) {
        ratio = std::min(horizontal, vertical);
    } else {
        NSException::raise(NSInvalidArgumentException,
                           NSString::format("Unsupported content mode: %d", contentMode));
    }
    // Whole numbers keep newSize equal to the integral context size in vzsdkRedraw, so the
    // orientation transform, which is computed from newSize, lines up with the context.
    const CGSize newSize{std::round(static_cast<float>(size.width * ratio)),
                         std::round(static_cast<float>(size.height * ratio))};
    return vzsdk_resizedImage(image, newSize, quality);
}

// Fills the target completely and cuts off the overflow evenly on both sides. For 400 by 300 into
// 100 by 100 the factor is 0.333, the drawing is 133.3 by 100 and starts at x = -16.7, so the
// context clips 16.7 from the left and the right. With equal factors the origin stays at zero.
std::shared_ptr<UIImage> vzsdk_imageByScalingAndCroppingForSize(const UIImage& image,
                                                                CGSize target) {
    const CGSize size = image.size();
    CGRect thumbnail = CGRect::make(0, 0, target.width, target.height);
    if (!(size == target)) {
        const CGFloat widthFactor = target.width / size.width;
        const CGFloat heightFactor = target.height / size.height;
        const CGFloat factor = std::max(widthFactor, heightFactor);
        thumbnail.size = {size.width * factor, size.height * factor};
        if (widthFactor > heightFactor) {
            thumbnail.origin.y = (target.height - thumbnail.size.height) / 2;
        } else if (widthFactor < heightFactor) {
            thumbnail.origin.x = (target.width - thumbnail.size.width) / 2;
        }
    }
    // Scale 1 makes the result's pixel size equal the target; the context is not opaque, so
    // transparency survives.
    UIGraphics::beginImageContextWithOptions(target, false, 1);
    image.drawInRect(thumbnail);
    // The image must be taken before the context is ended, since it is read from the current
    // context.
    std::shared_ptr<UIImage> result = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    if (!result) NSLog("could not scale image");
    return result;
}

// Makes a thumbnail straight from the file, its longer side limited to maxSize pixels and its
// proportions kept.
std::shared_ptr<UIImage> vzsdk_resizeImageToMaxSize(double maxSize, const std::string& sourcePath) {
    auto source = CGImageSource::createWithURL(NSURL::fileURLWithPath(sourcePath));
    if (!source) return nullptr;
    CGImageSource::ThumbnailOptions options;
    // Turns the pixels according to the file's stored orientation, so the image made below needs
    // none of its own.
    options.createThumbnailWithTransform = true;
    // Without this, a small thumbnail embedded in the file could be returned instead of one made
    // from the full image.
    options.createThumbnailFromImageAlways = true;
    options.thumbnailMaxPixelSize = static_cast<float>(maxSize);
    auto thumbnail = source->createThumbnailAtIndex(0, options);
    return thumbnail ? UIImage::imageWithCGImage(thumbnail) : nullptr;
}

std::shared_ptr<UIImage> vzsdk_resizedImageWithCompressionLevelHighResolution(
    const UIImage& image) {
    const CGSize size = image.size();
    // An image within 1600 on both sides gets its own size as bounds, hence ratio 1, but is still
    // redrawn upright, on white and at scale 1. A larger one is fitted: 3200 by 2400 becomes 1600
    // by 1200.
    const CGSize bounds = size.width <= 1600 && size.height <= 1600 ? size : CGSize{1600, 1600};
    return vzsdk_resizedImageWithContentMode(image, kVZSDKContentModeScaleAspectFit, bounds,
                                             kCGInterpolationDefault);
}

// Unlike vzsdk_croppedImage, takes the rectangle in bitmap pixels and returns the cut at scale 1
// and orientation up, dropping the source's own scale and orientation.
std::shared_ptr<UIImage> vzsdk_cropImageWithSourceImage(const UIImage& source, const CGRect& rect) {
    return vzsdkImageOf(source.CGImage()->createWithImageInRect(rect));
}

// Reads only the file's image properties, without decoding the picture. The size is in pixels as
// given there, with no swap for a sideways orientation; CGSizeZero stands for an empty path or an
// unreadable image.
CGSize vzsdk_imageSizeWithoutLoadingWithPath(const std::string& path) {
    if (path.empty()) return CGSizeZero;
    auto source = CGImageSource::createWithURL(NSURL::fileURLWithPath(path));
    if (!source) return CGSizeZero;
    auto properties = source->copyPropertiesAtIndex(0);
    if (!properties) return CGSizeZero;
    return {static_cast<CGFloat>(properties->pixelWidth),
            static_cast<CGFloat>(properties->pixelHeight)};
}

std::shared_ptr<UIImage> vzsdk_imageWithPureColorBackgroundImage(
    const std::shared_ptr<CGColor>& color, CGSize size) {
    // Fractional sizes grow to whole pixels: 10.2 by 5 gives an 11 by 5 bitmap.
    const CGRect rect = CGRect::make(0, 0, size.width, size.height).integral();
    auto context = CGBitmapContext::create(
        static_cast<size_t>(rect.size.width), static_cast<size_t>(rect.size.height), 8,
        static_cast<size_t>(rect.size.width) * 4, CGColorSpace::createDeviceRGB(),
        kCGImageAlphaPremultipliedLast);
    if (!context) return nullptr;
    context->setFillColorWithColor(color);
    context->fillRect(rect);
    return vzsdkImageOf(context->createImage());
}

// Fills size with the centred image, proportions kept, at the screen's scale. A 400 by 300 image
// into 100 by 100 gives r = min(4, 3) = 3, so it is drawn 133.3 by 100 from x = -16.7.
std::shared_ptr<UIImage> vzsdk_imageWithSize(const UIImage& image, CGSize size) {
    const CGSize own = image.size();
    // These sizes serve as divisors below, directly or through r, so zeros must be turned away
    // before a context is opened.
    if (size.width <= 0 || size.height <= 0 || own.width == 0 || own.height == 0) return nullptr;
    const CGFloat screenScale = UIGraphics::mainScreenScale();
    UIGraphics::beginImageContextWithOptions(size, false, screenScale);
    const CGFloat r = std::min(own.width / size.width, own.height / size.height);
    image.drawInRect(CGRect::make((size.width - own.width / r) / 2,
                                  (size.height - own.height / r) / 2, own.width / r,
                                  own.height / r));
    std::shared_ptr<UIImage> drawn = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    if (!drawn) return nullptr;
    // Keeping the screen scale makes the result measure size in points: at scale 2, a 100 by 100
    // request holds 200 by 200 pixels.
    return UIImage::imageWithCGImage(drawn->CGImage(), screenScale, UIImageOrientationUp);
}

// Applies the transform about the image's centre on a canvas of the image's own size. Parts turned
// beyond the frame are cut off, and since the context is opaque, uncovered corners do not become
// transparent.
std::shared_ptr<UIImage> rotatedImageWithtransform(const UIImage& image,
                                                   const CGAffineTransform& transform) {
    const CGSize size = image.size();
    UIGraphics::beginImageContextWithOptions(size, true, image.scale());
    auto context = UIGraphics::getCurrentContext();
    // Steps added later act on the drawing first: the centre moves to the origin, the transform
    // applies there, and this shift moves it back.
    context->translateCTM(size.width / 2, size.height / 2);
    context->concatCTM(transform);
    context->translateCTM(-size.width / 2, -size.height / 2);
    image.drawInRect(CGRect::make(0, 0, size.width, size.height));
    std::shared_ptr<UIImage> rotated = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return rotated;
}

// Rotates on the full canvas first and then cuts, so the rectangle refers to the rotated picture
// and cannot recover what the rotation pushed out of the frame.
std::shared_ptr<UIImage> rotatedImageWithtransform(const UIImage& image,
                                                   const CGAffineTransform& transform,
                                                   const CGRect& croppedToRect) {
    std::shared_ptr<UIImage> rotated = rotatedImageWithtransform(image, transform);
    if (!rotated) return nullptr;
    // The rotated image was drawn at this scale, so the same factor turns the rectangle's points
    // into its pixels.
    const CGFloat s = image.scale();
    auto part = rotated->CGImage()->createWithImageInRect(
        CGRect::make(croppedToRect.origin.x * s, croppedToRect.origin.y * s,
                     croppedToRect.size.width * s, croppedToRect.size.height * s));
    if (!part) return nullptr;
    return UIImage::imageWithCGImage(part, s, rotated->imageOrientation());
}

// Rotates and crops in one drawing: the canvas has the crop's size, so content is clipped only
// there and not first at the image's own frame. Only the size of croppedToRect is used; which part
// shows is set by the transform, including any translation in it.
std::shared_ptr<UIImage> customRotateImageWithtransform(const UIImage& image,
                                                        const CGAffineTransform& transform,
                                                        const CGRect& croppedToRect) {
    const CGSize size = image.size();
    UIGraphics::beginImageContextWithOptions(croppedToRect.size, true, image.scale());
    auto context = UIGraphics::getCurrentContext();
    // Puts the image's centre on the canvas's centre before the transform's own shift. With a 400
    // by 300 image and a 100 by 100 crop, the point (200, 150) lands on (50, 50) under a pure
    // rotation.
    context->translateCTM(croppedToRect.size.width / 2, croppedToRect.size.height / 2);
    context->concatCTM(transform);
    context->translateCTM(-size.width / 2, -size.height / 2);
    image.drawAtPoint(CGPointZero);
    std::shared_ptr<UIImage> rotated = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return rotated;
}
