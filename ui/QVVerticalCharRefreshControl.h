#pragma once

#include <memory>
#include <string_view>

#include "ui/LineArtRefreshBase.h"

// The pull-to-refresh control of the application's vertical lists: a line drawing of a
// few characters above the first row that assembles as the list is pulled down and flashes
// while the host reloads (LineArtRefreshBase says how). The drawing is centred across the
// screen's width, midway between the top of the content and the top of the visible area.
//
// The host creates it once per list (attachToScrollView), forwards scrollViewDidScroll,
// scrollViewDidEndDragging and scrollViewDidEndScrollingAnimation of its scroll view, and
// calls finishingLoading when the reload its action started has ended. startRefresh and
// beginRefreshing run a refresh with the same animation.
// Thread: main thread only.
class QVVerticalCharRefreshControl : public LineArtRefreshBase {
public:
    QVVerticalCharRefreshControl() : LineArtRefreshBase(Axis::Vertical) {}

    // A control with the drawing file plist (name.plist in the main bundle), already added
    // to the scroll view; horizontalRandomness is truncated to whole points.
    static std::shared_ptr<QVVerticalCharRefreshControl> attachToScrollView(
        const std::shared_ptr<UIScrollView>& scrollView, Action action, std::string_view plist,
        const std::shared_ptr<UIColor>& color, double lineWidth, double dropHeight, double scale,
        double horizontalRandomness, bool reverseLoadingAnimation, double internalAnimationFactor) {
        return attachNew<QVVerticalCharRefreshControl>(
            scrollView, std::move(action), plist, color, lineWidth, dropHeight, scale,
            horizontalRandomness, reverseLoadingAnimation, internalAnimationFactor);
    }
    // The same in white, line width 2, drop height 80, scale 1, randomness 150, forward
    // waves, factor 0.7.
    static std::shared_ptr<QVVerticalCharRefreshControl> attachToScrollView(
        const std::shared_ptr<UIScrollView>& scrollView, Action action, std::string_view plist) {
        return attachNew<QVVerticalCharRefreshControl>(scrollView, std::move(action), plist);
    }

    // The list's top inset before any refresh, taken at the first scroll event.
    double originalTopContentInset() const { return originalContentInset(); }
    void setOriginalTopContentInset(double inset) { setOriginalContentInset(inset); }
    // The offset plus that inset: 0 at rest at the top, negative while pulled down.
    double realContentOffsetY() const { return realContentOffset(); }

    // Does what scrollViewDidEndDragging does.
    void scrollViewDidEndScrollingAnimation() { scrollViewDidEndDragging(); }
    // Scrolls, animated, to 10 points beyond the drop height; the forwarded end of that
    // scrolling starts the refresh, so a touch that stops the scrolling starts nothing.
    using LineArtRefreshBase::startRefresh;
    // Starts the refresh at once, then scrolls to show the drawing; a touch during that
    // scrolling leaves the refresh running. For refreshes the app starts itself.
    using LineArtRefreshBase::beginRefreshing;
};
