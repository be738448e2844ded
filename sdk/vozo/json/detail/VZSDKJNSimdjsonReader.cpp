// The strict reading through simdjson. simdjson checks the grammar, UTF-8 and the
// escapes; this file builds the tree from its document and declines, leaving the
// input to the scanner, wherever simdjson's verdict or reading may differ from the
// scanner's:
//  (1) the first token is not "[" or "{" (the scanner reports the top-level errors);
//  (2) simdjson refuses the input (the scanner decides, and may accept it: its error
//      texts and positions are the ones reported);
//  (3) a string holds U+0000 or a noncharacter, which simdjson lets through;
//  (4) a token "-0", which simdjson reads as the integer 0 and the scanner as the
//      double -0.0 (found by a scan of the input before parsing, strings included: a
//      "-0" inside a string only costs the fast path);
//  (5) a double below the smallest normal double: the C library's strtod reports
//      those as out of range, simdjson does not. A zero is such a double only when
//      the input has a negative exponent or a run of 300 zeros somewhere;
//  (6) nesting deeper than kVZSDKJNMaxDepth.
// simdjson's lone-surrogate escapes, integers beyond 64 bits and overflowing doubles
// are refusals already.
#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJNError.h"
#include "sdk/vozo/json/detail/VZSDKJNMaker.h"
#include "sdk/vozo/json/detail/VZSDKJNReaders.h"
#include "sdk/vozo/json/detail/VZSDKJNTokenCache.h"
#include "sdk/vozo/json/detail/VZSDKJNUnicode.h"

namespace vzsdkjn {

// Where simdjson's buffers are kept between parses (its parser's).
//  (7) Inputs below kThreadParserInput use a parser of the parsing thread's own, kept for
//      the life of the thread: small, and no lock.
//  (8) Larger inputs, up to kKeptParserInput, use the one parser the process keeps for them
//      (a thread that finds it taken by another makes its own, for that parse), so a
//      series of large replies does not fault fresh buffers in for every one, while the
//      process holds the buffers of one large reply at most. A memory warning lets go of
//      it. Above kKeptParserInput a parser of its own is made and freed with the parse.
constexpr size_t kThreadParserInput = size_t(8) << 20;
constexpr size_t kKeptParserInput = size_t(32) << 20;

struct KeptParser {
    std::mutex mutex;
    std::unique_ptr<simdjson::dom::parser> parser;  // guarded by mutex
};
KeptParser& keptParser() {
    static KeptParser* kept = new KeptParser;  // never destroyed: parses may run at exit
    return *kept;
}

std::unique_ptr<simdjson::dom::parser> takeKeptParser() {
    KeptParser& kept = keptParser();
    std::lock_guard lock(kept.mutex);
    return std::move(kept.parser);
}

// Keeps the parser for the next large input (8) and listens for the memory warning that
// lets go of it. The registration is made anew with each parser kept, so that it holds
// whatever happened to the notification center meanwhile.
void keepParser(std::unique_ptr<simdjson::dom::parser> parser) {
    KeptParser& kept = keptParser();
    {
        std::lock_guard lock(kept.mutex);
        if (kept.parser && kept.parser->capacity() >= parser->capacity()) return;
        std::swap(kept.parser, parser);  // the smaller one goes below, outside the lock
    }
    parser.reset();
    auto center = NSNotificationCenter::defaultCenter();
    center->removeObserver(&kept, UIApplicationDidReceiveMemoryWarningNotification);
    center->addObserver(
        &kept, [](const NSNotification&) { takeKeptParser(); },
        UIApplicationDidReceiveMemoryWarningNotification);
}

// Whether decoded string bytes hold U+0000 or a noncharacter (3). simdjson has checked
// that they are well-formed UTF-8.
bool simdjsonStringIsRefused(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    // Eight bytes at a time while they are all between 0x01 and 0x7F.
    constexpr uint64_t kLow = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (((w - kLow) | w) & kHigh) break;
    }
    while (i < n) {
        const uint8_t c = p[i];
        if (c == 0) return true;
        if (c < 0x80) {
            ++i;
        } else if (c < 0xE0) {
            i += 2;
        } else if (c < 0xEF) {
            i += 3;  // no noncharacter begins with E0 to EE
        } else {
            const UTF8Sequence seq = readUTF8(p + i, n - i);
            if (isNoncharacter(seq.codePoint)) return true;
            i += seq.length;
        }
    }
    return false;
}

