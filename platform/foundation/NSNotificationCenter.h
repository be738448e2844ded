#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSNotification.h"

class NSOperationQueue;

// The token addObserverForName answers; the center keeps it (and its block) until
// removeObserver(token.get()).
class NSNotificationObserver {
public:
    virtual ~NSNotificationObserver() = default;
};

// Delivers notifications to observers (the platform's NSNotificationCenter).
//
// Observers register for a name (empty: every name) and an object (null: any object):
//  - by target and method: addObserver(shared_ptr<T>, &T::method, ...). The center holds
//    the target weakly and stops delivering once it is gone; removeObserver(target.get())
//    or removeObserver(this) removes it.
//  - by owner and handler: addObserver(owner, handler, ...), where owner is only the
//    address removeObserver(owner) matches (the handler captures what it needs, weakly).
//  - by block with a queue: addObserverForName(name, object, queue, block); the answered
//    token is the owner.
//
// Posting delivers on the posting thread, synchronously, to the observers registered when
// the post began, in registration order. An observer removed during a post (by itself, by
// another observer, by another thread) is not called once its removal has returned, and
// one added during a post waits for the next post. A block observer with a queue runs on
// that queue: at once when the post runs on it already (the main queue on the main
// thread), otherwise queued without making the poster wait (waiting would deadlock
// whenever the queue's thread waits for the poster); a queued delivery whose observer is
// removed before it runs is dropped.
// Filtering by object compares addresses, and a filter whose object has gone matches
// nothing. Thread: any thread.
class NSNotificationCenter : public std::enable_shared_from_this<NSNotificationCenter> {
public:
    using Handler = std::function<void(const NSNotification&)>;

    static std::shared_ptr<NSNotificationCenter> defaultCenter();
    // For tests: removes every observer of the default center.
    static void resetDefaultCenter();

    template <class T>
    void addObserver(const std::shared_ptr<T>& target, void (T::*method)(const NSNotification&),
                     std::string name, const NotificationObject& object = {}) {
        if (!target) return;
        std::weak_ptr<T> weak = target;
        add(
            static_cast<const void*>(target.get()), std::shared_ptr<const void>(target),
            [weak, method](const NSNotification& n) {
                if (auto t = weak.lock()) ((*t).*method)(n);
            },
            std::move(name), object, nullptr);
    }
    void addObserver(const void* owner, Handler handler, std::string name,
                     const NotificationObject& object = {});
    std::shared_ptr<NSNotificationObserver> addObserverForName(
        std::string name, const NotificationObject& object, std::shared_ptr<NSOperationQueue> queue,
        Handler block);

    // Removes every registration of the observer; with a name or object, only those that
    // match them (empty name / null object: any).
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, std::string_view name,
                        const NotificationObject& object = {});

    void postNotification(const NSNotification& notification);
    void postNotificationName(std::string name, NotificationObject object = {},
                              NSNotification::UserInfo userInfo = {});

    // The number of registrations (for tests).
    size_t observerCount() const;

private:
    struct Entry {
        const void* owner;
        std::weak_ptr<const void> ownerLife;  // set for targets: delivery stops when they go
        bool checksOwnerLife;
        Handler handler;
        std::string name;
        const void* objectIdentity;
        std::weak_ptr<const void> objectLife;
        std::shared_ptr<NSOperationQueue> queue;
        std::atomic<bool> active{true};
    };
    void add(const void* owner, std::shared_ptr<const void> ownerLife, Handler handler,
             std::string name, const NotificationObject& object,
             std::shared_ptr<NSOperationQueue> queue);
    static void deliver(const std::shared_ptr<Entry>& entry, const NSNotification& notification);

    mutable std::mutex m_;
    std::vector<std::shared_ptr<Entry>> entries_;
};
