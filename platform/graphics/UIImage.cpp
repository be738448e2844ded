/*
 * Loads, wraps, draws and encodes bitmaps that carry a scale and an orientation. Loading narrows
 * from a bundle name to a file, to bytes, to decoded frames, and ends in imageWithCGImage or
 * animatedImageWithImages. Pixels stay as they were decoded: size() and the drawing code apply
 * scale and orientation when they are needed. Drawing goes through drawInContext, which picks a
 * single paint or a nine-slice one. Variants such as resizable images are copies with other
 * settings, so the image they came from is unchanged; the one shared mutable state is the cache of
 * named images, behind its own mutex.
 */
#include "platform/graphics/UIImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/foundation/NSBundle.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/detail/JPEGCodec.h"
#include "platform/graphics/detail/PNGCodec.h"

namespace {
// Files above this size are not read for images (the pixel limit refuses them anyway).
constexpr size_t kMaxFileBytes = 256 * 1024 * 1024;

// Display unit square (u, v; v down) to the bitmap's unit square, per orientation.
CGAffineTransform displayToBitmap(UIImageOrientation o) {
    // With (a, b, c, d, tx, ty), a point maps to (a*u + c*v + tx, b*u + d*v + ty). Right therefore
    // gives (v, 1 - u): the display's top left (0, 0) is read from the bitmap's bottom left (0,
    // 1).
    switch (o) {
        case UIImageOrientationUp:
            return {1, 0, 0, 1, 0, 0};
        case UIImageOrientationUpMirrored:
            return {-1, 0, 0, 1, 1, 0};
        case UIImageOrientationDown:
            return {-1, 0, 0, -1, 1, 1};
        case UIImageOrientationDownMirrored:
            return {1, 0, 0, -1, 0, 1};
        case UIImageOrientationLeftMirrored:
            return {0, 1, 1, 0, 0, 0};
        case UIImageOrientationRight:
            return {0, -1, 1, 0, 0, 1};
        case UIImageOrientationRightMirrored:
            return {0, -1, -1, 0, 1, 1};
        case UIImageOrientationLeft:
            return {0, 1, -1, 0, 1, 0};
    }
    return {};
}

// These four orientations swap the axes, so width and height trade places for the viewer.
bool turnsSideways(UIImageOrientation o) {
    return o == UIImageOrientationLeft || o == UIImageOrientationRight ||
           o == UIImageOrientationLeftMirrored || o == UIImageOrientationRightMirrored;
}

std::optional<Data> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so the sign is checked before the cast to an unsigned size. An
    // empty file passes and yields empty Data, not nullopt.
    if (size < 0 || static_cast<size_t>(size) > kMaxFileBytes) return std::nullopt;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return Data(std::move(bytes));
}

// "name@2x.png" -> 2; no marker -> 1.
CGFloat scaleOfFileName(const std::string& path) {
    // Only the last path component counts, so a directory with "@2x" in its name has no effect.
    const size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos) file.resize(dot);
    // Exactly one digit is read: "icon@3x" gives 3, while "icon@10x" and "icon@0x" both give 1.
    if (file.size() >= 3 && file[file.size() - 3] == '@' && file.back() == 'x') {
        const char digit = file[file.size() - 2];
        if (digit >= '1' && digit <= '9') return digit - '0';
    }
    return 1;
}

// The unclamped delay wins over the plain one, and 0.1 s stands in when neither is present. Delays
// under 0.011 s also become 0.1 s: 0.01 turns into 0.1, but 0.02 is kept.
double frameDelay(const CGImageProperties& p) {
    double delay = 0.1;
    if (p.gif && p.gif->unclampedDelayTime) {
        delay = *p.gif->unclampedDelayTime;
    } else if (p.gif && p.gif->delayTime) {
        delay = *p.gif->delayTime;
    }
    return delay < 0.011 ? 0.1 : delay;
}
}  // namespace

