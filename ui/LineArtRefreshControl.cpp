/*
 * Once scrollViewHasRotated_ is set, half the frame's height replaces the base class's centre.
 */
#include "ui/LineArtRefreshControl.h"

CGFloat LineArtRefreshControl::followingCrossCentre(const UIScrollView& scrollView) const {
    if (scrollViewHasRotated_) return scrollView.UIView::frame().size.height * 0.5;
    return LineArtRefreshBase::followingCrossCentre(scrollView);
}
