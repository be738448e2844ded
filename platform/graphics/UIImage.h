#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"

enum UIImageOrientation {
    UIImageOrientationUp,
    UIImageOrientationDown,           // turned 180 degrees
    UIImageOrientationLeft,           // turned 90 degrees counter-clockwise
    UIImageOrientationRight,          // turned 90 degrees clockwise
    UIImageOrientationUpMirrored,     // flipped left to right
    UIImageOrientationDownMirrored,   // flipped top to bottom
    UIImageOrientationLeftMirrored,   // flipped, then turned counter-clockwise
    UIImageOrientationRightMirrored,  // flipped, then turned clockwise
};

enum UIImageResizingMode { UIImageResizingModeTile, UIImageResizingModeStretch };

// A picture for the toolkit: a bitmap (CGImage) with a scale (pixels per point), an
// orientation applied when drawing, optional cap insets for resizable drawing, or a
// list of frames with a duration for an animated image.
//
// Immutable: every operation that "changes" an image makes a new one, so images are
// shared freely between threads (decode on a worker, draw on the main thread).
// Held by shared_ptr.
class UIImage {
public:
    // Decoded images larger than this many pixels (all frames together) are refused.
    static constexpr size_t kMaxPixelCount = 40'000'000;

    // An image from the main bundle (NSBundle::mainBundle()). name may carry an
    // extension; without one, .png, .jpg, .jpeg and .gif are tried. The "@3x" and
    // "@2x" variants are preferred by the main screen's scale and give their scale.
    // Results are cached by bundle folder, name and screen scale; nullptr when
    // nothing loads.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // The image in a file; a name ending in "@2x" or "@3x" before the extension sets
    // the scale.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    // Decodes PNG, JPEG (honouring its EXIF orientation) or GIF (more than one frame
    // gives an animated image) at scale 1, or at the given scale. nullptr, with the
    // reason in error, for data that cannot be decoded or is above the pixel limit.
    static std::shared_ptr<UIImage> imageWithData(const Data& data, NSError* error = nullptr);
    static std::shared_ptr<UIImage> imageWithData(const Data& data, CGFloat scale,
                                                  NSError* error = nullptr);
    static std::shared_ptr<UIImage> imageWithCGImage(std::shared_ptr<::CGImage> image);
    static std::shared_ptr<UIImage> imageWithCGImage(std::shared_ptr<::CGImage> image,
                                                     CGFloat scale, UIImageOrientation orientation);
    // An animated image; its size, scale and bitmap are the first frame's. nullptr
    // for no frames.
    static std::shared_ptr<UIImage> animatedImageWithImages(
        std::vector<std::shared_ptr<UIImage>> images, double duration);

    // The bitmap (an animated image's first frame); never null.
    const std::shared_ptr<::CGImage>& CGImage() const { return image_; }
    // Size in points, as displayed (orientation applied).
    CGSize size() const;
    CGFloat scale() const { return scale_; }
    UIImageOrientation imageOrientation() const { return orientation_; }
    // The frames of an animated image; empty for a still image.
    const std::vector<std::shared_ptr<UIImage>>& images() const { return images_; }
    double duration() const { return duration_; }

    // Drawing into the current context (UIGraphics), upright in its flipped space:
    // the image's top at rect's minimum y. Nothing happens without a current context.
    void drawAtPoint(CGPoint point) const;
    void drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const;
    void drawInRect(const CGRect& rect) const;
    void drawInRect(const CGRect& rect, CGBlendMode blendMode, CGFloat alpha) const;
    // Draws into a given context with the same rules.
    void drawInContext(CGContext& context, const CGRect& rect) const;

    // Resizable images keep the cap areas (in points) at their size and stretch or
    // tile the rest when drawn larger or smaller than the image.
    std::shared_ptr<UIImage> resizableImageWithCapInsets(const UIEdgeInsets& capInsets) const;
    std::shared_ptr<UIImage> resizableImageWithCapInsets(const UIEdgeInsets& capInsets,
                                                         UIImageResizingMode mode) const;
    // Caps of leftCapWidth and topCapHeight with a one-point stretchable middle; a zero
    // cap stretches that whole direction.
    std::shared_ptr<UIImage> stretchableImageWithLeftCapWidth(int64_t leftCapWidth,
                                                              int64_t topCapHeight) const;
    UIEdgeInsets capInsets() const { return capInsets_; }
    UIImageResizingMode resizingMode() const { return resizingMode_; }
    int64_t leftCapWidth() const { return static_cast<int64_t>(capInsets_.left); }
    int64_t topCapHeight() const { return static_cast<int64_t>(capInsets_.top); }

    // UIImagePNGRepresentation: the bitmap as PNG (orientation not kept).
    std::optional<Data> PNGRepresentation() const;
    // UIImageJPEGRepresentation: quality 0 (smallest) ... 1 (best); a lower quality
    // never gives a larger file for the same image. The orientation is kept as EXIF.
    std::optional<Data> JPEGRepresentation(CGFloat compressionQuality) const;

    // EXIF orientation value (1...8) to orientation and back; other values give Up.
    static UIImageOrientation orientationFromEXIF(int value);
    static int EXIFFromOrientation(UIImageOrientation orientation);

    UIImage(std::shared_ptr<::CGImage> image, CGFloat scale, UIImageOrientation orientation)
        : image_(std::move(image)), scale_(scale), orientation_(orientation) {}

private:
    // Draws the oriented bitmap (no caps) stretched over rect.
    void drawPlain(CGContext& context, const CGRect& rect) const;
    void drawNineSlice(CGContext& context, const CGRect& rect) const;
    // The bitmap turned upright (orientation applied), for slicing.
    std::shared_ptr<::CGImage> uprightImage() const;

    std::shared_ptr<::CGImage> image_;
    CGFloat scale_ = 1;
    UIImageOrientation orientation_ = UIImageOrientationUp;
    std::vector<std::shared_ptr<UIImage>> images_;
    double duration_ = 0;
    UIEdgeInsets capInsets_;
    UIImageResizingMode resizingMode_ = UIImageResizingModeTile;
    bool resizable_ = false;
};
