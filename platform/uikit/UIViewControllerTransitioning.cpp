/*
 * Holds the state of one transition between two controllers and runs the blocks that others attach
 * to it. Animators read controllers, views and frames from the context, whose completeTransition
 * hands the result to the container's handler once. The coordinator only reads that context and
 * queues blocks in three lists, drained by transitionDidStart, interactionDidEnd and
 * transitionDidEnd. Completing the context does not itself end the coordinator; that takes a
 * separate transitionDidEnd call.
 */
#include "platform/uikit/UIViewControllerTransitioning.h"

#include <algorithm>

#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

UIViewControllerContextTransitioning::UIViewControllerContextTransitioning(Setup setup)
    : setup_(std::move(setup)) {}

std::shared_ptr<UIViewController> UIViewControllerContextTransitioning::viewControllerForKey(
    std::string_view key) const {
    if (key == UITransitionContextFromViewControllerKey) return setup_.fromViewController;
    if (key == UITransitionContextToViewControllerKey) return setup_.toViewController;
    return nullptr;
}

std::shared_ptr<UIView> UIViewControllerContextTransitioning::viewForKey(
    std::string_view key) const {
    if (key == UITransitionContextFromViewKey) return setup_.fromView;
    if (key == UITransitionContextToViewKey) return setup_.toView;
    return nullptr;
}

CGRect UIViewControllerContextTransitioning::initialFrameForViewController(
    const UIViewController* controller) const {
    // Without the null test, a null argument would match an empty from slot and return its frame.
    if (controller && controller == setup_.fromViewController.get()) return setup_.fromInitialFrame;
    if (controller && controller == setup_.toViewController.get()) return setup_.toInitialFrame;
    return CGRectZero;
}

CGRect UIViewControllerContextTransitioning::finalFrameForViewController(
    const UIViewController* controller) const {
    if (controller && controller == setup_.fromViewController.get()) return setup_.fromFinalFrame;
    if (controller && controller == setup_.toViewController.get()) return setup_.toFinalFrame;
    return CGRectZero;
}

void UIViewControllerContextTransitioning::updateInteractiveTransition(double percentComplete) {
    assertMainThread();
    if (!setup_.interactive || completed_) return;
    percent_ = std::clamp(percentComplete, 0.0, 1.0);
    if (setup_.onUpdate) setup_.onUpdate(percent_);
}

void UIViewControllerContextTransitioning::finishInteractiveTransition() {
    if (!setup_.interactive || completed_) return;
    // Records the decision only: completeTransition must still be called, and until then the later
    // of finish and cancel wins.
    cancelled_ = false;
}

void UIViewControllerContextTransitioning::cancelInteractiveTransition() {
    if (!setup_.interactive || completed_) return;
    cancelled_ = true;
}

void UIViewControllerContextTransitioning::completeTransition(bool didComplete) {
    assertMainThread();
    if (completed_) return;
    // Set before the handler runs, so a nested completeTransition returns at once.
    completed_ = true;
    // The container's handler may drop the last other reference to this context.
    auto keep = shared_from_this();
    // Moved to a local so that whatever the closures captured is released even if the context
    // lives on.
    auto onComplete = std::move(setup_.onComplete);
    setup_.onComplete = nullptr;
    setup_.onUpdate = nullptr;
    if (onComplete) onComplete(didComplete);
}

// --- Coordinator

UIViewControllerTransitionCoordinator::UIViewControllerTransitionCoordinator(
    std::shared_ptr<UIViewControllerContextTransitioning> context, NSTimeInterval duration)
    : context_(std::move(context)), duration_(duration) {}

bool UIViewControllerTransitionCoordinator::animateAlongsideTransition(Block animation,
                                                                       Block completion) {
    assertMainThread();
    if (ended_) return false;
    // Queued even without an animation or after the start; transitionDidEnd runs it.
    if (completion) completions_.push_back(std::move(completion));
    if (!animation) return true;
    if (!started_) {
        animations_.push_back(std::move(animation));
        return true;
    }
    auto self = shared_from_this();
    // A late block gets the full duration: added 0.3 s into a 0.4 s transition, it is still given
    // 0.4 s.
    UIView::animateWithDuration(context_->isAnimated() ? duration_ : 0,
                                [self, animation] { animation(*self); });
    return true;
}

void UIViewControllerTransitionCoordinator::notifyWhenInteractionEndsUsingBlock(Block handler) {
    if (!handler || ended_) return;
    // Before the start, handlers wait even when the transition is not interactive;
    // transitionDidStart then runs them.
    if (started_ && (interactionEnded_ || !context_->isInteractive())) {
        handler(*this);
        return;
    }
    interactionHandlers_.push_back(std::move(handler));
}

void UIViewControllerTransitionCoordinator::transitionDidStart() {
    if (started_) return;
    // Set first, so a block that adds another animation starts it directly instead of queueing it
    // in a list already drained.
    started_ = true;
    auto self = shared_from_this();
    auto animations = std::move(animations_);
    animations_.clear();
    if (!animations.empty()) {
        UIView::animateWithDuration(context_->isAnimated() ? duration_ : 0, [self, animations] {
            for (const auto& a : animations) a(*self);
        });
    }
    if (!context_->isInteractive()) interactionDidEnd();
}

void UIViewControllerTransitionCoordinator::interactionDidEnd() {
    if (interactionEnded_) return;
    interactionEnded_ = true;
    auto handlers = std::move(interactionHandlers_);
    interactionHandlers_.clear();
    for (const auto& h : handlers) h(*this);
}

void UIViewControllerTransitionCoordinator::transitionDidEnd() {
    if (ended_) return;
    // Runs while ended_ is still false, so interaction handlers can add completions that the loop
    // below picks up.
    interactionDidEnd();
    ended_ = true;
    auto completions = std::move(completions_);
    completions_.clear();
    // Animations still queued because the transition never started are dropped, yet their
    // completions run.
    animations_.clear();
    for (const auto& c : completions) c(*this);
}
