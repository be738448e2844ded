#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/CGAffineTransform.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/GraphicsMemory.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

enum CGLineCap { kCGLineCapButt, kCGLineCapRound, kCGLineCapSquare };
enum CGLineJoin { kCGLineJoinMiter, kCGLineJoinRound, kCGLineJoinBevel };
enum CGPathDrawingMode {
    kCGPathFill,
    kCGPathEOFill,
    kCGPathStroke,
    kCGPathFillStroke,
    kCGPathEOFillStroke,
};
enum CGBlendMode {
    kCGBlendModeNormal,
    kCGBlendModeMultiply,
    kCGBlendModeScreen,
    kCGBlendModeOverlay,
    kCGBlendModeDarken,
    kCGBlendModeLighten,
    kCGBlendModeColorDodge,
    kCGBlendModeColorBurn,
    kCGBlendModeSoftLight,
    kCGBlendModeHardLight,
    kCGBlendModeDifference,
    kCGBlendModeExclusion,
    kCGBlendModeHue,
    kCGBlendModeSaturation,
    kCGBlendModeColor,
    kCGBlendModeLuminosity,
    kCGBlendModeClear,
    kCGBlendModeCopy,
    kCGBlendModeSourceIn,
    kCGBlendModeSourceOut,
    kCGBlendModeSourceAtop,
    kCGBlendModeDestinationOver,
    kCGBlendModeDestinationIn,
    kCGBlendModeDestinationOut,
    kCGBlendModeDestinationAtop,
    kCGBlendModeXOR,
    kCGBlendModePlusLighter,
};
enum CGInterpolationQuality {
    kCGInterpolationDefault,
    kCGInterpolationNone,
    kCGInterpolationLow,
    kCGInterpolationMedium,
    kCGInterpolationHigh,
};
using CGGradientDrawingOptions = uint32_t;
inline constexpr CGGradientDrawingOptions kCGGradientDrawsBeforeStartLocation = 1;
inline constexpr CGGradientDrawingOptions kCGGradientDrawsAfterEndLocation = 2;

// A drawing destination over a Cairo surface, with the platform's graphics state:
// CTM, clip (paths and image masks), fill and stroke colours, line style, global
// alpha, blend mode; plus the text matrix and text position, which like the
// platform's are not part of the saved state.
//
// Coordinates: a CGBitmapContext starts with the origin at the bottom left and y
// growing upwards; an image context from UIGraphics starts flipped (origin top
// left, y down, scaled by the image scale). getCTM() reports user space to device
// space where device space is the y-up pixel space, as the platform does.
// drawImage() puts an image's top row towards +y of the destination rectangle
// (upright in a y-up space); UIImage::drawInRect() puts it at the rectangle's
// minimum y (upright in a flipped space).
//
// The path being built lives in the context (in device space, as points are added),
// so a CTM change after adding points does not move them.
//
// Thread: a context is used by one thread at a time. Held by shared_ptr.
class CGContext {
public:
    virtual ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    // State
    void saveGState();
    // Unbalanced restores are ignored.
    void restoreGState();

    // CTM
    void translateCTM(CGFloat tx, CGFloat ty);
    void scaleCTM(CGFloat sx, CGFloat sy);
    void rotateCTM(CGFloat angle);
    void concatCTM(const CGAffineTransform& transform);
    CGAffineTransform getCTM() const;
    CGPoint convertPointToDeviceSpace(CGPoint p) const { return getCTM().apply(p); }
    CGRect convertRectToDeviceSpace(const CGRect& r) const { return getCTM().apply(r); }

    // Path
    void beginPath();
    void moveToPoint(CGFloat x, CGFloat y);
    void addLineToPoint(CGFloat x, CGFloat y);
    void addCurveToPoint(CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                         CGFloat y);
    void addQuadCurveToPoint(CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
    void closePath();
    void addRect(const CGRect& rect);
    void addEllipseInRect(const CGRect& rect);
    // clockwise as in CGPath::addArc (decreasing angles).
    void addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                bool clockwise);
    void addArcToPoint(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
    void addPath(const CGPath& path);
    // The current path in current user space.
    std::shared_ptr<CGPath> copyPath() const;
    bool isPathEmpty() const;
    CGPoint getPathCurrentPoint() const;
    CGRect getPathBoundingBox() const;

    // Painting. Every paint operation consumes the current path.
    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(CGPathDrawingMode mode);
    void fillRect(const CGRect& rect);
    void fillRects(const std::vector<CGRect>& rects);
    void strokeRect(const CGRect& rect);
    void strokeRectWithWidth(const CGRect& rect, CGFloat width);
    // Sets the pixels inside rect to transparent (black in an opaque context).
    void clearRect(const CGRect& rect);
    void fillEllipseInRect(const CGRect& rect);
    void strokeEllipseInRect(const CGRect& rect);
    // Pairs of points, each pair a separate segment.
    void strokeLineSegments(const std::vector<CGPoint>& points);

    // Clipping (intersects the current clip; consumes the path).
    void clip();
    void eoClip();
    void clipToRect(const CGRect& rect);
    // To the union of the rectangles (none: nothing shows).
    void clipToRects(const std::vector<CGRect>& rects);
    // Clips to an image mask stretched over rect: an image with alpha clips by its
    // alpha; an opaque image by its luminance (white shows, black hides).
    void clipToMask(const CGRect& rect, const CGImage& mask);
    CGRect getClipBoundingBox() const;

    // Colours and line style
    void setFillColorWithColor(const std::shared_ptr<CGColor>& color);
    void setStrokeColorWithColor(const std::shared_ptr<CGColor>& color);
    void setRGBFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    void setRGBStrokeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    void setGrayFillColor(CGFloat gray, CGFloat a);
    void setGrayStrokeColor(CGFloat gray, CGFloat a);
    std::shared_ptr<CGColor> fillColor() const;
    std::shared_ptr<CGColor> strokeColor() const;
    void setLineWidth(CGFloat width);
    void setLineCap(CGLineCap cap);
    void setLineJoin(CGLineJoin join);
    void setMiterLimit(CGFloat limit);
    // An empty list turns dashing off.
    void setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths);
    void setAlpha(CGFloat alpha);
    CGFloat alpha() const;
    void setBlendMode(CGBlendMode mode);
    CGBlendMode blendMode() const;
    void setShouldAntialias(bool antialias);
    void setInterpolationQuality(CGInterpolationQuality quality);

