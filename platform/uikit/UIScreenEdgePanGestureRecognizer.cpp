/*
 * Limits a pan to touches that start near chosen window edges. touchesBegan records which of those
 * edges the first touch is close to, and decideBegin later compares the movement with that record.
 */
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UIWindow.h"

void UIScreenEdgePanGestureRecognizer::touchesBegan(const UITouchSet& touches,
                                                    const UIEvent& event) {
    // Worked out before the base class call, which may change the state.
    const bool first =
        state() == UIGestureRecognizerStatePossible && trackedTouches().size() == touches.size();
    UIPanGestureRecognizer::touchesBegan(touches, event);
    if (!first) return;
    const auto& touch = touches.front();
    auto window = touch->window();
    startEdges_ = UIRectEdgeNone;
    if (window) {
        const CGRect b = window->bounds();
        const CGPoint p = touch->windowLocation();
        if (p.x - b.minX() <= kEdgeWidth) startEdges_ |= UIRectEdgeLeft;
        if (b.maxX() - p.x <= kEdgeWidth) startEdges_ |= UIRectEdgeRight;
        if (p.y - b.minY() <= kEdgeWidth) startEdges_ |= UIRectEdgeTop;
        if (b.maxY() - p.y <= kEdgeWidth) startEdges_ |= UIRectEdgeBottom;
    }
    // A touch at x 5, y 8 is near both left and top; with only the left edge chosen, just left
    // remains.
    startEdges_ &= edges_;
    if (startEdges_ == UIRectEdgeNone) setState(UIGestureRecognizerStateFailed);
}

UIPanGestureRecognizer::Decision UIScreenEdgePanGestureRecognizer::decideBegin(CGPoint t) const {
    const double ax = std::fabs(t.x), ay = std::fabs(t.y);
    // A translation of {12, 5} begins from the left edge; {5, 12} or an exact diagonal does not.
    if ((startEdges_ & UIRectEdgeLeft) && t.x > 0 && ax > ay) return Decision::Begin;
    if ((startEdges_ & UIRectEdgeRight) && t.x < 0 && ax > ay) return Decision::Begin;
    if ((startEdges_ & UIRectEdgeTop) && t.y > 0 && ay > ax) return Decision::Begin;
    if ((startEdges_ & UIRectEdgeBottom) && t.y < 0 && ay > ax) return Decision::Begin;
    return Decision::Fail;
}
