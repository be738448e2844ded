#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/UIResponder.h"

// A delegate as the controls take one: an object held weakly, or a responder given by
// pointer (safe from the responder's constructor on, since cells and screens make
// themselves the delegate of their fields while they build them). Neither form keeps the
// delegate alive; both read empty once it is gone.
template <class D>
class DelegateRef {
public:
    void set(std::weak_ptr<D> delegate) {
        weak_ = std::move(delegate);
        raw_ = nullptr;
        handle_.reset();
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<D, T>) void set(T* responder) {
        weak_.reset();
        raw_ = responder;
        handle_ = responder ? responder->lifetimeHandle() : nullptr;
    }

    void reset() {
        weak_.reset();
        raw_ = nullptr;
        handle_.reset();
    }

    // The delegate for one call, sharing its ownership when it has an owner, so that it
    // lives through the call; empty when it is gone.
    std::shared_ptr<D> lock() const {
        if (!raw_) return weak_.lock();
        if (!handle_ || !*handle_) return nullptr;
        std::shared_ptr<UIResponder> owner = (*handle_)->template sharedFromThis<UIResponder>();
        return std::shared_ptr<D>(std::move(owner), raw_);  // non-owning while it is being built
    }
    D* get() const { return lock().get(); }

private:
    std::weak_ptr<D> weak_;
    D* raw_ = nullptr;
    std::shared_ptr<UIResponder*> handle_;
};
