#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "sdk/vozo/json/VZSDKJNObject.h"
#include "sdk/vozo/json/detail/VZSDKJNMaker.h"
#include "sdk/vozo/json/detail/VZSDKJNStringBlock.h"

namespace vzsdkjn {

// The decoder's cache of string tokens: equal strings share one object across the
// parses of one decoder.
//  (1) A token's slots are chosen by placeHash() of its decoded bytes, a quick hash of
//      whole words. The string's dictionary hash (VZSDKJNString::hashBytes, a byte at a
//      time and several times slower) is not worked out here: most strings are values
//      that never serve as a key, and hash() works it out when asked. A caller that
//      knows it (a key's, which the reader keeps for the key's bytes) hands it over, and
//      the string keeps it, so keys are never hashed twice.
//  (2) A lookup probes at most kProbes of the kSlots slots: the first is the place hash
//      modulo kSlots, probe x (from 0) is followed by (place + (length + 5 + 3) *
//      (x + 1)) modulo kSlots; 5 is the value-type code of strings.
//  (3) An empty slot ends the search and takes the new string. A slot whose string has
//      the same place hash, length and bytes is a hit. With neither, the new string
//      replaces the first probed slot's whose credit is whole (not shared since it was
//      placed or last bought credit), else the first probed slot's: the strings a
//      reply repeats (its keys, a record's city or date) outlast the ones it never
//      repeats (ids, addresses, texts), which would otherwise push them out as often
//      as any other.
//  (4) The empty string is never cached: it is the one shared empty string.
//  (5) Slots are emptied only by clear(), so a string found in its slot is what a
//      lookup of its bytes would give: earlier probes of its bytes are occupied, and no
//      other slot holds equal bytes. holds() and share() rely on this.
//  (6) A string made during the parse under way is held by nobody but this cache and
//      that parse's tree, which only this thread has until the parse returns: when it
//      leaves the cache during that parse its count is changed without an atomic
//      operation. A slot's string made in an earlier parse may be held on any thread.
// The slot compares against its string's own bytes, which are immutable, rather than
// a copy of them. Numbers are kept in the handles themselves, so there is nothing of
// theirs to share and they never enter the cache.
//
// References: a hit must hand out one more reference to the string. Instead of one
// atomic increment per hit, a slot buys kCredit references at a time and hands them
// out one by one; what is left of the credit goes back when the string leaves the
// cache. The count is thus never below the true number of holders, whatever order
// handles are made and dropped in.
class TokenCache {
public:
    static constexpr size_t kSlots = 1024;
    static constexpr unsigned kProbes = 4;
    static constexpr uint64_t kStringValueType = 5;
    static constexpr uint32_t kNoSlot = kSlots;
    static constexpr uint32_t kCredit = 256;

    TokenCache() : slots_(new Slot[kSlots]()) {}
    ~TokenCache() { clear(); }
    TokenCache(const TokenCache&) = delete;
    TokenCache& operator=(const TokenCache&) = delete;

    // The string object for the decoded bytes; *slotOut (when given) is the slot that
    // holds it, or kNoSlot. A string made for them has no hash yet (1).
    VZSDKJNObject string(const char* bytes, size_t length, uint32_t* slotOut = nullptr) {
        if (length == 0) {
            if (slotOut) *slotOut = kNoSlot;  // (4)
            return emptyString();
        }
        return string(bytes, length, placeHash(bytes, length), VZSDKJNString::kHashUnknown,
                      slotOut);
    }
    // The same for non-empty bytes whose place hash the caller has worked out, and whose
    // dictionary hash it knows, or kHashUnknown: the string gets it (1).
    VZSDKJNObject string(const char* bytes, size_t length, uint64_t place, uint64_t hash,
                         uint32_t* slotOut) {
        if (slotOut) *slotOut = kNoSlot;
        const uint64_t step = length + kStringValueType + 3;
        size_t chosen = kSlots, unshared = kSlots;
        uint64_t probe = place;
        for (unsigned x = 0; x < kProbes; ++x) {
            const size_t at = probe % kSlots;
            const Slot& slot = slots_[at];
            if (!slot.string) {
                chosen = at;
                break;
            }
            if (unshared == kSlots && slot.credit == kCredit) unshared = at;
            if (slot.place == place && slot.length == length &&
                std::memcmp(slot.string->view().data(), bytes, length) == 0) {
                if (slotOut) *slotOut = static_cast<uint32_t>(at);
                if (hash != VZSDKJNString::kHashUnknown) Maker::keepHash(slot.string, hash);
                return share(static_cast<uint32_t>(at));
            }
            probe = place + step * (x + 1);
        }
        if (chosen == kSlots) chosen = unshared != kSlots ? unshared : place % kSlots;
        Slot& slot = slots_[chosen];
        release(slot);
        // Not yet seen by anyone else: the count is set, not added to.
        VZSDKJNString* made = newString(bytes, length, hash);
        made->references.store(1 + 1 + kCredit,
                               std::memory_order_relaxed);  // handle, cache, credit
        slot = Slot{place, made, kCredit, static_cast<uint32_t>(length), parse_};
        if (slotOut) *slotOut = static_cast<uint32_t>(chosen);
        return Maker::adopt(VZSDKJNObject::Kind::String, made);
    }

