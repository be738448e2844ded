#pragma once

#include <memory>
#include <string_view>

#include "ui/LineArtRefreshBase.h"

// The general line-art pull-to-refresh control of the toolkit's small widget library:
// QVVerticalCharRefreshControl's behaviour, except that a refresh starts only from a
// user's release (no startRefresh), and that for a scroll view turned a quarter turn
// (scrollViewHasRotated) the drawing is centred across the list by the scroll view's
// frame height instead of the screen's width.
// Thread: main thread only.
class LineArtRefreshControl : public LineArtRefreshBase {
public:
    LineArtRefreshControl() : LineArtRefreshBase(Axis::Vertical) {}

    static std::shared_ptr<LineArtRefreshControl> attachToScrollView(
        const std::shared_ptr<UIScrollView>& scrollView, Action action, std::string_view plist,
        const std::shared_ptr<UIColor>& color, double lineWidth, double dropHeight, double scale,
        double horizontalRandomness, bool reverseLoadingAnimation, double internalAnimationFactor) {
        return attachNew<LineArtRefreshControl>(scrollView, std::move(action), plist, color,
                                                lineWidth, dropHeight, scale, horizontalRandomness,
                                                reverseLoadingAnimation, internalAnimationFactor);
    }
    // The same in white, line width 2, drop height 80, scale 1, randomness 150, forward
    // waves, factor 0.7.
    static std::shared_ptr<LineArtRefreshControl> attachToScrollView(
        const std::shared_ptr<UIScrollView>& scrollView, Action action, std::string_view plist) {
        return attachNew<LineArtRefreshControl>(scrollView, std::move(action), plist);
    }

    double originalTopContentInset() const { return originalContentInset(); }
    void setOriginalTopContentInset(double inset) { setOriginalContentInset(inset); }
    double realContentOffsetY() const { return realContentOffset(); }

    bool scrollViewHasRotated() const { return scrollViewHasRotated_; }
    void setScrollViewHasRotated(bool rotated) { scrollViewHasRotated_ = rotated; }

protected:
    CGFloat followingCrossCentre(const UIScrollView& scrollView) const override;

private:
    bool scrollViewHasRotated_ = false;
};
