/*
 * Decides which gesture recognizers win the touches they share, and passes the touches on to the
 * views. dispatch takes an event through in stages: new touches get their view and recognizers,
 * the recognizers react, the queued consequences run, and then the views are served. Recognizers
 * answer through requestState, which leads to tryBegin or fail; these call each other, since a
 * start makes rivals fail and a failure can release a recognizer that waited for it. States change
 * at once, but actions and view cancellations wait in queue_ for flush. The held, cancelled and
 * ignored lists carry decisions over to later events.
 */
#include "platform/uikit/detail/GestureArena.h"

#include <algorithm>

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

namespace detail {

namespace {

// Ended belongs to this set and to isRunning: a recognizer that has ended takes no more touches,
// yet it still counts as a winner against others until cleanup resets it.
bool isFinal(UIGestureRecognizerState s) {
    return s == UIGestureRecognizerStateEnded || s == UIGestureRecognizerStateCancelled ||
           s == UIGestureRecognizerStateFailed;
}

bool isRunning(UIGestureRecognizerState s) {
    return s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged ||
           s == UIGestureRecognizerStateEnded;
}

bool isUp(const UITouch& t) {
    return t.phase() == UITouchPhaseEnded || t.phase() == UITouchPhaseCancelled;
}

// The touches of the event grouped by phase, for one view or recognizer.
struct Phases {
    UITouchSet began, moved, ended, cancelled;
    void add(const std::shared_ptr<UITouch>& t) {
        switch (t->phase()) {
            case UITouchPhaseBegan:
                began.push_back(t);
                break;
            case UITouchPhaseMoved:
                moved.push_back(t);
                break;
            case UITouchPhaseEnded:
                ended.push_back(t);
                break;
            case UITouchPhaseCancelled:
                cancelled.push_back(t);
                break;
            // A finger that did not move goes in no list, so neither recognizers nor views are
            // called for it.
            case UITouchPhaseStationary:
                break;
        }
    }
};

}  // namespace

// The arena is never deleted, so it stays usable while static objects are destroyed at exit.
GestureArena& GestureArena::shared() {
    static auto* arena = new GestureArena;
    return *arena;
}

bool GestureArena::inArena(const UIGestureRecognizer& r) const {
    return std::any_of(active_.begin(), active_.end(),
                       [&](const auto& a) { return a.get() == &r; });
}

// Tells whether r has to wait for other to fail; the relation has a direction, so swapped
// arguments ask something else. One source is enough: r's own list, either delegate, or either
// recognizer's override. Nothing is cached, so a delegate can be asked about the same pair from
// tryBegin and again from fail.
bool GestureArena::dependsOn(UIGestureRecognizer& r, UIGestureRecognizer& other) const {
    for (const auto& weak : r.requirements_) {
        if (weak.lock().get() == &other) return true;
    }
    if (auto* d = r.delegate();
        d && d->gestureRecognizerShouldRequireFailureOfGestureRecognizer(r, other))
        return true;
    if (auto* d = other.delegate();
        d && d->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(other, r))
        return true;
    return r.shouldRequireFailureOfGestureRecognizer(other) ||
           other.shouldBeRequiredToFailByGestureRecognizer(r);
}

// A yes from either delegate settles it, even if the other delegate says no. Without delegates the
// answer is no.
bool GestureArena::simultaneous(UIGestureRecognizer& a, UIGestureRecognizer& b) const {
    if (auto* d = a.delegate();
        d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b))
        return true;
    auto* d = b.delegate();
    return d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(b, a);
}

// Weak references are compared, not stored addresses, so a new touch cannot be mistaken for one
// that is gone.
bool GestureArena::isCancelled(const UITouch* touch) const {
    return std::any_of(cancelled_.begin(), cancelled_.end(),
                       [touch](const auto& w) { return w.lock().get() == touch; });
}