    // The hash that chooses the slots of a string's bytes (1), read only within them (the
    // scanner's strings may end where its input does): sixteen bytes at a time, each
    // pair of words folded in by one wide multiplication.
    static uint64_t placeHash(const char* bytes, size_t length) {
        constexpr uint64_t kSeedA = 0xA0761D6478BD642FULL, kSeedB = 0xE7037ED1A0B428DBULL;
        auto word = [bytes](size_t at) {
            uint64_t w;
            std::memcpy(&w, bytes + at, sizeof w);
            return w;
        };
        auto half = [bytes](size_t at) {
            uint32_t w;
            std::memcpy(&w, bytes + at, sizeof w);
            return uint64_t(w);
        };
        uint64_t h = kSeedA ^ length;
        uint64_t a = 0, b = 0;
        if (length > 16) {
            for (size_t at = 0; at + 16 < length; at += 16)
                h = fold(word(at) ^ kSeedB, word(at + 8) ^ h);
            a = word(length - 16);  // the last sixteen, overlapping those before
            b = word(length - 8);
        } else if (length >= 8) {
            a = word(0);
            b = word(length - 8);
        } else if (length >= 4) {
            a = half(0);
            b = half(length - 4);
        } else if (length > 0) {
            const auto byte = [bytes](size_t at) { return uint64_t(uint8_t(bytes[at])); };
            a = byte(0) << 16 | byte(length / 2) << 8 | byte(length - 1);
        }
        return fold(a ^ kSeedB, b ^ h);
    }

