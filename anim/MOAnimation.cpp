/*
 * Keeps the run state of an animation, moves it from frame to frame and reports its events.
 * startIfNeeded() sets the times from which advanceTime() measures its step, and stop() ends the
 * run; the kinds supply the actual motion through virtual hooks. Delegate methods and blocks are
 * called through callOut(), the delegate before the block, and for start and stop the tracer
 * records last.
 */
#include "anim/MOAnimation.h"

#include <algorithm>
#include <cstdio>

#include "anim/MOAnimationTracer.h"
#include "platform/uikit/CATransaction.h"

namespace MO {

// Saves the setting in force rather than assuming one, so nested scopes unwind correctly: an inner
// enabler saves false and puts false back, and the outer one restores the original.
ActionEnabler::ActionEnabler() : saved_(CATransaction::disableActions()) {
    CATransaction::setDisableActions(false);
}

ActionEnabler::~ActionEnabler() { CATransaction::setDisableActions(saved_); }

}  // namespace MO

namespace {

// The largest stored repeat count, 2^62 - 1, so that doubling it cannot overflow.
constexpr int64_t kMaxRepeatCount = (int64_t{1} << 62) - 1;

}  // namespace

void MOAnimation::setPaused(bool paused) {
    // Without this test, un-pausing an animation that is already running would clear its times and
    // start it again.
    if (paused == paused_) return;
    paused_ = paused;
    if (!paused) reset(false);
}

void MOAnimation::setAutoreverses(bool autoreverses) {
    autoreverses_ = autoreverses;
    // The flag must already be set here: setRepeatCount(1) then stores 2, one pass out and one
    // back, and repeatCount() reads 1.
    if (autoreverses && repeatCount_ == 0) setRepeatCount(1);
}

void MOAnimation::setRepeatCount(int64_t count) {
    if (count < 1) return;
    // Clamped before the doubling, whose largest result is then 2^63 - 2. Under autoreverse a
    // count of 3 is stored as 6 and reads back as 3.
    count = std::min(count, kMaxRepeatCount);
    repeatCount_ = autoreverses_ ? count * 2 : count;
}

Value MOAnimation::valueForUndefinedKey(const std::string& key) const {
    const auto it = extraValues_.find(key);
    return it == extraValues_.end() ? Value() : it->second;
}

void MOAnimation::setValueForUndefinedKey(const std::string& key, const Value& value) {
    if (value.isNull())
        extraValues_.erase(key);
    else
        extraValues_[key] = value;
}

const std::shared_ptr<MOAnimationTracer>& MOAnimation::tracer() {
    // The tracer gets a weak reference, since a strong one would form a cycle with tracer_. The
    // animation must already be owned by a shared_ptr at the first call; otherwise the tracer
    // keeps an empty reference.
    if (!tracer_) tracer_ = std::make_shared<MOAnimationTracer>(weak_from_this());
    return tracer_;
}

std::string MOAnimation::description() const { return describe(false); }

std::string MOAnimation::debugDescription() const { return describe(true); }

std::string MOAnimation::describe(bool debug) const {
    char head[160];
    std::snprintf(head, sizeof head, "<%s:%p", className(), static_cast<const void*>(this));
    std::string text = head;
    appendDescription(text, debug);
    return text + ">";
}

void MOAnimation::appendDescription(std::string& text, bool debug) const {
    if (!name_.empty()) text += "; name = " + name_;
    if (!removedOnCompletion_) text += "; removedOnCompletion = NO";
    if (debug) {
        if (active_) text += "; active = YES";
        if (paused_) text += "; paused = YES";
    }
    if (beginTime_ != 0) {
        char begin[400];  // room for any double in %f
        std::snprintf(begin, sizeof begin, "; beginTime = %f", beginTime_);
        text += begin;
    }
    for (const auto& [key, value] : extraValues_) text += "; " + key + " = " + value.description();
}