bool GestureArena::isIgnored(const UITouch* touch) const {
    return std::any_of(ignored_.begin(), ignored_.end(),
                       [touch](const auto& w) { return w.lock().get() == touch; });
}

// True while a recognizer of the touch is undecided, which includes one that waits for another to
// fail. The arena check matters because cleanup puts finished recognizers back to Possible;
// without it they would go on holding ends back.
bool GestureArena::delayed(const UITouch& touch) const {
    for (const auto& r : touch.gestureRecognizers()) {
        if (r->delaysTouchesEnded() && r->isEnabled() && inArena(*r) &&
            r->state() == UIGestureRecognizerStatePossible)
            return true;
    }
    return false;
}

void GestureArena::dispatch(UIWindow& window, const UIEvent& event) {
    ++depth_;
    const UITouchSet& touches = event.allTouches();
    // A new sequence: fingers go down while none was down before this event (a touch that
    // ends in this event was still down).
    auto inEvent = [&](const std::shared_ptr<UITouch>& t) {
        return std::find(touches.begin(), touches.end(), t) != touches.end();
    };
    const bool anyBegan = std::any_of(touches.begin(), touches.end(), [](const auto& t) {
        return t->phase() == UITouchPhaseBegan;
    });
    // Worked out before the new touches join touches_ below, since a touch that has just begun
    // counts as down and would make this false.
    const bool freshSequence =
        anyBegan && std::none_of(active_.begin(), active_.end(), [&](const auto& r) {
            return std::any_of(r->touches_.begin(), r->touches_.end(),
                               [&](const auto& t) { return !isUp(*t) || inEvent(t); });
        });

    // New touches: their view and their recognizers.
    std::vector<std::shared_ptr<UIGestureRecognizer>> fresh;
    for (const auto& t : touches) {
        if (t->phase() != UITouchPhaseBegan) continue;
        auto view = window.hitTest(t->windowLocation(), &event);
        t->setView(view);
        std::vector<std::shared_ptr<UIGestureRecognizer>> list;
        // Walking up from the hit view puts the nearest recognizers first, and newcomers enter
        // active_ in that order.
        for (UIView* v = view.get(); v; v = v->superviewPointer()) {
            for (const auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled()) continue;
                if (auto* d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *t))
                    continue;
                list.push_back(r);
            }
        }
        t->setGestureRecognizers(list);
        for (const auto& r : list) {
            // A second finger on a recognizer already in the arena only adds to its touches. If
            // that recognizer is final but not yet reset, it is not told of the finger, but its
            // reset is put off until the finger lifts.
            if (!inArena(*r)) active_.push_back(r);
            r->touches_.push_back(t);
            fresh.push_back(r);
        }
    }
    // A new sequence ends recognizers still waiting for touches that went elsewhere.
    if (freshSequence) {
        auto waiting = active_;
        for (const auto& r : waiting) {
            const bool gotTouch = std::find(fresh.begin(), fresh.end(), r) != fresh.end();
            // A waiting recognizer is spared: it has recognized its gesture and only awaits the
            // failure of another, which this loop may bring about.
            if (!gotTouch && !r->waiting_ && r->state() == UIGestureRecognizerStatePossible)
                fail(*r);
        }
    }

    // Recognizers first.
    auto recognizers = active_;
    for (const auto& r : recognizers) {
        // It may have become final earlier in this same loop, when a recognizer before it started
        // and made it fail.
        if (isFinal(r->state()) && !r->waiting_) continue;
        Phases mine;
        for (const auto& t : touches) {
            if (std::find(r->touches_.begin(), r->touches_.end(), t) != r->touches_.end())
                mine.add(t);
        }
        if (!mine.began.empty()) r->touchesBegan(mine.began, event);
        if (!mine.moved.empty()) r->touchesMoved(mine.moved, event);
        if (!mine.ended.empty()) r->touchesEnded(mine.ended, event);
        if (!mine.cancelled.empty()) r->touchesCancelled(mine.cancelled, event);
        r->rememberLocation();
    }
    // Comes after the whole loop so that actions run once the recognizers have all had the event,
    // and before the views so that touches cancelled here are left out below.
    flush();

    // A view that takes one finger at a time, or a finger on an exclusive view, keeps new
    // fingers from the views (recognizers still see them).
    for (const auto& t : touches) {
        if (t->phase() != UITouchPhaseBegan || !t->view()) continue;
        UIView* v = t->view().get();
        for (const auto& other : touches) {
            // Fingers that land in the same event do not shut each other out: two put down at once
            // on a single-touch view both reach it, while a second one landing beside a resting
            // finger is ignored.
            if (other == t || isUp(*other) || other->phase() == UITouchPhaseBegan || !other->view())
                continue;
            UIView* w = other->view().get();
            const bool single = w == v && !v->isMultipleTouchEnabled();
            const bool exclusive = w != v && (w->isExclusiveTouch() || v->isExclusiveTouch());
            if (single || exclusive) {
                ignored_.push_back(t);
                break;
            }
        }
    }

    // Then the views.
    std::vector<std::pair<UIView*, Phases>> byView;
    for (const auto& t : touches) {
        UIView* v = t->view().get();
        if (!v || isCancelled(t.get()) || isIgnored(t.get())) continue;
        // Only the end is held. The view has had the begin and the moves as they came;
        // releaseHeldEnds later delivers the end, or cancelTouches turns it into a cancellation.
        if (t->phase() == UITouchPhaseEnded && delayed(*t)) {
            held_.push_back(t);
            continue;
        }
        auto it =
            std::find_if(byView.begin(), byView.end(), [v](const auto& e) { return e.first == v; });
        if (it == byView.end()) {
            byView.push_back({v, {}});
            it = byView.end() - 1;
        }
        it->second.add(t);
    }
    for (auto& [v, phases] : byView) {
        // Keeps the view alive through its handlers, which may remove it from its superview.
        auto keep = v->sharedFromThis<UIView>();
        if (!phases.began.empty()) v->touchesBegan(phases.began, &event);
        if (!phases.moved.empty()) v->touchesMoved(phases.moved, &event);
        if (!phases.ended.empty()) v->touchesEnded(phases.ended, &event);
        if (!phases.cancelled.empty()) v->touchesCancelled(phases.cancelled, &event);
    }
    --depth_;
    // Has to follow the views: it drops lifted touches from ignored_, and the end of an ignored
    // finger would otherwise reach its view.
    cleanup();
}

