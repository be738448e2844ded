/*
 * Reads and changes view frames, adds up positions along the superview chain, and draws views into
 * images. Nothing is cached: every call works from the view's geometry at that moment, so the
 * order of setter calls matters when one depends on another's result. The frame setters share one
 * read, change and write helper, the screen positions share one upward sum, and the snapshots
 * share one drawing routine that differs only in rectangle and scale.
 */
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewController.h"
#include "sdk/vozo/ui/UIView+VZTSizes.h"

namespace {

// The frame is copied, changed and written back whole, so the view gets a single setFrame call
// even when the change touches both coordinates.
void vzsdkSetFrame(UIView& view, const std::function<void(CGRect&)>& change) {
    CGRect frame = view.frame();
    change(frame);
    view.setFrame(frame);
}

// The sum of f over the view and its superviews up to the root.
template <class F>
CGFloat vzsdkSumUp(const UIView& view, F f) {
    CGFloat sum = f(view);
    for (auto v = view.superview(); v; v = v->superview()) sum += f(*v);
    return sum;
}

// The context is not opaque, so parts the layer leaves undrawn stay transparent.
std::shared_ptr<UIImage> vzsdkSnapshot(UIView& view, const CGRect& rect, CGFloat scale) {
    UIGraphics::beginImageContextWithOptions(rect.size, false, scale);
    auto context = UIGraphics::getCurrentContext();
    if (!context) return nullptr;
    // Moves the rectangle's corner to the image's corner: with an origin of (10, 20), the layer's
    // point (10, 20) lands on (0, 0).
    context->translateCTM(-rect.origin.x, -rect.origin.y);
    view.layer()->renderInContext(*context);
    // The image has to be taken before the context ends, since it is read from the current
    // context.
    std::shared_ptr<UIImage> image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    if (!image) return nullptr;
    // Wrapping the bitmap with the same scale keeps the size in points: 100 points at 0.5 are 50
    // pixels, and 50 / 0.5 reads as 100 again.
    return UIImage::imageWithCGImage(image->CGImage(), scale, UIImageOrientationUp);
}

// A negative inset grows the rectangle: x 10 and width 100 with dx 5 become x 5 and width 110.
// Empty input is answered first, otherwise growing would give it an area.
CGRect vzsdkGrown(const CGRect& frame, CGFloat dx, CGFloat dy) {
    if (frame.isEmpty()) return CGRectZero;
    return frame.inset(-dx, -dy);
}

}  // namespace

CGFloat vzsdkLeft(const UIView& view) { return view.frame().origin.x; }
void setWbsdkLeft(UIView& view, CGFloat x) {
    vzsdkSetFrame(view, [&](CGRect& f) { f.origin.x = x; });
}
CGFloat vzsdkTop(const UIView& view) { return view.frame().origin.y; }
void setWbsdkTop(UIView& view, CGFloat y) {
    vzsdkSetFrame(view, [&](CGRect& f) { f.origin.y = y; });
}
CGFloat vzsdkRight(const UIView& view) { return view.frame().origin.x + view.frame().size.width; }
// Uses the width of the moment: right 100 with width 30 puts x at 70. A width set afterwards moves
// the right edge again, so set the width first.
void setWbsdkRight(UIView& view, CGFloat right) {
    vzsdkSetFrame(view, [&](CGRect& f) { f.origin.x = right - f.size.width; });
}
CGFloat vzsdkBottom(const UIView& view) { return view.frame().origin.y + view.frame().size.height; }
void setWbsdkBottom(UIView& view, CGFloat bottom) {
    vzsdkSetFrame(view, [&](CGRect& f) { f.origin.y = bottom - f.size.height; });
}
CGFloat vzsdkCenterX(const UIView& view) { return view.center().x; }
// Goes through the center instead of the frame; the other coordinate is read back and passed on
// unchanged.
void setWbsdkCenterX(UIView& view, CGFloat centerX) { view.setCenter({centerX, view.center().y}); }
CGFloat vzsdkCenterY(const UIView& view) { return view.center().y; }
void setWbsdkCenterY(UIView& view, CGFloat centerY) { view.setCenter({view.center().x, centerY}); }
CGFloat vzsdkWidth(const UIView& view) { return view.frame().size.width; }
void setWbsdkWidth(UIView& view, CGFloat width) {
    vzsdkSetFrame(view, [&](CGRect& f) { f.size.width = width; });
}
CGFloat vzsdkHeight(const UIView& view) { return view.frame().size.height; }
void setWbsdkHeight(UIView& view, CGFloat height) {
    vzsdkSetFrame(view, [&](CGRect& f) { f.size.height = height; });
}
CGPoint vzsdkOrigin(const UIView& view) { return view.frame().origin; }
void setWbsdkOrigin(UIView& view, CGPoint origin) {
    vzsdkSetFrame(view, [&](CGRect& f) { f.origin = origin; });
}
CGSize vzsdkSize(const UIView& view) { return view.frame().size; }
void setWbsdkSize(UIView& view, CGSize size) {
    vzsdkSetFrame(view, [&](CGRect& f) { f.size = size; });
}

