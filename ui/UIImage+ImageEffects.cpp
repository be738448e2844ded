#include <cmath>
#include <cstdio>

#include "platform/foundation/NSLog.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/vImage.h"
#include "platform/uikit/UIScreen.h"
#include "ui/UIImage+ImageEffects.h"

// How an effect is made. The image is drawn upright into a bitmap context (the input),
// a second context of the same size takes the passes' results (the output), and the
// passes run on the two contexts' pixel memory through vImage:
//  (1) blur: three box passes, input -> output -> input -> output, edges extended;
//  (2) saturation: the colour matrix, from the output into the input after a blur, from
//      the input into the output without one;
// so the effect picture lies in the input context after both, in the output context
// after either alone. The picture is then drawn over the image (clipped to the mask)
// and the tint laid over all of it in a third context.

namespace {

constexpr double kFloatEpsilon = 1.1920928955078125e-07;
constexpr double kSqrtTwoPi = 2.5066282746310002;

// An image without a bitmap has no size (the kit's size() needs the bitmap).
CGSize effectImageSize(const UIImage& image) {
    return image.CGImage() ? image.size() : CGSize{0, 0};
}

std::string effectImageDescription(const UIImage& image) {
    char text[96];
    const CGSize size = effectImageSize(image);
    std::snprintf(text, sizeof text, "<UIImage: %p> {%.0f, %.0f}", static_cast<const void*>(&image),
                  size.width, size.height);
    return text;
}

vImage_Buffer effectBufferOf(CGBitmapContext& context) {
    return vImage_Buffer{context.data(), context.height(), context.width(), context.bytesPerRow()};
}

// Opens an image context of size at scale, flipped so that y grows upwards as in a plain
// bitmap context, and answers it.
std::shared_ptr<CGBitmapContext> beginEffectContext(CGSize size, CGFloat scale) {
    UIGraphics::beginImageContextWithOptions(size, false, scale);
    auto context = std::dynamic_pointer_cast<CGBitmapContext>(UIGraphics::getCurrentContext());
    if (context) {
        context->scaleCTM(1.0, -1.0);
        context->translateCTM(0, -size.height);
    }
    return context;
}

}  // namespace

namespace ImageEffects {

uint32_t boxKernelSize(double blurRadius, double screenScale) {
    auto size =
        static_cast<uint32_t>(std::floor(blurRadius * screenScale * 3.0 * kSqrtTwoPi / 4.0 + 0.5));
    if (size % 2 == 0) size += 1;
    return size;
}

std::array<int16_t, 16> saturationMatrix(double s) {
    const double rows[16] = {
        0.0722 + 0.9278 * s,
        0.0722 - 0.0722 * s,
        0.0722 - 0.0722 * s,
        0,
        0.7152 - 0.7152 * s,
        0.7152 + 0.2848 * s,
        0.7152 - 0.7152 * s,
        0,
        0.2126 - 0.2126 * s,
        0.2126 - 0.2126 * s,
        0.2126 + 0.7873 * s,
        0,
        0,
        0,
        0,
        1,
    };
    std::array<int16_t, 16> matrix{};
    for (size_t i = 0; i < 16; ++i)
        matrix[i] = static_cast<int16_t>(std::roundf(static_cast<float>(rows[i]) * 256.0f));
    return matrix;
}

std::shared_ptr<UIColor> effectTintColor(const std::shared_ptr<UIColor>& color) {
    if (!color) return nullptr;
    const auto& cg = color->CGColor();
    if (cg && cg->numberOfComponents() == 2) {
        CGFloat white = 0, alpha = 0;
        if (color->getWhite(&white, &alpha)) return UIColor::colorWithWhite(white, 0.6);
    } else {
        CGFloat r = 0, g = 0, b = 0, a = 0;
        if (color->getRed(&r, &g, &b, &a)) return UIColor::colorWithRed(r, g, b, 0.6);
    }
    return color;
}

}  // namespace ImageEffects

std::shared_ptr<UIImage> applyLightEffect(const UIImage& image) {
    return applyBlurWithRadius(image, 30, UIColor::colorWithWhite(1.0, 0.3), 1.8, nullptr);
}

