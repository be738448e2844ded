/*
 * Sets layer transforms on list cells according to where they stand in the visible area. A scroll
 * event recomputes them for the visible cells; a will-display event starts an entry animation that
 * ends in the same edge look. Both paths check the list's kind first, then go through
 * applyEdgeTransform, which measures the cell and hands a ratio to scaleAndTrans. The transform
 * lands on the view the delegate names, while the measuring uses the cell itself.
 */
#include "ui/QVScaleTransTableViewAnimation.h"

#include <cmath>
#include <vector>

#include "platform/uikit/CALayer.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UITableView.h"

// The two entry transforms are fixed here and do not depend on the factors passed in or set later.
QVScaleTransTableViewAnimation::QVScaleTransTableViewAnimation(double actionDistance,
                                                               double minScaleFactor,
                                                               double maxTransDistance)
    : actionDistance_(actionDistance),
      minScaleFactor_(minScaleFactor),
      maxTransDistance_(maxTransDistance),
      initV_(CATransform3D::makeScale(0.95, 0.95, 1).translate(0, 20, 0)),
      initH_(CATransform3D::makeScale(0.95, 0.95, 1).translate(20, 0, 0)) {}

bool QVScaleTransTableViewAnimation::knowsListType(UIScrollView& scrollView) {
    // An unsupported scroll view leaves the kind at 0, so the next event tests again. Once a kind
    // is set, later calls pass without a look at their argument, and the callers' own casts pick
    // the branch.
    if (classType_ == 0) {
        if (dynamic_cast<UITableView*>(&scrollView))
            classType_ = 1;
        else if (dynamic_cast<UICollectionView*>(&scrollView))
            classType_ = 2;
    }
    return classType_ != 0;
}

CGRect QVScaleTransTableViewAnimation::cellPositionRelativeToSuperView(
    UIView& cell, UIScrollView& scrollView) const {
    const auto superview = scrollView.superview();
    // The conversion takes the scroll offset into account, and subtracting the list's origin
    // leaves the place in the visible area. A cell at content y 500, with offset 450 and the list
    // at y 64, converts to 114 and ends at 50.
    CGRect r = scrollView.convertRectToView(cell.frame(), superview.get());
    const CGPoint origin = scrollView.UIView::frame().origin;
    r.origin.x -= origin.x;
    r.origin.y -= origin.y;
    return r;
}

std::shared_ptr<UIView> QVScaleTransTableViewAnimation::getAnimatingViewInCell(UIView& cell) const {
    if (const auto delegate = delegate_.lock())
        if (auto view = delegate->animatingViewInCell(cell)) return view;
    return cell.sharedFromThis<UIView>();
}

void QVScaleTransTableViewAnimation::scaleAndTrans(UIView& cell, double ratio, bool leading,
                                                   bool vertical) {
    // With a minimum scale of 0.95 and a maximum shift of 20, ratio 0.5 gives scale 0.975 and
    // shift 10, or -10 at the leading end; ratio 1 gives full size and no shift. The ratio is not
    // clamped, so callers must keep it between 0 and 1.
    const double scale = minScaleFactor_ + (1 - minScaleFactor_) * ratio;
    double shift = maxTransDistance_ - maxTransDistance_ * ratio;
    if (leading) shift = -shift;
    const CATransform3D transform =
        vertical ? CATransform3D::makeScale(scale, scale, 1).translate(0, shift, 0)
                 : CATransform3D::makeScale(scale, scale, 1).translate(shift, 0, 0);
    if (const auto view = getAnimatingViewInCell(cell)) view->layer()->setTransform(transform);
    // These hold the values of the last cell handled, not of the list as a whole.
    currentScaleFactor_ = scale;
    currentTrans_ = shift;
}

void QVScaleTransTableViewAnimation::cellScaleAndTransWithVelocityPositionAtTop(UIView& cell,
                                                                                double ratio,
                                                                                bool atTop) {
    scaleAndTrans(cell, ratio, atTop, true);
}

void QVScaleTransTableViewAnimation::cellScaleAndTransWithVelocityPositionAtLeft(UIView& cell,
                                                                                 double ratio,
                                                                                 bool atLeft) {
    scaleAndTrans(cell, ratio, atLeft, false);
}