CGFloat vzsdkTTScreenX(const UIView& view) {
    return vzsdkSumUp(view, [](const UIView& v) { return vzsdkLeft(v); });
}
CGFloat vzsdkTTScreenY(const UIView& view) {
    return vzsdkSumUp(view, [](const UIView& v) { return vzsdkTop(v); });
}

CGFloat vzsdkScreenViewX(const UIView& view) {
    return vzsdkSumUp(view, [](const UIView& v) {
        const auto* scroll = dynamic_cast<const UIScrollView*>(&v);
        return vzsdkLeft(v) - (scroll ? scroll->contentOffset().x : 0);
    });
}

// For example, a view at top 300 in a scroll view at top 64 that is scrolled by 200 gives 300 +
// (64 - 200) = 164.
CGFloat vzsdkScreenViewY(const UIView& view) {
    return vzsdkSumUp(view, [](const UIView& v) {
        const auto* scroll = dynamic_cast<const UIScrollView*>(&v);
        return vzsdkTop(v) - (scroll ? scroll->contentOffset().y : 0);
    });
}

// Only the origin is summed over the superviews; the size is the view's own, so scaling by an
// ancestor is not reflected in it.
CGRect vzsdkScreenFrame(const UIView& view) {
    return CGRect::make(vzsdkScreenViewX(view), vzsdkScreenViewY(view), vzsdkWidth(view),
                        vzsdkHeight(view));
}

// When otherView is the view itself the result is (0, 0); when it is null or not among the
// superviews, the sum runs to the root.
CGPoint vzsdk_offsetFromView(const UIView& view, const UIView* otherView) {
    CGPoint offset{0, 0};
    const UIView* v = &view;
    std::shared_ptr<UIView> holder;
    while (v && v != otherView) {
        offset.x += vzsdkLeft(*v);
        offset.y += vzsdkTop(*v);
        // The holder owns the superview while the raw pointer looks at it during the next pass.
        holder = v->superview();
        v = holder.get();
    }
    return offset;
}

CGRect vzsdk_convertFrameToWindow(const UIView& view, const UIView* otherView) {
    CGRect frame = view.frame();
    const UIView* child = &view;
    std::shared_ptr<UIView> parent = view.superview();
    // The frame starts out in the superview's space, so nothing is left to convert once the parent
    // is otherView. Passing the view itself also returns its plain frame.
    while (parent && child != otherView && parent.get() != otherView) {
        std::shared_ptr<UIView> grand = parent->superview();
        // The parent is the root here, and the frame is already in its space.
        if (!grand) break;
        frame = grand->convertRectFromView(frame, parent.get());
        child = parent.get();
        parent = grand;
    }
    return frame;
}

UIViewController* vzsdk_viewController(const UIView& view) {
    for (auto v = view.superview(); v; v = v->superview()) {
        if (auto* controller = dynamic_cast<UIViewController*>(v->nextResponder()))
            return controller;
    }
    return nullptr;
}

// The list is read anew on each pass because removal changes it, and the shared pointer keeps the
// subview alive during its own removal.
void vzsdk_removeAllSubviews(UIView& view) {
    while (!view.subviews().empty()) {
        std::shared_ptr<UIView> last = view.subviews().back();
        last->removeFromSuperview();
    }
}

std::shared_ptr<UIView> vzsdk_viewForAnimation(const UIView&) { return nullptr; }

CGRect vzsdk_expandedFrameWithOffset(const CGRect& frame, CGFloat offset) {
    return vzsdkGrown(frame, offset, offset);
}
CGRect vzsdk_expandedFrameWithVerticalOffset(const CGRect& frame, CGFloat offset) {
    return vzsdkGrown(frame, 0, offset);
}
CGRect vzsdk_expandedFrameWithHorizontalOffset(const CGRect& frame, CGFloat offset) {
    return vzsdkGrown(frame, offset, 0);
}

std::shared_ptr<UIImage> vzsdk_imageFromView(UIView& view) {
    const CGSize size = view.bounds().size;
    if (size.width == 0 || size.height == 0) return nullptr;
    return vzsdkSnapshot(view, CGRect::make(0, 0, size.width, size.height),
                         UIGraphics::mainScreenScale());
}

// Half a pixel per point: a view of 300 x 200 points is drawn into 150 x 100 pixels.
std::shared_ptr<UIImage> vzsdk_imageFromViewWithLowResolution(UIView& view) {
    const CGSize size = view.bounds().size;
    return vzsdkSnapshot(view, CGRect::make(0, 0, size.width, size.height), 0.5);
}

std::shared_ptr<UIImage> vzsdk_imageFromViewInRect(UIView& view, const CGRect& rect) {
    return vzsdkSnapshot(view, rect, UIGraphics::mainScreenScale());
}

std::shared_ptr<UIImage> vzsdk_imageFromViewWithLowResolutionInRect(UIView& view,
                                                                    const CGRect& rect) {
    return vzsdkSnapshot(view, rect, 0.5);
}
