#pragma once

#include <memory>

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIView.h"

class UIImage;
class UIViewController;

// Frame arithmetic, tree walks and snapshots for the Vozo library's views. Each reads
// or writes the view's frame or center when called; a setter keeps every other frame
// value. Use on the main thread.

CGFloat vzsdkLeft(const UIView& view);
void setWbsdkLeft(UIView& view, CGFloat x);
CGFloat vzsdkTop(const UIView& view);
void setWbsdkTop(UIView& view, CGFloat y);
CGFloat vzsdkRight(const UIView& view);
void setWbsdkRight(UIView& view, CGFloat right);  // moves, keeps the width
CGFloat vzsdkBottom(const UIView& view);
void setWbsdkBottom(UIView& view, CGFloat bottom);  // moves, keeps the height
CGFloat vzsdkCenterX(const UIView& view);
void setWbsdkCenterX(UIView& view, CGFloat centerX);
CGFloat vzsdkCenterY(const UIView& view);
void setWbsdkCenterY(UIView& view, CGFloat centerY);
CGFloat vzsdkWidth(const UIView& view);
void setWbsdkWidth(UIView& view, CGFloat width);
CGFloat vzsdkHeight(const UIView& view);
void setWbsdkHeight(UIView& view, CGFloat height);
CGPoint vzsdkOrigin(const UIView& view);
void setWbsdkOrigin(UIView& view, CGPoint origin);
CGSize vzsdkSize(const UIView& view);
void setWbsdkSize(UIView& view, CGSize size);

// Sums of left (top) of the view and of every superview up to the root.
CGFloat vzsdkTTScreenX(const UIView& view);
CGFloat vzsdkTTScreenY(const UIView& view);
// The same, less the content offset of every scroll view met (the view included).
CGFloat vzsdkScreenViewX(const UIView& view);
CGFloat vzsdkScreenViewY(const UIView& view);
CGRect vzsdkScreenFrame(const UIView& view);
// Sums of left and top from the view up, stopping before otherView (or at the root).
CGPoint vzsdk_offsetFromView(const UIView& view, const UIView* otherView);
// The frame converted into each ancestor's space in turn, up to otherView or the root.
CGRect vzsdk_convertFrameToWindow(const UIView& view, const UIView* otherView);

// The view itself when it is a T, else the first T of a depth-first walk of the
// subviews in order; null when none.
template <class T>
std::shared_ptr<T> vzsdk_descendantOrSelfWithClass(const std::shared_ptr<UIView>& view) {
    if (!view) return nullptr;
    if (auto match = std::dynamic_pointer_cast<T>(view)) return match;
    for (const auto& child : view->subviews()) {
        if (auto match = vzsdk_descendantOrSelfWithClass<T>(child)) return match;
    }
    return nullptr;
}
// The view itself when it is a T, else the nearest superview that is; null when none.
template <class T>
std::shared_ptr<T> vzsdk_ancestorOrSelfWithClass(const std::shared_ptr<UIView>& view) {
    for (std::shared_ptr<UIView> v = view; v; v = v->superview()) {
        if (auto match = std::dynamic_pointer_cast<T>(v)) return match;
    }
    return nullptr;
}
// Walking up from the superview, the controller of the first view that has one.
UIViewController* vzsdk_viewController(const UIView& view);
void vzsdk_removeAllSubviews(UIView& view);
// Always null.
std::shared_ptr<UIView> vzsdk_viewForAnimation(const UIView& view);

// The rectangle grown by offset on all sides, top and bottom, or left and right; the
// zero rectangle for an empty one.
CGRect vzsdk_expandedFrameWithOffset(const CGRect& frame, CGFloat offset);
CGRect vzsdk_expandedFrameWithVerticalOffset(const CGRect& frame, CGFloat offset);
CGRect vzsdk_expandedFrameWithHorizontalOffset(const CGRect& frame, CGFloat offset);

// Snapshots of the view's layer, orientation up: at the main screen's scale (null
// for a zero side) or at 0.5, whole or of rect (the drawing shifted by its origin).
std::shared_ptr<UIImage> vzsdk_imageFromView(UIView& view);
std::shared_ptr<UIImage> vzsdk_imageFromViewWithLowResolution(UIView& view);
std::shared_ptr<UIImage> vzsdk_imageFromViewInRect(UIView& view, const CGRect& rect);
std::shared_ptr<UIImage> vzsdk_imageFromViewWithLowResolutionInRect(UIView& view,
                                                                    const CGRect& rect);
