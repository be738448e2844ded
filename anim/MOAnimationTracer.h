#pragma once

#include <memory>
#include <vector>

#include "anim/MOAnimationEvent.h"
#include "platform/uikit/NSValue.h"

class MOAnimation;

// A debugging recorder of one animation (MOAnimation::tracer()). Once started, the engine
// hands it a record of every value the animation reads from or writes to its object, every
// new start value, end value, velocity and spring setting, and the animation's start, stop,
// reach of its end value and each autoreverse. Records carry the time since the
// animation's start: the animation's last frame time on the kit's clock, so frames placed
// on the virtual clock place the records.
//
// Read, write and reached values are boxed as the animation's kind, or as a point for a
// kind that cannot be boxed. Value records of kinds that have a velocity (spring, decay)
// also carry the velocity of that moment.
//
// Lifetime: the animation holds its tracer; the tracer holds the animation weakly.
// Records build up from start() until reset() (or the log-and-reset at a stop, when
// shouldLogAndResetOnCompletion is set); stop() only stops new records.
// Thread: main thread, as the engine; no lock.
class MOAnimationTracer {
public:
    using EventRef = std::shared_ptr<MOAnimationEvent>;

    explicit MOAnimationTracer(std::weak_ptr<MOAnimation> animation);

    void start();
    void stop();
    // Drops every record.
    void reset();

    // The records, in the order they were made.
    std::vector<EventRef> allEvents() const { return events_; }
    std::vector<EventRef> eventsWithType(unsigned type) const;
    // The "write" records: one per frame in which the animation wrote its object.
    std::vector<EventRef> writeEvents() const {
        return eventsWithType(kMOAnimationEventPropertyWrite);
    }

    // At a stop, logs "events:" with every record, then drops them.
    bool shouldLogAndResetOnCompletion() const { return logAndResetOnCompletion_; }
    void setShouldLogAndResetOnCompletion(bool value) { logAndResetOnCompletion_ = value; }

    // --- What the engine reports while tracing is on; each adds one record.
    void readPropertyValue(const NSValue& value) { add(kMOAnimationEventPropertyRead, value); }
    void writePropertyValue(const NSValue& value) { add(kMOAnimationEventPropertyWrite, value); }
    void updateToValue(const NSValue& value) { add(kMOAnimationEventToValueUpdate, value); }
    void updateFromValue(const NSValue& value) { add(kMOAnimationEventFromValueUpdate, value); }
    void updateVelocity(const NSValue& value) { add(kMOAnimationEventVelocityUpdate, value); }
    void didReachToValue(const NSValue& value) { add(kMOAnimationEventDidReachToValue, value); }
    // Spring settings, recorded as single-precision numbers.
    void updateBounciness(float value) { addSetting(kMOAnimationEventBouncinessUpdate, value); }
    void updateSpeed(float value) { addSetting(kMOAnimationEventSpeedUpdate, value); }
    void updateFriction(float value) { addSetting(kMOAnimationEventFrictionUpdate, value); }
    void updateMass(float value) { addSetting(kMOAnimationEventMassUpdate, value); }
    void updateTension(float value) { addSetting(kMOAnimationEventTensionUpdate, value); }
    void didStart();
    void didStop(bool finished);
    void autoreversed();

private:
    // The time of a record: the animation's last frame time, counted from its start once
    // it has started.
    CFTimeInterval now() const;
    void add(unsigned type, const NSValue& value, bool withDescription = false);
    void addSetting(unsigned type, float value) { add(type, NSValue::numberWithFloat(value)); }
    void append(const EventRef& event, bool withDescription);

    std::weak_ptr<MOAnimation> animation_;
    std::vector<EventRef> events_;
    bool animationHasVelocity_ = false;
    bool logAndResetOnCompletion_ = false;
};
