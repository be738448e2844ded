#pragma once

#include <memory>

#include "platform/graphics/UIImage.h"

class UIColor;

// The effects of UIImage+ImageEffects.h applied to one rectangle of an image and pasted
// back over a copy of it. Frames are in points, in the image's coordinates. A frame wholly
// outside the image cuts nothing, and the result is a plain redrawn copy.
// Thread: any; each call works on image contexts of its own.

// The frame's pixels (origin and size times the image's scale) as an image of the same
// scale and orientation; nullptr when the frame does not meet the image.
std::shared_ptr<UIImage> croppedImageAtFrame(const UIImage& image, const CGRect& frame);
// The image with another drawn over it at the rect's origin, at the image's size and scale;
// a null other draws the image alone.
std::shared_ptr<UIImage> addImageToImage(const UIImage& image,
                                         const std::shared_ptr<UIImage>& other, const CGRect& rect);

std::shared_ptr<UIImage> applyLightBluredAtFrame(const UIImage& image, const CGRect& frame);
std::shared_ptr<UIImage> applyLightEffectAtFrame(const UIImage& image, const CGRect& frame);
std::shared_ptr<UIImage> applyExtraLightEffectAtFrame(const UIImage& image, const CGRect& frame);
std::shared_ptr<UIImage> applyDarkEffectAtFrame(const UIImage& image, const CGRect& frame);
std::shared_ptr<UIImage> applyTintEffectWithColorAtFrame(const UIImage& image,
                                                         const std::shared_ptr<UIColor>& tintColor,
                                                         const CGRect& frame);
std::shared_ptr<UIImage> applyBlurWithRadiusAtFrame(const UIImage& image, double blurRadius,
                                                    const std::shared_ptr<UIColor>& tintColor,
                                                    double saturationDeltaFactor,
                                                    const std::shared_ptr<UIImage>& maskImage,
                                                    const CGRect& frame);
