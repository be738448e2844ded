#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIViewControllerTransitioning.h"

class UIView;
class UIViewController;

namespace detail {

// Runs transitions of one container one at a time: an operation asked for while another
// is moving waits, in order, until that one has ended. An operation is started with a
// `done` function that it calls (once) when it has ended, which may be before it returns.
// Held by shared_ptr (the done functions refer to it weakly).
class TransitionQueue : public std::enable_shared_from_this<TransitionQueue> {
public:
    using Operation = std::function<void(const std::function<void()>& done)>;
    void enqueue(Operation operation);
    bool isBusy() const { return busy_; }

private:
    void drain();
    bool busy_ = false;
    bool draining_ = false;
    uint64_t generation_ = 0;
    std::deque<Operation> pending_;
};

// One transition between two controllers in a container view.
struct TransitionRequest {
    std::shared_ptr<UIView> container;
    std::shared_ptr<UIViewController> from, to;
    std::shared_ptr<UIView> fromView, toView;
    CGRect fromInitial, fromFinal, toInitial, toFinal;
    bool animated = false;
    // Driven from outside through the context (a back swipe); the animator is not run.
    bool interactive = false;
    // Whether the controllers hear appearance calls (their container is on screen).
    bool appearance = true;
    // Without animation, whether the to-view is put into the container at its final frame
    // (not for a dismissal: the presenting view stays where it is).
    bool addsToView = true;
    std::shared_ptr<UIViewControllerAnimatedTransitioning> animator;  // used when animated
    // After the will-appearance calls, before anything moves.
    std::function<void()> willStart;
    // For interactive transitions: moves the views to a fraction.
    std::function<void(double percent)> onUpdate;
    // The container's own bookkeeping once the animator completed, before the
    // did-appearance calls (views taken out, stacks fixed).
    std::function<void(bool didComplete)> finish;
    // Last, after the appearance calls.
    std::function<void(bool didComplete)> done;
};

// The kit's way of running every controller transition: will-appearance calls, the
// coordinator, the animator (or, without animation, the to-view put at its final frame and
// an at-once completion), then on completion the container's bookkeeping, the
// coordinator's completions and the did-appearance calls (reversed when cancelled).
struct Transitions {
    static std::shared_ptr<UIViewControllerContextTransitioning> run(TransitionRequest request);
    // The platform's default animations.
    static std::shared_ptr<UIViewControllerAnimatedTransitioning> slide(bool push);
    static std::shared_ptr<UIViewControllerAnimatedTransitioning> modal(bool presenting, int style);
};

}  // namespace detail
