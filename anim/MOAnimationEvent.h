#pragma once

#include <string>

#include "platform/foundation/CADisplayLink.h"  // CFTimeInterval
#include "platform/uikit/NSValue.h"

// The kinds of event a tracer records (MOAnimationTracer.h), by code; descriptions print
// their names ("read", "write", ..., "autoreversed").
enum MOAnimationEventType : unsigned {
    kMOAnimationEventPropertyRead = 0,   // a value read from the object
    kMOAnimationEventPropertyWrite = 1,  // a value written to the object
    kMOAnimationEventToValueUpdate = 2,
    kMOAnimationEventFromValueUpdate = 3,
    kMOAnimationEventVelocityUpdate = 4,
    kMOAnimationEventBouncinessUpdate = 5,
    kMOAnimationEventSpeedUpdate = 6,
    kMOAnimationEventFrictionUpdate = 7,
    kMOAnimationEventMassUpdate = 8,
    kMOAnimationEventTensionUpdate = 9,
    kMOAnimationEventDidStart = 10,
    kMOAnimationEventDidStop = 11,          // value: 1 finished, 0 removed
    kMOAnimationEventDidReachToValue = 12,  // value: the current value then
    kMOAnimationEventAutoreversed = 13,
};

// The name of a kind; nullptr above 13.
const char* MOAnimationEventTypeName(unsigned type);

// One record of a tracer: what happened and when, in seconds from the animation's start.
// Start and stop records also keep the animation's description at that moment.
// A plain record; the tracer hands out shared ones.
class MOAnimationEvent {
public:
    MOAnimationEvent(unsigned type, CFTimeInterval time) : type_(type), time_(time) {}
    virtual ~MOAnimationEvent() = default;

    unsigned type() const { return type_; }
    CFTimeInterval time() const { return time_; }
    const std::string& animationDescription() const { return animationDescription_; }
    void setAnimationDescription(std::string description) {
        animationDescription_ = std::move(description);
    }

    // "<MOAnimationEvent:<time>; type = <name>", then "; animation = ..." when there is an
    // animation description, what a value record adds, and ">". A kind without a name
    // prints "(null)".
    std::string description() const;

protected:
    virtual void appendDescription(std::string& /*text*/) const {}

private:
    unsigned type_;
    CFTimeInterval time_;
    std::string animationDescription_;
};

// A record that carries a value (a read, a write, a new setting, a stop), and the
// animation's velocity at that moment for kinds that have one.
class MOAnimationValueEvent : public MOAnimationEvent {
public:
    MOAnimationValueEvent(unsigned type, CFTimeInterval time, NSValue value)
        : MOAnimationEvent(type, time), value_(std::move(value)) {}

    const NSValue& value() const { return value_; }
    const NSValue& velocity() const { return velocity_; }
    void setVelocity(NSValue velocity) { velocity_ = std::move(velocity); }

protected:
    // "; value = ..." and "; velocity = ..." for those that are not null.
    void appendDescription(std::string& text) const override;

private:
    NSValue value_;
    NSValue velocity_;
};
