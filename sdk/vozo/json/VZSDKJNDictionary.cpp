// The table: capacity_ slots, each empty (nil key) or holding a key and its object.
//  (1) A key sits in the first slot at or after home(hash), wrapping around, with no
//      empty slot between its home and itself; lookups stop at the first empty slot
//      or after capacity_ probes (a decoded dictionary may fill every slot).
//  (2) removeSlot() keeps (1) by taking out and placing again every key of the run
//      that follows the emptied slot.
//  (3) setObject() grows the table before adding, to the capacity for count + 1, so
//      a mutable dictionary always keeps an empty slot.
#include "sdk/vozo/json/VZSDKJNDictionary.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSString.h"
#include "sdk/vozo/json/detail/VZSDKJNMaker.h"
#include "sdk/vozo/json/detail/VZSDKJNMutations.h"
#include "sdk/vozo/json/detail/VZSDKJNReleaseBatch.h"

std::optional<size_t> VZSDKJNDictionary::capacityForLargeCount(size_t count) {
    // Keeps count * 133 from wrapping. For 64 keys, 8512 / 100 gives 85 and the search, which
    // needs the list in ascending order, picks 127.
    if (count > SIZE_MAX / 133) return std::nullopt;
    const size_t needed = count * 133 / 100;  // floor(count * 1.33)
    const auto* end = std::end(vzsdkjn::kDictionaryCapacities);
    const auto* it = std::lower_bound(std::begin(vzsdkjn::kDictionaryCapacities), end, needed);
    if (it == end) return std::nullopt;
    return *it;
}

VZSDKJNDictionary* VZSDKJNDictionary::make(size_t capacity, bool isMutable,
                                           vzsdkjn::StringBlock* block) {
    // The slots start right behind the header, so its size must leave them aligned; the multiples
    // of 8 keep every piece carved from a block a multiple of 8 as well.
    static_assert(alignof(Slot) <= alignof(VZSDKJNDictionary));
    static_assert(sizeof(VZSDKJNDictionary) % alignof(Slot) == 0);
    static_assert(sizeof(VZSDKJNDictionary) % 8 == 0 && sizeof(Slot) % 8 == 0);
    const size_t size = footprint(capacity);
    void* memory = block && size <= vzsdkjn::StringBlock::kLargest ? block->carve(size) : nullptr;
    if (!memory) {
        // Clearing block records that the memory is the dictionary's own, since destroy() hands
        // block_ to freeCarvedOrOwn() to tell the two cases apart.
        block = nullptr;
        memory = ::operator new(size);
    }
    Slot* slots = reinterpret_cast<Slot*>(static_cast<VZSDKJNDictionary*>(memory) + 1);
    // Marking the key kind is enough to make a slot empty; the other fields stay unset and must
    // not be read until a pair is stored.
    for (size_t slot = 0; slot < capacity; ++slot) slots[slot].keyKind = Kind::Nil;
    return new (memory) VZSDKJNDictionary(capacity ? slots : nullptr, capacity, isMutable, block);
}

VZSDKJNDictionary::Slot* VZSDKJNDictionary::newTable(size_t capacity) {
    Slot* slots = new Slot[capacity];
    for (size_t slot = 0; slot < capacity; ++slot) slots[slot].keyKind = Kind::Nil;
    return slots;
}

// The block and size are read first because the header is gone after the destructor. The size goes
// by the first table: a dictionary made with 3 slots and grown to 7 still frees the header plus 72
// bytes.
void VZSDKJNDictionary::destroy(VZSDKJNDictionary* dictionary) noexcept {
    vzsdkjn::StringBlock* block = dictionary->block_;
    const size_t size = footprint(dictionary->inlineCapacity_);  // a grown table is elsewhere
    dictionary->~VZSDKJNDictionary();
    vzsdkjn::freeCarvedOrOwn(dictionary, size, block);
}

// The narrowing loses nothing for a capacity from the list, whose largest value, 472907251, fits
// in 32 bits.
VZSDKJNDictionary::VZSDKJNDictionary(Slot* slots, size_t capacity, bool isMutable,
                                     vzsdkjn::StringBlock* block)
    : inlineCapacity_(static_cast<uint32_t>(capacity)),
      slots_(slots),
      capacity_(capacity),
      mutations_(isMutable ? 1 : 0),
      block_(block) {}

