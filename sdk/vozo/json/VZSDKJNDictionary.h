#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "sdk/vozo/json/VZSDKJNObject.h"

namespace vzsdkjn {

// The dictionary capacities (see VZSDKJNDictionary).
inline constexpr size_t kDictionaryCapacities[] = {
    0,        3,        7,        13,       23,        41,        71,        127,
    191,      251,      383,      631,      1087,      1723,      2803,      4523,
    7351,     11959,    19447,    31231,    50683,     81919,     132607,    214519,
    346607,   561109,   907759,   1468927,  2376191,   3845119,   6221311,   10066421,
    16287743, 26354171, 42641881, 68996069, 111638519, 180634607, 292272623, 472907251,
};

// The capacities of small counts, worked out at compile time: a decoded reply makes a
// dictionary for every record, and a search of the list for each shows.
inline constexpr size_t kSmallDictionaryCounts = 64;
inline constexpr auto kSmallDictionaryCapacities = [] {
    std::array<uint32_t, kSmallDictionaryCounts> capacities{};
    for (size_t count = 0; count < kSmallDictionaryCounts; ++count) {
        const size_t needed = count * 133 / 100;  // floor(count * 1.33)
        size_t i = 0;
        while (kDictionaryCapacities[i] < needed) ++i;
        capacities[count] = static_cast<uint32_t>(kDictionaryCapacities[i]);
    }
    return capacities;
}();

}  // namespace vzsdkjn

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
    // A member as iteration shows it. Its handles borrow the dictionary's own
    // references: they are valid while the dictionary holds the member, and a copy of
    // either (or of the Entry) holds a reference of its own.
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
    static std::optional<size_t> capacityForCount(size_t count) {
        if (count < vzsdkjn::kSmallDictionaryCounts)
            return vzsdkjn::kSmallDictionaryCapacities[count];
        return capacityForLargeCount(count);
    }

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
    // The Entry it shows lives in the iterator and is valid until the iterator moves.
    class const_iterator {
    public:
        const_iterator(const const_iterator& other)
            : dictionary_(other.dictionary_), slot_(other.slot_), mutations_(other.mutations_) {}
        const_iterator& operator=(const const_iterator& other) {
            dictionary_ = other.dictionary_;
            slot_ = other.slot_;
            mutations_ = other.mutations_;
            return *this;
        }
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
        // The borrowed Entry of the current slot, made by operator*. Never destroyed: its
        // handles hold no references of their own.
        alignas(Entry) mutable unsigned char shown_[sizeof(Entry)];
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
    static std::optional<size_t> capacityForLargeCount(size_t count);
    using Kind = VZSDKJNObject::Kind;
    using Payload = VZSDKJNObject::Payload;
    // One slot of the table: the contents of the key's and the object's handles with
    // their kinds side by side, 24 bytes where two handles take 32 (a decoded reply's
    // tables are most of its memory). It owns a reference to each when it holds
    // objects. Empty when keyKind is Nil, and then nothing else of it is read. The key's
    // hash is not kept: every key kind answers hash() without walking anything (a
    // string keeps its own, worked out at most once).
    struct Slot {
        Payload key;
        Payload object;
        Kind keyKind;
        Kind objectKind;
        bool occupied() const { return keyKind != Kind::Nil; }
    };
    static_assert(sizeof(Slot) == 24);

    // A handle showing a slot's key or object without a reference of its own: never
    // destroyed, so it releases nothing.
    class Borrowed {
    public:
        Borrowed(Kind kind, const Payload& payload) {
            auto* handle = new (storage_) VZSDKJNObject(kind);
            handle->v_ = payload;
        }
        const VZSDKJNObject& operator*() const {
            return *std::launder(reinterpret_cast<const VZSDKJNObject*>(storage_));
        }
        const VZSDKJNObject* operator->() const { return &**this; }

    private:
        alignas(VZSDKJNObject) unsigned char storage_[sizeof(VZSDKJNObject)];
    };
    static Borrowed keyOf(const Slot& slot) { return Borrowed(slot.keyKind, slot.key); }
    static Borrowed objectOf(const Slot& slot) { return Borrowed(slot.objectKind, slot.object); }
    // Moves a handle's reference into the slot's key or object; the handle is nil after.
    static void moveIn(VZSDKJNObject& handle, Kind& kind, Payload& payload) {
        kind = handle.kind_;
        payload = handle.v_;
        handle.kind_ = Kind::Nil;
    }
    // Moves the slot's reference out into a handle; the slot part is nil after.
    static VZSDKJNObject moveOut(Kind& kind, const Payload& payload) {
        VZSDKJNObject handle(kind);
        handle.v_ = payload;
        kind = Kind::Nil;
        return handle;
    }

    // A new dictionary with one reference and capacity empty slots, allocated in one
    // piece of memory with its first table; destroy() frees it. With a block, the piece
    // is carved from it when it has room (the block holding one reference for the
    // dictionary, which the caller has bought: StringBlock (1) and (2)).
    static VZSDKJNDictionary* make(size_t capacity, bool isMutable,
                                   vzsdkjn::StringBlock* block = nullptr);
    static void destroy(VZSDKJNDictionary* dictionary) noexcept;
    // The bytes of that piece.
    static size_t footprint(size_t capacity) {
        return sizeof(VZSDKJNDictionary) + capacity * sizeof(Slot);
    }
    VZSDKJNDictionary(Slot* slots, size_t capacity, bool isMutable, vzsdkjn::StringBlock* block);
    ~VZSDKJNDictionary();
    Slot* inlineSlots() { return reinterpret_cast<Slot*>(this + 1); }
    // A table of capacity empty slots on the heap.
    static Slot* newTable(size_t capacity);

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
    size_t place(VZSDKJNObject&& key, VZSDKJNObject&& object, uint64_t hash) {
        return placeFrom(capacity_ ? home(hash) : 0, std::move(key), std::move(object));
    }
    // The same from the key's home, known to the caller.
    size_t placeFrom(size_t home, VZSDKJNObject&& key, VZSDKJNObject&& object);
    // The same for a slot's contents, which move with it.
    size_t place(const Slot& moved, uint64_t hash);
    // Puts the pair in a slot the caller knows is empty and is where place() would put
    // it.
    void placeAt(size_t slot, VZSDKJNObject&& key, VZSDKJNObject&& object) {
        Slot& into = slots_[slot];
        moveIn(key, into.keyKind, into.key);
        moveIn(object, into.objectKind, into.object);
        ++count_;
    }
    // Empties the slot and moves up the following run so every key stays reachable.
    void removeSlot(size_t slot);
    void resize(size_t capacity);
    size_t home(uint64_t hash) const { return hash % capacity_; }

    uint32_t inlineCapacity_ = 0;  // the slots of the first table, behind the header
    Slot* slots_ = nullptr;        // capacity_ slots: inlineSlots() until the table grows
    size_t count_ = 0;
    size_t capacity_ = 0;
    uint64_t mutations_ = 0;                 // 0: immutable
    vzsdkjn::StringBlock* block_ = nullptr;  // the block the dictionary was carved from
};

// The platform's VZSDKJNDictionaryEnumerator.
using VZSDKJNDictionaryEnumerator = VZSDKJNDictionary::Enumerator;
