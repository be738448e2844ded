/*
 * Shows progress with two image views, a track over the whole bounds and a fill whose width
 * follows the progress. The colour and image setters store their value and run applyColors, which
 * sets the look of both parts again. Size changes reach the parts through layoutSubviews, which
 * uses the same fillFrame() as setProgress.
 */
#include "platform/uikit/UIProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/UIColor.h"

UIProgressView::UIProgressView(UIProgressViewStyle style)
    : UIProgressView(CGRect::make(0, 0, 0, kHeight)) {
    style_ = style;
}

UIProgressView::UIProgressView(const CGRect& frame) : UIView(frame) {
    setUserInteractionEnabled(false);
    setClipsToBounds(true);
    track_ = std::make_shared<UIImageView>(bounds());
    fill_ = std::make_shared<UIImageView>(CGRectZero);
    addSubview(track_);
    // Added after the track so that the fill is drawn on top of it.
    addSubview(fill_);
    applyColors();
}

UIProgressView::~UIProgressView() = default;

CGRect UIProgressView::fillFrame() const {
    const CGRect b = bounds();
    // At progress 0.25 in bounds 200 wide, the fill is 50 wide.
    return CGRect::make(b.minX(), b.minY(), b.width() * progress_, b.height());
}

void UIProgressView::setProgress(float progress, bool animated) {
    // NaN is caught first because std::clamp does not bring it into range. Otherwise 1.7 becomes 1
    // and -0.2 becomes 0. progress_ is stored before either branch, since both compute the frame
    // from it.
    progress_ = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    if (animated) {
        UIView::animateWithDuration(kAnimationDuration, 0,
                                    UIViewAnimationOptionBeginFromCurrentState,
                                    [this] { fill_->setFrame(fillFrame()); }, {});
    } else {
        // Keeps the fill from being animated when the caller is itself inside an animation block.
        UIView::performWithoutAnimation([this] { fill_->setFrame(fillFrame()); });
    }
}

std::shared_ptr<UIColor> UIProgressView::progressTintColor() const {
    // The fallback is looked up on each call and not stored, which is why tintColorDidChange has
    // to apply the colours again.
    return progressTint_ ? progressTint_ : tintColor();
}

void UIProgressView::setProgressTintColor(std::shared_ptr<UIColor> color) {
    progressTint_ = std::move(color);
    applyColors();
}

std::shared_ptr<UIColor> UIProgressView::trackTintColor() const {
    return trackTint_ ? trackTint_ : UIColor::colorWithRed(0.71, 0.71, 0.71, 1);
}

void UIProgressView::setTrackTintColor(std::shared_ptr<UIColor> color) {
    trackTint_ = std::move(color);
    applyColors();
}

void UIProgressView::setProgressImage(std::shared_ptr<UIImage> image) {
    progressImage_ = std::move(image);
    applyColors();
}

void UIProgressView::setTrackImage(std::shared_ptr<UIImage> image) {
    trackImage_ = std::move(image);
    applyColors();
}

void UIProgressView::applyColors() {
    track_->setImage(trackImage_);
    // With an image set the background is cleared, so no colour shows through its transparent
    // parts.
    track_->setBackgroundColor(trackImage_ ? nullptr : trackTintColor());
    fill_->setImage(progressImage_);
    fill_->setBackgroundColor(progressImage_ ? nullptr : progressTintColor());
}

void UIProgressView::tintColorDidChange() { applyColors(); }

void UIProgressView::layoutSubviews() {
    UIView::layoutSubviews();
    track_->setFrame(bounds());
    fill_->setFrame(fillFrame());
}

CGSize UIProgressView::intrinsicContentSize() const { return {UIViewNoIntrinsicMetric, kHeight}; }

CGSize UIProgressView::sizeThatFits(CGSize size) const { return {size.width, kHeight}; }