VZSDKJNDictionary::~VZSDKJNDictionary() {
    // Keys and objects of one slot number share a lane of the batch, keys the even
    // ones.
    vzsdkjn::ReleaseBatch* batch = vzsdkjn::ReleaseBatch::current();
    // Depends on the order of Kind: the kinds below String must be those that own no reference.
    // Strings go to the current batch if there is one; other objects, and strings without a batch,
    // are released at once. Slot 3 uses lanes 6 and 7.
    auto drop = [batch](Kind kind, const Payload& payload, size_t lane) {
        if (kind < Kind::String) return;  // kept in the slot itself
        if (batch && kind == Kind::String)
            batch->dropString(static_cast<VZSDKJNString*>(payload.object), lane);
        else
            VZSDKJNObject::dropReference(kind, payload.object);
    };
    for (size_t at = 0; at < capacity_; ++at) {
        const Slot& slot = slots_[at];
        if (!slot.occupied()) continue;
        drop(slot.keyKind, slot.key, 2 * at);
        drop(slot.objectKind, slot.object, 2 * at + 1);
    }
    // A dictionary made without slots has a null slots_, which differs from inlineSlots() but is
    // harmless to delete.
    if (slots_ != inlineSlots()) delete[] slots_;
}

void VZSDKJNDictionary::requireMutable(const char* selector) const {
    vzsdkjn::requireMutableCollection(mutations_, "VZSDKJNDictionary", selector);
}

void VZSDKJNDictionary::noteMutation() { mutations_ = vzsdkjn::nextMutation(mutations_); }

// Gives capacity_ for an absent key, as no slot has that number. The early return also keeps
// home() from dividing by zero. Comparing hashes first spares most calls of isEqual(). In 7 slots,
// hash 20 starts at slot 6 and goes on at slot 0.
size_t VZSDKJNDictionary::find(const VZSDKJNObject& key, uint64_t hash) const {
    if (capacity_ == 0) return capacity_;
    size_t at = home(hash);
    for (size_t probes = 0; probes < capacity_; ++probes) {
        const Slot& slot = slots_[at];
        if (!slot.occupied()) return capacity_;
        const Borrowed slotKey = keyOf(slot);
        if (slotKey->hash() == hash && slotKey->isEqual(key)) return at;
        if (++at == capacity_) at = 0;
    }
    return capacity_;
}

VZSDKJNObject VZSDKJNDictionary::objectForKey(const VZSDKJNObject& key) const {
    if (!key || capacity_ == 0) return {};
    const size_t slot = find(key, key.hash());
    // The result is a copy with its own reference, so it outlives the borrowed handle and a later
    // removal of the pair.
    return slot == capacity_ ? VZSDKJNObject() : *objectOf(slots_[slot]);
}

// Finds a string key without making a string object. It relies on hashBytes() agreeing with
// VZSDKJNString::hash() for the same bytes. Keys of other kinds are stepped over, not taken as the
// end of the run.
VZSDKJNObject VZSDKJNDictionary::objectForKey(std::string_view key) const {
    if (capacity_ == 0) return {};
    const uint64_t hash = VZSDKJNString::hashBytes(key.data(), key.size());
    size_t at = home(hash);
    for (size_t probes = 0; probes < capacity_; ++probes) {
        const Slot& slot = slots_[at];
        if (!slot.occupied()) return {};
        if (slot.keyKind == Kind::String) {
            const auto* string = static_cast<const VZSDKJNString*>(slot.key.object);
            if (string->hash() == hash && string->view() == key) return *objectOf(slot);
        }
        if (++at == capacity_) at = 0;
    }
    return {};
}

// The pointers advance for occupied slots only, so the output has no gaps and a key and its object
// share an index. Each array given needs room for count() constructed handles.
void VZSDKJNDictionary::getObjects(VZSDKJNObject* objects, VZSDKJNObject* keys) const {
    for (size_t at = 0; at < capacity_; ++at) {
        const Slot& slot = slots_[at];
        if (!slot.occupied()) continue;
        if (objects) *objects++ = *objectOf(slot);
        if (keys) *keys++ = *keyOf(slot);
    }
}

// Does not look for an equal key: the caller must have ruled one out, or the table would hold it
// twice. The start slot must be below capacity_.
size_t VZSDKJNDictionary::placeFrom(size_t at, VZSDKJNObject&& key, VZSDKJNObject&& object) {
    if (capacity_ == 0) return capacity_;
    for (size_t probes = 0; probes < capacity_; ++probes) {
        if (!slots_[at].occupied()) {
            placeAt(at, std::move(key), std::move(object));
            return at;
        }
        if (++at == capacity_) at = 0;
    }
    return capacity_;  // the handles release the pair
}

