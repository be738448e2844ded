/*
 * Applies an image effect to one rectangle of a picture. Each public effect function wraps its
 * effect in a closure and hands it to applyEffectAtFrame, which cuts the rectangle out, runs the
 * closure on the piece and draws the outcome over a redrawn copy. The source image is not
 * modified. Because the effect sees only the piece, pixels outside the frame do not bleed into a
 * blur.
 */
#include <functional>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIGraphics.h"
#include "ui/UIImage+BlurredFrame.h"
#include "ui/UIImage+ImageEffects.h"

namespace {

using FrameEffect = std::function<std::shared_ptr<UIImage>(const UIImage& cutOut)>;

std::shared_ptr<UIImage> applyEffectAtFrame(const UIImage& image, const CGRect& frame,
                                            const FrameEffect& effect) {
    auto cutOut = croppedImageAtFrame(image, frame);
    // A null piece, or an effect that returns null, ends in a null overlay, so the caller gets the
    // redrawn image without an effect.
    return addImageToImage(image, cutOut ? effect(*cutOut) : nullptr, frame);
}

}  // namespace

std::shared_ptr<UIImage> croppedImageAtFrame(const UIImage& image, const CGRect& frame) {
    if (!image.CGImage()) return nullptr;
    // Cropping works on bitmap pixels while frames are in points: at scale 2 the frame (10, 20,
    // 30, 40) cuts (20, 40, 60, 80).
    const CGFloat s = image.scale();
    const CGRect pixels = CGRect::make(frame.origin.x * s, frame.origin.y * s, frame.size.width * s,
                                       frame.size.height * s);
    auto cut = image.CGImage()->createWithImageInRect(pixels);
    if (!cut) return nullptr;
    // Passing the scale on keeps the piece's size in points equal to the frame's, so it fits when
    // drawn back.
    return UIImage::imageWithCGImage(std::move(cut), s, image.imageOrientation());
}

std::shared_ptr<UIImage> addImageToImage(const UIImage& image,
                                         const std::shared_ptr<UIImage>& other,
                                         const CGRect& rect) {
    const CGSize size = image.size();
    // The context is not opaque, so transparent parts of the image survive.
    UIGraphics::beginImageContextWithOptions(size, false, image.scale());
    image.drawInRect(CGRect::make(0, 0, size.width, size.height));
    // Only the rect's origin counts here; the overlay is drawn at its own size and not stretched
    // to the rect.
    if (other) other->drawAtPoint(rect.origin);
    auto result = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return result;
}

std::shared_ptr<UIImage> applyLightBluredAtFrame(const UIImage& image, const CGRect& frame) {
    return applyLightEffectAtFrame(image, frame);
}

std::shared_ptr<UIImage> applyLightEffectAtFrame(const UIImage& image, const CGRect& frame) {
    return applyEffectAtFrame(image, frame,
                              [](const UIImage& cut) { return applyLightEffect(cut); });
}

std::shared_ptr<UIImage> applyExtraLightEffectAtFrame(const UIImage& image, const CGRect& frame) {
    return applyEffectAtFrame(image, frame,
                              [](const UIImage& cut) { return applyExtraLightEffect(cut); });
}

std::shared_ptr<UIImage> applyDarkEffectAtFrame(const UIImage& image, const CGRect& frame) {
    return applyEffectAtFrame(image, frame,
                              [](const UIImage& cut) { return applyDarkEffect(cut); });
}

std::shared_ptr<UIImage> applyTintEffectWithColorAtFrame(const UIImage& image,
                                                         const std::shared_ptr<UIColor>& tintColor,
                                                         const CGRect& frame) {
    // Capturing by reference works because the closure is called before applyEffectAtFrame returns
    // and is not kept.
    return applyEffectAtFrame(
        image, frame, [&](const UIImage& cut) { return applyTintEffectWithColor(cut, tintColor); });
}

std::shared_ptr<UIImage> applyBlurWithRadiusAtFrame(const UIImage& image, double blurRadius,
                                                    const std::shared_ptr<UIColor>& tintColor,
                                                    double saturationDeltaFactor,
                                                    const std::shared_ptr<UIImage>& maskImage,
                                                    const CGRect& frame) {
    return applyEffectAtFrame(image, frame, [&](const UIImage& cut) {
        // The mask is laid over the cut-out piece, so it spans the frame and not the whole image.
        return applyBlurWithRadius(cut, blurRadius, tintColor, saturationDeltaFactor, maskImage);
    });
}
