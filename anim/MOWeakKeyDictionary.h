#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

#include "anim/MOObject.h"

// A small map from target objects to values that keeps no target alive: each key is the
// target's weak reference, compared by owner. A key goes on naming its object after the
// object has gone, so the entry can still be found and removed through any weak or strong
// reference to it; a new object made later at the same address is another key.
// Entries are kept in insertion order in one array and found by a linear search, which
// suits the few objects animated at a time.
// Thread: none of its own; its owner guards it.
template <class V>
class MOWeakKeyDictionary {
public:
    explicit MOWeakKeyDictionary(size_t capacity = 0) { entries_.reserve(capacity); }

    // The value kept for the object, or nullptr.
    V* find(const MOObject& object) { return findOwner(entries_, object.pointer()); }
    V* find(const MOWeakObject& object) { return findOwner(entries_, object.pointer()); }
    const V* find(const MOObject& object) const { return findOwner(entries_, object.pointer()); }

    // The value for the object, made with V's default when there is none. The reference
    // stays valid until the dictionary changes.
    V& operator[](const MOObject& object) {
        assert(object && "a target is an object");
        if (V* value = find(object)) return *value;
        entries_.push_back({object.weak(), V()});
        return entries_.back().second;
    }
    // Stores value for the object, replacing any value it had.
    void set(const MOObject& object, V value) { (*this)[object] = std::move(value); }

    // Removes the object's entry; whether there was one. Works after the object has gone.
    bool erase(const MOObject& object) { return eraseOwner(object.pointer()); }
    bool erase(const MOWeakObject& object) { return eraseOwner(object.pointer()); }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // Entries in insertion order: (weak key, value).
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    template <class Pointer>
    static bool sameOwner(const MOWeakObject& key, const Pointer& pointer) {
        return !key.pointer().owner_before(pointer) && !pointer.owner_before(key.pointer());
    }
    // The value of the entry whose key has pointer's owner, or nullptr; const as entries is.
    template <class Entries, class Pointer>
    static auto findOwner(Entries& entries, const Pointer& pointer)
        -> decltype(&entries[0].second) {
        for (auto& entry : entries)
            if (sameOwner(entry.first, pointer)) return &entry.second;
        return nullptr;
    }
    template <class Pointer>
    bool eraseOwner(const Pointer& pointer) {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
            return sameOwner(entry.first, pointer);
        });
        if (it == entries_.end()) return false;
        entries_.erase(it);
        return true;
    }

    std::vector<std::pair<MOWeakObject, V>> entries_;
};

// The animator's table of animated objects, made with room for capacity objects.
template <class V>
MOWeakKeyDictionary<V> MOWeakKeyDictionaryCreate(size_t capacity) {
    return MOWeakKeyDictionary<V>(capacity);
}