// The slot's bits are copied without touching reference counts, so the caller must empty or
// discard the source; otherwise both slots would release the same pair.
size_t VZSDKJNDictionary::place(const Slot& moved, uint64_t hash) {
    size_t at = capacity_ ? home(hash) : 0;
    for (size_t probes = 0; probes < capacity_; ++probes) {
        if (!slots_[at].occupied()) {
            slots_[at] = moved;
            ++count_;
            return at;
        }
        if (++at == capacity_) at = 0;
    }
    // With no free slot the pair's references have no owner left. They are moved into two handles,
    // which release them on return.
    Slot dropped = moved;
    VZSDKJNObject key = moveOut(dropped.keyKind, dropped.key);
    VZSDKJNObject object = moveOut(dropped.objectKind, dropped.object);
    return capacity_;
}

// The pair is taken by value, so it stays alive even if removing the equal key lets go of the last
// other reference. Replacing therefore stores the new key too, and leaves count_ as it was.
size_t VZSDKJNDictionary::add(VZSDKJNObject key, uint64_t hash, VZSDKJNObject object,
                              bool* replaced) {
    const size_t found = find(key, hash);
    if (found != capacity_) removeSlot(found);
    if (replaced) *replaced = found != capacity_;
    return place(std::move(key), std::move(object), hash);
}

// For example, with A and B of home 2 in slots 2 and 3, removing A leaves slot 2 empty and a
// lookup of B would stop there. Placing B again from its home puts it in slot 2.
void VZSDKJNDictionary::removeSlot(size_t at) {
    {
        Slot& slot = slots_[at];
        VZSDKJNObject key = moveOut(slot.keyKind, slot.key);
        VZSDKJNObject object = moveOut(slot.objectKind, slot.object);
        --count_;
    }
    size_t next = at;
    // Looks at each other slot at most once, which ends the walk in a table that was full. An
    // empty slot ends it sooner, since no key beyond it can depend on the one just emptied.
    for (size_t probes = 1; probes < capacity_; ++probes) {
        if (++next == capacity_) next = 0;
        if (!slots_[next].occupied()) return;
        const Slot moved = slots_[next];
        // The slot is emptied before its key is placed, so the key can return to it and place()
        // has at least one free slot. The decrement balances the increment in place().
        slots_[next].keyKind = Kind::Nil;
        --count_;
        place(moved, keyOf(moved)->hash());
    }
}

// References move with the slots, so the old table is freed without releasing anything. Every key
// is placed anew because its home depends on the capacity: hash 20 goes from slot 6 of 7 to slot 7
// of 13. The new capacity must hold all the pairs.
void VZSDKJNDictionary::resize(size_t capacity) {
    Slot* old = slots_;
    const size_t oldCapacity = capacity_;
    slots_ = newTable(capacity);
    capacity_ = capacity;
    count_ = 0;
    for (size_t at = 0; at < oldCapacity; ++at)
        if (old[at].occupied()) place(old[at], keyOf(old[at])->hash());
    if (old != inlineSlots()) delete[] old;
}

void VZSDKJNDictionary::setObject(const VZSDKJNObject& object, const VZSDKJNObject& key) {
    requireMutable("setObject:forKey:");
    if (!key)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[VZSDKJNDictionary setObject:forKey:]: attempt to insert nil key");
    if (!object) {
        const std::string name =
            key.isString() ? std::string(key.stringValue()) : key.description();
        NSException::raise(
            NSInvalidArgumentException,
            NSString::format(
                "*** -[VZSDKJNDictionary setObject:forKey:]: attempt to insert nil value "
                "(key: %s)",
                name.c_str()));
    }
    // Counts one more key even when an equal one will be replaced. A third key needs floor(3.99) =
    // 3 slots; a fourth needs 5 and grows the table to 7.
    const auto needed = capacityForCount(count_ + 1);
    if (!needed) NSException::raise(NSMallocException, "Unable to allocate memory for hash table.");
    if (capacity_ < *needed) resize(*needed);
    // A container key that changed later could hash differently and no longer be found from its
    // home, so the table keeps an immutable copy and hashes that.
    VZSDKJNObject copied = key.isArray()        ? key.array()->copy()
                           : key.isDictionary() ? key.dictionary()->copy()
                                                : key;
    const uint64_t hash = copied.hash();
    add(std::move(copied), hash, object);
    noteMutation();
}

