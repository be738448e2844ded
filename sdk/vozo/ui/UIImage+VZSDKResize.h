#pragma once

#include <memory>
#include <string>

#include "platform/graphics/CGAffineTransform.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGeometry.h"

class UIImage;

// Content modes the resizing accepts (the platform's UIViewContentMode values).
inline constexpr int kVZSDKContentModeScaleAspectFit = 1;
inline constexpr int kVZSDKContentModeScaleAspectFill = 2;

// Cropping, scaling and redrawing of images. Every result is a new image; the
// receiver never changes. Sizes are in points unless said otherwise.

// rect (points) times the scale, cut from the bitmap; scale and orientation kept.
std::shared_ptr<UIImage> vzsdk_croppedImage(const UIImage& image, const CGRect& rect);
// Redrawn upright at newSize (scale 1, orientation up) over opaque white, or over
// the given colour (keeping transparency).
std::shared_ptr<UIImage> vzsdk_resizedImage(const UIImage& image, CGSize newSize,
                                            CGInterpolationQuality quality);
std::shared_ptr<UIImage> vzsdk_resizedImage(const UIImage& image, CGSize newSize,
                                            CGInterpolationQuality quality,
                                            const std::shared_ptr<CGColor>& backgroundColor);
// Aspect fit (1) or fill (2) into bounds, each side rounded to a whole number; any
// other mode throws NSException NSInvalidArgumentException "Unsupported content mode: %d".
std::shared_ptr<UIImage> vzsdk_resizedImageWithContentMode(const UIImage& image, int contentMode,
                                                           CGSize bounds,
                                                           CGInterpolationQuality quality);
// Scaled to cover target and centred, at scale 1; nullptr ("could not scale image") on failure.
std::shared_ptr<UIImage> vzsdk_imageByScalingAndCroppingForSize(const UIImage& image,
                                                                CGSize target);
// The receiver's bitmap drawn through transform into a bitmap of newSize, into the
// transposed rectangle when drawTransposed; scale 1, orientation up.
std::shared_ptr<UIImage> vzsdk_resizedImage(const UIImage& image, CGSize newSize,
                                            const CGAffineTransform& transform, bool drawTransposed,
                                            CGInterpolationQuality quality);
std::shared_ptr<UIImage> vzsdk_resizedImage(const UIImage& image, CGSize newSize,
                                            const CGAffineTransform& transform, bool drawTransposed,
                                            CGInterpolationQuality quality,
                                            const std::shared_ptr<CGColor>& backgroundColor);
// The transform that turns the receiver's bitmap upright in a bitmap of newSize.
CGAffineTransform vzsdk_transformForOrientation(const UIImage& image, CGSize newSize);
// A thumbnail of the image file at most maxSize pixels on its longer side, upright;
// nullptr when the file cannot be read as an image.
std::shared_ptr<UIImage> vzsdk_resizeImageToMaxSize(double maxSize, const std::string& sourcePath);
// Aspect fit into the image's own size, or into 1600 x 1600 when a side is above 1600:
// always redrawn (scale 1, orientation up). What an upload sends.
std::shared_ptr<UIImage> vzsdk_resizedImageWithCompressionLevelHighResolution(const UIImage& image);
// rect in pixels cut from source's bitmap, at scale 1, orientation up.
std::shared_ptr<UIImage> vzsdk_cropImageWithSourceImage(const UIImage& source, const CGRect& rect);
// Pixel width and height from the file's header, without decoding; zero for an empty
// path or a file that is no image.
CGSize vzsdk_imageSizeWithoutLoadingWithPath(const std::string& path);
// A bitmap of the integral size filled with the colour, scale 1; nullptr for an empty size.
std::shared_ptr<UIImage> vzsdk_imageWithPureColorBackgroundImage(
    const std::shared_ptr<CGColor>& color, CGSize size);
// The image filling size (aspect fill, overflow centred) at the main screen's scale;
// nullptr when a side of size is not above 0 or the image has a zero side.
std::shared_ptr<UIImage> vzsdk_imageWithSize(const UIImage& image, CGSize size);
// Drawn turned by transform about its centre, in an opaque context of its size.
std::shared_ptr<UIImage> rotatedImageWithtransform(const UIImage& image,
                                                   const CGAffineTransform& transform);
// The same, then rect (points, times the scale) cut from it.
std::shared_ptr<UIImage> rotatedImageWithtransform(const UIImage& image,
                                                   const CGAffineTransform& transform,
                                                   const CGRect& croppedToRect);
// Drawn turned by transform in an opaque context of rect's size (its origin unused).
std::shared_ptr<UIImage> customRotateImageWithtransform(const UIImage& image,
                                                        const CGAffineTransform& transform,
                                                        const CGRect& croppedToRect);
