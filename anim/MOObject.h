#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>

#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIResponder.h"

class MOWeakObject;

// The object an animation drives, whatever its class: a strong reference that remembers
// enough of the object's type to hand it back as the class a property works on.
//
// as<T>() answers the object as T, or nullptr when it is not one: layers (CALayer and its
// subclasses) and responders (views, controls, controllers) are found by their dynamic
// class, so a CAShapeLayer made as a CALayer is still a shape layer; an object of any
// other class only as the very class it was wrapped with.
// Identity is the owner's: two wrappers of the same object (made through different base
// classes, or one aliasing a member) are the same target.
// A plain value; copying it copies the strong reference.
class MOObject {
public:
    MOObject() = default;
    MOObject(std::nullptr_t) {}
    template <class T>
    MOObject(std::shared_ptr<T> object) : object_(object), type_(&typeid(T)) {
        if constexpr (std::is_base_of_v<CALayer, T>) {
            family_ = Family::Layer;
            root_ = static_cast<CALayer*>(object.get());
        } else if constexpr (std::is_base_of_v<UIResponder, T>) {
            family_ = Family::Responder;
            root_ = static_cast<UIResponder*>(object.get());
        }
    }

    explicit operator bool() const { return object_ != nullptr; }
    // The object as T, valid as long as this reference holds it; nullptr when it is none.
    template <class T>
    T* as() const {
        if (!object_) return nullptr;
        if constexpr (std::is_base_of_v<CALayer, T>) {
            if (family_ != Family::Layer) return nullptr;
            return castRoot<T>(static_cast<CALayer*>(root_));
        } else if constexpr (std::is_base_of_v<UIResponder, T>) {
            if (family_ != Family::Responder) return nullptr;
            return castRoot<T>(static_cast<UIResponder*>(root_));
        } else {
            return *type_ == typeid(T) ? static_cast<T*>(object_.get()) : nullptr;
        }
    }
    // The same, sharing ownership with this reference.
    template <class T>
    std::shared_ptr<T> sharedAs() const {
        T* object = as<T>();
        return object ? std::shared_ptr<T>(object_, object) : nullptr;
    }

    const std::shared_ptr<void>& pointer() const { return object_; }
    MOWeakObject weak() const;

    // Whether both name the same object (by owner, see above).
    bool sameObject(const MOObject& other) const {
        return !object_.owner_before(other.object_) && !other.object_.owner_before(object_);
    }

private:
    friend class MOWeakObject;
    enum class Family : unsigned char { Other, Layer, Responder };

    template <class T, class Root>
    static T* castRoot(Root* root) {
        if constexpr (std::is_same_v<T, Root>)
            return root;
        else
            return dynamic_cast<T*>(root);
    }
    std::shared_ptr<void> object_;
    const std::type_info* type_ = nullptr;  // the class it was wrapped with
    Family family_ = Family::Other;
    void* root_ = nullptr;  // the CALayer or UIResponder part, by family_
};

// A reference to a target that does not keep it alive: lock() gives the target while it
// lives. It goes on naming the same object after the object has gone (for removing its
// entries), and is never taken for a new object made later at the same address.
class MOWeakObject {
public:
    MOWeakObject() = default;
    explicit MOWeakObject(const MOObject& object)
        : object_(object.object_),
          type_(object.type_),
          family_(object.family_),
          root_(object.root_) {}

    // The target, or an empty reference once it has gone.
    MOObject lock() const {
        MOObject strong;
        strong.object_ = object_.lock();
        if (!strong.object_) return strong;
        strong.type_ = type_;
        strong.family_ = family_;
        strong.root_ = root_;
        return strong;
    }
    bool expired() const { return object_.expired(); }

    const std::weak_ptr<void>& pointer() const { return object_; }

private:
    std::weak_ptr<void> object_;
    const std::type_info* type_ = nullptr;
    MOObject::Family family_ = MOObject::Family::Other;
    void* root_ = nullptr;
};

inline MOWeakObject MOObject::weak() const { return MOWeakObject(*this); }