void VZSDKJNDictionary::removeObjectForKey(const VZSDKJNObject& key) {
    requireMutable("removeObjectForKey:");
    if (!key)
        NSException::raise(
            NSInvalidArgumentException,
            "*** -[VZSDKJNDictionary removeObjectForKey:]: attempt to remove nil key");
    const size_t slot = find(key, key.hash());
    // A missing key returns before noteMutation(), so running iterators stay valid.
    if (slot == capacity_) return;
    removeSlot(slot);
    noteMutation();
}

VZSDKJNObject VZSDKJNDictionary::copy() const {
    if (!isMutable()) return vzsdkjn::Maker::retain(VZSDKJNObject::Kind::Dictionary, this);
    VZSDKJNDictionary* made;
    // Sized for the present count, not the source's capacity: 3 pairs left in 13 slots get a table
    // of 3, so slot order may differ. Dereferencing the capacity relies on count_ being within the
    // list.
    VZSDKJNObject handle = vzsdkjn::Maker::dictionary(*capacityForCount(count_), false, made);
    for (const Entry& entry : *this) made->add(entry.key, entry.key.hash(), entry.object);
    return handle;
}

VZSDKJNObject VZSDKJNDictionary::mutableCopy() const {
    VZSDKJNDictionary* made;
    VZSDKJNObject handle = vzsdkjn::Maker::dictionary(*capacityForCount(count_), true, made);
    // add() notes no mutation, so filling the copy does not advance its counter.
    for (const Entry& entry : *this) made->add(entry.key, entry.key.hash(), entry.object);
    return handle;
}

// The enumerator holds a reference, so the dictionary lives at least as long as it does. Unlike
// const_iterator, it does not compare mutation counts.
VZSDKJNDictionary::Enumerator VZSDKJNDictionary::keyEnumerator() const {
    return Enumerator(vzsdkjn::Maker::retain(VZSDKJNObject::Kind::Dictionary, this));
}

VZSDKJNObject VZSDKJNDictionary::Enumerator::nextObject() {
    const VZSDKJNDictionary& dictionary = *collection_.dictionary();
    while (nextObject_ < dictionary.capacity_) {
        // The position moves past the slot before the key is returned, so the next call resumes
        // behind it. Nil can mark the end because no stored key is nil.
        const Slot& slot = dictionary.slots_[nextObject_++];
        if (slot.occupied()) return *keyOf(slot);
    }
    return {};
}

// Uses up the enumerator: a second call gives an empty vector.
std::vector<VZSDKJNObject> VZSDKJNDictionary::Enumerator::allObjects() {
    std::vector<VZSDKJNObject> keys;
    while (VZSDKJNObject key = nextObject()) keys.push_back(std::move(key));
    return keys;
}

// Skips to the first occupied slot. With no members it stops at capacity_, where end() starts, so
// the two compare equal.
VZSDKJNDictionary::const_iterator::const_iterator(const VZSDKJNDictionary* dictionary, size_t slot)
    : dictionary_(dictionary), slot_(slot), mutations_(dictionary->mutations_) {
    while (slot_ < dictionary_->capacity_ && !dictionary_->slots_[slot_].occupied()) ++slot_;
}

void VZSDKJNDictionary::const_iterator::check() const {
    if (dictionary_->mutations_ != mutations_)
        NSException::raise(
            NSGenericException,
            "*** Collection <VZSDKJNDictionary> was mutated while being enumerated.");
}

const VZSDKJNDictionary::Entry& VZSDKJNDictionary::const_iterator::operator*() const {
    check();
    const Slot& slot = dictionary_->slots_[slot_];
    // Each call rebuilds the Entry over the last one without destroying it, which is right only
    // because the payloads are set without taking references. The iterator must not be at end().
    auto* entry = new (shown_) Entry{VZSDKJNObject(slot.keyKind), VZSDKJNObject(slot.objectKind)};
    entry->key.v_ = slot.key;
    entry->object.v_ = slot.object;
    return *entry;
}

VZSDKJNDictionary::const_iterator& VZSDKJNDictionary::const_iterator::operator++() {
    check();
    ++slot_;
    while (slot_ < dictionary_->capacity_ && !dictionary_->slots_[slot_].occupied()) ++slot_;
    return *this;
}
