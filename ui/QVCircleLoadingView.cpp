/*
 * Draws a shadowed disc and passes its breathing to QVAnimationManager. Construction and waking
 * from a layout file share one set-up, which may run twice because it just overwrites layer
 * properties.
 */
#include "ui/QVCircleLoadingView.h"

#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "ui/QVAnimationManager.h"

QVCircleLoadingView::QVCircleLoadingView(const CGRect& frame) : UIView(frame) { commonInit(); }

void QVCircleLoadingView::awakeFromNib() {
    UIView::awakeFromNib();
    commonInit();
}

void QVCircleLoadingView::commonInit() {
    // Half the width makes a circle only when the frame is square: 28 x 28 gives radius 14. The
    // shadow path uses the same radius to match the outline.
    const CGFloat radius = frame().size.width / 2;
    const auto& layer = this->layer();
    layer->setCornerRadius(radius);
    layer->setShadowPath(UIBezierPath::bezierPathWithRoundedRect(bounds(), radius)->CGPath());
    layer->setShadowColor(UIColor::blackColor()->CGColor());
    layer->setShadowOffset(CGSize{0, 2});
    layer->setShadowOpacity(0.5);
    layer->setShadowRadius(2.0);
}

void QVCircleLoadingView::startAnimation() {
    // Needs a view already owned by a shared_ptr, so this cannot be called from the constructor.
    auto self = sharedFromThis<QVCircleLoadingView>();
    QVAnimationManager::stopBreathingView(self);
    QVAnimationManager::breathingView(self, true, 0.7, 1.0, false, 0, 0, false, nullptr, nullptr,
                                      false);
}

void QVCircleLoadingView::stopAnimation() {
    QVAnimationManager::stopBreathingView(sharedFromThis<QVCircleLoadingView>());
}
