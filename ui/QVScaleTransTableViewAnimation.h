#pragma once

#include <memory>

#include "platform/graphics/CATransform3D.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIView.h"

// Names the view inside a cell that the scale animation transforms; the cell itself when
// the answer is empty (the default).
class QVScaleTransTableViewAnimationDelegate {
public:
    virtual ~QVScaleTransTableViewAnimationDelegate() = default;
    virtual std::shared_ptr<UIView> animatingViewInCell(UIView& /*cell*/) { return nullptr; }
};

// Gives the cells near either end of a list's visible area a slightly shrunken (and
// optionally shifted) look that grows back to full size as they move inward, and plays a
// staggered entry animation (row x 0.2 s apart) for cells that appear while the list rests
// at its start. The host feeds it its scroll events and the cells about to appear.
//
// Within actionDistance D of an end, a cell at distance b from it (its far edge, measured
// from the visible area's leading edge, or its near edge from the trailing edge) is scaled
// to minScaleFactor + (1 - minScaleFactor) x b / D and shifted towards that end by
// maxTransDistance x (1 - b / D). A cell leaving the bands keeps its last transform.
//
// Works on a table view or a collection view, found on the first event and kept; any other
// scroll view is left alone. Vertical by default; animationDirectionIsVertical false for a
// horizontal list. The delegate is held weakly.
// Thread: main thread only.
class QVScaleTransTableViewAnimation {
public:
    QVScaleTransTableViewAnimation() : QVScaleTransTableViewAnimation(200, 0.95, 0) {}
    QVScaleTransTableViewAnimation(double actionDistance, double minScaleFactor,
                                   double maxTransDistance);

    // The forwarded events of the host's list.
    void scrollViewDidScroll(UIScrollView& scrollView);
    void scrollViewWillDisplayCell(UIScrollView& scrollView, UIView& cell,
                                   const NSIndexPath& indexPath);

    // The cell's rectangle relative to the top-left corner of the visible area.
    CGRect cellPositionRelativeToSuperView(UIView& cell, UIScrollView& scrollView) const;
    // The edge transforms for a ratio from 0 (at the edge) to 1 (at the band's inner end);
    // atTop (atLeft): the cell is at the leading end, and shifts towards it.
    void cellScaleAndTransWithVelocityPositionAtTop(UIView& cell, double ratio, bool atTop);
    void cellScaleAndTransWithVelocityPositionAtLeft(UIView& cell, double ratio, bool atLeft);
    // The delegate's view of the cell, or the cell itself.
    std::shared_ptr<UIView> getAnimatingViewInCell(UIView& cell) const;

    bool animationDirectionIsVertical() const { return vertical_; }
    void setAnimationDirectionIsVertical(bool vertical) { vertical_ = vertical; }
    double actionDistance() const { return actionDistance_; }
    void setActionDistance(double distance) { actionDistance_ = distance; }
    double minScaleFactor() const { return minScaleFactor_; }
    void setMinScaleFactor(double factor) { minScaleFactor_ = factor; }
    double maxTransDistance() const { return maxTransDistance_; }
    void setMaxTransDistance(double distance) { maxTransDistance_ = distance; }
    double currentScaleFactor() const { return currentScaleFactor_; }
    double currentTrans() const { return currentTrans_; }
    std::shared_ptr<QVScaleTransTableViewAnimationDelegate> animationDelegate() const {
        return delegate_.lock();
    }
    void setAnimationDelegate(
        const std::shared_ptr<QVScaleTransTableViewAnimationDelegate>& delegate) {
        delegate_ = delegate;
    }
    // 0 not yet determined, 1 table view, 2 collection view.
    int scrollViewClassType() const { return classType_; }
    const CGRect& initTableViewBounds() const { return initTableViewBounds_; }
    void setInitTableViewBounds(const CGRect& bounds) { initTableViewBounds_ = bounds; }
    // Where entry animations start: 0.95 of the size, 20 points down (right).
    const CATransform3D& initTransForm3D_V() const { return initV_; }
    const CATransform3D& initTransForm3D_H() const { return initH_; }

    static constexpr NSTimeInterval kEntryDuration = 0.8;
    static constexpr NSTimeInterval kEntryStagger = 0.2;

private:
    // Finds the list's kind on the first event; false for neither kind.
    bool knowsListType(UIScrollView& scrollView);
    // The edge transform the cell gets where it stands; false outside both bands.
    bool applyEdgeTransform(UIView& cell, UIScrollView& scrollView);
    void scaleAndTrans(UIView& cell, double ratio, bool leading, bool vertical);

    bool vertical_ = true;
    double actionDistance_;
    double minScaleFactor_;
    double maxTransDistance_;
    double currentScaleFactor_ = 1;
    double currentTrans_ = 0;
    std::weak_ptr<QVScaleTransTableViewAnimationDelegate> delegate_;
    int classType_ = 0;
    CGRect initTableViewBounds_{};
    CATransform3D initV_;
    CATransform3D initH_;
};