    // Whether the slot still holds the string (so that share(slot) gives it).
    bool holds(uint32_t slot, const VZSDKJNString* string) const {
        return slot < kSlots && slots_[slot].string == string;
    }
    // Whether the slot holds a string of the bytes: then a lookup of them would give it
    // (5), and share(slot) does.
    bool holdsBytes(uint32_t at, std::string_view bytes) const {
        if (at >= kSlots) return false;
        const Slot& slot = slots_[at];
        return slot.string && slot.length == bytes.size() &&
               sameBytes(slot.string->view().data(), bytes.data(), bytes.size());
    }
    // Whether the n bytes at a and b are the same: short ones (the keys and small values
    // of records) in words, the last overlapping the one before, without a call.
    static bool sameBytes(const char* a, const char* b, size_t n) {
        auto same = [](const char* x, const char* y, auto word) {
            decltype(word) u, v;
            std::memcpy(&u, x, sizeof u);
            std::memcpy(&v, y, sizeof v);
            return u == v;
        };
        if (n > 32) return std::memcmp(a, b, n) == 0;
        if (n >= 8) {
            for (size_t i = 0; i + 8 < n; i += 8)
                if (!same(a + i, b + i, uint64_t())) return false;
            return same(a + n - 8, b + n - 8, uint64_t());
        }
        if (n >= 4) return same(a, b, uint32_t()) && same(a + n - 4, b + n - 4, uint32_t());
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    // A further reference to the string of the slot.
    VZSDKJNObject share(uint32_t at) {
        Slot& slot = slots_[at];
        if (slot.credit == 0) {
            slot.string->references.fetch_add(kCredit, std::memory_order_relaxed);
            slot.credit = kCredit;
        }
        --slot.credit;
        return Maker::adopt(VZSDKJNObject::Kind::String, slot.string);
    }
    const VZSDKJNString* stringAt(uint32_t at) const { return slots_[at].string; }

    // Tell the cache that a parse begins and that it has returned its tree (6). Until
    // then, what the cache makes is held by nobody but the cache and that parse.
    void beginParse() {
        ++parse_;
        inParse_ = true;
    }
    void endParse() {
        settle();
        inParse_ = false;
    }

    // Releases every cached string and empties every slot.
    void clear() {
        for (size_t i = 0; i < kSlots; ++i) release(slots_[i]);
        settle();
        if (emptyCredit_) Maker::releaseString(empty_, emptyCredit_);
        emptyCredit_ = 0;
        closeBlock();
    }

private:
    // The high and low halves of the 128-bit product, folded together.
    static uint64_t fold(uint64_t a, uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    }
    struct Slot {
        uint64_t place = 0;               // placeHash of the string's bytes
        VZSDKJNString* string = nullptr;  // the cache's own reference, plus credit more
        uint32_t credit = 0;
        uint32_t length = 0;  // the string's byte count, when it fits (else never a hit)
        uint64_t parse = 0;   // the parse that made the string (6)
    };
    // The shared empty string (4), its references bought on credit as a slot's are.
    VZSDKJNObject emptyString() {
        if (emptyCredit_ == 0) {
            empty_->references.fetch_add(kCredit, std::memory_order_relaxed);
            emptyCredit_ = kCredit;
        }
        --emptyCredit_;
        return Maker::adopt(VZSDKJNObject::Kind::String, empty_);
    }
    // A new string carved from the open block (StringBlock (2)), or allocated on its own
    // when it is too large for one.
    VZSDKJNString* newString(const char* bytes, size_t length, uint64_t hash) {
        const size_t size = Maker::stringFootprint(length);
        return Maker::newString(bytes, length, hash, open_.forCarving(size));
    }
    void closeBlock() { open_.close(); }
    // Lets go of the slot's string. The string, made long before most often, is out of
    // the processor's caches: its release waits among the next kPending ones, its memory
    // asked for meanwhile, rather than stall the lookup that replaces it. Waiting
    // releases keep the count above the true holders, so nothing is freed early; they
    // are settled before the parse returns its tree (6) and when the cache is cleared.
    void release(Slot& slot) {
        if (!slot.string) return;
        if (pendingCount_ == kPending) settle();
        __builtin_prefetch(slot.string);
        pending_[pendingCount_++] =
            Pending{slot.string, 1 + slot.credit, inParse_ && slot.parse == parse_};
        slot = Slot();
    }
    void settle() {
        for (size_t i = 0; i < pendingCount_; ++i) {
            const Pending& waiting = pending_[i];
            if (waiting.unshared)
                releaseUnshared(waiting.string, waiting.count);
            else
                Maker::releaseString(waiting.string, waiting.count);
        }
        pendingCount_ = 0;
    }
    // Drops count references of a string made in the parse under way (6).
    static void releaseUnshared(VZSDKJNString* string, uint32_t count) {
        const uint32_t left = string->references.load(std::memory_order_relaxed) - count;
        if (left == 0)
            Maker::destroyString(string);
        else
            string->references.store(left, std::memory_order_relaxed);
    }
    std::unique_ptr<Slot[]> slots_;
    VZSDKJNString* const empty_ = Maker::stringOf(VZSDKJNObject::stringWithUTF8String({}));
    uint32_t emptyCredit_ = 0;
    OpenBlock open_;  // the block new strings are carved from
    struct Pending {
        VZSDKJNString* string;
        uint32_t count;
        bool unshared;  // made in the parse under way (6)
    };
    static constexpr size_t kPending = 16;
    Pending pending_[kPending];
    size_t pendingCount_ = 0;
    uint64_t parse_ = 0;    // the number of the latest parse
    bool inParse_ = false;  // whether that parse has not yet returned its tree
};

}  // namespace vzsdkjn
