#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CALayer;
class CAAnimation;
class CADisplayLink;
class NSTimer;

namespace detail {

// Runs the layer animations of the process on the main run loop and the kit's clock.
//
// How it works. Each animation added to a layer is an entry here with its begin and end
// times. One timer waits for the next of those times; when it fires, the animations that
// began hear animationDidStart, and those that reached their end are dropped from their
// layers (unless kept on completion) and hear animationDidStop(finished = true). So a
// completion falls exactly at begin + active duration of virtual time. While any animation
// is running, a display link (60 frames a second of the clock) marks the animated layers
// changed, so that a window shell renders their presentation values each frame.
//  (1) An entry is stopped at most once; its delegate is released after its stop.
//  (2) An animation removed by its layer (removeAnimationForKey, a replacement under its
//      key, the layer's end) hears animationDidStop(finished = false) on the next turn of
//      the main run loop, never inside the call that removed it.
//  (3) Callouts run with the engine's lists settled, from a copy of what is due, so they
//      may add and remove animations.
class AnimationEngine {
public:
    static AnimationEngine& shared();

    // Registers an animation just added to the layer; answers its id. hook (may be empty)
    // runs once when it stops, after the delegate.
    uint64_t added(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CAAnimation>& anim,
                   std::function<void()> hook);
    // The layer removed the animation: it stops, not finished, on the next turn (2).
    void removed(uint64_t id);
    // How many animations are registered and not yet stopped.
    size_t runningCount() const { return entries_.size(); }
    // For tests: forgets every animation without calling anyone.
    void reset();

private:
    struct Entry {
        uint64_t id;
        std::weak_ptr<CALayer> layer;
        std::shared_ptr<CAAnimation> animation;
        std::function<void()> hook;
        double begin;
        double end;  // infinity for an endless animation
        bool started = false;
    };

    void schedule();
    void fire();
    void frame();
    void updateDisplayLink();
    static void stop(Entry entry, bool finished);

    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
    std::shared_ptr<NSTimer> timer_;
    double timerTime_ = 0;
    std::shared_ptr<CADisplayLink> link_;
};

}  // namespace detail