std::shared_ptr<UIImage> applyExtraLightEffect(const UIImage& image) {
    return applyBlurWithRadius(image, 20, UIColor::colorWithWhite(0.97, 0.82), 1.8, nullptr);
}

std::shared_ptr<UIImage> applyDarkEffect(const UIImage& image) {
    return applyBlurWithRadius(image, 20, UIColor::colorWithWhite(0.11, 0.73), 1.8, nullptr);
}

std::shared_ptr<UIImage> applyTintEffectWithColor(const UIImage& image,
                                                  const std::shared_ptr<UIColor>& tintColor) {
    return applyBlurWithRadius(image, 10, ImageEffects::effectTintColor(tintColor), -1.0, nullptr);
}

std::shared_ptr<UIImage> applyBlurWithRadius(const UIImage& image, double blurRadius,
                                             const std::shared_ptr<UIColor>& tintColor,
                                             double saturationDeltaFactor,
                                             const std::shared_ptr<UIImage>& maskImage) {
    const CGSize size = effectImageSize(image);
    if (size.width < 1 || size.height < 1) {
        NSLog("*** error: invalid size: (%.2f x %.2f). Both dimensions must be >= 1: %s",
              size.width, size.height, effectImageDescription(image).c_str());
        return nullptr;
    }
    if (!image.CGImage()) {
        NSLog("*** error: image must be backed by a CGImage: %s",
              effectImageDescription(image).c_str());
        return nullptr;
    }
    if (maskImage && !maskImage->CGImage()) {
        NSLog("*** error: maskImage must be backed by a CGImage: %s",
              effectImageDescription(*maskImage).c_str());
        return nullptr;
    }

    const CGFloat scale = UIScreen::mainScreen()->scale();
    const CGRect imageRect = CGRect::make(0, 0, size.width, size.height);
    const bool hasBlur = blurRadius > kFloatEpsilon;
    const bool hasSaturationChange = std::fabs(saturationDeltaFactor - 1.0) > kFloatEpsilon;

    std::shared_ptr<CGImage> effect;
    if (hasBlur || hasSaturationChange) {
        auto input = beginEffectContext(size, scale);
        auto output = beginEffectContext(size, scale);
        if (input && output) {
            input->drawImage(imageRect, *image.CGImage());
            vImage_Buffer in = effectBufferOf(*input);
            vImage_Buffer out = effectBufferOf(*output);
            if (hasBlur) {
                const uint32_t k = ImageEffects::boxKernelSize(blurRadius, scale);
                vImage::boxConvolve_ARGB8888(&in, &out, nullptr, 0, 0, k, k, nullptr,
                                             kvImageEdgeExtend);
                vImage::boxConvolve_ARGB8888(&out, &in, nullptr, 0, 0, k, k, nullptr,
                                             kvImageEdgeExtend);
                vImage::boxConvolve_ARGB8888(&in, &out, nullptr, 0, 0, k, k, nullptr,
                                             kvImageEdgeExtend);
            }
            bool resultInInput = false;
            if (hasSaturationChange) {
                const auto matrix = ImageEffects::saturationMatrix(saturationDeltaFactor);
                if (hasBlur) {
                    vImage::matrixMultiply_ARGB8888(&out, &in, matrix.data(), 256, nullptr, nullptr,
                                                    kvImageNoFlags);
                    resultInInput = true;
                } else {
                    vImage::matrixMultiply_ARGB8888(&in, &out, matrix.data(), 256, nullptr, nullptr,
                                                    kvImageNoFlags);
                }
            }
            effect = (resultInInput ? input : output)->createImage();
        }
        UIGraphics::endImageContext();
        UIGraphics::endImageContext();
    }

    auto output = beginEffectContext(size, scale);
    if (!output) {
        UIGraphics::endImageContext();
        return nullptr;
    }
    output->drawImage(imageRect, *image.CGImage());
    if (effect) {
        output->saveGState();
        if (maskImage) output->clipToMask(imageRect, *maskImage->CGImage());
        output->drawImage(imageRect, *effect);
        output->restoreGState();
    }
    if (tintColor) {
        output->saveGState();
        output->setFillColorWithColor(tintColor->CGColor());
        output->fillRect(imageRect);
        output->restoreGState();
    }
    auto result = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return result;
}
