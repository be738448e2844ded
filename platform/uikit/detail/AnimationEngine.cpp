/*
 * Holds the list of registered animations and drives it with one timer, for the next begin or end,
 * and one display link, for frames. added, removed and fire change the list, then call schedule
 * and updateDisplayLink to bring both in line with it. Delegates and hooks are called through
 * stop, which owns its entry, so they can change the list freely.
 */
#include "platform/uikit/detail/AnimationEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/CADisplayLink.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "platform/uikit/CAAnimation.h"
#include "platform/uikit/CALayer.h"

namespace detail {

namespace {
// Times are compared with this much slack, so that a timer set for an end time counts as
// having reached it whatever the rounding of begin + duration.
constexpr double kEpsilon = 1e-9;
}  // namespace

AnimationEngine& AnimationEngine::shared() {
    static auto* engine = new AnimationEngine;  // lives for the process
    return *engine;
}

uint64_t AnimationEngine::added(const std::shared_ptr<CALayer>& layer,
                                const std::shared_ptr<CAAnimation>& anim,
                                std::function<void()> hook) {
    Entry entry;
    entry.id = nextId_++;
    entry.layer = layer;
    entry.animation = anim;
    entry.hook = std::move(hook);
    // The times are read once, here; a later change to the animation does not move its entry.
    // Begin 10 with an active duration of 0.25 gives end 10.25.
    entry.begin = anim->beginTime();
    const double active = anim->activeDurationInParent();
    entry.end = std::isinf(active) ? std::numeric_limits<double>::infinity() : entry.begin + active;
    entries_.push_back(std::move(entry));
    schedule();
    updateDisplayLink();
    return entries_.back().id;
}

void AnimationEngine::removed(uint64_t id) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return;  // already stopped (1)
    Entry entry = std::move(*it);
    entries_.erase(it);
    schedule();
    updateDisplayLink();
    // (2): the remover may be in the middle of a setter or of its own callout.
    auto shared = std::make_shared<Entry>(std::move(entry));
    NSRunLoop::mainRunLoop()->performBlock([shared] { stop(std::move(*shared), false); });
}

void AnimationEngine::stop(Entry entry, bool finished) {
    if (auto delegate = entry.animation->delegate()) {
        entry.animation->setDelegate(nullptr);  // (1): released after its stop
        delegate->animationDidStop(entry.animation, finished);
    }
    if (entry.hook) entry.hook();
}

void AnimationEngine::schedule() {
    double next = std::numeric_limits<double>::infinity();
    // An entry waits for its begin, and once started for its end. With one started entry ending at
    // 3 and another beginning at 5, next is 3. A started endless entry adds infinity, so alone it
    // needs no timer.
    for (const Entry& e : entries_) next = std::min(next, e.started ? e.end : e.begin);
    if (std::isinf(next)) {
        if (timer_) timer_->invalidate();
        timer_.reset();
        return;
    }
    // A reset of the main run loop invalidates the timer; then make a new one.
    if (timer_ && timer_->isValid() && timerTime_ == next) return;
    if (timer_) timer_->invalidate();
    timer_ =
        NSTimer::timerWithTimeInterval(std::max(0.0, next - CACurrentMediaTime()), false,
                                       [](const std::shared_ptr<NSTimer>&) { shared().fire(); });
    NSRunLoop::mainRunLoop()->addTimer(timer_, NSRunLoopCommonModes);
    // Sets the exact time, which the interval, computed from a clock reading, might miss by
    // rounding.
    timer_->setFireTime(next);
    timerTime_ = next;
}

void AnimationEngine::fire() {
    // This timer is spent; dropping it makes schedule create another even if the next time is the
    // same.
    timer_.reset();
    const double now = CACurrentMediaTime();
    std::vector<std::shared_ptr<CAAnimation>> started;
    std::vector<Entry> finished, orphaned;
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto layer = it->layer.lock();
        // The layer is gone, so there is nothing left to animate; the entry is stopped below as
        // not finished.
        if (!layer) {
            orphaned.push_back(std::move(*it));
            it = entries_.erase(it);
            continue;
        }
        if (!it->started && now >= it->begin - kEpsilon) {
            it->started = true;
            started.push_back(it->animation);
        }
        // Tested right after the start, so an animation of zero length, or one whose timer came
        // late, starts and finishes in the same pass.
        if (it->started && now >= it->end - kEpsilon) {
            // An animation kept on completion stays on its layer, but its entry leaves the engine
            // all the same.
            if (it->animation->isRemovedOnCompletion()) layer->dropAnimation(it->id);
            finished.push_back(std::move(*it));
            it = entries_.erase(it);
            continue;
        }
        ++it;
    }
    // Finished in order of their ends, then of their adding.
    std::stable_sort(finished.begin(), finished.end(),
                     [](const Entry& a, const Entry& b) { return a.end < b.end; });
    schedule();
    updateDisplayLink();
    // (3): the lists are settled; callouts may add and remove.
    for (const auto& anim : started) {
        if (auto delegate = anim->delegate()) delegate->animationDidStart(anim);
    }
    for (auto& e : finished) stop(std::move(e), true);
    for (auto& e : orphaned) stop(std::move(e), false);
}

void AnimationEngine::frame() {
    for (const Entry& e : entries_) {
        if (!e.started) continue;
        if (auto layer = e.layer.lock()) layer->markRenderChanged();
    }
}

void AnimationEngine::updateDisplayLink() {
    // The link exists while there are entries at all, even ones still waiting for their begin;
    // frame skips those.
    if (entries_.empty()) {
        if (link_) link_->invalidate();
        link_.reset();
        return;
    }
    if (link_) return;
    link_ = CADisplayLink::displayLinkWithBlock(
        [](const std::shared_ptr<CADisplayLink>&) { shared().frame(); });
    link_->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
}

void AnimationEngine::reset() {
    // Blocks already queued by removed hold their own entries and still run. Ids go on counting,
    // so an old id cannot match a new entry.
    entries_.clear();
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (link_) link_->invalidate();
    link_.reset();
}

}  // namespace detail
