/*
 * Keeps a list of observer entries and passes each posted notification to those whose name and
 * object filters match. Posting picks the matching entries under m_, then calls handlers after
 * releasing it, so a handler may itself add, remove or post. Since entries can outlive their
 * removal in such a snapshot or in a queued block, removal also clears their active flag, which is
 * read just before a handler runs.
 */
#include "platform/foundation/NSNotificationCenter.h"

#include <algorithm>

#include "platform/foundation/NSOperationQueue.h"

namespace {

// Carries no state: its address alone serves as the owner key of a block's entry.
class BlockObserver final : public NSNotificationObserver {};

bool nameMatches(const std::string& filter, std::string_view name) {
    return filter.empty() || filter == name;
}

}  // namespace

std::shared_ptr<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
    // The pointer is never deleted, so the center stays usable while other statics are destroyed
    // at exit.
    static auto* center =
        new std::shared_ptr<NSNotificationCenter>(std::make_shared<NSNotificationCenter>());
    return *center;
}

void NSNotificationCenter::resetDefaultCenter() {
    auto center = defaultCenter();
    std::vector<std::shared_ptr<Entry>> dead;
    {
        std::lock_guard lk(center->m_);
        dead.swap(center->entries_);
    }
    for (const auto& e : dead) e->active.store(false);
}

void NSNotificationCenter::add(const void* owner, std::shared_ptr<const void> ownerLife,
                               Handler handler, std::string name, const NotificationObject& object,
                               std::shared_ptr<NSOperationQueue> queue) {
    // Without an owner or a handler nothing is registered, though addObserverForName still returns
    // a token.
    if (!owner || !handler) return;
    auto entry = std::make_shared<Entry>();
    entry->owner = owner;
    // Kept as a flag because an empty weak pointer also reads as expired; without it, observers
    // registered with no ownerLife would be dropped at the next post.
    entry->checksOwnerLife = ownerLife != nullptr;
    entry->ownerLife = ownerLife;
    entry->handler = std::move(handler);
    entry->name = std::move(name);
    entry->objectIdentity = object.identity();
    entry->objectLife = object.weak();
    entry->queue = std::move(queue);
    std::lock_guard lk(m_);
    entries_.push_back(std::move(entry));
}

void NSNotificationCenter::addObserver(const void* owner, Handler handler, std::string name,
                                       const NotificationObject& object) {
    add(owner, nullptr, std::move(handler), std::move(name), object, nullptr);
}

std::shared_ptr<NSNotificationObserver> NSNotificationCenter::addObserverForName(
    std::string name, const NotificationObject& object, std::shared_ptr<NSOperationQueue> queue,
    Handler block) {
    auto token = std::make_shared<BlockObserver>();
    add(token.get(), nullptr, std::move(block), std::move(name), object, std::move(queue));
    return token;
}

void NSNotificationCenter::removeObserver(const void* observer) {
    // Declared before the lock guard and so destroyed after it: whatever the handlers captured is
    // released without m_ held.
    std::vector<std::shared_ptr<Entry>> removed;  // released after the lock
    std::lock_guard lk(m_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if ((*it)->owner == observer) {
            (*it)->active.store(false);
            removed.push_back(std::move(*it));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void NSNotificationCenter::removeObserver(const void* observer, std::string_view name,
                                          const NotificationObject& object) {
    std::vector<std::shared_ptr<Entry>> removed;
    std::lock_guard lk(m_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        const Entry& e = **it;
        // An empty name or object widens the removal. Given "A" and object X, an entry for "A" and
        // Y stays, and so does one for "A" with no object filter.
        const bool matches = e.owner == observer && (name.empty() || e.name == name) &&
                             (!object || e.objectIdentity == object.identity());
        if (matches) {
            (*it)->active.store(false);
            removed.push_back(std::move(*it));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// Counts entries whose owner has gone until the next post drops them.
size_t NSNotificationCenter::observerCount() const {
    std::lock_guard lk(m_);
    return entries_.size();
}

void NSNotificationCenter::postNotificationName(std::string name, NotificationObject object,
                                                NSNotification::UserInfo userInfo) {
    postNotification(NSNotification{std::move(name), std::move(object), std::move(userInfo)});
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lk(m_);
        // Targets that have gone are dropped here; nobody else would remove them.
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) {
            if (e->checksOwnerLife && e->ownerLife.expired()) {
                e->active.store(false);
                return true;
            }
            return false;
        });
        for (const auto& e : entries_) {
            if (!nameMatches(e->name, notification.name)) continue;
            // The address alone is not enough: once the filtered object has died, a new one may
            // occupy the same address, so an expired objectLife rules the entry out.
            if (e->objectIdentity &&
                (e->objectIdentity != notification.object.identity() || e->objectLife.expired())) {
                continue;
            }
            matching.push_back(e);
        }
    }
    for (const auto& e : matching) deliver(e, notification);
}

void NSNotificationCenter::deliver(const std::shared_ptr<Entry>& entry,
                                   const NSNotification& notification) {
    if (!entry->active.load()) return;  // removed during this post
    const auto& queue = entry->queue;
    if (!queue || queue == NSOperationQueue::currentQueue()) {
        entry->handler(notification);
        return;
    }
    // The block may run after the post has returned, so it holds its own copy of the notification
    // and shares the entry. Checking active again stops delivery if the observer was removed while
    // the block waited.
    queue->addOperationWithBlock([entry, notification] {
        if (entry->active.load()) entry->handler(notification);
    });
}