bool QVScaleTransTableViewAnimation::applyEdgeTransform(UIView& cell, UIScrollView& scrollView) {
    const CGRect p = cellPositionRelativeToSuperView(cell, scrollView);
    const CGSize size = scrollView.UIView::frame().size;
    const double d = actionDistance_;
    const double farEdge = vertical_ ? p.origin.y + p.size.height : p.origin.x + p.size.width;
    const double fromEnd = vertical_ ? size.height - p.origin.y : size.width - p.origin.x;
    // With D 200 in a list 600 high, a cell at y -40 and 100 high has its far edge at 60, ratio
    // 0.3. A cell at y 450 misses this band and is 150 from the end, ratio 0.75. Where the bands
    // overlap, the leading one wins. A distance of 0 matches neither test, so nothing is divided
    // by it.
    if (farEdge > 0 && farEdge <= d) {
        scaleAndTrans(cell, farEdge / d, true, vertical_);
        return true;
    }
    if (fromEnd > 0 && fromEnd <= d) {
        scaleAndTrans(cell, fromEnd / d, false, vertical_);
        return true;
    }
    // No transform is written here: the scroll pass ignores the answer, and the entry animation
    // sets the identity instead.
    return false;
}

void QVScaleTransTableViewAnimation::scrollViewDidScroll(UIScrollView& scrollView) {
    if (!knowsListType(scrollView)) return;
    // The copies keep the cells alive while the delegate is asked for their views.
    std::vector<std::shared_ptr<UIView>> cells;
    if (auto* table = dynamic_cast<UITableView*>(&scrollView))
        for (const auto& cell : table->visibleCells()) cells.push_back(cell);
    else if (auto* collection = dynamic_cast<UICollectionView*>(&scrollView))
        for (const auto& cell : collection->visibleCells()) cells.push_back(cell);
    for (const auto& cell : cells) applyEdgeTransform(*cell, scrollView);
}

void QVScaleTransTableViewAnimation::scrollViewWillDisplayCell(UIScrollView& scrollView,
                                                               UIView& cell,
                                                               const NSIndexPath& indexPath) {
    if (!knowsListType(scrollView)) return;
    // Lays the cell out now, so that its subviews are in place before one is picked and animated.
    cell.setNeedsLayout();
    cell.layoutIfNeeded();
    CGRect layoutRect{};
    if (auto* table = dynamic_cast<UITableView*>(&scrollView)) {
        layoutRect = table->rectForRowAtIndexPath(indexPath);
    } else if (auto* collection = dynamic_cast<UICollectionView*>(&scrollView)) {
        if (const auto attributes = collection->layoutAttributesForItemAtIndexPath(indexPath))
            layoutRect = attributes->frame();
    }
    const CGRect p = cellPositionRelativeToSuperView(cell, scrollView);
    // Row 3 starts after 0.6 s. Only the row counts, so the delay starts over in each section.
    const double delay = static_cast<double>(indexPath.row()) * kEntryStagger;
    const double top = scrollView.contentInset().top;
    // At rest at its start, a cell stands where its layout puts it (the row's y is read in
    // both modes).
    const double along = vertical_ ? p.origin.y : p.origin.x;
    // In a vertical list with inset 64, the row laid out at y 100 stands at 164 at rest, a
    // difference of 0. Scrolled on by 30 it stands at 134 and gets no entry animation. The 0.1
    // absorbs rounding.
    if (std::fabs(layoutRect.origin.y + top - along) > 0.1) return;

    const auto view = getAnimatingViewInCell(cell);
    if (!view) return;
    // The start look is set outside the animation block, so the block's values become the end the
    // cell moves to.
    view->layer()->setTransform(vertical_ ? initV_ : initH_);
    if (!vertical_) view->setAlpha(0);
    auto cellRef = cell.sharedFromThis<UIView>();
    auto list = scrollView.sharedFromThis<UIScrollView>();
    const bool horizontal = !vertical_;
    UIView::animateWithDuration(kEntryDuration, delay, 0,
                                [this, cellRef, list, view, horizontal] {
                                    // A cell inside an edge band ends in its band's transform
                                    // rather than at full size, so the next scroll event does not
                                    // make it jump.
                                    if (!cellRef || !list || !applyEdgeTransform(*cellRef, *list))
                                        view->layer()->setTransform(CATransform3DIdentity);
                                    if (horizontal) view->setAlpha(1);
                                },
                                {});
}
