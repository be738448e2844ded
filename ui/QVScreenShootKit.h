#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/NSAttributedString.h"

class UIImage;
class UIView;
class UIViewController;
class UIWindow;

// Pictures of views and windows: the share picture of a card (with its watermark) and the
// backdrop of blurred panels. Each call draws into an image context of its own and answers a
// new image; nullptr when there is nothing of positive size to draw.
// Thread: main thread only.
class QVScreenShootKit {
public:
    // Watermark positions.
    static constexpr int64_t kWaterMarkBottomLeft = 0;
    static constexpr int64_t kWaterMarkBottomRight = 1;
    // Distance of the watermark from the edges it sits at, in points.
    static constexpr CGFloat kWaterMarkMargin = 5;

    // The part of the view's layer tree inside rect (view coordinates) at scale 1, with a
    // transparent background: rect's size, the view's content from rect's origin.
    static std::shared_ptr<UIImage> cropImageFrom(UIView& view, const CGRect& rect);
    // The whole view (its bounds size), opaque, at the main screen's scale.
    static std::shared_ptr<UIImage> cropImageFrom(UIView& view);
    // The whole view as above with the watermark drawn over it in a bottom corner, measured
    // as one line: position 0 (kWaterMarkBottomLeft) 5 points from the left and bottom
    // edges, 1 (kWaterMarkBottomRight) 5 points from the right and bottom edges. Any other
    // position leaves the watermark outside the picture (the view alone is drawn).
    static std::shared_ptr<UIImage> cropImageFrom(UIView& view, const NSAttributedString& waterMark,
                                                  int64_t position);
    // The window that holds the controller's view as it is on screen now (no layout or
    // drawing waited for), opaque, at the screen's scale; nullptr when the view is in no
    // window.
    static std::shared_ptr<UIImage> cropScreenImageForBlurInVC_iOS7(UIViewController& controller);
    // The window as above.
    static std::shared_ptr<UIImage> cropScreenImageForBlurInWindow_iOS7(UIWindow& window);
};
