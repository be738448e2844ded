#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// What a notification is about: any shared object, told apart by address (the platform's
// notification object). Observers filter by it; they read it back by the type it was
// posted as. A number or text that travels as the object (the seconds of
// "Noti_AppActiveFromBackground") is a Value: fromValue() / value().
class NotificationObject {
public:
    NotificationObject() = default;
    NotificationObject(std::nullptr_t) {}
    template <class T>
    NotificationObject(std::shared_ptr<T> object)
        : identity_(static_cast<const void*>(object.get())),
          strong_(object),
          holder_(std::move(object)) {
        if (!identity_) *this = NotificationObject();
    }
    static NotificationObject fromValue(Value value) {
        return NotificationObject(std::make_shared<Value>(std::move(value)));
    }

    explicit operator bool() const { return identity_ != nullptr; }
    // The address that tells objects apart.
    const void* identity() const { return identity_; }
    // The object when it was posted as a shared_ptr<T> (exactly T), else nullptr.
    template <class T>
    std::shared_ptr<T> get() const {
        const auto* p = std::any_cast<std::shared_ptr<T>>(&holder_);
        return p ? *p : nullptr;
    }
    // The Value posted with fromValue(), else nullptr.
    const Value* value() const {
        const auto* p = std::any_cast<std::shared_ptr<Value>>(&holder_);
        return p ? p->get() : nullptr;
    }
    // A reference that does not keep the object alive (observers' filters hold these).
    std::weak_ptr<const void> weak() const { return strong_; }

    bool operator==(const NotificationObject& other) const { return identity_ == other.identity_; }

private:
    const void* identity_ = nullptr;
    std::shared_ptr<const void> strong_;
    std::any holder_;
};

// A posted notification: a name, the object it is about, and user info. User info holds
// any copyable value by key: property-list data as Value (the reachability status number
// under "HNNetworkingReachabilityNotificationStatusItem"), other objects as the shared_ptr
// or value the poster uses (an NSError, a response). Readers ask for the type they expect.
struct NSNotification {
    using UserInfo = std::map<std::string, std::any, std::less<>>;

    std::string name;
    NotificationObject object;
    UserInfo userInfo;

    // The entry under key when it holds a T, else nullptr.
    template <class T>
    const T* userInfoObject(std::string_view key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The Value under key, or a null Value.
    Value userInfoValue(std::string_view key) const {
        const Value* v = userInfoObject<Value>(key);
        return v ? *v : Value();
    }
    bool hasUserInfo(std::string_view key) const { return userInfo.find(key) != userInfo.end(); }
};
