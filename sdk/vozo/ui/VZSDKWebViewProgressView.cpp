/*
 * Draws the bar as two views, a track filling the bounds and a fill whose frame is worked out from
 * the bounds, the insets and the stored progress. Every change of progress ends in the duration
 * overload, which stores the value and moves the fill inside one animation block. The corner
 * radius is only stored by its setters and reaches the layers at the next layout pass. The colour,
 * image, border and shadow accessors pass straight through to the two views or their layers, so no
 * copy of them is held here.
 */
#include "sdk/vozo/ui/VZSDKWebViewProgressView.h"

#include <algorithm>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/CATransaction.h"

VZSDKWebViewProgressView::VZSDKWebViewProgressView(const CGRect& frame) : UIView(frame) {
    setUserInteractionEnabled(false);
    container_ = std::make_shared<VZProgressComponentView>(bounds());
    container_->setBackgroundColor(UIColor::clearColor());
    // progress_ is still 0 here, so the fill starts with no width.
    fillView_ = std::make_shared<VZProgressComponentView>(fillFrame());
    fillView_->setBackgroundColor(UIColor::clearColor());
    fillView_->setContentMode(UIViewContentModeRedraw);
    addSubview(container_);
    addSubview(fillView_);
}

void VZSDKWebViewProgressView::setProgress(double progress, bool animated, Completion completion) {
    // Both arms are double, so this picks the duration overload and not the bool one again.
    setProgress(progress, animated ? kDefaultAnimationDuration : 0.0, std::move(completion));
}

void VZSDKWebViewProgressView::setProgress(double progress, NSTimeInterval duration,
                                           Completion completion) {
    unsigned options = UIViewAnimationOptionAllowUserInteraction;
    // Read before the block below sets the flag, so the first animation runs without this option
    // and later ones with it, unless the flag is cleared in between.
    if (animateFromCurrentState_) options |= UIViewAnimationOptionBeginFromCurrentState;
    UIView::animateWithDuration(
        duration, 0, options,
        [this, progress] {  // runs before animateWithDuration returns
            // Stored first because fillFrame() reads it: 1.3 becomes 1.0, and the fill spans the
            // full width between the insets.
            progress_ = std::clamp(progress, 0.0, 1.0);
            fillView_->setFrame(fillFrame());
            animateFromCurrentState_ = true;
        },
        [completion = std::move(completion)](bool finished) {
            if (completion) completion(finished);
        });
}

void VZSDKWebViewProgressView::resetProgress() {
    // Cleared first so that the jump to 0 below isn't asked to begin from the shown state.
    animateFromCurrentState_ = false;
    layer()->removeAllAnimations();
    fillView_->layer()->removeAllAnimations();
    CATransaction::begin();
    setProgress(0.0, false);
    CATransaction::flush();
    CATransaction::commit();
}

void VZSDKWebViewProgressView::setProgressEdgeInsets(const UIEdgeInsets& insets) {
    progressEdgeInsets_ = insets;
    fillView_->setFrame(fillFrame());
}

void VZSDKWebViewProgressView::setCornerRadius(CGFloat radius) {
    // With the automatic radius on, the next layout replaces this value with half the height.
    cornerRadius_ = radius;
    setNeedsLayout();
}

void VZSDKWebViewProgressView::setAutoSetCornerRadiusToHalfHeight(bool automatic) {
    autoSetCornerRadiusToHalfHeight_ = automatic;
    setNeedsLayout();
}

std::shared_ptr<UIColor> VZSDKWebViewProgressView::progressColor() const {
    return fillView_->backgroundColor();
}
void VZSDKWebViewProgressView::setProgressColor(std::shared_ptr<UIColor> color) {
    fillView_->setBackgroundColor(std::move(color));
}
std::shared_ptr<UIImage> VZSDKWebViewProgressView::progressImage() const {
    return fillView_->image();
}
void VZSDKWebViewProgressView::setProgressImage(std::shared_ptr<UIImage> image) {
    fillView_->setImage(std::move(image));
}
std::shared_ptr<UIColor> VZSDKWebViewProgressView::containerColor() const {
    return container_->backgroundColor();
}
void VZSDKWebViewProgressView::setContainerColor(std::shared_ptr<UIColor> color) {
    container_->setBackgroundColor(std::move(color));
}
std::shared_ptr<UIImage> VZSDKWebViewProgressView::containerImage() const {
    return container_->image();
}
void VZSDKWebViewProgressView::setContainerImage(std::shared_ptr<UIImage> image) {
    container_->setImage(std::move(image));
}
void VZSDKWebViewProgressView::setBorderColor(const std::shared_ptr<UIColor>& color) {
    container_->layer()->setBorderColor(color ? color->CGColor() : nullptr);
}
CGFloat VZSDKWebViewProgressView::borderWidth() const { return container_->layer()->borderWidth(); }
void VZSDKWebViewProgressView::setBorderWidth(CGFloat width) {
    container_->layer()->setBorderWidth(width);
}

namespace {

void vzsdkSetLayerShadow(CALayer& layer, const std::shared_ptr<UIColor>& color, CGSize offset,
                         CGFloat radius, float opacity) {
    layer.setShadowColor(color ? color->CGColor() : nullptr);
    layer.setShadowOffset(offset);
    layer.setShadowRadius(radius);
    layer.setShadowOpacity(opacity);
}

}  // namespace

void VZSDKWebViewProgressView::setProgressShadowColor(const std::shared_ptr<UIColor>& color,
                                                      CGSize offset, CGFloat radius,
                                                      float opacity) {
    vzsdkSetLayerShadow(*fillView_->layer(), color, offset, radius, opacity);
}

void VZSDKWebViewProgressView::setContainerShadowColor(const std::shared_ptr<UIColor>& color,
                                                       CGSize offset, CGFloat radius,
                                                       float opacity) {
    vzsdkSetLayerShadow(*container_->layer(), color, offset, radius, opacity);
}

// With bounds of 320 by 4, insets of 2 left and right and 1 top and bottom, and progress 0.5, the
// frame is x 2, y 1, width (320 - 4) * 0.5 = 158, height 2.
CGRect VZSDKWebViewProgressView::fillFrame() const {
    const CGRect b = bounds();
    const UIEdgeInsets& in = progressEdgeInsets_;
    return CGRect::make(in.left, in.top, (b.size.width - in.left - in.right) * progress_,
                        b.size.height - in.top - in.bottom);
}

void VZSDKWebViewProgressView::layoutSubviews() {
    UIView::layoutSubviews();
    if (autoSetCornerRadiusToHalfHeight_) cornerRadius_ = bounds().size.height / 2;
    container_->setFrame(bounds());
    // Set only when it moved: a frame set again would stop a running fill animation.
    if (fillView_->frame() != fillFrame()) fillView_->setFrame(fillFrame());
    // Follows the frame changes because the cap comes from each part's own height. For a stored
    // radius of 5, a track 10 high keeps 5 while a fill 6 high is capped at 3; a negative radius
    // becomes 0.
    for (const auto& part : {container_, fillView_}) {
        const CGFloat half = part->bounds().size.height / 2;
        part->layer()->setCornerRadius(std::max<CGFloat>(0, std::min(cornerRadius_, half)));
    }
}
