#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sdk/vozo/json/VZSDKJNObject.h"

// A dictionary of the JSON decoder: behaves as the platform's dictionary towards its
// callers.
//
// Only the codec makes one (the decoder, fromValue, copies), so it is reached through
// a VZSDKJNObject handle. Keys may be any object, compared by isEqual and hash (a
// decoded dictionary's keys are strings). Mutability works as VZSDKJNArray's: a
// mutating call on an immutable dictionary raises NSInternalInconsistencyException
// "*** -[VZSDKJNDictionary <selector>]: mutating method sent to immutable object".
//
// The table is open-addressed: a key lives at the first free slot at or after
// (hash modulo capacity), wrapping around. The capacity for n keys is the first value
// of a fixed list of primes (0, 3, 7, 13, 23, 41, ... 472907251) that is at least
// floor(n * 1.33); a decoded dictionary is made with the capacity for its member
// count (3 members fill all 3 slots), and setObject grows the table first when the
// capacity for count + 1 is larger. Enumeration goes in slot order.
// Thread: see VZSDKJNObject.
class VZSDKJNDictionary : public vzsdkjn::Counted {
public:
    // One slot of the table; empty when key is nil. The key's hash is not kept here:
    // every key kind answers hash() without walking anything (a string keeps its own),
    // and a decoded reply's tables are most of its memory.
    struct Entry {
        VZSDKJNObject key;
        VZSDKJNObject object;
    };

    VZSDKJNDictionary(const VZSDKJNDictionary&) = delete;
    VZSDKJNDictionary& operator=(const VZSDKJNDictionary&) = delete;

    size_t count() const { return count_; }
    size_t capacity() const { return capacity_; }
    uint64_t mutations() const { return mutations_; }
    bool isMutable() const { return mutations_ != 0; }

    // The capacity for count keys, or nullopt when count is beyond the list (about
    // 355 million keys): such a dictionary is refused.
    static std::optional<size_t> capacityForCount(size_t count);

    // The object for the key; nil for a nil key, an empty table or a missing key.
    VZSDKJNObject objectForKey(const VZSDKJNObject& key) const;
    VZSDKJNObject objectForKey(std::string_view key) const;
    // Writes the objects and keys of the occupied slots, in slot order; either may be
    // null.
    void getObjects(VZSDKJNObject* objects, VZSDKJNObject* keys) const;

    // Adds or replaces the pair. The key is copied (a mutable container key becomes an
    // immutable copy). A nil key or object raises NSInvalidArgumentException
    // ("... attempt to insert nil key", "... attempt to insert nil value (key: k)"); a
    // dictionary that would grow past the capacity list raises NSMallocException.
    void setObject(const VZSDKJNObject& object, const VZSDKJNObject& key);
    // Removes the pair; a missing key changes nothing. A nil key raises
    // NSInvalidArgumentException "... attempt to remove nil key".
    void removeObjectForKey(const VZSDKJNObject& key);

    VZSDKJNObject copy() const;
    VZSDKJNObject mutableCopy() const;

    // Iteration over the occupied slots in slot order (key and object); a change while
    // iterating raises NSGenericException at the next step, as with VZSDKJNArray.
    class const_iterator {
    public:
        const Entry& operator*() const;
        const Entry* operator->() const { return &**this; }
        const_iterator& operator++();
        bool operator!=(const const_iterator& other) const { return slot_ != other.slot_; }
        bool operator==(const const_iterator& other) const { return slot_ == other.slot_; }

    private:
        friend class VZSDKJNDictionary;
        const_iterator(const VZSDKJNDictionary* dictionary, size_t slot);
        void check() const;
        const VZSDKJNDictionary* dictionary_;
        size_t slot_;
        uint64_t mutations_;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, capacity_); }

    // The dictionary's keys one by one, in slot order.
    class Enumerator {
    public:
        // The key of the next occupied slot, nil at the end.
        VZSDKJNObject nextObject();
        // The keys not yet returned.
        std::vector<VZSDKJNObject> allObjects();

    private:
        friend class VZSDKJNDictionary;
        explicit Enumerator(VZSDKJNObject dictionary) : collection_(std::move(dictionary)) {}
        VZSDKJNObject collection_;  // holds the dictionary while enumerating
        size_t nextObject_ = 0;     // the next slot to look at
    };
    Enumerator keyEnumerator() const;

private:
    friend class VZSDKJNObject;
    friend struct vzsdkjn::Maker;
    // A new dictionary with one reference and capacity empty slots, allocated in one
    // block with its first table; destroy() frees it.
    static VZSDKJNDictionary* make(size_t capacity, bool isMutable);
    static void destroy(VZSDKJNDictionary* dictionary) noexcept;
    VZSDKJNDictionary(Entry* entries, size_t capacity, bool isMutable);
    ~VZSDKJNDictionary();
    Entry* inlineEntries() { return reinterpret_cast<Entry*>(this + 1); }

    void requireMutable(const char* selector) const;
    void noteMutation();
    // Slot of the key, or capacity_ when absent.
    size_t find(const VZSDKJNObject& key, uint64_t hash) const;
    // Adds the pair, replacing an equal key. Gives the slot it went to (capacity_ when
    // dropped); *replaced tells whether an equal key was taken out first, which may
    // have moved other keys.
    size_t add(VZSDKJNObject key, uint64_t hash, VZSDKJNObject object, bool* replaced = nullptr);
    // Puts the pair, whose key has the hash, in the first empty slot from its home and
    // gives that slot; drops it if there is none (and gives capacity_).
    size_t place(Entry&& entry, uint64_t hash);
    // Puts the pair in a slot the caller knows is empty and is where place() would put
    // it.
    void placeAt(size_t slot, VZSDKJNObject&& key, VZSDKJNObject&& object) {
        Entry& entry = entries_[slot];
        entry.key.swap(key);  // the slot's nil handles need no release
        entry.object.swap(object);
        ++count_;
    }
    // Empties the slot and moves up the following run so every key stays reachable.
    void removeSlot(size_t slot);
    void resize(size_t capacity);
    size_t home(uint64_t hash) const { return hash % capacity_; }

    Entry* entries_ = nullptr;  // capacity_ slots: inlineEntries() until the table grows
    size_t count_ = 0;
    size_t capacity_ = 0;
    uint64_t mutations_ = 0;  // 0: immutable
};

// The platform's VZSDKJNDictionaryEnumerator.
using VZSDKJNDictionaryEnumerator = VZSDKJNDictionary::Enumerator;
