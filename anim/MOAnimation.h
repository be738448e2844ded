#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "anim/MOObject.h"
#include "platform/foundation/CADisplayLink.h"  // CFTimeInterval
#include "platform/foundation/Value.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/NSValue.h"

class MOAnimation;
class MOAnimationTracer;
class MOAnimator;

// What an animation tells its delegate; every call-back is optional. All come on the main
// thread, inside an MO::ActionEnabler (layer changes made here animate implicitly).
class MOAnimationDelegate {
public:
    virtual ~MOAnimationDelegate() = default;
    virtual void mo_animationDidStart(const std::shared_ptr<MOAnimation>& /*animation*/) {}
    virtual void mo_animationDidStop(const std::shared_ptr<MOAnimation>& /*animation*/,
                                     bool /*finished*/) {}
    // A progress marker was passed (property animations).
    virtual void mo_animationDidReachProgress(const std::shared_ptr<MOAnimation>& /*animation*/,
                                              CGFloat /*progress*/) {}
    // A frame in which the animation changed its target is over.
    virtual void mo_animationDidApply(const std::shared_ptr<MOAnimation>& /*animation*/) {}
    // The value reached or passed its end for the first time in this run (property animations).
    virtual void mo_animationDidReachToValue(const std::shared_ptr<MOAnimation>& /*animation*/) {}
};

namespace MO {

// Switches the current transaction's implicit actions on for its scope and restores the
// setting after. Frames run with actions off; call-backs run inside one of these, so the
// layer changes they make animate as the caller would expect.
class ActionEnabler {
public:
    ActionEnabler();
    ~ActionEnabler();
    ActionEnabler(const ActionEnabler&) = delete;
    ActionEnabler& operator=(const ActionEnabler&) = delete;

private:
    bool saved_;
};

}  // namespace MO

// An animation: the settings every kind shares (name, begin time, delegate, call-back
// blocks, pause, repeat, autoreverse, removal on completion) and its life as the animator
// steps it. Abstract: the kinds are MOPropertyAnimation (MOSpringAnimation, ...) and the
// others. An animation runs once attached to an object under a key (mo_addAnimation in
// NSObject+MO.h); the shared animator then steps it once per display frame.
//
// Life of one run (states are the flags active_ and paused_, moved only by startIfNeeded,
// stop, setPaused and the kinds' resume on a new end value):
//
//   Created/attached --first frame at or after beginTime--> Running --finished--> Stopped
//   (paused, inactive)   (did-start)                       (active)   (did-stop YES;
//                                                                      kept: active, paused)
//   Running --removed--> Stopped (inactive; did-stop NO)
//   Running --setPaused(true)--> Paused --setPaused(false)--> starts again next frame
//
// A removed animation that never started still reports did-start, then did-stop NO.
//
// Thread: configure an animation before attaching it, or on the main thread; it is
// stepped, and calls back, only on the main thread. It has no lock of its own.
class MOAnimation : public std::enable_shared_from_this<MOAnimation> {
public:
    using Block = std::function<void(const std::shared_ptr<MOAnimation>& animation)>;
    using CompletionBlock =
        std::function<void(const std::shared_ptr<MOAnimation>& animation, bool finished)>;

    // The kinds, as type() answers them.
    enum Type : int32_t { kSpring = 0, kDecay = 1, kBasic = 2, kCustom = 3 };

    virtual ~MOAnimation() = default;
    MOAnimation(const MOAnimation&) = delete;
    MOAnimation& operator=(const MOAnimation&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Earliest media time (seconds) at which the animation may start; 0: at once.
    virtual CFTimeInterval beginTime() const { return beginTime_; }
    void setBeginTime(CFTimeInterval time) { beginTime_ = time; }

    // Held weakly.
    std::shared_ptr<MOAnimationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MOAnimationDelegate>& delegate) { delegate_ = delegate; }

    const Block& animationDidStartBlock() const { return didStartBlock_; }
    void setAnimationDidStartBlock(Block block) { didStartBlock_ = std::move(block); }
    const Block& animationDidReachToValueBlock() const { return didReachToValueBlock_; }
    void setAnimationDidReachToValueBlock(Block block) { didReachToValueBlock_ = std::move(block); }
    const CompletionBlock& completionBlock() const { return completionBlock_; }
    void setCompletionBlock(CompletionBlock block) { completionBlock_ = std::move(block); }
    const Block& animationDidApplyBlock() const { return didApplyBlock_; }
    void setAnimationDidApplyBlock(Block block) { didApplyBlock_ = std::move(block); }

    // True from creation until the first start. Pausing a running animation makes the
    // animator skip it; un-pausing makes it start afresh (new did-start) on the next frame.
    bool isPaused() const { return paused_; }
    void setPaused(bool paused);

