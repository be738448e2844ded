/*
 * Answers with the front of subviews() directly, without running that subview's own hitTest.
 */
#include "ui/HitAreaView.h"

std::shared_ptr<UIView> HitAreaView::hitTest(CGPoint point, const UIEvent* event) {
    if (!pointInside(point, event)) return nullptr;
    if (!subviews().empty()) return subviews().front();
    return sharedFromThis<HitAreaView>();
}
