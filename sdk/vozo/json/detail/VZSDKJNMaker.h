#pragma once

#include <utility>

#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJNObject.h"

namespace vzsdkjn {

// The one door through which the codec makes strings, arrays and dictionaries.
struct Maker {
    // A handle that adopts the new object's first reference.
    static VZSDKJNObject adopt(VZSDKJNObject::Kind kind, Counted* object) {
        return VZSDKJNObject(kind, object);
    }

    // A string of the bytes whose hash the caller already knows.
    static VZSDKJNObject string(const char* bytes, size_t length, uint64_t hash) {
        return adopt(VZSDKJNObject::Kind::String, VZSDKJNString::make(bytes, length, hash));
    }
    // A number, boolean or null of the kind whose payload has the bits (a boolean's are
    // 0 or 1, null's 0), as its own factory would make it.
    static VZSDKJNObject scalar(VZSDKJNObject::Kind kind, uint64_t bits) {
        VZSDKJNObject made(kind);
        made.v_.unsignedValue = bits;
        return made;
    }
    // Keeps the hash (hashBytes of its bytes) in a string made without it, so that
    // hash() need not work it out. The string may be shared: any thread would keep the
    // same value.
    static void keepHash(const VZSDKJNString* string, uint64_t hash) {
        if (string->hash_.load(std::memory_order_relaxed) == VZSDKJNString::kHashUnknown)
            string->hash_.store(hash, std::memory_order_relaxed);
    }
    // A new string with one reference, which the caller owns; hash may be kHashUnknown.
    static VZSDKJNString* newString(const char* bytes, size_t length, uint64_t hash,
                                    StringBlock* block = nullptr) {
        return VZSDKJNString::make(bytes, length, hash, block);
    }
    // Drops count references of the string at once. When they are all it has, nobody
    // else can take one meanwhile, and it is freed without an atomic subtraction.
    static void releaseString(VZSDKJNString* string, uint32_t count) {
        if (string->references.load(std::memory_order_acquire) == count ||
            string->references.fetch_sub(count, std::memory_order_acq_rel) == count)
            VZSDKJNString::destroy(string);
    }
    // Frees a string nobody holds any more.
    static void destroyString(VZSDKJNString* string) { VZSDKJNString::destroy(string); }
    static size_t stringFootprint(size_t length) { return VZSDKJNString::footprint(length); }
    static size_t dictionaryFootprint(size_t capacity) {
        return VZSDKJNDictionary::footprint(capacity);
    }
    // Takes the string's reference out of the handle, which becomes nil.
    static VZSDKJNString* takeString(VZSDKJNObject& handle) {
        auto* string = static_cast<VZSDKJNString*>(handle.v_.object);
        handle.kind_ = VZSDKJNObject::Kind::Nil;
        return string;
    }
    static VZSDKJNString* stringOf(const VZSDKJNObject& object) {
        return static_cast<VZSDKJNString*>(object.v_.object);
    }
    // A further reference to an object whose own member function asks for a handle.
    static VZSDKJNObject retain(VZSDKJNObject::Kind kind, const Counted* object) {
        object->references.fetch_add(1, std::memory_order_relaxed);
        return adopt(kind, const_cast<Counted*>(object));
    }

    // An array of count nil slots (capacity = count); the caller fills them through
    // slots and must fill all of them.
    static VZSDKJNObject array(size_t count, bool isMutable, VZSDKJNObject*& slots) {
        auto* array = new VZSDKJNArray(count, isMutable);
        array->count_ = count;
        slots = array->objects_;
        return adopt(VZSDKJNObject::Kind::Array, array);
    }
    // An empty dictionary with the given capacity, which the caller fills with add().
    // With a block, it is carved from the block when it has room (VZSDKJNDictionary::make).
    static VZSDKJNObject dictionary(size_t capacity, bool isMutable, VZSDKJNDictionary*& dictionary,
                                    StringBlock* block = nullptr) {
        dictionary = VZSDKJNDictionary::make(capacity, isMutable, block);
        return adopt(VZSDKJNObject::Kind::Dictionary, dictionary);
    }
    // Adds a member while the dictionary is built: a later equal key replaces an
    // earlier one. Does not count as a mutation.
    // Gives the slot the member went to, as VZSDKJNDictionary::add does.
    static size_t add(VZSDKJNDictionary& dictionary, VZSDKJNObject key, uint64_t hash,
                      VZSDKJNObject object, bool* replaced = nullptr) {
        return dictionary.add(std::move(key), hash, std::move(object), replaced);
    }
    // Adds a member whose key the caller knows is not in the dictionary yet, from the
    // key's home (its hash modulo the capacity): where add() would put it.
    static void addNew(VZSDKJNDictionary& dictionary, size_t home, VZSDKJNObject&& key,
                       VZSDKJNObject&& object) {
        dictionary.placeFrom(home, std::move(key), std::move(object));
    }
    // The same into the slot the caller knows addNew would choose (an empty one).
    static void addAt(VZSDKJNDictionary& dictionary, size_t slot, VZSDKJNObject&& key,
                      VZSDKJNObject&& object) {
        dictionary.placeAt(slot, std::move(key), std::move(object));
    }
};

}  // namespace vzsdkjn