// What one pass over the input's minus signs tells: whether it holds a "-0" number
// token (4), and whether a negative exponent, one way a number may underflow (5).
struct SimdjsonMinusSigns {
    bool negativeZero = false;
    bool negativeExponent = false;
};

SimdjsonMinusSigns simdjsonMinusSignsOf(const char* bytes, size_t length) {
    SimdjsonMinusSigns found;
    const char* end = bytes + length;
    for (const char* p = static_cast<const char*>(std::memchr(bytes, '-', length)); p;
         p = static_cast<const char*>(std::memchr(p + 1, '-', static_cast<size_t>(end - p - 1)))) {
        if (p > bytes && (p[-1] == 'e' || p[-1] == 'E')) found.negativeExponent = true;
        if (end - p < 2 || p[1] != '0') continue;
        if (end - p == 2) {
            found.negativeZero = true;
            return found;
        }
        switch (p[2]) {
            case ',':
            case ']':
            case '}':
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                found.negativeZero = true;
                return found;
            default:
                break;
        }
    }
    return found;
}

// Whether the input holds a run of 300 zeros, the other way a number may underflow (5):
// 0.000...1 with enough zeros needs no exponent. Such a run covers a multiple of 256,
// so only those bytes are looked at first.
bool simdjsonInputHasLongRunOfZeros(std::string_view input) {
    constexpr size_t kRun = 300, kStride = 256;
    const char* p = input.data();
    const size_t n = input.size();
    for (size_t i = 0; i < n; i += kStride) {
        if (p[i] != '0') continue;
        size_t begin = i, end = i + 1;
        while (begin > 0 && p[begin - 1] == '0') --begin;
        while (end < n && p[end] == '0') ++end;
        if (end - begin >= kRun) return true;
    }
    return false;
}

// Builds the tree from simdjson's tape, the document in 64-bit words: a word's top
// byte is its kind, the rest its payload. "[" and "{" carry the index one past their
// closing word in the low 32 bits and the member count (saturating at 0xFFFFFF) in the
// next 24; a string's payload is the offset of its length (32 bits) and bytes in the
// string buffer; "l", "u" and "d" are followed by a word with the value; "t", "f" and
// "n" stand alone. An object's members are key words each followed by their value.
class SimdjsonTreeBuilder {
public:
    SimdjsonTreeBuilder(std::string_view input, bool negativeExponent,
                        const simdjson::dom::document& document, bool mutableContainers,
                        TokenCache& cache)
        : input_(input),
          tape_(document.tape.get()),
          strings_(document.string_buf.get()),
          mutable_(mutableContainers),
          cache_(cache),
          negativeExponent_(negativeExponent) {}

    bool declined() const { return declined_; }

    // The tree of the root value (the word after the tape's root word).
    VZSDKJNObject build() {
        size_t at = 1;
        return value(at, 1);
    }

private:
    static constexpr uint64_t kPayload = 0x00FFFFFFFFFFFFFFULL;
    static constexpr uint32_t kSaturatedCount = 0xFFFFFF;
    static char kindOf(uint64_t word) { return static_cast<char>(word >> 56); }
    // The index one past the value at, and past its members.
    size_t after(size_t at) const {
        switch (kindOf(tape_[at])) {
            case '[':
            case '{':
                return static_cast<uint32_t>(tape_[at]);
            case 'l':
            case 'u':
            case 'd':
                return at + 2;
            default:
                return at + 1;
        }
    }
    // The member count of the container whose first member is at and whose closing
    // word is at end, for counts simdjson's word cannot hold.
    size_t countMembers(size_t at, size_t end, bool object) const {
        size_t count = 0;
        while (at < end) {
            if (object) ++at;  // the key
            at = after(at);
            ++count;
        }
        return count;
    }
    std::string_view stringAt(size_t at) const {
        const uint8_t* p = strings_ + (tape_[at] & kPayload);
        uint32_t length;
        std::memcpy(&length, p, sizeof length);
        return {reinterpret_cast<const char*>(p + sizeof length), length};
    }
    template <class T>
    T valueAfter(size_t at) const {
        T v;
        std::memcpy(&v, &tape_[at + 1], sizeof v);
        return v;
    }

