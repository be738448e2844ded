/*
 * Keeps a set of simulated fingers and reports their changes as events. Each touch call creates or
 * updates one UITouch, then send() gathers the current touches into a single UIEvent for the
 * shared application. A touch stays in touches_ while its finger is down, and moves to ending_ for
 * the one event that reports its lift or cancellation. The compound gestures are built from these
 * calls, with the main run loop turning in between so that timers can fire mid-gesture.
 */
#include "platform/uikit/TouchDriver.h"

#include <cmath>

#include "platform/foundation/CADisplayLink.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

TouchDriver::TouchDriver(std::shared_ptr<UIWindow> window) : window_(std::move(window)) {}

TouchDriver::~TouchDriver() = default;

void TouchDriver::wait(NSTimeInterval seconds) {
    if (seconds <= 0) return;
    NSRunLoop::mainRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(seconds));
}

void TouchDriver::send(int changed) {
    UITouchSet all;
    for (auto& [finger, touch] : touches_) {
        // A finger that moved in the previous event would otherwise be reported as moving again
        // when another finger changes.
        if (finger != changed && touch->phase() != UITouchPhaseStationary)
            touch->update(UITouchPhaseStationary, touch->windowLocation(), touch->timestamp());
        all.push_back(touch);
    }
    for (auto& [finger, touch] : ending_) all.push_back(touch);
    if (all.empty()) return;
    UIEvent event(all, CACurrentMediaTime());
    UIApplication::sharedApplication()->sendEvent(event);
    // Cleared after the event has gone out, so a lifted finger is reported once in its final
    // phase.
    ending_.clear();
}

void TouchDriver::touchDown(CGPoint point, int finger) {
    assertMainThread();
    if (touches_.count(finger)) return;
    auto window = window_ ? window_ : UIWindow::keyWindow();
    if (!window) return;
    const NSTimeInterval now = CACurrentMediaTime();
    size_t count = 1;
    // The interval runs from the last lift to this touch down. A touch 0.1 s later at the same
    // point continues the count, 1 to 2; one 0.5 s later or 60 points away starts again at 1.
    if (now - lastTapTime_ <= kMultiTapInterval &&
        std::hypot(point.x - lastTapPoint_.x, point.y - lastTapPoint_.y) <= kMultiTapDistance)
        count = lastTapCount_ + 1;
    touches_[finger] = std::make_shared<UITouch>(window, point, now, count);
    send(finger);
}

void TouchDriver::touchMove(CGPoint point, int finger) {
    auto it = touches_.find(finger);
    if (it == touches_.end()) return;
    it->second->update(UITouchPhaseMoved, point, CACurrentMediaTime());
    send(finger);
}

void TouchDriver::touchUp(CGPoint point, int finger) {
    auto it = touches_.find(finger);
    if (it == touches_.end()) return;
    auto touch = it->second;
    const NSTimeInterval now = CACurrentMediaTime();
    touch->update(UITouchPhaseEnded, point, now);
    // Taken out before sending, so isDown() is already false while the event is handled.
    touches_.erase(it);
    ending_[finger] = touch;
    lastTapPoint_ = point;
    lastTapTime_ = now;
    lastTapCount_ = touch->tapCount();
    send(finger);
}

void TouchDriver::touchUp(int finger) {
    auto it = touches_.find(finger);
    if (it == touches_.end()) return;
    touchUp(it->second->windowLocation(), finger);
}

void TouchDriver::touchCancel(int finger) {
    auto it = touches_.find(finger);
    if (it == touches_.end()) return;
    auto touch = it->second;
    // The last tap's point, time and count stay as they were: a cancelled touch does not count as
    // a tap.
    touch->update(UITouchPhaseCancelled, touch->windowLocation(), CACurrentMediaTime());
    touches_.erase(it);
    ending_[finger] = touch;
    send(finger);
}

void TouchDriver::tap(CGPoint point, int taps) {
    for (int i = 0; i < taps; ++i) {
        // The gap is shorter than kMultiTapInterval, so the second tap gets a tap count of 2.
        if (i > 0) wait(kTapGap);
        touchDown(point);
        touchUp(point);
    }
}

void TouchDriver::longPress(CGPoint point, NSTimeInterval duration) {
    touchDown(point);
    wait(duration);
    touchUp(point);
}

void TouchDriver::drag(CGPoint from, CGPoint to, NSTimeInterval duration, int steps) {
    if (steps < 1) steps = 1;
    touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        // Waiting comes before each move: 0.3 s in 10 steps gives a move every 0.03 s, the last
        // with f = 1, exactly at the end point.
        wait(duration / steps);
        const double f = static_cast<double>(i) / steps;
        touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    touchUp(to);
}
