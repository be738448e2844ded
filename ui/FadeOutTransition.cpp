/*
 * Puts the new view into the container at once and fades out a picture of the old one above it.
 * Each path ends in completeTransition, because UIKit treats the transition as running until that
 * call.
 */
#include "ui/FadeOutTransition.h"

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

NSTimeInterval FadeOutTransition::transitionDuration(
    const std::shared_ptr<UIViewControllerContextTransitioning>&) {
    return kDuration;
}

void FadeOutTransition::animateTransition(
    const std::shared_ptr<UIViewControllerContextTransitioning>& context) {
    const auto to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
    const auto from = context->viewControllerForKey(UITransitionContextFromViewControllerKey);
    const auto& container = context->containerView();
    if (!to || !from || !container) {
        context->completeTransition(!context->transitionWasCancelled());
        return;
    }
    // False takes the view as it is already shown, without waiting for pending changes.
    auto snapshot = from->view()->snapshotViewAfterScreenUpdates(false);
    snapshot->setAlpha(1);
    container->addSubview(to->view());
    // Added after the new view, so it covers that view until it fades.
    container->addSubview(snapshot);
    // The picture is a bitmap of the whole screen: it goes with the fade, invisible by then.
    UIView::animateWithDuration(
        kDuration, [snapshot] { snapshot->setAlpha(0); },
        [snapshot, context](bool) {
            snapshot->removeFromSuperview();
            context->completeTransition(!context->transitionWasCancelled());
        });
}
