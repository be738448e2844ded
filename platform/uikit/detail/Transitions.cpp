/*
 * Runs view controller transitions one after another and supplies the slide and modal animations.
 * The queue starts an operation only when the one before it has called its done function.
 * Transitions::run builds a context and a coordinator from a request, announces the appearance
 * changes, and then places the view at once, hands the context to an animator, or leaves it to be
 * driven interactively; the context's completion handler does the closing work. The animators take
 * views and frames from the context and end by completing it.
 */
#include "platform/uikit/detail/Transitions.h"

#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace detail {

// --- Queue

void TransitionQueue::enqueue(Operation operation) {
    assertMainThread();
    pending_.push_back(std::move(operation));
    drain();
}

// Operations run in a loop rather than from each other's done functions, so that a long
// chain of operations that end at once does not nest.
void TransitionQueue::drain() {
    // busy_ means that an operation has yet to call done, draining_ that the loop below is on the
    // stack. When an operation finishes before returning, its done function clears busy_, the
    // nested drain stops here, and the loop takes the next one.
    if (draining_ || busy_) return;
    draining_ = true;
    // An operation may drop the last outside reference to the queue; this one keeps the members
    // valid until the loop ends. It requires the queue to be owned by a shared_ptr.
    auto keep = shared_from_this();
    while (!busy_ && !pending_.empty()) {
        // Taken out of the queue before it runs, since the operation may enqueue others; busy_ is
        // set first as well, since it may finish within the call.
        Operation operation = std::move(pending_.front());
        pending_.pop_front();
        busy_ = true;
        // The number makes a repeated done harmless: when operation 4 calls it twice, the first
        // call may start operation 5, and the second finds 5 instead of 4 and returns. If nothing
        // was waiting, busy_ is already false and stops it.
        const uint64_t generation = ++generation_;
        std::weak_ptr<TransitionQueue> weak = keep;
        operation([weak, generation] {
            auto queue = weak.lock();
            if (!queue || queue->generation_ != generation || !queue->busy_) return;
            queue->busy_ = false;
            queue->drain();
        });
    }
    draining_ = false;
}

// --- Running a transition