    // Default true: the animation leaves its object when it finishes. A kept animation
    // stays attached, active and paused.
    bool removedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }

    // Each repetition runs back to the start value. Switched on with no count, it makes
    // one run out and one back.
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool autoreverses);
    // Number of runs. Counts below 1 are ignored. Under autoreverse a count counts runs out
    // and back: set after autoreverses, it is doubled; set before, it is not (3 then
    // autoreverse reads back 1 and makes three passes).
    int64_t repeatCount() const { return autoreverses_ ? repeatCount_ / 2 : repeatCount_; }
    void setRepeatCount(int64_t count);
    bool repeatForever() const { return repeatForever_; }
    void setRepeatForever(bool forever) { repeatForever_ = forever; }

    Type type() const { return type_; }
    // Whether the animation has started and not been removed.
    bool isActive() const { return active_; }

    // The animation's recorder of events, made on first use and kept; it records only
    // once started (MOAnimationTracer.h).
    const std::shared_ptr<MOAnimationTracer>& tracer();

    // Values kept under keys the animation does not know (key-value coding of other keys);
    // a null value removes the key. They show in the description.
    Value valueForUndefinedKey(const std::string& key) const;
    void setValueForUndefinedKey(const std::string& key, const Value& value);

    // "<Class:0x...; name = ...; ...>"; the debug form adds the active and paused flags.
    std::string description() const;
    std::string debugDescription() const;

    // A new animation of the same kind with the same settings: name, begin time, delegate,
    // the four blocks, removal, autoreverse and repeat settings, and what the kind adds.
    // Not its pause state, progress or extra values.
    virtual std::shared_ptr<MOAnimation> copy() const = 0;

protected:
    explicit MOAnimation(Type type) : type_(type) {}

    // The class name descriptions show.
    virtual const char* className() const = 0;
    // Appends "; key = value" parts to a description.
    virtual void appendDescription(std::string& text, bool debug) const;
    // Copies the shared settings into a new animation of the same kind.
    virtual void copySettingsTo(MOAnimation& copy) const;

    // --- The per-frame engine. The animator calls these on the main thread; the kinds
    // override what they refine.
    // Whether the animation has come to its end.
    virtual bool isFinished() const;
    // Every running frame, before the step; started is true on the start frame.
    virtual void prepareToRun(bool /*started*/, const MOObject& /*target*/) {}
    // Moves the animation to time (dt since the last frame); whether anything changed.
    virtual bool step(const MOObject& /*target*/, CFTimeInterval /*time*/, CFTimeInterval /*dt*/) {
        return false;
    }
    virtual void computeProgress() {}
    virtual void notifyProgress() {}
    // Forgets the times (and, with all, what the kind keeps of the last run).
    virtual void reset(bool all);
    // The custom kind's frame: false when it is done.
    virtual bool advance(const MOObject& /*target*/, CFTimeInterval /*currentTime*/,
                         CFTimeInterval /*elapsedTime*/) {
        return true;
    }
    // For the kinds that write a value: the frame's write, the end value at the end, and
    // the rewrite of start and end values before a repetition.
    virtual void writeCurrentValue(const MOObject& /*target*/, bool /*final*/) {}
    virtual void finalizeProgress() {}
    virtual void prepareToRepeat() {}

    // Starts the animation when it has not started and time has reached beginTime +
    // offset; prepares a running one. Whether it started now.
    bool startIfNeeded(const MOObject& target, CFTimeInterval time, CFTimeInterval offset);
    // Steps to time; whether the frame changed anything.
    bool advanceTime(CFTimeInterval time, const MOObject& target);
    // Ends the run: removing clears active; done says whether it finished. Reports
    // did-stop (and, for one that never started, did-start first); sets paused.
    void stop(bool removing, bool done);
    void notifyDidStart();
    void notifyDidApply();
    void handleDidStop(bool finished);

    // The velocity the tracer's value records carry: nothing for kinds that have none,
    // a null value while one that has one holds none.
    virtual std::optional<NSValue> velocityForEvents() const { return std::nullopt; }

    // The tracer while it records, else nullptr: the one flag test every hook costs while
    // tracing is off.
    MOAnimationTracer* recordingTracer() const { return tracing_ ? tracer_.get() : nullptr; }

    // Calls a call-back inside an ActionEnabler with a strong reference to this animation.
    template <class F>
    void callOut(F&& f) {
        const auto self = shared_from_this();
        MO::ActionEnabler enabler;
        f(self);
    }

    const Type type_;
    std::string name_;
    CFTimeInterval beginTime_ = 0;
    CFTimeInterval startTime_ = 0;  // 0: not started
    CFTimeInterval lastTime_ = 0;
    std::weak_ptr<MOAnimationDelegate> delegate_;
    Block didStartBlock_, didReachToValueBlock_;
    CompletionBlock completionBlock_;
    Block didApplyBlock_;
    std::map<std::string, Value> extraValues_;
    double progress_ = 0;      // 0..1, kept by the property kinds
    int64_t repeatCount_ = 0;  // stored: doubled when set under autoreverse
    bool active_ = false;
    bool paused_ = true;
    bool removedOnCompletion_ = true;
    bool autoreverses_ = false;
    bool repeatForever_ = false;
    bool customFinished_ = false;
    bool tracing_ = false;  // switched by the tracer's start and stop
    std::shared_ptr<MOAnimationTracer> tracer_;

private:
    friend class MOAnimator;
    friend class MOAnimationTracer;
    std::string describe(bool debug) const;
};
