// The class-level animation functions of UIView and the view's answer to its layer's
// actions. An animation block pushes a context; while it is on top, each change of an
// animatable view property makes the layer ask its view for an action, and the view answers
// a basic animation with the context's timing, whose delegate is the block's tracker. The
// tracker counts the animations made and runs the completion once all have stopped.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/foundation/CADisplayLink.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIView.h"

namespace {

class Tracker : public CAAnimationDelegate {
public:
    explicit Tracker(UIView::Completion completion) : completion_(std::move(completion)) {}

    void animationDidStop(const std::shared_ptr<CAAnimation>&, bool finished) override {
        if (!finished && replacedByItself_ > 0) {
            --replacedByItself_;  // the block set the property again: not an interruption
        } else {
            finished_ = finished_ && finished;
        }
        --pending_;
        fireIfDone();
    }
    void added() { ++pending_; }
    void replacedByItself() { ++replacedByItself_; }
    // The block has run: from now on the last stop runs the completion. With nothing to
    // wait for it runs on the next turn.
    void commit(const std::shared_ptr<Tracker>& self) {
        committed_ = true;
        if (pending_ > 0) return;
        NSRunLoop::mainRunLoop()->performBlock([self] { self->fireIfDone(); });
    }

private:
    void fireIfDone() {
        if (!committed_ || pending_ > 0 || !completion_) return;
        auto completion = std::move(completion_);
        completion_ = nullptr;
        completion(finished_);
    }

    UIView::Completion completion_;
    int pending_ = 0;
    int replacedByItself_ = 0;
    bool finished_ = true;
    bool committed_ = false;
};

struct Context {
    bool enabled = true;
    bool blockless = false;  // beginAnimations/commitAnimations
    double duration = 0.2;
    double delay = 0;
    unsigned options = 0;
    UIViewAnimationCurve curve = UIViewAnimationCurveEaseInOut;
    float repeatCount = 0;
    bool autoreverses = false;
    bool fromCurrentState = false;
    std::shared_ptr<Tracker> tracker;
};

std::vector<Context>& contextStack() {
    static auto* contexts = new std::vector<Context>;
    return *contexts;
}

bool& animationsEnabled() {
    static bool enabled = true;
    return enabled;
}

const char* curveName(UIViewAnimationCurve curve) {
    switch (curve) {
        case UIViewAnimationCurveEaseIn:
            return kCAMediaTimingFunctionEaseIn;
        case UIViewAnimationCurveEaseOut:
            return kCAMediaTimingFunctionEaseOut;
        case UIViewAnimationCurveLinear:
            return kCAMediaTimingFunctionLinear;
        case UIViewAnimationCurveEaseInOut:
            return kCAMediaTimingFunctionEaseInEaseOut;
    }
    return kCAMediaTimingFunctionEaseInEaseOut;
}

bool isViewAnimatableKey(std::string_view key) {
    return key == "bounds" || key == "position" || key == "opacity" || key == "transform" ||
           key == "backgroundColor";
}

}  // namespace

void UIView::animateWithDuration(NSTimeInterval duration, NSTimeInterval delay, unsigned options,
                                 Animations animations, Completion completion) {
    assertMainThread();
    auto tracker = std::make_shared<Tracker>(std::move(completion));
    Context c;
    c.tracker = tracker;
    c.delay = std::max(0.0, delay);
    c.options = options;
    c.curve = static_cast<UIViewAnimationCurve>((options >> 16) & 3);
    c.repeatCount =
        (options & UIViewAnimationOptionRepeat) ? std::numeric_limits<float>::infinity() : 0;
    c.autoreverses = (options & UIViewAnimationOptionAutoreverse) != 0;
    c.fromCurrentState = (options & UIViewAnimationOptionBeginFromCurrentState) != 0;
    const auto& outer = contextStack();
    if (!outer.empty() && outer.back().enabled) {
        // A nested block takes the outer block's duration and curve unless told not to.
        if (!(options & UIViewAnimationOptionOverrideInheritedDuration)) {
            duration = outer.back().duration;
        }
        if (!(options & UIViewAnimationOptionOverrideInheritedCurve)) c.curve = outer.back().curve;
    }
    const bool instant = !(duration > 0) && c.delay <= 0;
    c.enabled = animationsEnabled() && !instant;
    // A delayed change of no duration still waits for its delay.
    c.duration = duration > 0 ? duration : 1e-6;
    contextStack().push_back(c);
    if (animations) animations();
    contextStack().pop_back();
    tracker->commit(tracker);
}