// Carries out the moves that are allowed and drops the others. Possible goes to Began, or straight
// to Ended, by way of tryBegin; Began and Changed go on to Changed, Ended or Cancelled; a final
// state accepts nothing until cleanup resets it.
void GestureArena::requestState(UIGestureRecognizer& r, UIGestureRecognizerState s) {
    if (isFinal(r.state_) && !r.waiting_) return;
    switch (s) {
        case UIGestureRecognizerStatePossible:
            break;
        case UIGestureRecognizerStateFailed:
            fail(r);
            break;
        case UIGestureRecognizerStateBegan:
            if (r.state_ == UIGestureRecognizerStatePossible && !r.waiting_) {
                // wanted_ keeps the goal while r waits, so that tryBegin can resume with it later:
                // Began for a continuous gesture, Ended for one recognized in a single step, such
                // as a tap.
                r.wanted_ = s;
                tryBegin(r);
            }
            break;
        case UIGestureRecognizerStateChanged:
            if (r.state_ == UIGestureRecognizerStateBegan ||
                r.state_ == UIGestureRecognizerStateChanged) {
                r.state_ = UIGestureRecognizerStateChanged;
                queue_.push_back([keep = r.shared_from_this()] { keep->sendActions(); });
            }
            break;
        case UIGestureRecognizerStateEnded:
            if (r.state_ == UIGestureRecognizerStateBegan ||
                r.state_ == UIGestureRecognizerStateChanged) {
                r.state_ = UIGestureRecognizerStateEnded;
                queue_.push_back([keep = r.shared_from_this()] { keep->sendActions(); });
            } else if (r.waiting_) {
                // A continuous gesture that ended while it waited never ran.
                if (r.wanted_ == UIGestureRecognizerStateBegan) fail(r);
            } else if (r.state_ == UIGestureRecognizerStatePossible) {
                r.wanted_ = s;
                tryBegin(r);
            }
            break;
        case UIGestureRecognizerStateCancelled:
            if (r.state_ == UIGestureRecognizerStateBegan ||
                r.state_ == UIGestureRecognizerStateChanged) {
                r.state_ = UIGestureRecognizerStateCancelled;
                queue_.push_back([keep = r.shared_from_this()] { keep->sendActions(); });
            } else {
                // The gesture had not begun, so it fails without an action instead of reporting a
                // cancellation.
                fail(r);
            }
            break;
    }
    // A change asked for by a recognizer's touch handler during dispatch stays queued until
    // dispatch flushes.
    if (depth_ == 0) {  // (2)
        flush();
        cleanup();
    }
}

