#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/CGContext.h"

class UIImage;

// The current drawing context and image contexts, as the toolkit's drawing code
// sees them.
//
// Thread: each thread has its own stack of current contexts, so images may be drawn
// on background threads while the main thread renders. The main screen's scale is
// process-wide (the toolkit's screen sets it; default 2).
class UIGraphics {
public:
    // Pushes a new bitmap context of size points at scale (0: the main screen's)
    // and makes it current. Its coordinates are flipped (origin top left, y down, in
    // points). An opaque context starts black and yields images without alpha; a
    // transparent one starts clear. A zero, negative or oversized size pushes no
    // drawable context (getCurrentContext() is then nullptr) but must still be
    // ended.
    static void beginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
    // Transparent, scale 1.
    static void beginImageContext(CGSize size) { beginImageContextWithOptions(size, false, 1); }
    // A snapshot of the current image context; nullptr when the current context is
    // not an image context.
    static std::shared_ptr<UIImage> getImageFromCurrentImageContext();
    // Pops the current image context; does nothing when the top is not one.
    static void endImageContext();
    // An opaque image of size points at scale (0: the main screen's), drawn by draw() in
    // an image context that starts black, as begin/get/endImageContext would make it. The
    // context draws straight into the image's own pixels, so no bitmap is copied, and once
    // the image is gone its pixels are the next such image's of the same size: for frames
    // drawn again and again (a window's, the screen's). nullptr for a size no image context
    // can have (draw() is then not called).
    // OpaqueStart::Covered: the drawing's first act paints every pixel of size with opaque
    // colour (a screen's black, a window's background), so the pixels are not made black
    // before it; a size that is no whole number of pixels still starts black.
    enum class OpaqueStart { Black, Covered };
    static std::shared_ptr<UIImage> imageByDrawingOpaque(
        CGSize size, CGFloat scale, const std::function<void(CGContext&)>& draw,
        OpaqueStart start = OpaqueStart::Black);
    // The same for a translucent image (premultiplied alpha) drawn in a context that starts
    // clear, as beginImageContextWithOptions(size, false, scale) would make it: no copy of
    // the bitmap at the end (a view's snapshot).
    static std::shared_ptr<UIImage> imageByDrawing(CGSize size, CGFloat scale,
                                                   const std::function<void(CGContext&)>& draw);

    static std::shared_ptr<CGContext> getCurrentContext();
    // Makes any context current (a view's drawing); balance with popContext().
    static void pushContext(std::shared_ptr<CGContext> context);
    static void popContext();

    static CGFloat mainScreenScale();
    static void setMainScreenScale(CGFloat scale);
};