std::shared_ptr<UIViewControllerContextTransitioning> Transitions::run(TransitionRequest r) {
    assertMainThread();
    auto from = r.from;
    auto to = r.to;
    const bool appearance = r.appearance;
    const bool animated = r.animated;
    // Left null for interactive requests: their animator is asked for a duration below, but
    // neither animates nor hears animationEnded.
    auto animator = animated && !r.interactive ? r.animator : nullptr;
    // The completion handler must exist before the context, and the coordinator is made from the
    // context, so the handler gets an empty slot that is filled further down.
    auto coordinatorSlot =
        std::make_shared<std::shared_ptr<UIViewControllerTransitionCoordinator>>();

    UIViewControllerContextTransitioning::Setup setup;
    setup.containerView = r.container;
    setup.fromViewController = from;
    setup.toViewController = to;
    setup.fromView = r.fromView;
    setup.toView = r.toView;
    setup.fromInitialFrame = r.fromInitial;
    setup.fromFinalFrame = r.fromFinal;
    setup.toInitialFrame = r.toInitial;
    setup.toFinalFrame = r.toFinal;
    setup.animated = animated;
    setup.interactive = r.interactive;
    setup.onUpdate = std::move(r.onUpdate);
    setup.onComplete = [from, to, appearance, animated, animator, coordinatorSlot,
                        finish = std::move(r.finish), done = std::move(r.done)](bool didComplete) {
        auto coordinator = std::move(*coordinatorSlot);
        if (finish) finish(didComplete);
        for (const auto& c : {from, to}) {
            // Cleared only while it is still this transition's own, so that a coordinator set by
            // another transition survives.
            if (c && c->transitionCoordinator() == coordinator)
                c->setTransitionCoordinator(nullptr);
        }
        if (coordinator) coordinator->transitionDidEnd();
        if (appearance) {
            if (didComplete) {
                if (from) from->endAppearanceTransition();
                if (to) to->endAppearanceTransition();
            } else {
                // On cancellation both controllers have been told of a change that does not
                // happen, so each gets the opposite begin before its end: to disappears again and
                // from reappears.
                if (to) to->beginAppearanceTransition(false, animated);
                if (from) from->beginAppearanceTransition(true, animated);
                if (to) to->endAppearanceTransition();
                if (from) from->endAppearanceTransition();
            }
        }
        if (animator) animator->animationEnded(didComplete);
        // done comes last, so that whatever it starts finds the appearance calls already paired
        // up.
        if (done) done(didComplete);
    };
    auto context = std::make_shared<UIViewControllerContextTransitioning>(std::move(setup));

    NSTimeInterval duration = 0;
    if (animated && r.animator) duration = r.animator->transitionDuration(context);
    auto coordinator = std::make_shared<UIViewControllerTransitionCoordinator>(context, duration);
    *coordinatorSlot = coordinator;
    // Set before the appearance calls, so that the controllers can find the coordinator from
    // within them.
    if (from) from->setTransitionCoordinator(coordinator);
    if (to) to->setTransitionCoordinator(coordinator);

    if (appearance) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    if (r.willStart) r.willStart();

    // Tested before interactive, so an interactive request without animation is also completed
    // here, before run returns.
    if (!animated) {
        if (r.addsToView && r.toView && r.container) {
            // A view already in the container keeps its place among its siblings.
            if (r.toView->superviewPointer() != r.container.get())
                r.container->addSubview(r.toView);
            r.toView->setFrame(r.toFinal);
        }
        coordinator->transitionDidStart();
        context->completeTransition(true);
    } else if (r.interactive) {
        coordinator->transitionDidStart();
    } else {
        // An animated, non-interactive request must bring an animator; it is used here without a
        // test for null.
        animator->animateTransition(context);
        coordinator->transitionDidStart();
    }
    return context;
}

// --- Default animations

namespace {

CGRect offset(CGRect rect, CGFloat dx, CGFloat dy) {
    rect.origin.x += dx;
    rect.origin.y += dy;
    return rect;
}

// A push brings the new view in from the right edge over the old one, which moves a third
// of the way out to the left; a pop is the same backwards.
class SlideAnimator : public UIViewControllerAnimatedTransitioning {
public:
    static constexpr NSTimeInterval kDuration = 0.35;
    static constexpr CGFloat kParallax = 0.3;

    explicit SlideAnimator(bool push) : push_(push) {}

    NSTimeInterval transitionDuration(
        const std::shared_ptr<UIViewControllerContextTransitioning>&) override {
        return kDuration;
    }

