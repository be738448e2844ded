#pragma once

#include <memory>

#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIResponder.h"

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum UIEventType { UIEventTypeTouches, UIEventTypeMotion, UIEventTypeRemoteControl };

// What happened at one moment (the platform's UIEvent): for touches, every finger that is
// down, each in the phase it is in at that moment.
class UIEvent {
public:
    UIEvent(UITouchSet touches, NSTimeInterval timestamp)
        : touches_(std::move(touches)), timestamp_(timestamp) {}

    UIEventType type() const { return UIEventTypeTouches; }
    NSTimeInterval timestamp() const { return timestamp_; }
    const UITouchSet& allTouches() const { return touches_; }
    UITouchSet touchesForView(const UIView* view) const;
    UITouchSet touchesForWindow(const UIWindow* window) const;
    UITouchSet touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const;

private:
    UITouchSet touches_;
    NSTimeInterval timestamp_;
};