    // The value at; at moves past it. Inline (into the member loop, and into array()):
    // most values of records are scalars, and a call per value costs more than making one.
    [[gnu::always_inline]] VZSDKJNObject value(size_t& at, size_t depth) {
        const uint64_t word = tape_[at];
        switch (kindOf(word)) {
            case '[':
                return array(at, depth);
            case '{':
                return object(at, depth);
            case '"':
                return string(stringAt(at++));
            case 'l':
                at += 2;
                return VZSDKJNObject::numberWithLongLong(valueAfter<int64_t>(at - 2));
            case 'u':
                at += 2;
                return VZSDKJNObject::numberWithUnsignedLongLong(valueAfter<uint64_t>(at - 2));
            case 'd': {
                at += 2;
                const double d = valueAfter<double>(at - 2);
                if (std::fabs(d) < DBL_MIN && (d != 0 || mayUnderflow())) return decline();
                return VZSDKJNObject::numberWithDouble(d);
            }
            case 't':
                ++at;
                return VZSDKJNObject::numberWithBool(true);
            case 'f':
                ++at;
                return VZSDKJNObject::numberWithBool(false);
            case 'n':
                ++at;
                return VZSDKJNObject::null();
            default:
                return decline();
        }
    }

    VZSDKJNObject array(size_t& at, size_t depth) {
        if (depth > kVZSDKJNMaxDepth) return decline();
        const uint64_t word = tape_[at];
        const size_t end = static_cast<uint32_t>(word) - 1;  // the closing word
        size_t count = (word >> 32) & kSaturatedCount;
        ++at;
        if (count == kSaturatedCount) count = countMembers(at, end, false);
        VZSDKJNObject* slots;
        VZSDKJNObject made = Maker::array(count, mutable_, slots);
        for (size_t i = 0; i < count; ++i) {
            VZSDKJNObject element = value(at, depth + 1);
            if (declined_) return {};
            (slots++)->swap(element);  // into a nil slot: nothing to release
        }
        at = end + 1;
        return made;
    }

    VZSDKJNObject object(size_t& at, size_t depth) {
        if (depth > kVZSDKJNMaxDepth) return decline();
        const uint64_t word = tape_[at];
        const size_t end = static_cast<uint32_t>(word) - 1;
        size_t count = (word >> 32) & kSaturatedCount;
        ++at;
        if (count == kSaturatedCount) count = countMembers(at, end, true);
        const auto capacity = VZSDKJNDictionary::capacityForCount(count);
        if (!capacity) return decline();
        VZSDKJNDictionary* dictionary;
        VZSDKJNObject made = Maker::dictionary(*capacity, mutable_, dictionary);
        DepthMemo& memo = memoAt(depth);
        const size_t remembered = std::min(count, kRememberedMembers);
        if (memo.keys.size() < remembered) memo.keys.resize(remembered);
        // Members are placed where the previous object put them while its keys and
        // capacity repeat (see DepthMemo).
        size_t replayable = memo.capacity == *capacity ? memo.placedInOrder : 0;
        size_t placedInOrder = 0;
        bool inOrder = true;
        for (size_t index = 0; index < count; ++index) {
            if (index >= remembered) {
                if (!unrememberedMember(*dictionary, at, depth)) return {};
                continue;
            }
            KeyMemo& keyMemo = memo.keys[index];
            bool same;
            VZSDKJNObject key = keyFor(keyMemo, stringAt(at++), same);
            if (declined_) return {};
            VZSDKJNObject member = memberValue(keyMemo.value, at, depth);
            if (declined_) return {};
            if (same && index < replayable) {
                Maker::addAt(*dictionary, keyMemo.dictionarySlot, std::move(key),
                             std::move(member));
            } else {
                replayable = 0;
                const uint64_t hash = Maker::stringOf(key)->hash();
                bool replaced;
                keyMemo.dictionarySlot =
                    Maker::add(*dictionary, std::move(key), hash, std::move(member), &replaced);
                if (replaced || keyMemo.dictionarySlot == *capacity) inOrder = false;
            }
            if (inOrder) placedInOrder = index + 1;
        }
        at = end + 1;
        memo.capacity = *capacity;
        memo.placedInOrder = placedInOrder;
        return made;
    }

