#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/uikit/UIView.h"

class UITouch;

// What a control reports to its targets (the platform's values; a set of them is a bit mask).
enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1u << 0,
    UIControlEventTouchDownRepeat = 1u << 1,  // a touch down that is a second or later tap
    UIControlEventTouchDragInside = 1u << 2,
    UIControlEventTouchDragOutside = 1u << 3,
    UIControlEventTouchDragEnter = 1u << 4,
    UIControlEventTouchDragExit = 1u << 5,
    UIControlEventTouchUpInside = 1u << 6,
    UIControlEventTouchUpOutside = 1u << 7,
    UIControlEventTouchCancel = 1u << 8,
    UIControlEventValueChanged = 1u << 12,
    UIControlEventEditingDidBegin = 1u << 16,
    UIControlEventEditingChanged = 1u << 17,
    UIControlEventEditingDidEnd = 1u << 18,
    UIControlEventEditingDidEndOnExit = 1u << 19,  // the return key of a text field
    UIControlEventAllTouchEvents = 0x00000FFFu,
    UIControlEventAllEditingEvents = 0x000F0000u,
    UIControlEventAllEvents = 0xFFFFFFFFu,
};

// A control's state as a bit mask; UIControlStateNormal is no bit set.
enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1u << 0,
    UIControlStateDisabled = 1u << 1,
    UIControlStateSelected = 1u << 2,
};

enum UIControlContentHorizontalAlignment {
    UIControlContentHorizontalAlignmentCenter,
    UIControlContentHorizontalAlignmentLeft,
    UIControlContentHorizontalAlignmentRight,
    UIControlContentHorizontalAlignmentFill,
};

enum UIControlContentVerticalAlignment {
    UIControlContentVerticalAlignmentCenter,
    UIControlContentVerticalAlignmentTop,
    UIControlContentVerticalAlignmentBottom,
    UIControlContentVerticalAlignmentFill,
};

// A view that turns touches into events sent to targets (the platform's UIControl): buttons,
// switches, segmented controls, text fields.
//
// States: enabled, selected and highlighted; state() is their bit mask. A disabled control
// takes no touches (they end at it, as on the platform).
// Tracking: a touch that begins on the control highlights it and sends TouchDown (and
// TouchDownRepeat for a repeated tap); moving sends TouchDragInside or TouchDragOutside,
// with TouchDragEnter and TouchDragExit when it crosses the edge; lifting sends
// TouchUpInside or TouchUpOutside; a touch taken by a gesture recognizer sends TouchCancel.
// "Inside" is the bounds grown by kTrackingSlop points on every side, as the platform lets a
// finger stray that far before a release stops counting as a tap. Subclasses follow a touch
// through beginTracking, continueTracking, endTracking and cancelTracking.
// Taps: a one-finger single-tap recognizer of an ancestor view does not begin for a touch on
// a control whose own action is a tap (buttons, switches, segmented controls), so the
// control keeps the tap; recognizers on the control itself are not affected.
//
// Targets: an action is called with the control (as the target's own type of sender) and
// the event, in the order the actions were added. A target may be a responder given by
// pointer (safe from its constructor on, not kept alive), an object held weakly, or a block.
// Thread: main thread only.
class UIControl : public UIView {
public:
    static constexpr CGFloat kTrackingSlop = 70;

    using Action = std::function<void(UIControl& sender, const UIEvent* event)>;

    explicit UIControl(const CGRect& frame = CGRectZero);
    ~UIControl() override;

