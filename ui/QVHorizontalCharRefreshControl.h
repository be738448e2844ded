#pragma once

#include <memory>
#include <string_view>

#include "ui/LineArtRefreshBase.h"

// The pull-to-refresh control of the application's horizontal card lists: the list is
// pulled to the right and the line drawing assembles in the gap at the left edge, turned a
// quarter turn anticlockwise so that it reads along the list's height, bottom to top. The
// drawing stays at half the list's height, midway between the left of the content and the
// left of the visible area; the left inset does what the top inset does for
// QVVerticalCharRefreshControl, which it matches in every other way.
// Thread: main thread only.
class QVHorizontalCharRefreshControl : public LineArtRefreshBase {
public:
    QVHorizontalCharRefreshControl() : LineArtRefreshBase(Axis::Horizontal) {}

    static std::shared_ptr<QVHorizontalCharRefreshControl> attachToScrollView(
        const std::shared_ptr<UIScrollView>& scrollView, Action action, std::string_view plist,
        const std::shared_ptr<UIColor>& color, double lineWidth, double dropHeight, double scale,
        double horizontalRandomness, bool reverseLoadingAnimation, double internalAnimationFactor) {
        return attachNew<QVHorizontalCharRefreshControl>(
            scrollView, std::move(action), plist, color, lineWidth, dropHeight, scale,
            horizontalRandomness, reverseLoadingAnimation, internalAnimationFactor);
    }
    // The same in white, line width 2, drop height 80, scale 1, randomness 150, forward
    // waves, factor 0.7.
    static std::shared_ptr<QVHorizontalCharRefreshControl> attachToScrollView(
        const std::shared_ptr<UIScrollView>& scrollView, Action action, std::string_view plist) {
        return attachNew<QVHorizontalCharRefreshControl>(scrollView, std::move(action), plist);
    }

    // The list's left inset before any refresh, taken at the first scroll event.
    double originalLeftContentInset() const { return originalContentInset(); }
    void setOriginalLeftContentInset(double inset) { setOriginalContentInset(inset); }
    // The offset plus that inset: 0 at rest at the left end, negative while pulled right.
    double realContentOffsetX() const { return realContentOffset(); }

    void scrollViewDidEndScrollingAnimation() { scrollViewDidEndDragging(); }
    // Scrolls, animated, to 10 points beyond the drop height (and to the top of the cross
    // axis); the forwarded end of that scrolling starts the refresh.
    using LineArtRefreshBase::startRefresh;
    // Starts the refresh at once, then scrolls to show the drawing; a touch during that
    // scrolling leaves the refresh running.
    using LineArtRefreshBase::beginRefreshing;
};
