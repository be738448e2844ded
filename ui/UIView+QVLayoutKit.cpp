/*
 * Works out positions by arithmetic on the frames of a view, its superview or a sibling, and
 * writes them back through setFrame. setOrigin serves the functions that keep the size, and
 * centredY gives the placing functions one shared vertical rule. Positions come from the sizes at
 * the time of the call, so nothing follows a later resize and a subview needs its final size
 * beforehand.
 */
#include "platform/uikit/UIView.h"
#include "ui/UIView+QVLayoutKit.h"

namespace {

void setOrigin(UIView& view, CGFloat x, CGFloat y) {
    CGRect frame = view.frame();
    frame.origin = {x, y};
    view.setFrame(frame);
}

// The result is in view's own coordinates, as a subview's frame is: heights 100 and 40 give 30,
// and a sub taller than view gives a negative y.
CGFloat centredY(const UIView& view, const UIView& sub, bool centerY) {
    return centerY ? (view.frame().size.height - sub.frame().size.height) / 2 : 0;
}

}  // namespace

CGFloat jWidth(const UIView& view) { return view.frame().size.width; }
CGFloat jHeight(const UIView& view) { return view.frame().size.height; }
CGFloat left(const UIView& view) { return view.frame().minX(); }
CGFloat top(const UIView& view) { return view.frame().minY(); }
CGFloat right(const UIView& view) { return view.frame().origin.x + view.frame().size.width; }
CGFloat bottom(const UIView& view) { return view.frame().origin.y + view.frame().size.height; }

void moveToX(UIView& view, CGFloat x, CGFloat y) {
    const CGPoint origin = view.frame().origin;
    // Subtracts: an origin of (50, 80) with x 10 and y 20 ends at (40, 60).
    setOrigin(view, origin.x - x, origin.y - y);
}

void setCenterXAlignment(UIView& view, CGFloat offset) {
    const UIView* superview = view.superviewPointer();
    if (!superview) return;
    // Superview 320 wide, view 100 wide, offset 5: x = 110 + 5 = 115.
    setOrigin(view, (superview->frame().size.width - view.frame().size.width) / 2 + offset,
              view.frame().origin.y);
}

void setCenterYAlignment(UIView& view, CGFloat offset) {
    const UIView* superview = view.superviewPointer();
    if (!superview) return;
    setOrigin(view, view.frame().origin.x,
              (superview->frame().size.height - view.frame().size.height) / 2 + offset);
}

CGRect frameOfSubview(const UIView& view, const UIView& sub, bool centerY, bool centerX,
                      CGFloat left, CGFloat top) {
    const CGSize size = sub.frame().size;
    // left shifts a centred position instead of replacing it: widths 300 and 100 with left 10 give
    // 100 + 10 = 110.
    const CGFloat x = (centerX ? (view.frame().size.width - size.width) / 2 : 0) + left;
    return CGRect::make(x, centredY(view, sub, centerY) + top, size.width, size.height);
}

void addSubviewCenterYCenterXLeftTop(UIView& view, std::shared_ptr<UIView> sub, bool centerY,
                                     bool centerX, CGFloat left, CGFloat top) {
    if (!sub) return;
    // The frame is set first, because the move below gives the pointer away and leaves sub empty.
    sub->setFrame(frameOfSubview(view, *sub, centerY, centerX, left, top));
    view.addSubview(std::move(sub));
}

void addSubviewCenterYRightTop(UIView& view, std::shared_ptr<UIView> sub, bool centerY,
                               CGFloat right, CGFloat top) {
    if (!sub) return;
    // View 320 wide, sub 60 wide, right 10: x = 250, so sub ends at 310.
    setOrigin(*sub, view.frame().size.width - sub->frame().size.width - right,
              centredY(view, *sub, centerY) + top);
    view.addSubview(std::move(sub));
}

void addSubviewCenterYAtLeftOfSubviewMargin(UIView& view, std::shared_ptr<UIView> sub, bool centerY,
                                            const UIView& other, CGFloat margin) {
    if (!sub) return;
    // other's frame must be in view's coordinates, as that of another subview is. Its x of 200,
    // margin 8 and a sub 50 wide give x = 142.
    setOrigin(*sub, other.frame().origin.x - margin - sub->frame().size.width,
              centredY(view, *sub, centerY));
    view.addSubview(std::move(sub));
}
