/*
 * Turns recorded events into text: the base class writes the time, kind and optional animation
 * description, and value events add their parts before the closing bracket.
 */
#include "anim/MOAnimationEvent.h"

#include <cstdio>
#include <iterator>

namespace {

// Indexed by event code, so the order must match MOAnimationEventType: entry 11 is "didStop".
const char* const kEventTypeNames[] = {
    "read",     "write", "toValue", "fromValue", "velocity", "bounciness",      "speed",
    "friction", "mass",  "tension", "didStart",  "didStop",  "didReachToValue", "autoreversed",
};

}  // namespace

const char* MOAnimationEventTypeName(unsigned type) {
    return type < std::size(kEventTypeNames) ? kEventTypeNames[type] : nullptr;
}

std::string MOAnimationEvent::description() const {
    // The longest case fits: 18 characters of prefix, 317 for the number, 9 for the label and 15
    // for "didReachToValue" make 359.
    char head[400];  // room for any double in %f
    const char* name = MOAnimationEventTypeName(type_);
    std::snprintf(head, sizeof head, "<MOAnimationEvent:%f; type = %s", time_,
                  name ? name : "(null)");
    std::string text = head;
    if (!animationDescription_.empty()) text += "; animation = " + animationDescription_;
    appendDescription(text);
    return text + ">";
}

void MOAnimationValueEvent::appendDescription(std::string& text) const {
    if (!value_.isNull()) text += "; value = " + value_.description();
    if (!velocity_.isNull()) text += "; velocity = " + velocity_.description();
}
