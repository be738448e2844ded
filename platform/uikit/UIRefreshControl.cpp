/*
 * Runs pull-to-refresh for the scroll view that is this control's parent. Scrolling fades the
 * spinner in and, past the trigger, starts a refresh; releasing the finger then holds the control
 * in view by enlarging the top inset. insetHeld_ records whether that extra kHeight is in the
 * inset. Code that adds or removes the height must update the flag too, because the position and
 * the pull distance are computed by subtracting it.
 */
#include "platform/uikit/UIRefreshControl.h"

#include <algorithm>

#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"

UIRefreshControl::UIRefreshControl() : UIControl(CGRect::make(0, -kHeight, 320, kHeight)) {
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    spinner_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    // The stopped spinner stays unhidden at alpha 0, so that a pull can fade it in before it
    // starts to spin.
    spinner_->setHidesWhenStopped(false);
    spinner_->setAlpha(0);
    addSubview(spinner_);
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setTextAlignment(NSTextAlignment::Center);
    titleLabel_->setHidden(true);
    addSubview(titleLabel_);
}

UIRefreshControl::~UIRefreshControl() = default;

UIScrollView* UIRefreshControl::scrollView() const {
    return dynamic_cast<UIScrollView*>(superviewPointer());
}

void UIRefreshControl::setAttributedTitle(std::shared_ptr<NSAttributedString> title) {
    title_ = std::move(title);
    titleLabel_->setAttributedText(title_ ? *title_ : NSAttributedString());
    titleLabel_->setHidden(!title_ || title_->length() == 0);
    setNeedsLayout();
}

void UIRefreshControl::tintColorDidChange() { spinner_->setColor(tintColor()); }

void UIRefreshControl::layoutSubviews() {
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    const CGSize s = spinner_->sizeThatFits(b.size);
    const CGFloat titleHeight = titleLabel_->isHidden() ? 0 : 18;
    // Centres spinner and title as one block: with a height of 60, a spinner 20 high and a title,
    // the spinner starts at 11 and the title at 33.
    spinner_->setFrame(CGRect::make(b.midX() - s.width / 2, b.midY() - (s.height + titleHeight) / 2,
                                    s.width, s.height));
    titleLabel_->setFrame(CGRect::make(0, spinner_->frame().maxY() + 2, b.size.width, titleHeight));
}

// Just above the content's resting top, so that a pull brings it into sight and the held
// inset shows it whole.
void UIRefreshControl::place() {
    UIScrollView* sv = scrollView();
    if (!sv) return;
    // Leaves out the held height, so opening the inset does not move the control. With an inset of
    // 64 of the list's own, y is -124 whether the total is 64 or 124.
    const CGFloat restTop = sv->contentInset().top - (insetHeld_ ? kHeight : 0);
    const CGRect frame = CGRect::make(0, -restTop - kHeight, sv->bounds().size.width, kHeight);
    if (frame != this->frame()) setFrame(frame);
}

void UIRefreshControl::willMoveToSuperview(UIView* newSuperview) {
    UIControl::willMoveToSuperview(newSuperview);
    // The superview is still the old one here, so this is the scroll view being left.
    UIScrollView* sv = scrollView();
    if (!sv || newSuperview == sv) return;
    if (insetHeld_) {
        insetHeld_ = false;
        UIEdgeInsets inset = sv->contentInset();
        // Subtracts from the current inset instead of restoring a saved one, so other changes made
        // to it meanwhile survive.
        inset.top -= kHeight;
        sv->setContentInset(inset);
    }
    if (sv->refreshControl() == this) sv->setRefreshControl(nullptr);
}

void UIRefreshControl::didMoveToSuperview() {
    UIControl::didMoveToSuperview();
    UIScrollView* sv = scrollView();
    if (!sv) return;
    sv->setRefreshControl(this);
    sv->sendSubviewToBack(this);
    // Covers a refresh begun before the control was added to a scroll view.
    if (refreshing_ && !insetHeld_) holdOpen(*sv);
    place();
}

void UIRefreshControl::holdOpen(UIScrollView& sv) {
    insetHeld_ = true;
    UIEdgeInsets inset = sv.contentInset();
    inset.top += kHeight;
    sv.setContentInset(inset);
    place();
}

void UIRefreshControl::beginRefreshing() {
    assertMainThread();
    if (refreshing_) return;
    refreshing_ = true;
    armed_ = false;
    spinner_->setAlpha(1);
    spinner_->startAnimating();
    UIScrollView* sv = scrollView();
    // While a finger drags the list, the inset is left alone until scrollViewWillEndDragging.
    if (sv && !sv->isDragging()) holdOpen(*sv);
}

void UIRefreshControl::endRefreshing() {
    assertMainThread();
    if (!refreshing_) return;
    refreshing_ = false;
    spinner_->stopAnimating();
    UIScrollView* sv = scrollView();
    // The room was not opened, or the scroll view is gone, so there is no height to give back.
    if (!insetHeld_ || !sv) {
        insetHeld_ = false;
        return;
    }
    insetHeld_ = false;
    UIEdgeInsets inset = sv->contentInset();
    inset.top -= kHeight;
    auto keep = sv->sharedFromThis<UIScrollView>();
    UIView::animateWithDuration(kEndDuration, [sv, inset] { sv->setContentInset(inset); });
    place();
}

void UIRefreshControl::scrollViewDidScroll(UIScrollView& sv) {
    place();
    const CGFloat restTop = sv.contentInset().top - (insetHeld_ ? kHeight : 0);
    // With a resting top of 64, an offset of -64 is a pull of 0 and an offset of -154 is a pull of
    // 90, which reaches the trigger.
    const CGFloat pull = -restTop - sv.contentOffset().y;
    // Without this condition, ending a refresh while the list is still pulled down would start
    // another at once.
    if (pull <= 0) armed_ = true;
    if (!refreshing_) spinner_->setAlpha(std::clamp(pull / kTriggerDistance, 0.0, 1.0));
    if (refreshing_ || !armed_ || !sv.isDragging() || pull < kTriggerDistance) return;
    armed_ = false;
    refreshing_ = true;
    spinner_->setAlpha(1);
    spinner_->startAnimating();
    // The action may drop the last outside reference to this control, so it is kept alive during
    // the call. The state is already set, so the handler may call endRefreshing straight away.
    auto keep = sharedFromThis<UIRefreshControl>();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UIRefreshControl::scrollViewWillEndDragging(UIScrollView& sv) {
    // If the handler has already ended the refresh, refreshing_ is false and no room is opened.
    if (refreshing_ && !insetHeld_) holdOpen(sv);
}
