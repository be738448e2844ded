/*
 * Reads the frame on both sides of the anchor change, so the order of the steps matters.
 */
#include "platform/uikit/UIView.h"
#include "ui/UIView+SetAnchorPoint.h"

void setAnchorPoint(CGPoint anchor, UIView& view) {
    const CGPoint before = view.frame().origin;
    view.layer()->setAnchorPoint(anchor);
    const CGPoint after = view.frame().origin;
    const CGPoint center = view.center();
    // A 100 x 50 untransformed view going from the middle to anchor (0, 0) shifts by (50, 25), so
    // its centre moves by (-50, -25).
    view.setCenter({center.x - (after.x - before.x), center.y - (after.y - before.y)});
}

void setViewAnchorPointToDefault(UIView& view) { setAnchorPoint({0.5, 0.5}, view); }