    VZSDKJNObject decline() {
        declined_ = true;
        return {};
    }
    VZSDKJNObject string(std::string_view s) {
        if (simdjsonStringIsRefused(s)) return decline();
        return cache_.string(s.data(), s.size());
    }
    // A member past the first kRememberedMembers of its object, added as the scanner
    // adds it; false when declined.
    bool unrememberedMember(VZSDKJNDictionary& dictionary, size_t& at, size_t depth) {
        const std::string_view bytes = stringAt(at++);
        if (simdjsonStringIsRefused(bytes)) {
            decline();
            return false;
        }
        VZSDKJNObject key = cache_.string(bytes.data(), bytes.size());
        VZSDKJNObject member = value(at, depth + 1);
        if (declined_) return false;
        const uint64_t hash = Maker::stringOf(key)->hash();
        Maker::add(dictionary, std::move(key), hash, std::move(member));
        return true;
    }
    // What the builder remembers of the previous object at one depth. Records of one
    // array repeat their keys in one order, so the key at an index most often has the
    // bytes of the previous object's key at that index. While the cache still holds
    // that string it is the one a lookup would give (TokenCache (5)), and it is shared
    // without hashing the bytes again. And while the keys so far have the previous
    // object's bytes and the capacity is the same, each key goes to the slot it went to
    // there: the table is in the same state. That holds for the first placedInOrder
    // keys, those added before any duplicate key took another's place (which may move
    // keys).
    // And the string value of the previous object's member at that index: the same
    // bytes again are shared from the slot they went to while it still holds them
    // (TokenCache (5)); other bytes most often begin as they did (the addresses of one
    // server, dates of one form), and their hash goes on from the state it had at the
    // end of that common beginning. The states are kept at every kHashStride bytes of
    // the first kHashStride * kHashStates. The memo keeps where the bytes lie in
    // simdjson's document, which outlives the builder, rather than a reference to the
    // string (an atomic increment per value costs more) or a copy.
    static constexpr size_t kRememberedMembers = 128;  // records rarely have more keys
    static constexpr size_t kHashStride = 8;
    static constexpr size_t kHashStates = 32;
    struct ValueMemo {
        bool known = false;      // whether a non-empty string value was seen
        std::string_view bytes;  // its bytes, in the document's string buffer
        uint64_t hash = 0;       // of the bytes
        uint32_t cacheSlot = TokenCache::kNoSlot;
        size_t states = 0;  // valid entries of hashStates
        uint64_t hashStates[kHashStates + 1];  // [i]: the hash after i * kHashStride bytes
    };
    struct KeyMemo {
        VZSDKJNObject key;  // held, so its bytes can be compared after the cache let go
        // Its bytes, and the first and last 8 of them (4 when it is shorter than 8):
        // most keys are compared without reading the string.
        std::string_view bytes;
        uint64_t head = 0, tail = 0;
        void remember(VZSDKJNObject made) {
            key = std::move(made);
            bytes = key.stringValue();
            const size_t n = bytes.size();
            head = tail = 0;
            if (n >= 8) {
                std::memcpy(&head, bytes.data(), 8);
                std::memcpy(&tail, bytes.data() + n - 8, 8);
            } else if (n >= 4) {
                std::memcpy(&head, bytes.data(), 4);
                std::memcpy(&tail, bytes.data() + n - 4, 4);
            }
        }
        // Whether other has the key's bytes.
        bool sameKey(std::string_view other) const {
            const size_t n = other.size();
            if (!key || n != bytes.size()) return false;
            const char* q = other.data();
            if (n >= 8) {
                uint64_t first, last;
                std::memcpy(&first, q, 8);
                std::memcpy(&last, q + n - 8, 8);
                if (first != head || last != tail) return false;
                return n <= 16 || sameBytes(bytes.substr(8, n - 16), other.substr(8, n - 16));
            }
            if (n >= 4) {
                uint32_t first, last;
                std::memcpy(&first, q, 4);
                std::memcpy(&last, q + n - 4, 4);
                return first == head && last == tail;
            }
            return sameBytes(bytes, other);
        }
        uint32_t cacheSlot = TokenCache::kNoSlot;
        size_t dictionarySlot = 0;
        ValueMemo value;
    };
    struct DepthMemo {
        std::vector<KeyMemo> keys;
        size_t capacity = 0;
        size_t placedInOrder = 0;
    };
    DepthMemo& memoAt(size_t depth) {
        if (memos_.size() <= depth) memos_.resize(depth + 1);
        return memos_[depth];
    }
    // The key of a member whose memo is known; same tells whether it has the bytes of
    // the previous object's key at that index. Inline: it runs for every member, and a
    // call's saving and restoring of registers costs about as much as its common path.
    [[gnu::always_inline]] VZSDKJNObject keyFor(KeyMemo& known, std::string_view bytes,
                                                bool& same) {
        same = known.sameKey(bytes);
        if (same) {
            const VZSDKJNString* string = Maker::stringOf(known.key);
            if (cache_.holds(known.cacheSlot, string)) return cache_.share(known.cacheSlot);
        } else if (simdjsonStringIsRefused(bytes)) {
            return decline();
        }
        uint32_t slot;
        VZSDKJNObject key = cache_.string(bytes.data(), bytes.size(), &slot);
        known.remember(key);
        known.cacheSlot = slot;
        return key;
    }
    // The value of a remembered member; at moves past it. Strings go through the
    // member's memo.
    [[gnu::always_inline]] VZSDKJNObject memberValue(ValueMemo& memo, size_t& at, size_t depth) {
        if (kindOf(tape_[at]) == '"') return memberString(memo, stringAt(at++));
        return value(at, depth + 1);
    }