void MOAnimation::copySettingsTo(MOAnimation& copy) const {
    copy.name_ = name_;
    copy.beginTime_ = beginTime_;
    copy.delegate_ = delegate_;
    copy.didStartBlock_ = didStartBlock_;
    copy.didReachToValueBlock_ = didReachToValueBlock_;
    copy.completionBlock_ = completionBlock_;
    copy.didApplyBlock_ = didApplyBlock_;
    copy.removedOnCompletion_ = removedOnCompletion_;
    copy.autoreverses_ = autoreverses_;
    // Copied as stored. Going through setRepeatCount() would double it again under autoreverse,
    // turning a stored 6 into 12.
    copy.repeatCount_ = repeatCount_;
    copy.repeatForever_ = repeatForever_;
}

// Answers only for the custom kind, from the result of its last advance(); other kinds need an
// override to ever finish.
bool MOAnimation::isFinished() const { return type_ == kCustom && customFinished_; }

void MOAnimation::reset(bool /*all*/) {
    startTime_ = 0;
    lastTime_ = 0;
}

bool MOAnimation::startIfNeeded(const MOObject& target, CFTimeInterval time,
                                CFTimeInterval offset) {
    bool started = false;
    // With a begin time of 100 and an offset of 0.5, the first frame at or after 100.5 starts the
    // run. A non-zero startTime_ keeps later frames from starting it again.
    if (startTime_ == 0 && time >= beginTime_ + offset) {
        active_ = true;
        if (paused_) {
            paused_ = false;
            // Must precede the assignment below, because reset() zeroes both times.
            reset(false);
        }
        startTime_ = lastTime_ = time;
        started = true;
    }
    // Preparation runs before did-start is reported, so call-backs see an animation that is ready
    // to run.
    if (active_ && !paused_) prepareToRun(started, target);
    if (started) notifyDidStart();
    return started;
}

bool MOAnimation::advanceTime(CFTimeInterval time, const MOObject& target) {
    // lastTime_ moves only on frames that changed something, so the next step covers the skipped
    // time: last change at 10.0, nothing at 10.1, then dt is 0.2 at 10.2.
    const CFTimeInterval dt = time - lastTime_;
    bool changed = false;
    switch (type_) {
        case kSpring:
        case kDecay:
        case kBasic:
            changed = step(target, time, dt);
            break;
        case kCustom:
            // advance() returns true to go on, hence the negation. The frame counts as changed
            // even when it is the last.
            customFinished_ = !advance(target, time, dt);
            changed = true;
            break;
    }
    if (!changed) return false;
    if (type_ != kBasic) computeProgress();  // the basic kind computes it in its step
    notifyProgress();
    lastTime_ = time;
    return true;
}

// The state moves first, so that a call-back that attaches, removes or resumes this
// animation sees it stopped (a kept animation resumes on a new end value only when paused).
void MOAnimation::stop(bool removing, bool done) {
    if (active_) {
        // Progress is reported while the animation is still active, and so ahead of did-stop.
        if (done) notifyProgress();
        if (removing) active_ = false;
        paused_ = true;
        handleDidStop(done);
    } else if (startTime_ != 0) {
        paused_ = true;  // stopped before: nothing more to say
    } else {
        paused_ = true;
        notifyDidStart();
        // Reports NO whatever done says, since an animation that never started cannot have
        // finished.
        handleDidStop(false);
    }
}

void MOAnimation::notifyDidStart() {
    // The locked pointer keeps the delegate alive during the call; a delegate that is already gone
    // is skipped.
    if (auto delegate = delegate_.lock())
        callOut([&](const auto& self) { delegate->mo_animationDidStart(self); });
    if (Block block = didStartBlock_) callOut(block);  // a copy: the block may replace itself
    // Looked up after the call-backs, so tracing switched on inside one of them still records this
    // start.
    if (auto* tracer = recordingTracer()) tracer->didStart();
}

void MOAnimation::notifyDidApply() {
    if (auto delegate = delegate_.lock())
        callOut([&](const auto& self) { delegate->mo_animationDidApply(self); });
    if (Block block = didApplyBlock_) callOut(block);
}

void MOAnimation::handleDidStop(bool finished) {
    if (auto delegate = delegate_.lock())
        callOut([&](const auto& self) { delegate->mo_animationDidStop(self, finished); });
    if (CompletionBlock block = completionBlock_)
        callOut([&](const auto& self) { block(self, finished); });
    if (auto* tracer = recordingTracer()) tracer->didStop(finished);
}
