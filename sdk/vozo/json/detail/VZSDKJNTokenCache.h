#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sdk/vozo/json/VZSDKJNObject.h"
#include "sdk/vozo/json/detail/VZSDKJNMaker.h"

namespace vzsdkjn {

// The decoder's cache of string tokens: equal strings share one object across the
// parses of one decoder.
//  (1) A token's hash is VZSDKJNString::hashBytes of its decoded bytes; it is also the
//      string's dictionary hash, so keys are never hashed twice.
//  (2) A lookup probes at most kProbes of the kSlots slots: the first is hash modulo
//      kSlots, probe x (from 0) is followed by (hash + (length + 5 + 3) * (x + 1))
//      modulo kSlots; 5 is the value-type code of strings.
//  (3) An empty slot ends the search and takes the new string. A slot whose string has
//      the same hash, length and bytes is a hit. With neither, the new string replaces
//      the first probed slot's.
//  (4) The empty string is never cached: it is the one shared empty string.
// The slot compares against its string's own bytes, which are immutable, rather than
// a copy of them. Numbers are kept in the handles themselves, so there is nothing of
// theirs to share and they never enter the cache.
class TokenCache {
public:
    static constexpr size_t kSlots = 1024;
    static constexpr unsigned kProbes = 4;
    static constexpr uint64_t kStringValueType = 5;

    TokenCache() : slots_(new Slot[kSlots]()) {}
    ~TokenCache() { clear(); }
    TokenCache(const TokenCache&) = delete;
    TokenCache& operator=(const TokenCache&) = delete;

    // The string object for the decoded bytes.
    VZSDKJNObject string(const char* bytes, size_t length) {
        if (length == 0) return VZSDKJNObject::stringWithUTF8String({});
        return string(bytes, length, VZSDKJNString::hashBytes(bytes, length));
    }
    VZSDKJNObject string(const char* bytes, size_t length, uint64_t hash) {
        const uint64_t step = length + kStringValueType + 3;
        size_t chosen = kSlots;
        uint64_t probe = hash;
        for (unsigned x = 0; x < kProbes; ++x) {
            Slot& slot = slots_[probe % kSlots];
            if (!slot.string) {
                chosen = probe % kSlots;
                break;
            }
            if (slot.hash == hash && slot.string->view().size() == length &&
                std::memcmp(slot.string->view().data(), bytes, length) == 0)
                return Maker::share(slot.string);
            probe = hash + step * (x + 1);
        }
        if (chosen == kSlots) chosen = hash % kSlots;
        VZSDKJNObject made = Maker::string(bytes, length, hash);
        Slot& slot = slots_[chosen];
        VZSDKJNString* old = slot.string;
        slot.hash = hash;
        slot.string = Maker::stringOf(made);
        slot.string->references.fetch_add(1, std::memory_order_relaxed);
        if (old) Maker::release(VZSDKJNObject::Kind::String, old);
        return made;
    }

    // Releases every cached string and empties every slot.
    void clear() {
        for (size_t i = 0; i < kSlots; ++i) {
            if (VZSDKJNString* s = slots_[i].string) Maker::release(VZSDKJNObject::Kind::String, s);
            slots_[i] = Slot();
        }
    }

private:
    struct Slot {
        uint64_t hash = 0;
        VZSDKJNString* string = nullptr;  // one reference held by the cache
    };
    std::unique_ptr<Slot[]> slots_;
};

}  // namespace vzsdkjn
