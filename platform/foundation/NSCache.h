#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

// A store of objects that lets go of some of them by itself when it holds too much
// (the platform's NSCache): each object carries a cost given when it is set, and the
// cache drops objects while the total cost is above totalCostLimit() or the count
// above countLimit() (0: no limit). Objects are held by shared_ptr, so one dropped
// while someone uses it lives on with its user.
//
// Eviction order: least recently set or read first. An object whose own cost is above
// the limit is not kept at all (and takes no other object with it).
// Thread: every member may be called from any thread; objects are never handed out
// while the lock is held by a caller's code (the cache calls none).
template <class Key, class Object, class Hash = std::hash<Key>>
class NSCache {
public:
    std::string name() const {
        std::lock_guard lock(mutex_);
        return name_;
    }
    void setName(std::string name) {
        std::lock_guard lock(mutex_);
        name_ = std::move(name);
    }

    // The object under key, or nullptr; a hit counts as a use.
    std::shared_ptr<Object> objectForKey(const Key& key) const {
        std::lock_guard lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        entries_.splice(entries_.end(), entries_, it->second);
        return it->second->object;
    }
    // Stores the object under key (replacing what was there); nullptr removes the key.
    void setObject(std::shared_ptr<Object> object, const Key& key, size_t cost = 0) {
        if (!object) {
            removeObjectForKey(key);
            return;
        }
        std::list<Entry> dropped;  // released after the lock, outside the cache's state
        std::lock_guard lock(mutex_);
        if (auto it = index_.find(key); it != index_.end()) {
            totalCost_ -= it->second->cost;
            dropped.splice(dropped.end(), entries_, it->second);
            index_.erase(it);
        }
        if (totalCostLimit_ > 0 && cost > totalCostLimit_) return;
        entries_.push_back(Entry{key, std::move(object), cost});
        index_.emplace(key, std::prev(entries_.end()));
        totalCost_ += cost;
        evictLocked(dropped);
    }
    void removeObjectForKey(const Key& key) {
        std::list<Entry> dropped;
        std::lock_guard lock(mutex_);
        auto it = index_.find(key);
        if (it == index_.end()) return;
        totalCost_ -= it->second->cost;
        dropped.splice(dropped.end(), entries_, it->second);
        index_.erase(it);
    }
    void removeAllObjects() {
        std::list<Entry> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
        index_.clear();
        totalCost_ = 0;
    }

    // The cost of the objects held, and how many there are.
    size_t totalCost() const {
        std::lock_guard lock(mutex_);
        return totalCost_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    // 0 means no limit. Lowering a limit drops objects at once.
    size_t totalCostLimit() const {
        std::lock_guard lock(mutex_);
        return totalCostLimit_;
    }
    void setTotalCostLimit(size_t limit) {
        std::list<Entry> dropped;
        std::lock_guard lock(mutex_);
        totalCostLimit_ = limit;
        evictLocked(dropped);
    }
    size_t countLimit() const {
        std::lock_guard lock(mutex_);
        return countLimit_;
    }
    void setCountLimit(size_t limit) {
        std::list<Entry> dropped;
        std::lock_guard lock(mutex_);
        countLimit_ = limit;
        evictLocked(dropped);
    }

private:
    struct Entry {
        Key key;
        std::shared_ptr<Object> object;
        size_t cost;
    };

    void evictLocked(std::list<Entry>& dropped) {
        auto over = [this] {
            return (totalCostLimit_ > 0 && totalCost_ > totalCostLimit_) ||
                   (countLimit_ > 0 && entries_.size() > countLimit_);
        };
        while (!entries_.empty() && over()) {
            auto oldest = entries_.begin();
            totalCost_ -= oldest->cost;
            index_.erase(oldest->key);
            dropped.splice(dropped.end(), entries_, oldest);
        }
    }

    mutable std::mutex mutex_;
    std::string name_;
    // Oldest use first; index_ points into it.
    mutable std::list<Entry> entries_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
    size_t totalCost_ = 0;
    size_t totalCostLimit_ = 0;
    size_t countLimit_ = 0;
};
