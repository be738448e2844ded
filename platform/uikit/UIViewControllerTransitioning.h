#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/graphics/CGGeometry.h"

class UIView;
class UIViewController;

// Keys of the controllers and views taking part in a transition.
inline constexpr std::string_view UITransitionContextFromViewControllerKey =
    "UITransitionContextFromViewControllerKey";
inline constexpr std::string_view UITransitionContextToViewControllerKey =
    "UITransitionContextToViewControllerKey";
inline constexpr std::string_view UITransitionContextFromViewKey = "UITransitionContextFromViewKey";
inline constexpr std::string_view UITransitionContextToViewKey = "UITransitionContextToViewKey";

// What an animator is given for one transition between two controllers (a push or pop of a
// navigation controller, a presentation or dismissal): the container view in which the
// change happens, the controllers and their views by key, where their views start and
// end, and the way to say that the transition is over.
//
// The kit makes one per transition and keeps it until completeTransition; animators
// capture it in their animation blocks. Views: the from-view is in the container when the
// transition starts; the animator adds the to-view (at its final frame when it does not
// animate it). completeTransition(true) makes the change stick (the container takes the
// from-view out); completeTransition(false) undoes it (the to-view goes and the from
// controller stays). Only the first call counts.
// Interactive transitions (a back swipe) are driven by the container through
// updateInteractiveTransition, finishInteractiveTransition and
// cancelInteractiveTransition; transitionWasCancelled answers true once cancelled.
// Thread: main thread only.
class UIViewControllerContextTransitioning
    : public std::enable_shared_from_this<UIViewControllerContextTransitioning> {
public:
    // For the kit: what a container knows at the start of a transition.
    struct Setup {
        std::shared_ptr<UIView> containerView;
        std::shared_ptr<UIViewController> fromViewController, toViewController;
        std::shared_ptr<UIView> fromView, toView;
        CGRect fromInitialFrame, fromFinalFrame, toInitialFrame, toFinalFrame;
        bool animated = true;
        bool interactive = false;
        // Runs once, at the first completeTransition.
        std::function<void(bool didComplete)> onComplete;
        // For interactive transitions: the container moves the views to a fraction.
        std::function<void(double percentComplete)> onUpdate;
    };
    explicit UIViewControllerContextTransitioning(Setup setup);

    const std::shared_ptr<UIView>& containerView() const { return setup_.containerView; }
    // By UITransitionContextFrom/ToViewControllerKey; nullptr for another key.
    std::shared_ptr<UIViewController> viewControllerForKey(std::string_view key) const;
    // By UITransitionContextFrom/ToViewKey; nullptr for another key.
    std::shared_ptr<UIView> viewForKey(std::string_view key) const;
    // Where a taking part controller's view starts and ends (zero rectangles for a view
    // that is not on screen at that end, or for a controller not taking part).
    CGRect initialFrameForViewController(const UIViewController* controller) const;
    CGRect finalFrameForViewController(const UIViewController* controller) const;
    CGRect initialFrameForViewController(const std::shared_ptr<UIViewController>& c) const {
        return initialFrameForViewController(c.get());
    }
    CGRect finalFrameForViewController(const std::shared_ptr<UIViewController>& c) const {
        return finalFrameForViewController(c.get());
    }

    bool isAnimated() const { return setup_.animated; }
    bool isInteractive() const { return setup_.interactive; }
    bool transitionWasCancelled() const { return cancelled_; }
    double percentComplete() const { return percent_; }

    // For interactive transitions (ignored by others): the fraction done (clamped to 0-1),
    // and the decision at the end.
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();

    void completeTransition(bool didComplete);
    bool isComplete() const { return completed_; }

private:
    Setup setup_;
    bool cancelled_ = false;
    bool completed_ = false;
    double percent_ = 0;
};

// An object that animates a transition (the platform's animated-transitioning protocol).
// The container asks for a fresh one per transition and lets it go when the transition
// ends.
class UIViewControllerAnimatedTransitioning {
public:
    virtual ~UIViewControllerAnimatedTransitioning() = default;
    virtual NSTimeInterval transitionDuration(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) = 0;
    // Animates the views and then calls the context's completeTransition.
    virtual void animateTransition(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) = 0;
    // After completeTransition, with its answer.
    virtual void animationEnded(bool /*transitionCompleted*/) {}
};

// Who animates a controller's presentation and dismissal. Optional methods; nullptr keeps
// the kit's own animation.
class UIViewControllerTransitioningDelegate {
public:
    virtual ~UIViewControllerTransitioningDelegate() = default;
    virtual std::shared_ptr<UIViewControllerAnimatedTransitioning>
    animationControllerForPresentedController(
        const std::shared_ptr<UIViewController>& /*presented*/,
        const std::shared_ptr<UIViewController>& /*presenting*/,
        const std::shared_ptr<UIViewController>& /*source*/) {
        return nullptr;
    }
    virtual std::shared_ptr<UIViewControllerAnimatedTransitioning>
    animationControllerForDismissedController(
        const std::shared_ptr<UIViewController>& /*dismissed*/) {
        return nullptr;
    }
};

// The transition a controller is taking part in, for work that should move along with it
// (the platform's transition coordinator). Animations given to animateAlongsideTransition
// run in one view animation of the transition's duration, started with the transition (or
// at once when it has started); their completions run when the transition has ended,
// before the appearance calls that end it. The blocks receive the coordinator.
// Thread: main thread only.
class UIViewControllerTransitionCoordinator
    : public std::enable_shared_from_this<UIViewControllerTransitionCoordinator> {
public:
    using Block = std::function<void(UIViewControllerTransitionCoordinator& context)>;

    explicit UIViewControllerTransitionCoordinator(
        std::shared_ptr<UIViewControllerContextTransitioning> context, NSTimeInterval duration);

    // False once the transition has ended (nothing is kept then).
    bool animateAlongsideTransition(Block animation, Block completion);
    // Runs when an interactive transition's gesture ends (at once for other transitions,
    // once they have started).
    void notifyWhenInteractionEndsUsingBlock(Block handler);

    bool isAnimated() const { return context_->isAnimated(); }
    bool isInteractive() const { return context_->isInteractive(); }
    bool isCancelled() const { return context_->transitionWasCancelled(); }
    NSTimeInterval transitionDuration() const { return duration_; }
    double percentComplete() const { return context_->percentComplete(); }
    std::shared_ptr<UIViewController> viewControllerForKey(std::string_view key) const {
        return context_->viewControllerForKey(key);
    }
    std::shared_ptr<UIView> viewForKey(std::string_view key) const {
        return context_->viewForKey(key);
    }
    const std::shared_ptr<UIView>& containerView() const { return context_->containerView(); }

    // For the kit.
    void transitionDidStart();
    void interactionDidEnd();
    void transitionDidEnd();

private:
    std::shared_ptr<UIViewControllerContextTransitioning> context_;
    NSTimeInterval duration_;
    bool started_ = false, interactionEnded_ = false, ended_ = false;
    std::vector<Block> animations_, completions_, interactionHandlers_;
};
