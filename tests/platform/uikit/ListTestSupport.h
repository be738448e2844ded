#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIScrollView.h"
#include "tests/platform/uikit/ControlTestSupport.h"

// For the suites of the scroll view and the lists: a delegate that writes what it hears
// into a log, and drags with a known release velocity.

// Readable points, sizes and rectangles in failure messages.
inline void PrintTo(const CGPoint& p, std::ostream* os) { *os << NSStringFromCGPoint(p); }
inline void PrintTo(const CGSize& s, std::ostream* os) { *os << NSStringFromCGSize(s); }
inline void PrintTo(const CGRect& r, std::ostream* os) { *os << NSStringFromCGRect(r); }

// Records the scroll calls as words ("beginDrag", "scroll", "willEnd", "endDrag:1",
// "beginDecel", "endDecel", "endAnimation", "toTop"). Consecutive "scroll" entries are
// kept as one, so logs read as the order of events.
class ScrollLog : public UIScrollViewDelegate {
public:
    std::vector<std::string> calls;
    CGPoint releaseVelocity;
    CGPoint proposedTarget;
    // When set, willEndDragging moves the resting point there.
    std::optional<CGPoint> overrideTarget;
    // Runs in didEndDragging (the refresh controls change insets there).
    std::function<void(UIScrollView&)> onEndDragging;
    int scrolls = 0;

    void scrollViewDidScroll(UIScrollView&) override {
        ++scrolls;
        if (calls.empty() || calls.back() != "scroll") calls.push_back("scroll");
    }
    void scrollViewWillBeginDragging(UIScrollView&) override { calls.push_back("beginDrag"); }
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(UIScrollView&, CGPoint velocity,
                                                                  CGPoint* target) override {
        calls.push_back("willEnd");
        releaseVelocity = velocity;
        proposedTarget = *target;
        if (overrideTarget) *target = *overrideTarget;
    }
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView& sv, bool decelerate) override {
        calls.push_back(decelerate ? "endDrag:1" : "endDrag:0");
        if (onEndDragging) onEndDragging(sv);
    }
    void scrollViewWillBeginDecelerating(UIScrollView&) override { calls.push_back("beginDecel"); }
    void scrollViewDidEndDecelerating(UIScrollView&) override { calls.push_back("endDecel"); }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override {
        calls.push_back("endAnimation");
    }
    void scrollViewDidScrollToTop(UIScrollView&) override { calls.push_back("toTop"); }
};

// A drag of the finger from one window point to another in 10 even moves over 0.1 s, held
// still for hold seconds, then lifted: the release velocity is the distance over 0.1 s,
// or 0 after a hold. The pan begins at the first move, so the content follows the finger
// for nine moves (0.9 of the way).
inline void dragFinger(CGPoint from, CGPoint to, NSTimeInterval hold = 0) {
    TouchDriver finger;
    finger.touchDown(from);
    for (int i = 1; i <= 10; ++i) {
        TouchDriver::wait(0.01);
        const double f = i / 10.0;
        finger.touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    if (hold > 0) {
        TouchDriver::wait(hold);
        finger.touchMove(to);
    }
    finger.touchUp(to);
}
