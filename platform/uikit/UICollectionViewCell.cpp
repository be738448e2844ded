/*
 * Keeps a cell's layered views in step with its selected and highlighted state, and turns raw
 * touches into calls on the collection view. The cell does not decide on selection itself: it
 * reports cellTouchBegan, then cellTouchEnded or cellTouchCancelled. setSelected and
 * setHighlighted both end in updateSelectionLook, which adds or removes selectedBackgroundView.
 * touchDown_ ties the later touch calls to a touch that began on this cell.
 */
#include "platform/uikit/UICollectionViewCell.h"

#include "platform/uikit/MainThread.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UITouch.h"

UICollectionReusableView::UICollectionReusableView(const CGRect& frame) : UIView(frame) {}

UICollectionReusableView::~UICollectionReusableView() = default;

UICollectionViewCell::UICollectionViewCell(const CGRect& frame) : UICollectionReusableView(frame) {
    contentView_ = std::make_shared<UIView>(bounds());
    contentView_->setBackgroundColor(UIColor::clearColor());
    addSubview(contentView_);
}

UICollectionViewCell::~UICollectionViewCell() = default;

void UICollectionViewCell::setBackgroundView(std::shared_ptr<UIView> view) {
    if (backgroundView_ == view) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // Index 0 puts the new view beneath contentView, and beneath a selectedBackgroundView that
        // is already showing.
        insertSubviewAtIndex(backgroundView_, 0);
    }
}

void UICollectionViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
    if (selectedBackgroundView_ == view) return;
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    // A cell already selected or highlighted shows the new view at once; otherwise the view is
    // held without being added until one of the flags is set.
    updateSelectionLook();
}

void UICollectionViewCell::setSelected(bool selected) {
    assertMainThread();
    if (selected_ == selected) return;
    selected_ = selected;
    updateSelectionLook();
}

void UICollectionViewCell::setHighlighted(bool highlighted) {
    assertMainThread();
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    updateSelectionLook();
}

void UICollectionViewCell::updateSelectionLook() {
    if (!selectedBackgroundView_) return;
    const bool shown = selected_ || highlighted_;
    // Testing the superview avoids inserting twice: when a highlighted cell also becomes selected,
    // the view is already in place. It leaves only once both flags are false.
    if (shown && selectedBackgroundView_->superviewPointer() != this) {
        selectedBackgroundView_->setFrame(bounds());
        if (backgroundView_ && backgroundView_->superviewPointer() == this)
            insertSubviewAboveSubview(selectedBackgroundView_, backgroundView_.get());
        else
            insertSubviewAtIndex(selectedBackgroundView_, 0);
    } else if (!shown && selectedBackgroundView_->superviewPointer() == this) {
        selectedBackgroundView_->removeFromSuperview();
    }
}

void UICollectionViewCell::resetForQueue() {
    // With touchDown_ cleared, a late touchesEnded or touchesCancelled returns early, so a queued
    // cell reports no lift. The virtual setters below let subclass overrides run too.
    touchDown_ = false;
    setHighlighted(false);
    setSelected(false);
}

void UICollectionViewCell::layoutSubviews() {
    const CGRect b = bounds();
    contentView_->setFrame(b);
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    UICollectionReusableView::layoutSubviews();
}

void UICollectionViewCell::touchesBegan(const UITouchSet&, const UIEvent*) {
    touchDown_ = true;
    if (UICollectionView* cv = collectionView_.get()) cv->cellTouchBegan(*this);
}

void UICollectionViewCell::touchesMoved(const UITouchSet& touches, const UIEvent*) {
    if (!touchDown_ || touches.empty() || !highlighted_) return;
    // touchDown_ stays set after the finger leaves, so the lift is still reported, with its own
    // inside test.
    if (!bounds().contains(touches.front()->locationInView(this))) {
        if (UICollectionView* cv = collectionView_.get()) cv->cellTouchCancelled(*this);
    }
}

void UICollectionViewCell::touchesEnded(const UITouchSet& touches, const UIEvent*) {
    if (!touchDown_) return;
    touchDown_ = false;
    const bool inside =
        !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    if (UICollectionView* cv = collectionView_.get()) cv->cellTouchEnded(*this, inside);
}

void UICollectionViewCell::touchesCancelled(const UITouchSet&, const UIEvent*) {
    if (!touchDown_) return;
    touchDown_ = false;
    if (UICollectionView* cv = collectionView_.get()) cv->cellTouchCancelled(*this);
}