    // The string object of a member's string value (see ValueMemo).
    VZSDKJNObject memberString(ValueMemo& memo, std::string_view bytes) {
        if (bytes.empty()) return cache_.string(bytes.data(), 0);
        size_t common = 0;
        if (memo.known) {
            common = commonPrefix(memo.bytes, bytes);
            if (common == bytes.size() && common == memo.bytes.size()) {
                if (cache_.holdsBytes(memo.cacheSlot, memo.hash, bytes))
                    return cache_.share(memo.cacheSlot);
                return remember(memo, bytes, memo.hash);  // checked before
            }
        }
        // Bytes the previous value shares were checked with it; a sequence that the end
        // of the common part cuts is checked whole.
        size_t checkFrom = common;
        while (checkFrom > 0 && checkFrom < bytes.size() &&
               (static_cast<uint8_t>(bytes[checkFrom]) & 0xC0) == 0x80)
            --checkFrom;
        if (checkFrom < bytes.size() && simdjsonStringIsRefused(bytes.substr(checkFrom)))
            return decline();
        size_t state = memo.known ? std::min(common / kHashStride, memo.states - 1) : 0;
        uint64_t hash = memo.known ? memo.hashStates[state] : VZSDKJNString::kHashSeed;
        memo.hashStates[0] = VZSDKJNString::kHashSeed;
        size_t at = state * kHashStride;
        while (state < kHashStates && at + kHashStride <= bytes.size()) {
            hash = VZSDKJNString::hashBytes(bytes.data() + at, kHashStride, hash);
            at += kHashStride;
            memo.hashStates[++state] = hash;
        }
        memo.states = state + 1;
        hash = VZSDKJNString::hashBytes(bytes.data() + at, bytes.size() - at, hash);
        memo.known = true;
        memo.bytes = bytes;
        memo.hash = hash;
        return remember(memo, bytes, hash);
    }
    VZSDKJNObject remember(ValueMemo& memo, std::string_view bytes, uint64_t hash) {
        uint32_t slot;
        VZSDKJNObject value = cache_.string(bytes.data(), bytes.size(), hash, &slot);
        memo.cacheSlot = slot;
        return value;
    }
    // The length of the longest common beginning of a and b.
    static size_t commonPrefix(std::string_view a, std::string_view b) {
        const size_t n = std::min(a.size(), b.size());
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return i + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
        }
        while (i < n && a[i] == b[i]) ++i;
        return i;
    }
    static bool sameBytes(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        const char* p = a.data();
        const char* q = b.data();
        const size_t n = a.size();
        // Words, the last one overlapping the one before where the length is no
        // multiple of the word: no byte loop for the short keys of records.
        auto same = [](const char* x, const char* y, auto word) {
            decltype(word) u, v;
            std::memcpy(&u, x, sizeof u);
            std::memcpy(&v, y, sizeof v);
            return u == v;
        };
        if (n >= 8) {
            for (size_t i = 0; i + 8 < n; i += 8)
                if (!same(p + i, q + i, uint64_t())) return false;
            return same(p + n - 8, q + n - 8, uint64_t());
        }
        if (n >= 4) return same(p, q, uint32_t()) && same(p + n - 4, q + n - 4, uint32_t());
        for (size_t i = 0; i < n; ++i)
            if (p[i] != q[i]) return false;
        return true;
    }
    bool mayUnderflow() {
        if (underflow_ == Unknown)
            underflow_ = negativeExponent_ || simdjsonInputHasLongRunOfZeros(input_) ? Yes : No;
        return underflow_ == Yes;
    }

    std::string_view input_;
    const uint64_t* tape_;
    const uint8_t* strings_;
    bool mutable_;
    TokenCache& cache_;
    bool declined_ = false;
    bool negativeExponent_;
    enum { Unknown, Yes, No } underflow_ = Unknown;
    std::deque<DepthMemo> memos_;  // per depth; growing keeps references to the others
};