void UIView::performWithoutAnimation(const Animations& block) {
    // Animations are off for everything inside, nested blocks included.
    const bool enabled = animationsEnabled();
    animationsEnabled() = false;
    if (block) block();
    animationsEnabled() = enabled;
}

bool UIView::areAnimationsEnabled() { return animationsEnabled(); }
void UIView::setAnimationsEnabled(bool enabled) { animationsEnabled() = enabled; }

bool UIView::isInAnimationBlock() {
    const auto& s = contextStack();
    return !s.empty() && s.back().enabled && animationsEnabled();
}

void UIView::beginAnimations(const std::string&, void*) {
    Context c;
    c.blockless = true;
    c.enabled = animationsEnabled();
    c.tracker = std::make_shared<Tracker>(nullptr);
    contextStack().push_back(c);
}

void UIView::commitAnimations() {
    auto& s = contextStack();
    if (s.empty() || !s.back().blockless) return;
    auto tracker = s.back().tracker;
    s.pop_back();
    tracker->commit(tracker);
}

namespace {
Context* blocklessContext() {
    auto& s = contextStack();
    return !s.empty() && s.back().blockless ? &s.back() : nullptr;
}
}  // namespace

void UIView::setAnimationDuration(NSTimeInterval duration) {
    if (Context* c = blocklessContext()) c->duration = duration > 0 ? duration : 1e-6;
}
void UIView::setAnimationDelay(NSTimeInterval delay) {
    if (Context* c = blocklessContext()) c->delay = std::max(0.0, delay);
}
void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    if (Context* c = blocklessContext()) c->curve = curve;
}
void UIView::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
    if (Context* c = blocklessContext()) c->fromCurrentState = fromCurrentState;
}
void UIView::setAnimationRepeatCount(float count) {
    if (Context* c = blocklessContext()) c->repeatCount = count;
}
void UIView::setAnimationRepeatAutoreverses(bool autoreverses) {
    if (Context* c = blocklessContext()) c->autoreverses = autoreverses;
}

std::optional<std::shared_ptr<CAAnimation>> UIView::actionForLayer(CALayer& layer,
                                                                   std::string_view key) {
    if (&layer != layer_.get()) return std::nullopt;
    // Outside a block a view's layer does not animate implicitly.
    if (!isInAnimationBlock() || !isViewAnimatableKey(key)) {
        return std::optional<std::shared_ptr<CAAnimation>>(nullptr);
    }
    const Context& c = contextStack().back();
    auto animation = CABasicAnimation::animationWithKeyPath(std::string(key));
    animation->setDuration(c.duration);
    if (c.delay > 0) {
        animation->setBeginTime(CACurrentMediaTime() + c.delay);
        animation->setFillMode(kCAFillModeBackwards);  // the old value shows while it waits
    }
    animation->setTimingFunction(CAMediaTimingFunction::functionWithName(curveName(c.curve)));
    animation->setRepeatCount(c.repeatCount);
    animation->setAutoreverses(c.autoreverses);
    animation->setBlocksUserInteraction(!(c.options & UIViewAnimationOptionAllowUserInteraction));
    animation->setBeginsFromCurrentState(c.fromCurrentState);
    if (c.tracker) {
        if (auto running = layer.animationForKey(key); running && running->delegate() == c.tracker)
            c.tracker->replacedByItself();
        c.tracker->added();
        animation->setDelegate(c.tracker);
    }
    return std::optional<std::shared_ptr<CAAnimation>>(std::move(animation));
}