    // Images and gradients
    // Draws the image stretched over rect, its top row towards +y (see above).
    void drawImage(const CGRect& rect, const CGImage& image);
    // Fills the clip with copies of the image, each rect.size large, one of them at rect.
    void drawTiledImage(const CGRect& rect, const CGImage& image);
    // Paints the clip with the gradient along start -> end; options extend the end
    // colours beyond the two points.
    void drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end,
                            CGGradientDrawingOptions options);

    // Transparency layers: everything drawn until endTransparencyLayer() is
    // composited as one picture with the alpha, blend mode and image-mask clips in
    // force at begin (inside, alpha starts at 1 and the blend mode at normal), so a
    // layer with opacity shows its overlapping parts once. Layers nest and save and
    // restore the graphics state like saveGState(); an end without a begin is ignored.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // Text state for the text engine; not saved by saveGState().
    void setTextMatrix(const CGAffineTransform& m) { textMatrix_ = m; }
    CGAffineTransform getTextMatrix() const { return textMatrix_; }
    void setTextPosition(CGFloat x, CGFloat y) { textPosition_ = {x, y}; }
    CGPoint getTextPosition() const { return textPosition_; }

    // Direct drawing through Cairo, for the text engine and the layer renderer.
    // cairo() gives the context's cairo_t with the current CTM, path and clip; its
    // state is the context's, so balance any cairo_save() with cairo_restore().
    // performDrawing() runs draw so that what it paints honours the blend mode and
    // any mask clip: draw sets its own source (apply alpha() to it) and paints.
    cairo_t* cairo() const {
        markPainted();  // whoever takes it may paint
        return cr_;
    }
    void performDrawing(const std::function<void(cairo_t*)>& draw);

    // Whether the pixels may have changed since resetPainted(): every drawing and clearing
    // call counts, and so does taking cairo() or a bitmap's data(). False means they are
    // certainly as they were, so a caller need not look at them.
    bool mayHavePainted() const { return painted_; }
    void resetPainted() { painted_ = false; }
    // Whether every saveGState() and transparency layer has been ended, so the context is in
    // the state it was made with.
    bool isAtBaseState() const { return stack_.empty() && layers_.empty(); }

    // Size of the backing surface in pixels.
    size_t pixelWidth() const { return pixelWidth_; }
    size_t pixelHeight() const { return pixelHeight_; }

protected:
    // Takes a reference to surface. base is the user-to-pixel transform the context
    // starts with (in Cairo's y-down pixel space).
    CGContext(cairo_surface_t* surface, const CGAffineTransform& base);
    // The surface, its pixels as drawn so far (cleared first if they are still to be).
    cairo_surface_t* surface() const {
        clearPixelsIfPending();
        return surface_;
    }
    // The surface as it is, for code that neither paints nor reads its pixels.
    cairo_surface_t* untouchedSurface() const { return surface_; }
    // Marks the pixels as maybe changed, clearing them first if they are still to be.
    void markPainted() const {
        clearPixelsIfPending();
        painted_ = true;
    }
    // The surface's bytes bytes at pixels are cleared before anything paints or reads them:
    // a new bitmap's memory (a layer whose drawing paints nothing never pays for it). Memory
    // zero already (pixel memory fresh from the system) only has its pages put in place.
    void clearPixelsBeforeUse(uint8_t* pixels, size_t bytes, bool zero = false) {
        unclearedPixels_ = pixels;
        unclearedBytes_ = bytes;
        unclearedZero_ = zero;
    }
    mutable bool painted_ = true;  // mayHavePainted()

