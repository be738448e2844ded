/*
 * Animates the opening of one screen from a card on another. The source controller is asked for
 * the card, a snapshot takes the card's place in the container, and two chained animations then
 * move the snapshot and fade in the new view. The closures share the snapshot, the card and the
 * context by shared pointer, which keeps them alive until the last completion block has run.
 */
#include "ui/ScaleMoveTransition.h"

#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

NSTimeInterval ScaleMoveTransition::transitionDuration(
    const std::shared_ptr<UIViewControllerContextTransitioning>&) {
    // Covers both steps, 0.25 + 0.3 = 0.55 s, with 0.05 s to spare.
    return kDuration;
}

void ScaleMoveTransition::animateTransition(
    const std::shared_ptr<UIViewControllerContextTransitioning>& context) {
    const auto to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
    const auto from = context->viewControllerForKey(UITransitionContextFromViewControllerKey);
    const auto& container = context->containerView();
    if (!to || !from || !container) {
        // The context must hear of completion even when there is nothing to animate, or the
        // transition would never end.
        context->completeTransition(!context->transitionWasCancelled());
        return;
    }
    auto* delegate = dynamic_cast<ScaleMoveTransitionDelegate*>(from.get());
    const auto card = delegate ? delegate->viewToSnapshot() : nullptr;

    std::shared_ptr<UIView> snapshot;
    if (card) {
        snapshot = card->snapshotViewAfterScreenUpdates(false);
        // The card's frame is in its superview's coordinates, so it is converted for the snapshot
        // to start exactly over the card.
        snapshot->setFrame(container->convertRectFromView(card->frame(), card->superviewPointer()));
        const auto& layer = snapshot->layer();
        layer->setShadowPath(UIBezierPath::bezierPathWithRect(snapshot->bounds())->CGPath());
        layer->setShadowOffset(CGSize{0, 0});
        layer->setShadowColor(UIColor::blackColor()->CGColor());
        layer->setShadowOpacity(0.4);
        layer->setShadowRadius(5);
        // Hidden only after the snapshot was taken, so the picture still shows the card.
        card->setHidden(true);
    }
    const auto toView = to->view();
    toView->setFrame(context->finalFrameForViewController(to));
    toView->setAlpha(0);
    auto white = std::make_shared<UIView>(container->bounds());
    white->setBackgroundColor(UIColor::whiteColor());
    white->setAlpha(0);
    // The order of adding sets the stacking: white covers the old screen, the snapshot lies on it,
    // and the new view is on top but transparent until the second step.
    container->addSubview(white);
    if (snapshot) container->addSubview(snapshot);
    container->addSubview(toView);

    const CGPoint centre = container->center();
    UIView::animateWithDuration(
        kMoveDuration,
        [snapshot, white, centre] {
            if (snapshot) snapshot->setCenter(centre);
            white->setAlpha(1);
        },
        [snapshot, toView, card, context](bool) {
            // The second step starts from the first one's completion whatever its finished flag
            // says, so the card is restored in either case.
            UIView::animateWithDuration(
                kFadeDuration,
                [snapshot, toView] {
                    if (snapshot) snapshot->setAlpha(0);
                    toView->setAlpha(1);
                },
                [snapshot, card, context](bool) {
                    // Transparent by now, and a bitmap of the card: it does not stay.
                    if (snapshot) snapshot->removeFromSuperview();
                    if (card) card->setHidden(false);
                    context->completeTransition(!context->transitionWasCancelled());
                });
        });
}
