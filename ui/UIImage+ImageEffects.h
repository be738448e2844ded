#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/graphics/UIImage.h"

class UIColor;

// Frosted-glass copies of an image: blurred (three box passes approximating a Gaussian),
// saturation-adjusted (a fixed-point colour matrix) and tinted, at the main screen's
// scale. Each returns a new image, or nullptr (logged) for an image smaller than a point
// either way, an image without a bitmap, or a mask without one.
// Thread: any; each call works on image contexts of its own.

// Radius 30, tint white at 0.3, saturation 1.8.
std::shared_ptr<UIImage> applyLightEffect(const UIImage& image);
// Radius 20, tint white 0.97 at 0.82, saturation 1.8.
std::shared_ptr<UIImage> applyExtraLightEffect(const UIImage& image);
// Radius 20, tint white 0.11 at 0.73, saturation 1.8.
std::shared_ptr<UIImage> applyDarkEffect(const UIImage& image);
// Radius 10, the colour at alpha 0.6 (grey colours stay grey), saturation -1.
std::shared_ptr<UIImage> applyTintEffectWithColor(const UIImage& image,
                                                  const std::shared_ptr<UIColor>& tintColor);
// The general form: a radius of at most the float epsilon means no blur, a factor within
// it of 1 no saturation change; the effect is drawn over the image clipped to the mask
// when one is given, and the tint covers the whole image.
std::shared_ptr<UIImage> applyBlurWithRadius(const UIImage& image, double blurRadius,
                                             const std::shared_ptr<UIColor>& tintColor,
                                             double saturationDeltaFactor,
                                             const std::shared_ptr<UIImage>& maskImage);

namespace ImageEffects {
// The odd box side for a blur radius in points at a screen scale.
uint32_t boxKernelSize(double blurRadius, double screenScale);
// The saturation matrix in 8.8 fixed point, as vImage's matrix multiply takes it (source
// channel j, destination channel i at [j * 4 + i]), for pixels in memory order B, G, R, A.
std::array<int16_t, 16> saturationMatrix(double saturationDeltaFactor);
// The tint applyTintEffectWithColor uses for a colour.
std::shared_ptr<UIColor> effectTintColor(const std::shared_ptr<UIColor>& color);
}  // namespace ImageEffects