    // --- Targets and actions
    // A responder target, referred to without being kept alive. The action takes nothing,
    // the sender, or the sender and the event; a sender of another class than the control is
    // not called.
    template <class T>
    requires std::is_base_of_v<UIResponder, T>
    void addTarget(T* target, void (T::*action)(), unsigned events) {
        ResponderRef<T> ref(target);
        addAction(
            target,
            [ref, action](UIControl&, const UIEvent*) {
                if (T* t = ref.get()) (t->*action)();
            },
            events);
    }
    template <class T, class S>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<UIControl, S>) void addTarget(
        T* target, void (T::*action)(S&), unsigned events) {
        ResponderRef<T> ref(target);
        addAction(
            target,
            [ref, action](UIControl& sender, const UIEvent*) {
                T* t = ref.get();
                if (auto* s = dynamic_cast<S*>(&sender); t && s) (t->*action)(*s);
            },
            events);
    }
    template <class T, class S>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<UIControl, S>) void addTarget(
        T* target, void (T::*action)(S&, const UIEvent*), unsigned events) {
        ResponderRef<T> ref(target);
        addAction(
            target,
            [ref, action](UIControl& sender, const UIEvent* event) {
                T* t = ref.get();
                if (auto* s = dynamic_cast<S*>(&sender); t && s) (t->*action)(*s, event);
            },
            events);
    }
    // Any shared object, held weakly.
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(), unsigned events) {
        std::weak_ptr<T> weak = target;
        addAction(
            target.get(),
            [weak, action](UIControl&, const UIEvent*) {
                if (auto t = weak.lock()) ((*t).*action)();
            },
            events);
    }
    template <class T, class S>
    requires std::is_base_of_v<UIControl, S>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(S&), unsigned events) {
        std::weak_ptr<T> weak = target;
        addAction(
            target.get(),
            [weak, action](UIControl& sender, const UIEvent*) {
                auto t = weak.lock();
                if (auto* s = dynamic_cast<S*>(&sender); t && s) ((*t).*action)(*s);
            },
            events);
    }
    template <class T, class S>
    requires std::is_base_of_v<UIControl, S>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(S&, const UIEvent*),
                   unsigned events) {
        std::weak_ptr<T> weak = target;
        addAction(
            target.get(),
            [weak, action](UIControl& sender, const UIEvent* event) {
                auto t = weak.lock();
                if (auto* s = dynamic_cast<S*>(&sender); t && s) ((*t).*action)(*s, event);
            },
            events);
    }
    // A block; its target key is nullptr.
    void addTarget(Action action, unsigned events) {
        addAction(nullptr, std::move(action), events);
    }
    // Stops sending the events to the target's actions (nullptr: every target's).
    void removeTarget(const void* target, unsigned events = UIControlEventAllEvents);
    // The events some action listens to.
    unsigned allControlEvents() const;
    // Calls the actions of the events now, as the control itself does.
    void sendActionsForControlEvents(unsigned events, const UIEvent* event = nullptr);

    // --- State
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment);
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment alignment);

    // --- Tracking
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    // Hooks for subclasses; beginTracking and continueTracking answer whether to go on
    // (false ends the tracking of this touch without an up event). Defaults: true, true,
    // nothing, nothing.
    virtual bool beginTrackingWithTouch(const UITouch& touch, const UIEvent* event);
    virtual bool continueTrackingWithTouch(const UITouch& touch, const UIEvent* event);
    virtual void endTrackingWithTouch(const UITouch* touch, const UIEvent* event);
    virtual void cancelTrackingWithEvent(const UIEvent* event);

    void touchesBegan(const UITouchSet& touches, const UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent* event) override;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

protected:
    // Whether the control's own action is a single tap, which single-tap recognizers of
    // ancestors leave to it (see above). Default false.
    virtual bool ownsSingleTaps() const { return false; }
    // Called after enabled, selected or highlighted changed; subclasses restyle here.
    virtual void stateDidChange() {}

private:
    struct TargetAction {
        const void* target;
        unsigned events;
        Action action;
    };
    void addAction(const void* target, Action action, unsigned events);
    bool insideTrackingArea(CGPoint point) const;
    void stopTracking();

    std::vector<TargetAction> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    UIControlContentHorizontalAlignment hAlign_ = UIControlContentHorizontalAlignmentCenter;
    UIControlContentVerticalAlignment vAlign_ = UIControlContentVerticalAlignmentCenter;
    bool tracking_ = false;
    bool touchInside_ = false;
    std::weak_ptr<UITouch> trackedTouch_;
};