private:
    friend class UIImage;

    void clearPixelsIfPending() const {
        if (unclearedPixels_) clearPendingPixels();
    }
    void clearPendingPixels() const;
    mutable uint8_t* unclearedPixels_ = nullptr;  // clearPixelsBeforeUse()
    mutable size_t unclearedBytes_ = 0;
    mutable bool unclearedZero_ = false;

    struct GState {
        std::shared_ptr<CGColor> fill;
        std::shared_ptr<CGColor> stroke;
        CGFloat alpha = 1;
        CGBlendMode blendMode = kCGBlendModeNormal;
        CGInterpolationQuality interpolation = kCGInterpolationDefault;
        CGAffineTransform ctm;    // user space to Cairo's y-down pixels
        bool degenerate = false;  // ctm is singular: nothing can be drawn
        // Device-space A8 coverage of the image-mask clips, or null.
        std::shared_ptr<cairo_surface_t> mask;
    };

    void applyCTM();
    void setSourceColor(const CGColor& color);
    void fillCurrentPath(bool evenOdd, bool preserve);
    void strokeCurrentPath(bool preserve);
    // Paints the image (or a part of it) with the pattern matrix userToImage mapping
    // user space to image pixels, inside the area dest (user space).
    void paintImage(const CGImage& image, const CGRect& sourcePixels,
                    const CGAffineTransform& userToSource, const CGRect& dest, bool tile);
    int cairoFilter() const;

    cairo_surface_t* surface_;
    cairo_t* cr_;
    size_t pixelWidth_;
    size_t pixelHeight_;
    GState state_;
    std::vector<GState> stack_;
    std::vector<size_t> layers_;  // stack_ depth at each open transparency layer
    CGAffineTransform textMatrix_;
    CGPoint textPosition_;
};

// A context over a bitmap the context owns. Its origin is at the bottom left.
class CGBitmapContext : public CGContext {
public:
    // Width and height in pixels; bitsPerComponent must be 8. The alpha info of
    // bitmapInfo chooses transparent pixels (premultiplied first/last) or opaque ones
    // (none, skip first/last); the memory is always in CGImage's layout, whatever
    // byte order is asked for, and starts transparent (opaque: black). bytesPerRow 0
    // means width * 4; another value is accepted only when it is at least that.
    // nullptr for a zero or too large size, or another component size.
    static std::shared_ptr<CGBitmapContext> create(size_t width, size_t height,
                                                   size_t bitsPerComponent, size_t bytesPerRow,
                                                   const std::shared_ptr<CGColorSpace>& space,
                                                   CGBitmapInfo bitmapInfo);
    // The same in the device RGB space, rows width * 4 bytes apart, its memory taken with
    // room for room bytes (detail::PixelMemory::take): for a layer's bitmap that is about to
    // be made again larger.
    static std::shared_ptr<CGBitmapContext> createWithRoom(size_t width, size_t height,
                                                           CGBitmapInfo bitmapInfo, size_t room);
    // A context of width x height whose pixels at (left, top) from the top-left corner hold
    // from's, and are clear elsewhere: for a layer that draws only the new part of a larger
    // bitmap. Made in from's memory where that has the room and nothing else holds from
    // (its rows moved into place), else in memory taken with room bytes as createWithRoom
    // does; from is let go either way. nullptr when from does not fit at (left, top) or the
    // size is too large (from is then left as it was), or when memory runs out.
    static std::shared_ptr<CGBitmapContext> createEnlarging(std::shared_ptr<CGBitmapContext>& from,
                                                            size_t width, size_t height,
                                                            size_t left, size_t top, size_t room);

    // A snapshot of the pixels as an image carrying the context's bitmap info.
    std::shared_ptr<CGImage> createImage();
    size_t width() const { return pixelWidth(); }
    size_t height() const { return pixelHeight(); }
    CGBitmapInfo bitmapInfo() const { return bitmapInfo_; }
    // The pixel at (x, y) from the top-left corner as 0xAARRGGBB (premultiplied).
    uint32_t pixelAt(size_t x, size_t y);
    // The pixel memory, top row first, rows bytesPerRow() apart, for code that works
    // on pixels directly (blurs). Drawing after changing it sees the change. In an
    // opaque context the alpha bytes are unused.
    uint8_t* data();
    size_t bytesPerRow() const;
    // Counts the bitmap's memory under use (GraphicsMemory::countSurface), its pixels
    // untouched.
    void countMemoryAs(GraphicsMemory::Use use) const;

    CGBitmapContext(cairo_surface_t* surface, const CGAffineTransform& base, CGBitmapInfo info)
        : CGContext(surface, base), bitmapInfo_(info) {}

private:
    // What a new context's pixels need before anything paints or reads them: nothing, their
    // pages put in place (zero already), or clearing.
    enum class Pixels { Ready, Zero, Dirty };
    // A context over a new surface, taking its reference.
    static std::shared_ptr<CGBitmapContext> over(cairo_surface_t* surface, CGBitmapInfo bitmapInfo,
                                                 Pixels pixels);

    CGBitmapInfo bitmapInfo_;
};
