#pragma once

#include <memory>
#include <string_view>
#include <vector>

class UIEvent;
class UITouch;

// The touches of one delivery, as the platform's NSSet of UITouch.
using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

// An object that takes part in event handling (the platform's UIResponder): views, windows,
// the application, and view controllers. Unhandled touches go up the responder chain
// (nextResponder); one responder at a time is the first responder, which receives typed
// text.
//
// Identity in constructors: a responder's shared_ptr does not exist while it is being
// built, yet views build their subviews, constraints and recognizer targets there.
// ResponderRef<T> refers to a responder from its constructor on and reads null once it is
// destroyed; the kit uses it wherever a reference must not keep its object alive.
// Thread: main thread only.
class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    UIResponder();
    virtual ~UIResponder();
    UIResponder(const UIResponder&) = delete;
    UIResponder& operator=(const UIResponder&) = delete;

    // The next responder up the chain, or nullptr. A view answers its view controller when
    // it is a controller's view, else its superview; a window the application.
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    // Makes this the first responder when it can be and the current one lets go; answers
    // whether it now is.
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    // Stops being the first responder; false when it refuses (canResignFirstResponder).
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The current first responder, or nullptr.
    static UIResponder* currentFirstResponder();
    // For the kit (endEditing with force): drops the first responder without asking it;
    // the dropped responder then hears firstResponderWasDropped.
    static void clearFirstResponder();

    // Whether the responder can do the action now: a selector name such as "copy:" (the
    // edit menu asks for its standard actions, UIMenuController.h). sender is the object
    // asking (the shared menu controller for the edit menu), or null; it is only passed
    // on. Default: the next responder's answer, false at the end of the chain.
    virtual bool canPerformAction(std::string_view action, const void* sender) const;

    // Touch handling; the defaults hand the touches to the next responder.
    virtual void touchesBegan(const UITouchSet& touches, const UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, const UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, const UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, const UIEvent* event);

    // The responder as a T, sharing ownership; nullptr while it is being constructed or
    // when it is not a T.
    template <class T>
    std::shared_ptr<T> sharedFromThis() {
        return std::dynamic_pointer_cast<T>(weak_from_this().lock());
    }
    template <class T>
    std::shared_ptr<const T> sharedFromThis() const {
        return std::dynamic_pointer_cast<const T>(weak_from_this().lock());
    }

    // A handle that points at this responder until it is destroyed (see above).
    const std::shared_ptr<UIResponder*>& lifetimeHandle() const { return handle_; }

protected:
    // Called on a first responder that clearFirstResponder dropped, once it no longer is
    // the first responder: text inputs end their editing here. Default: nothing.
    virtual void firstResponderWasDropped() {}
    // Ends the handle's life early; a destructor that calls out calls this first, so
    // that no one reaches a half-destroyed object.
    void invalidateLifetimeHandle() { *handle_ = nullptr; }

private:
    std::shared_ptr<UIResponder*> handle_;
};

// A non-owning reference to a responder that is safe from the responder's constructor on
// and reads null once it is destroyed.
template <class T>
class ResponderRef {
public:
    ResponderRef() = default;
    ResponderRef(std::nullptr_t) {}
    ResponderRef(T* object)
        : handle_(object ? object->lifetimeHandle() : nullptr), object_(object) {}

    T* get() const { return handle_ && *handle_ ? object_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // The object with shared ownership, once it has been made (not during construction).
    std::shared_ptr<T> lock() const {
        T* t = get();
        return t ? t->template sharedFromThis<T>() : nullptr;
    }
    bool operator==(const ResponderRef& other) const { return get() == other.get(); }

private:
    std::shared_ptr<UIResponder*> handle_;
    T* object_ = nullptr;
};