// The inverse of EXIFFromOrientation for 1 to 8; a value outside that range counts as upright.
// Change the two together, or a written orientation will read back as another.
UIImageOrientation UIImage::orientationFromEXIF(int value) {
    switch (value) {
        case 2:
            return UIImageOrientationUpMirrored;
        case 3:
            return UIImageOrientationDown;
        case 4:
            return UIImageOrientationDownMirrored;
        case 5:
            return UIImageOrientationLeftMirrored;
        case 6:
            return UIImageOrientationRight;
        case 7:
            return UIImageOrientationRightMirrored;
        case 8:
            return UIImageOrientationLeft;
        default:
            return UIImageOrientationUp;
    }
}

int UIImage::EXIFFromOrientation(UIImageOrientation o) {
    switch (o) {
        case UIImageOrientationUp:
            return 1;
        case UIImageOrientationUpMirrored:
            return 2;
        case UIImageOrientationDown:
            return 3;
        case UIImageOrientationDownMirrored:
            return 4;
        case UIImageOrientationLeftMirrored:
            return 5;
        case UIImageOrientationRight:
            return 6;
        case UIImageOrientationRightMirrored:
            return 7;
        case UIImageOrientationLeft:
            return 8;
    }
    return 1;
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<UIImage>> cache;
    const auto bundle = NSBundle::mainBundle();
    if (!bundle) return nullptr;
    const CGFloat screen = UIGraphics::mainScreenScale();
    // The bundle path and screen scale are part of the key because both affect which file is
    // chosen; after a scale change the same name is searched for again.
    const std::string key = bundle->bundlePath() + '\n' + name + '\n' + std::to_string(screen);
    {
        // The lock covers only the lookup, not the file reading and decoding below. Two threads
        // that miss together may both load the image, and the later one replaces the cached entry.
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    std::string base = name;
    std::vector<std::string> extensions = {"png", "jpg", "jpeg", "gif"};
    // A dot counts as the start of an extension only when no slash follows it and it is not the
    // first character: "a.b/icon" has none, so the whole list is tried.
    if (const size_t dot = name.find_last_of('.');
        dot != std::string::npos && dot > 0 && name.find('/', dot) == std::string::npos) {
        base = name.substr(0, dot);
        extensions = {name.substr(dot + 1)};
    }
    // The variant nearest the screen's scale comes first, then the others as substitutes. At scale
    // 2 the order is @2x, @3x, then the unmarked file.
    std::vector<int> scales = screen >= 2.5   ? std::vector<int>{3, 2, 1}
                              : screen >= 1.5 ? std::vector<int>{2, 3, 1}
                                              : std::vector<int>{1, 2, 3};
    // The added ".x" is what scaleOfFileName strips as an extension, so dots inside base survive.
    // For "icon@2x" it finds 2, and only the unsuffixed pass runs, which keeps "icon@2x@2x" from
    // being looked for.
    if (scaleOfFileName(base + ".x") > 1) scales = {1};  // the name already picks a variant
    std::shared_ptr<UIImage> image;
    for (int scale : scales) {
        // Every extension is tried at one scale before the next scale. A file that exists but does
        // not decode leaves image null, and the search goes on.
        for (const std::string& ext : extensions) {
            const std::string suffix = scale > 1 ? "@" + std::to_string(scale) + "x" : "";
            if (const auto path = bundle->pathForResource(base + suffix, ext))
                image = imageWithContentsOfFile(*path);
            if (image) break;
        }
        if (image) break;
    }
    // Only successes are cached, so a name that was not found is looked up again on the next call.
    // Cached images are held until the process ends.
    if (image) {
        std::lock_guard lock(mutex);
        cache[key] = image;
    }
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    const std::optional<Data> data = readFile(path);
    if (!data) return nullptr;
    return imageWithData(*data, scaleOfFileName(path));
}

std::shared_ptr<UIImage> UIImage::imageWithData(const Data& data, NSError* error) {
    return imageWithData(data, 1, error);
}

std::shared_ptr<UIImage> UIImage::imageWithData(const Data& data, CGFloat scale, NSError* error) {
    // The negated comparison also catches NaN, which is neither above nor below zero.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    const auto source = CGImageSource::createWithData(data, kMaxPixelCount);
    const std::string type = source->type();
    if (type == "com.compuserve.gif") {
        const size_t count = source->count();
        if (count == 0) {
            source->createImageAtIndex(0, error);  // fills the reason
            return nullptr;
        }
        if (count == 1)
            return imageWithCGImage(source->createImageAtIndex(0), scale, UIImageOrientationUp);
        std::vector<std::shared_ptr<UIImage>> frames;
        double duration = 0;
        for (size_t i = 0; i < count; ++i) {
            // A frame that does not decode gives nullptr here, and animatedImageWithImages drops
            // it.
            frames.push_back(
                imageWithCGImage(source->createImageAtIndex(i), scale, UIImageOrientationUp));
            if (auto p = source->copyPropertiesAtIndex(i)) duration += frameDelay(*p);
        }
        return animatedImageWithImages(std::move(frames), duration);
    }
    auto image = source->createImageAtIndex(0, error);
    if (!image) return nullptr;
    UIImageOrientation orientation = UIImageOrientationUp;
    // Orientation is optional metadata; without it the image stays upright.
    if (const auto p = source->copyPropertiesAtIndex(0); p && p->orientation)
        orientation = orientationFromEXIF(*p->orientation);
    return imageWithCGImage(std::move(image), scale, orientation);
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(std::shared_ptr<::CGImage> image) {
    return imageWithCGImage(std::move(image), 1, UIImageOrientationUp);
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(std::shared_ptr<::CGImage> image, CGFloat scale,
                                                   UIImageOrientation orientation) {
    if (!image) return nullptr;
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    return std::make_shared<UIImage>(std::move(image), scale, orientation);
}

std::shared_ptr<UIImage> UIImage::animatedImageWithImages(
    std::vector<std::shared_ptr<UIImage>> images, double duration) {
    // Null entries go first, so front() below is a real image.
    std::erase(images, nullptr);
    if (images.empty()) return nullptr;
    // The result starts as a copy of the first frame, which gives it that frame's bitmap, scale
    // and orientation for size() and for plain drawing.
    auto result = std::make_shared<UIImage>(*images.front());
    result->images_ = std::move(images);
    result->duration_ = std::isfinite(duration) && duration > 0 ? duration : 0;
    return result;
}

// Pixels divided by scale, as the viewer sees them: a 300 x 200 bitmap at scale 2 is 150 x 100
// points, or 100 x 150 when turned sideways.
CGSize UIImage::size() const {
    const CGFloat w = image_->width() / scale_, h = image_->height() / scale_;
    return turnsSideways(orientation_) ? CGSize{h, w} : CGSize{w, h};
}

void UIImage::drawAtPoint(CGPoint point) const { drawInRect(CGRect{point, size()}); }

void UIImage::drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const {
    drawInRect(CGRect{point, size()}, blendMode, alpha);
}

void UIImage::drawInRect(const CGRect& rect) const {
    if (auto context = UIGraphics::getCurrentContext()) drawInContext(*context, rect);
}

void UIImage::drawInRect(const CGRect& rect, CGBlendMode blendMode, CGFloat alpha) const {
    auto context = UIGraphics::getCurrentContext();
    if (!context) return;
    // Saving and restoring the state keeps the blend mode and alpha from reaching the caller's
    // later drawing.
    context->saveGState();
    context->setBlendMode(blendMode);
    context->setAlpha(alpha);
    drawInContext(*context, rect);
    context->restoreGState();
}

void UIImage::drawInContext(CGContext& context, const CGRect& rect) const {
    // Standardizing turns negative widths and heights positive, and empty rectangles stop here
    // because the paths below divide by the width and height.
    const CGRect r = rect.standardize();
    if (r.isEmpty()) return;
    // Stretching with zero insets is the same as a plain draw. Tiling with zero insets still needs
    // the slices, as the whole image is then the repeating middle.
    const bool sliced = resizable_ && (resizingMode_ == UIImageResizingModeTile ||
                                       !(capInsets_ == UIEdgeInsetsZero));
    if (sliced) {
        drawNineSlice(context, r);
    } else {
        drawPlain(context, r);
    }
}

void UIImage::drawPlain(CGContext& context, const CGRect& r) const {
    // user -> display unit square -> bitmap unit square -> bitmap pixels
    const CGAffineTransform toUnit{
        1 / r.width(), 0, 0, 1 / r.height(), -r.minX() / r.width(), -r.minY() / r.height()};
    // concat applies the left transform first. With orientation Right and a 300 x 200 bitmap,
    // display unit point (0.5, 0.25) becomes (0.25, 0.5), which is pixel (75, 100).
    const CGAffineTransform toPixels =
        toUnit.concat(displayToBitmap(orientation_))
            .concat(CGAffineTransform::makeScale(image_->width(), image_->height()));
    context.paintImage(*image_, CGRect::make(0, 0, image_->width(), image_->height()), toPixels, r,
                       false);
}

// Gives the bitmap with its orientation applied to the pixels. An upright image returns its own
// bitmap and costs no copy.
std::shared_ptr<::CGImage> UIImage::uprightImage() const {
    if (orientation_ == UIImageOrientationUp) return image_;
    const bool sideways = turnsSideways(orientation_);
    const size_t w = sideways ? image_->height() : image_->width();
    const size_t h = sideways ? image_->width() : image_->height();
    auto bitmap = CGBitmapContext::create(w, h, 8, 0, CGColorSpace::createDeviceRGB(),
                                          kCGImageAlphaPremultipliedFirst);
    if (!bitmap) return image_;
    // Translate and scale together map y to h - y, giving drawPlain the downward y it expects.
    bitmap->translateCTM(0, static_cast<CGFloat>(h));
    bitmap->scaleCTM(1, -1);
    // Each source pixel lands on exactly one destination pixel, so interpolation could only blur
    // the result.
    bitmap->setInterpolationQuality(kCGInterpolationNone);
    drawPlain(*bitmap, CGRect::make(0, 0, w, h));
    auto upright = bitmap->createImage();
    return upright ? upright : image_;
}

void UIImage::drawNineSlice(CGContext& context, const CGRect& r) const {
    // Cap insets are measured on the image as displayed, so the slices are cut from a bitmap
    // already turned that way.
    const std::shared_ptr<::CGImage> bitmap = uprightImage();
    const CGSize s = size();
    // Columns and rows in points of the image and of the destination. Caps that do
    // not fit the destination shrink in proportion.
    auto split = [](CGFloat capA, CGFloat capB, CGFloat total, CGFloat dest, CGFloat(&src)[4],
                    CGFloat(&dst)[4]) {
        // The second cap gets only what the first leaves, so the caps never overlap in the source.
        // Caps of 20 and 20 in a total of 50 put the source edges at 0, 20, 30, 50; a destination
        // of 30 shrinks them by 30/40, giving 0, 15, 15, 30 and no middle.
        capA = std::clamp(capA, 0.0, total);
        capB = std::clamp(capB, 0.0, total - capA);
        src[0] = 0, src[1] = capA, src[2] = total - capB, src[3] = total;
        const CGFloat shrink = capA + capB > dest ? dest / (capA + capB) : 1;
        dst[0] = 0, dst[1] = capA * shrink, dst[2] = dest - capB * shrink, dst[3] = dest;
    };
    CGFloat sx[4], dx[4], sy[4], dy[4];
    split(capInsets_.left, capInsets_.right, s.width, r.width(), sx, dx);
    split(capInsets_.top, capInsets_.bottom, s.height, r.height(), sy, dy);
    // The seams between slices fall on whole device pixels: two slices that met inside a
    // pixel would each cover it in part, and it would show lighter than both.
    const CGAffineTransform ctm = context.getCTM();
    // Snapping needs axes that map to device axes, so a rotated or skewed context keeps the
    // unsnapped seams.
    if (ctm.b == 0 && ctm.c == 0 && ctm.a != 0 && ctm.d != 0) {
        auto snap = [](CGFloat origin, CGFloat(&at)[4], CGFloat scale, CGFloat shift) {
            for (int i = 1; i <= 2; ++i) {
                // Rounds in device space and converts back: with origin 0, scale 2 and no shift, a
                // seam at 10.3 is device 20.6, rounds to 21 and returns as 10.5. Only the two
                // inner seams move; the outer edges stay where the caller put them.
                const CGFloat device = std::round((origin + at[i]) * scale + shift);
                at[i] = std::clamp((device - shift) / scale - origin, at[0], at[3]);
            }
            // Keeps the seams in order after rounding, so the middle slice cannot get a negative
            // size.
            at[2] = std::max(at[1], at[2]);
        };
        snap(r.minX(), dx, ctm.a, ctm.tx);
        snap(r.minY(), dy, ctm.d, ctm.ty);
    }
    // Pixels of the upright bitmap per point of the image, used to turn the source edges into
    // pixels.
    const CGFloat px = bitmap->width() / s.width, py = bitmap->height() / s.height;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Edges are rounded, not widths, so neighbouring slices share one edge. At 2 pixels
            // per point an edge at 5.25 is pixel 10.5 and becomes 11 for both, with no column lost
            // or used twice.
            const CGRect source =
                CGRect::make(std::round(sx[col] * px), std::round(sy[row] * py),
                             std::round(sx[col + 1] * px) - std::round(sx[col] * px),
                             std::round(sy[row + 1] * py) - std::round(sy[row] * py));
            const CGRect dest = CGRect::make(r.minX() + dx[col], r.minY() + dy[row],
                                             dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            // A zero inset or a squeezed-out middle leaves an empty slice; skipping it also keeps
            // the divisions below from dividing by zero.
            if (source.size.width <= 0 || source.size.height <= 0 || dest.size.width <= 0 ||
                dest.size.height <= 0)
                continue;
            // True for the four edges and the centre. Corners are false and are scaled to fit even
            // in tile mode.
            const bool middle = row == 1 || col == 1;
            CGAffineTransform toSource;
            if (middle && resizingMode_ == UIImageResizingModeTile) {
                // Keeps the image's natural pixels per point, with the pattern starting at the
                // slice's top left. A 10-point middle across 25 points shows two and a half times.
                toSource = {px, 0, 0, py, -dest.minX() * px, -dest.minY() * py};
            } else {
                const CGFloat ax = source.width() / dest.width(),
                              ay = source.height() / dest.height();
                // Fits the source slice exactly to the destination: 20 pixels over 40 points gives
                // a factor of 0.5. Both transforms send the destination's top left to (0, 0), so
                // positions count from the slice's corner, not the bitmap's.
                toSource = {ax, 0, 0, ay, -dest.minX() * ax, -dest.minY() * ay};
            }
            context.paintImage(*bitmap, source, toSource, dest,
                               middle && resizingMode_ == UIImageResizingModeTile);
        }
    }
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(const UIEdgeInsets& capInsets) const {
    return resizableImageWithCapInsets(capInsets, UIImageResizingModeTile);
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(const UIEdgeInsets& capInsets,
                                                              UIImageResizingMode mode) const {
    // Copying the object shares the bitmap, so making a resizable variant does not duplicate
    // pixels.
    auto result = std::make_shared<UIImage>(*this);
    result->capInsets_ = capInsets;
    result->resizingMode_ = mode;
    result->resizable_ = true;
    return result;
}

std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidth(int64_t leftCapWidth,
                                                                   int64_t topCapHeight) const {
    const CGSize s = size();
    UIEdgeInsets insets;
    if (leftCapWidth > 0) {
        insets.left = static_cast<CGFloat>(leftCapWidth);
        // Leaves one point between the caps to stretch: a left cap of 10 in a width of 21 gives a
        // right cap of 10. A left cap wider than the image gives a right cap of 0, and the drawing
        // code clamps the left one.
        insets.right = std::max(0.0, s.width - insets.left - 1);
    }
    if (topCapHeight > 0) {
        insets.top = static_cast<CGFloat>(topCapHeight);
        insets.bottom = std::max(0.0, s.height - insets.top - 1);
    }
    return resizableImageWithCapInsets(insets, UIImageResizingModeStretch);
}

std::optional<Data> UIImage::PNGRepresentation() const { return PNGCodec::encode(*image_); }

std::optional<Data> UIImage::JPEGRepresentation(CGFloat compressionQuality) const {
    // The pixels are passed as stored and the turn travels as an EXIF value: Right is passed as 6,
    // which orientationFromEXIF maps back to Right.
    return JPEGCodec::encode(*image_, compressionQuality, EXIFFromOrientation(orientation_));
}