// Moves r from Possible to wanted_, leaves it waiting, or fails it. It starts over each time a
// recognizer that r depends on fails, so with two requirements r can be released by the first and
// then wait for the second.
void GestureArena::tryBegin(UIGestureRecognizer& r) {
    r.waiting_ = false;
    auto others = active_;
    for (const auto& other : others) {
        // Only recognizers in the arena are looked at: a required one that received no touch holds
        // nothing up.
        if (other.get() == &r || !dependsOn(r, *other)) continue;
        if (other->state() == UIGestureRecognizerStateFailed) continue;
        // The required recognizer has succeeded, so its failure can no longer come and r loses.
        if (isRunning(other->state()) && !other->waiting_) {
            fail(r);
            return;
        }
        r.waiting_ = true;  // released by fail(other)
        return;
    }
    UIView* view = r.view();
    if ((view && !view->gestureRecognizerShouldBegin(r)) ||
        (r.delegate() && !r.delegate()->gestureRecognizerShouldBegin(r))) {
        fail(r);
        return;
    }
    // The views the touches landed on are asked too: a control keeps its own taps from the
    // recognizers of its ancestors.
    for (const auto& t : r.touches_) {
        UIView* hit = t->view().get();
        if (hit && hit != view && !hit->gestureRecognizerShouldBegin(r)) {
            fail(r);
            return;
        }
    }
    for (const auto& other : others) {
        if (other.get() == &r || other->waiting_ || !isRunning(other->state())) continue;
        // Both hooks have to agree before a running recognizer blocks r; a no from either lets r
        // go on.
        if (!simultaneous(r, *other) && other->canPreventGestureRecognizer(r) &&
            r.canBePreventedByGestureRecognizer(*other)) {
            fail(r);
            return;
        }
    }
    // The state is set before the rivals fail: each failure may start a recognizer that waited for
    // it, and that one's check for running rivals must find r.
    r.state_ = r.wanted_;
    auto keep = r.shared_from_this();
    // Queued ahead of the actions, so the views have heard of the cancellation by the time the
    // targets run.
    if (r.cancelsTouchesInView()) queue_.push_back([this, keep] { cancelTouches(*keep); });
    queue_.push_back([keep] { keep->sendActions(); });
    for (const auto& other : others) {
        if (other.get() == &r || other->state() != UIGestureRecognizerStatePossible) continue;
        if (!simultaneous(r, *other) && r.canPreventGestureRecognizer(*other) &&
            other->canBePreventedByGestureRecognizer(r))
            fail(*other);
    }
}

// The state changes before the waiting recognizers are retried, since tryBegin passes over a
// Failed one and would otherwise wait for r again. No action is queued for a failure.
void GestureArena::fail(UIGestureRecognizer& r) {
    if (r.state_ == UIGestureRecognizerStateFailed) return;
    r.state_ = UIGestureRecognizerStateFailed;
    r.waiting_ = false;
    auto others = active_;
    for (const auto& other : others) {
        if (other.get() != &r && other->waiting_ && dependsOn(*other, r)) tryBegin(*other);
    }
}