bool readWithSimdjson(const char* bytes, size_t length, bool mutableContainers, TokenCache& cache,
                      VZSDKJNObject& root) {
    size_t first = 0;
    while (first < length && (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\n' ||
                              bytes[first] == '\r'))
        ++first;
    if (first == length || (bytes[first] != '[' && bytes[first] != '{')) return false;  // (1)
    const SimdjsonMinusSigns minusSigns = simdjsonMinusSignsOf(bytes, length);
    if (minusSigns.negativeZero) return false;  // (4)

    // A small input's parser is the thread's (7), a large one's the process's (8).
    thread_local simdjson::dom::parser threadParser;
    std::unique_ptr<simdjson::dom::parser> large;
    if (length >= kThreadParserInput) {
        large = takeKeptParser();
        if (!large) large = std::make_unique<simdjson::dom::parser>();
    }
    simdjson::dom::parser& parser = large ? *large : threadParser;
    // Its depth limit is above ours, so that the builder's check (6) is the one that counts.
    constexpr size_t kParserDepth = kVZSDKJNMaxDepth + 2;
    if (parser.max_depth() != kParserDepth &&
        parser.allocate(std::max<size_t>(length, 4096), kParserDepth) != simdjson::SUCCESS)
        return false;
    simdjson::dom::element element;
    bool decided = false;
    if (parser.parse(bytes, length).get(element) == simdjson::SUCCESS) {  // (2)
        SimdjsonTreeBuilder builder(std::string_view(bytes, length), minusSigns.negativeExponent,
                                    parser.doc, mutableContainers, cache);
        VZSDKJNObject made = builder.build();
        if (!builder.declined()) {
            root = std::move(made);
            decided = true;
        }
    }
    if (large && length <= kKeptParserInput) keepParser(std::move(large));
    return decided;
}

size_t keptLargeParserCapacity() {
    KeptParser& kept = keptParser();
    std::lock_guard lock(kept.mutex);
    return kept.parser ? kept.parser->capacity() : 0;
}

}  // namespace vzsdkjn