    void animateTransition(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) override {
        auto container = context->containerView();
        auto fromView = context->viewForKey(UITransitionContextFromViewKey);
        auto toView = context->viewForKey(UITransitionContextToViewKey);
        auto from = context->viewControllerForKey(UITransitionContextFromViewControllerKey);
        auto to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
        const CGFloat w = container->bounds().size.width;
        const CGRect fromStart = context->initialFrameForViewController(from);
        const CGRect toEnd = context->finalFrameForViewController(to);
        CGRect fromEnd, toStart;
        // With frames at x = 0 in a container 320 wide, a push starts the new view at 320 and
        // moves the old one to -96; a pop starts the new one at -96 and moves the old one to 320.
        if (push_) {
            container->addSubview(toView);
            toStart = offset(toEnd, w, 0);
            fromEnd = offset(fromStart, -w * kParallax, 0);
        } else {
            // On a pop the returning view goes underneath, so that the leaving one uncovers it
            // while sliding away.
            if (fromView && fromView->superviewPointer() == container.get())
                container->insertSubviewBelowSubview(toView, fromView.get());
            else
                container->addSubview(toView);
            toStart = offset(toEnd, -w * kParallax, 0);
            fromEnd = offset(fromStart, w, 0);
        }
        // Puts the view at its start at once, even inside an animation block, where the jump to
        // the start would otherwise be animated too.
        UIView::performWithoutAnimation([&] { toView->setFrame(toStart); });
        UIView::animateWithDuration(
            kDuration, 0, UIViewAnimationOptionCurveEaseInOut,
            [toView, toEnd, fromView, fromEnd] {
                toView->setFrame(toEnd);
                if (fromView) fromView->setFrame(fromEnd);
            },
            [context, fromView, fromStart](bool) {
                // The from-view leaves the container; it comes back where it was.
                if (fromView) fromView->setFrame(fromStart);
                // The animation's own finished flag is ignored; the context decides whether the
                // transition counts as completed.
                context->completeTransition(!context->transitionWasCancelled());
            });
    }

private:
    bool push_;
};

// A presentation slides the new view up from the bottom edge (or fades it in); a dismissal
// takes it away the same way.
class ModalAnimator : public UIViewControllerAnimatedTransitioning {
public:
    ModalAnimator(bool presenting, int style) : presenting_(presenting), style_(style) {}

    NSTimeInterval transitionDuration(
        const std::shared_ptr<UIViewControllerContextTransitioning>&) override {
        return UIViewController::kPresentationDuration;
    }

    void animateTransition(
        const std::shared_ptr<UIViewControllerContextTransitioning>& context) override {
        auto container = context->containerView();
        // Any style other than cover vertical is shown as a fade in place.
        const bool slides = style_ == UIModalTransitionStyleCoverVertical;
        const CGFloat h = container->bounds().size.height;
        const NSTimeInterval duration = UIViewController::kPresentationDuration;
        if (presenting_) {
            auto toView = context->viewForKey(UITransitionContextToViewKey);
            auto to = context->viewControllerForKey(UITransitionContextToViewControllerKey);
            const CGRect end = context->finalFrameForViewController(to);
            container->addSubview(toView);
            UIView::performWithoutAnimation([&] {
                toView->setFrame(slides ? offset(end, 0, h) : end);
                if (!slides) toView->setAlpha(0);
            });
            UIView::animateWithDuration(
                duration, 0, UIViewAnimationOptionCurveEaseOut,
                [toView, end, slides] {
                    if (slides)
                        toView->setFrame(end);
                    else
                        toView->setAlpha(1);
                },
                [context](bool) {
                    context->completeTransition(!context->transitionWasCancelled());
                });
        } else {
            auto fromView = context->viewForKey(UITransitionContextFromViewKey);
            // A dismissal needs a from-view. Its present frame is both where the slide starts and
            // what is restored at the end.
            const CGRect start = fromView->frame();
            UIView::animateWithDuration(
                duration, 0, UIViewAnimationOptionCurveEaseIn,
                [fromView, start, h, slides] {
                    if (slides)
                        fromView->setFrame(offset(start, 0, h));
                    else
                        fromView->setAlpha(0);
                },
                [context, fromView, start](bool) {
                    // Both properties are put back whichever style ran, and before completing, so
                    // that the completion handler finds the view as it was and it can be shown
                    // again.
                    fromView->setFrame(start);
                    fromView->setAlpha(1);
                    context->completeTransition(!context->transitionWasCancelled());
                });
        }
    }

private:
    bool presenting_;
    int style_;
};

}  // namespace

std::shared_ptr<UIViewControllerAnimatedTransitioning> Transitions::slide(bool push) {
    return std::make_shared<SlideAnimator>(push);
}

std::shared_ptr<UIViewControllerAnimatedTransitioning> Transitions::modal(bool presenting,
                                                                          int style) {
    return std::make_shared<ModalAnimator>(presenting, style);
}

}  // namespace detail
