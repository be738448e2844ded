#pragma once

#include <map>
#include <memory>

#include "platform/foundation/NSDate.h"
#include "platform/graphics/CGGeometry.h"

class UITouch;
class UIWindow;

// Makes touches at points of a window, as fingers would, and sends them through the
// application (UIApplication::sendEvent). Tests tap and drag with it; the window shell turns
// mouse presses and moves into touchDown, touchMove and touchUp.
//
// Each call sends one event holding every finger that is down: the ones the call changed in
// their new phase, the others stationary. Timestamps are the kit's clock. Taps that follow
// each other within kMultiTapInterval seconds and kMultiTapDistance points count up
// (UITouch::tapCount).
// Time: the compound gestures (multi-taps, longPress, drag) let time pass between their
// events by running the main run loop until a date, which under a virtual clock moves the
// clock and fires what falls due (VirtualClock.h) and on the host clock waits.
// Thread: main thread.
class TouchDriver {
public:
    static constexpr double kMultiTapInterval = 0.35;
    static constexpr double kMultiTapDistance = 45;
    static constexpr double kTapGap = 0.1;  // between the taps of a multi-tap

    // Touches land in window (nullptr: the key window when a finger goes down).
    explicit TouchDriver(std::shared_ptr<UIWindow> window = nullptr);
    ~TouchDriver();

    // Points are in the window's coordinates. A finger that is already down (touchDown) or
    // not down (touchMove, touchUp, touchCancel) is ignored.
    void touchDown(CGPoint point, int finger = 0);
    void touchMove(CGPoint point, int finger = 0);
    void touchUp(CGPoint point, int finger = 0);
    void touchUp(int finger = 0);
    void touchCancel(int finger = 0);
    bool isDown(int finger = 0) const { return touches_.count(finger) > 0; }

    // taps quick taps at the point (kTapGap seconds apart).
    void tap(CGPoint point, int taps = 1);
    // A finger held still for duration seconds.
    void longPress(CGPoint point, NSTimeInterval duration);
    // A finger put down at from, moved to to in steps equal moves spread over duration
    // seconds, and lifted there.
    void drag(CGPoint from, CGPoint to, NSTimeInterval duration = 0.3, int steps = 10);
    // Lets seconds pass (runs the main run loop).
    static void wait(NSTimeInterval seconds);

private:
    void send(int changed);

    std::shared_ptr<UIWindow> window_;
    std::map<int, std::shared_ptr<UITouch>> touches_;
    std::map<int, std::shared_ptr<UITouch>> ending_;  // lifted in the event being sent
    CGPoint lastTapPoint_;
    NSTimeInterval lastTapTime_ = -1e9;
    size_t lastTapCount_ = 0;
};