void GestureArena::cancelTouches(UIGestureRecognizer& r) {
    // The recognizer's touches are down, or went up in the event being delivered (cleanup
    // drops the others): each view that saw them begin hears them cancelled.
    auto touches = r.touches_;
    for (const auto& t : held_) {  // ends held back for it, already out of its list
        const auto& rs = t->gestureRecognizers();
        if (std::find_if(rs.begin(), rs.end(), [&](const auto& x) { return x.get() == &r; }) !=
                rs.end() &&
            std::find(touches.begin(), touches.end(), t) == touches.end())
            touches.push_back(t);
    }
    for (const auto& t : touches) {
        if (isCancelled(t.get())) continue;
        // A held end is dropped here, or the view would get touchesEnded after touchesCancelled.
        if (auto held = std::find(held_.begin(), held_.end(), t); held != held_.end())
            held_.erase(held);
        // Recorded before the view is called, so that a nested recognition does not cancel the
        // same touch again.
        cancelled_.push_back(t);
        if (auto view = t->view()) {
            UIEvent event({t}, t->timestamp());
            view->touchesCancelled({t}, &event);
        }
    }
}

// Steps can queue further steps. Each round moves the queue out first, because appending to a
// vector while looping over it would invalidate the loop, and rounds go on until nothing is left.
void GestureArena::flush() {
    while (!queue_.empty()) {
        auto work = std::move(queue_);
        queue_.clear();
        for (auto& step : work) step();
    }
    releaseHeldEnds();
}

void GestureArena::releaseHeldEnds() {
    auto held = held_;
    for (const auto& t : held) {
        if (isCancelled(t.get())) {
            held_.erase(std::find(held_.begin(), held_.end(), t));
            continue;
        }
        if (delayed(*t)) continue;
        // Taken off the list before the handler runs, so that a nested call does not deliver the
        // same end twice.
        held_.erase(std::find(held_.begin(), held_.end(), t));
        if (auto view = t->view()) {
            UIEvent event({t}, t->timestamp());
            view->touchesEnded({t}, &event);
        }
    }
}

void GestureArena::cleanup() {
    auto recognizers = active_;
    for (const auto& r : recognizers) {
        auto& ts = r->touches_;
        ts.erase(std::remove_if(ts.begin(), ts.end(), [](const auto& t) { return isUp(*t); }),
                 ts.end());
        // A recognizer that is still Possible stays in the arena even with no touches left, so a
        // gesture made of several taps survives the pause between them.
        if (!ts.empty() || r->waiting_ || !isFinal(r->state())) continue;
        r->state_ = UIGestureRecognizerStatePossible;
        r->wanted_ = UIGestureRecognizerStatePossible;
        active_.erase(std::find(active_.begin(), active_.end(), r));
        r->reset();
    }
    releaseHeldEnds();
    // Cancelled touches are remembered while a recognizer is active or an end is held, because
    // later phases of those touches must still be kept from the views.
    if (active_.empty() && held_.empty()) cancelled_.clear();
    ignored_.erase(std::remove_if(ignored_.begin(), ignored_.end(),
                                  [](const auto& w) {
                                      auto t = w.lock();
                                      return !t || isUp(*t);
                                  }),
                   ignored_.end());
}

// Drops everything silently: no action runs, no view hears a cancellation, and held ends are not
// delivered.
void GestureArena::reset() {
    for (const auto& r : active_) {
        r->state_ = UIGestureRecognizerStatePossible;
        r->waiting_ = false;
        r->touches_.clear();
    }
    active_.clear();
    queue_.clear();
    held_.clear();
    cancelled_.clear();
    ignored_.clear();
    depth_ = 0;
}

}  // namespace detail
