#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UITouch.h"

class UIView;
class UIGestureRecognizer;
namespace detail {
class GestureArena;
}

enum UIGestureRecognizerState {
    UIGestureRecognizerStatePossible,
    UIGestureRecognizerStateBegan,
    UIGestureRecognizerStateChanged,
    UIGestureRecognizerStateEnded,
    UIGestureRecognizerStateCancelled,
    UIGestureRecognizerStateFailed,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

// What a recognizer's delegate may decide. Optional methods with defaults.
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    // Asked when the recognizer is about to leave the possible state; false makes it fail.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& /*recognizer*/) { return true; }
    // Asked for each new touch; false keeps the touch from the recognizer.
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& /*recognizer*/,
                                                     const UITouch& /*touch*/) {
        return true;
    }
    // True lets the two recognize at the same time (either delegate may allow it).
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        UIGestureRecognizer& /*recognizer*/, UIGestureRecognizer& /*other*/) {
        return false;
    }
    // True makes recognizer wait for other to fail.
    virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(
        UIGestureRecognizer& /*recognizer*/, UIGestureRecognizer& /*other*/) {
        return false;
    }
    // True makes other wait for recognizer to fail.
    virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
        UIGestureRecognizer& /*recognizer*/, UIGestureRecognizer& /*other*/) {
        return false;
    }
};

// Turns touches on a view into a gesture (the platform's UIGestureRecognizer); subclasses
// say which. Attached with UIView::addGestureRecognizer, a recognizer sees the touches that
// begin on its view or the view's subviews, before the views do.
//
// States: a discrete gesture (tap, swipe) goes Possible -> Recognized or Failed; a
// continuous one (pan, long press) Possible -> Began -> Changed... -> Ended or Cancelled,
// or Failed. Actions run at Recognized, Began, Changed, Ended and Cancelled. When a
// recognizer leaves Possible: it waits while a recognizer it must fail after
// (requireGestureRecognizerToFail, or its delegate's or subclass's say) is still undecided,
// and fails when that one recognizes; its view's gestureRecognizerShouldBegin and its
// delegate's gestureRecognizerShouldBegin may stop it; it fails when another recognizer of
// the same touches already runs, and makes the undecided others fail, unless the two may
// recognize simultaneously. On recognition with cancelsTouchesInView (default true) the view
// hears touchesCancelled for its touches; with delaysTouchesEnded (default true) a view hears
// a touch end only once the recognizers watching it have decided. When the touches are up
// and the state is final, the recognizer resets to Possible.
//
// Targets: actions are called with the recognizer. A target may be a responder given by
// pointer (safe from its constructor on, not kept alive), an object held weakly, or a
// plain block.
// Thread: main thread only.
class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    using Action = std::function<void(UIGestureRecognizer& recognizer)>;

    UIGestureRecognizer() = default;
    virtual ~UIGestureRecognizer();
    UIGestureRecognizer(const UIGestureRecognizer&) = delete;
    UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

    // A responder target (a view or controller), referred to without being kept alive.
    template <class T>
    requires std::is_base_of_v<UIResponder, T>
    void addTarget(T* target, void (T::*action)(UIGestureRecognizer&)) {
        ResponderRef<T> ref(target);
        addAction(target, [ref, action](UIGestureRecognizer& r) {
            if (T* t = ref.get()) (t->*action)(r);
        });
    }
    // Any shared object, held weakly.
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(UIGestureRecognizer&)) {
        std::weak_ptr<T> weak = target;
        addAction(target.get(), [weak, action](UIGestureRecognizer& r) {
            if (auto t = weak.lock()) ((*t).*action)(r);
        });
    }
    // A block; its owner key is nullptr, so removeTarget(nullptr) removes it.
    void addTarget(Action action) { addAction(nullptr, std::move(action)); }
    // Removes every action of the target (nullptr: every action).
    void removeTarget(const void* target);

    UIGestureRecognizerState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    // Disabling a recognizer in the middle of a gesture cancels (or fails) it.
    void setEnabled(bool enabled);
    UIView* view() const { return view_; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool delays) { delaysTouchesEnded_ = delays; }

    // A delegate held weakly, or a responder delegate by pointer (safe from its
    // constructor on).
    void setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> delegate);
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<UIGestureRecognizerDelegate, T>) void setDelegate(T* delegate) {
        delegateWeak_.reset();
        delegateRaw_ = delegate;
        delegateHandle_ = delegate ? delegate->lifetimeHandle() : nullptr;
    }
    UIGestureRecognizerDelegate* delegate() const;

    // Waits for other to fail before recognizing (other is held weakly).
    void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other);

    // The centroid of the touches in a view's coordinates (nullptr: the window's); after the
    // touches went up, where they were last.
    CGPoint locationInView(const UIView* view) const;
    size_t numberOfTouches() const { return touches_.size(); }
    CGPoint locationOfTouchInView(size_t index, const UIView* view) const;

    // Subclass overrides: touches delivered while the state is not final.
    virtual void touchesBegan(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesMoved(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesEnded(const UITouchSet& touches, const UIEvent& event);
    virtual void touchesCancelled(const UITouchSet& touches, const UIEvent& event);
    // Back to the start of a gesture; subclasses clear their own state and call this.
    virtual void reset() {}
    virtual bool canPreventGestureRecognizer(const UIGestureRecognizer& /*other*/) const {
        return true;
    }
    virtual bool canBePreventedByGestureRecognizer(const UIGestureRecognizer& /*other*/) const {
        return true;
    }
    virtual bool shouldRequireFailureOfGestureRecognizer(
        const UIGestureRecognizer& /*other*/) const {
        return false;
    }
    virtual bool shouldBeRequiredToFailByGestureRecognizer(
        const UIGestureRecognizer& /*other*/) const {
        return false;
    }
    // Leaves a touch out of this recognizer's gesture.
    void ignoreTouch(const std::shared_ptr<UITouch>& touch, const UIEvent& event);

    // For the kit.
    void attachToView(UIView* view);
    const UITouchSet& trackedTouches() const { return touches_; }

protected:
    // Subclasses move the state; the rules above decide what actually happens.
    void setState(UIGestureRecognizerState state);

private:
    friend class detail::GestureArena;
    struct TargetAction {
        const void* target;
        Action action;
    };
    void addAction(const void* target, Action action);
    void sendActions();
    void rememberLocation();

    UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
    UIGestureRecognizerState wanted_ = UIGestureRecognizerStatePossible;  // while waiting
    bool waiting_ = false;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool delaysTouchesEnded_ = true;
    UIView* view_ = nullptr;
    std::vector<TargetAction> targets_;
    std::weak_ptr<UIGestureRecognizerDelegate> delegateWeak_;
    UIGestureRecognizerDelegate* delegateRaw_ = nullptr;
    std::shared_ptr<UIResponder*> delegateHandle_;
    std::vector<std::weak_ptr<UIGestureRecognizer>> requirements_;
    UITouchSet touches_;
    CGPoint lastLocation_;  // window coordinates
    std::weak_ptr<UIWindow> lastWindow_;
};
