/*
 * Collects an animation's events in order, stamping each with the time since the run's start. The
 * animation owns its tracer and is held weakly in return, so each use locks the reference first.
 * start() and stop() only flip a flag on the animation, which its hooks test before recording;
 * events already collected stay until reset().
 */
#include "anim/MOAnimationTracer.h"

#include "anim/MOAnimation.h"
#include "platform/foundation/NSLog.h"

MOAnimationTracer::MOAnimationTracer(std::weak_ptr<MOAnimation> animation)
    : animation_(std::move(animation)) {
    events_.reserve(50);
    // Decided once, here. A kind that has a velocity but holds none at the moment still counts, as
    // it returns a null value rather than nullopt.
    if (const auto strong = animation_.lock())
        animationHasVelocity_ = strong->velocityForEvents().has_value();
}

void MOAnimationTracer::start() {
    if (const auto animation = animation_.lock()) animation->tracing_ = true;
}

void MOAnimationTracer::stop() {
    if (const auto animation = animation_.lock()) animation->tracing_ = false;
}

void MOAnimationTracer::reset() { events_.clear(); }

std::vector<MOAnimationTracer::EventRef> MOAnimationTracer::eventsWithType(unsigned type) const {
    std::vector<EventRef> events;
    for (const EventRef& event : events_)
        if (event->type() == type) events.push_back(event);
    return events;
}

CFTimeInterval MOAnimationTracer::now() const {
    const auto animation = animation_.lock();
    if (!animation) return 0;
    // A run started at 100 and last stepped at 100.25 gives 0.25.
    return animation->startTime_ == 0 ? animation->lastTime_
                                      : animation->lastTime_ - animation->startTime_;
}

void MOAnimationTracer::add(unsigned type, const NSValue& value, bool withDescription) {
    auto event = std::make_shared<MOAnimationValueEvent>(type, now(), value);
    if (animationHasVelocity_)
        if (const auto animation = animation_.lock())
            event->setVelocity(animation->velocityForEvents().value_or(NSValue()));
    append(event, withDescription);
}

void MOAnimationTracer::append(const EventRef& event, bool withDescription) {
    // The description is taken now, as text, so later changes to the animation do not alter the
    // record.
    if (withDescription)
        if (const auto animation = animation_.lock())
            event->setAnimationDescription(animation->description());
    events_.push_back(event);
}

void MOAnimationTracer::didStart() {
    append(std::make_shared<MOAnimationEvent>(kMOAnimationEventDidStart, now()), true);
}

void MOAnimationTracer::didStop(bool finished) {
    // Added before the log is built, so the printed list includes the stop itself.
    add(kMOAnimationEventDidStop, NSValue::numberWithBool(finished), true);
    if (!logAndResetOnCompletion_) return;
    std::string text = "events:(";
    for (size_t i = 0; i < events_.size(); ++i)
        text += (i ? ",\n    " : "\n    ") + events_[i]->description();
    NSLogString(text + "\n)");
    reset();
}

void MOAnimationTracer::autoreversed() {
    append(std::make_shared<MOAnimationEvent>(kMOAnimationEventAutoreversed, now()), false);
}
