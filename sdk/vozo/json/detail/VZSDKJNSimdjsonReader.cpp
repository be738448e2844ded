// The strict reading through simdjson. simdjson checks the grammar, UTF-8 and the
// escapes; this file builds the tree from its document and declines, leaving the
// input to the scanner, wherever simdjson's verdict or reading may differ from the
// scanner's:
//  (1) the first token is not "[" or "{" (the scanner reports the top-level errors);
//  (2) simdjson refuses the input (the scanner decides, and may accept it: its error
//      texts and positions are the ones reported);
//  (3) a string holds U+0000 or a noncharacter, which simdjson lets through (its
//      strings are checked only when the input holds a byte that may begin one);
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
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
// that they are well-formed UTF-8. Every noncharacter's sequence begins with EF or
// F0 to F4, bytes that only ever begin a sequence, so only a zero byte or a byte of
// EF and above needs a look: eight bytes at a time are passed over while they hold
// neither, whatever characters they cut.
bool simdjsonStringIsRefused(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kFrom6F = 0x1111111111111111ULL;
    for (;;) {
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            const uint64_t zero = (w - kOnes) & ~w & kHigh;               // a byte 00
            const uint64_t fromEF = ((w & kLow7) + kFrom6F) & w & kHigh;  // a byte EF-FF
            if (zero | fromEF) break;
        }
        // The word with a byte to look at, or the last bytes, one by one.
        const size_t stop = std::min(n, i + 8);
        if (i >= stop) return false;
        while (i < stop) {
            const uint8_t c = p[i];
            if (c == 0) return true;
            if (c < 0xEF) {
                ++i;
                continue;
            }
            const UTF8Sequence seq = readUTF8(p + i, n - i);
            if (isNoncharacter(seq.codePoint)) return true;
            i += seq.length;
        }
    }
}

// Whether the input may hold a string that simdjsonStringIsRefused refuses (3): a
// decoded zero byte or noncharacter comes from a raw byte 00, a byte of EF and above
// (every noncharacter's sequence begins with one), or an escape. Input with none of
// them, as most replies are (CJK text is E3 to E9), needs no check of its strings.
// Sixteen bytes at a time with SSE2, which every x86-64 processor has.
bool simdjsonInputMayHoldRefusedStrings(std::string_view input) {
    const auto* p = reinterpret_cast<const uint8_t*>(input.data());
    const size_t n = input.size();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i fromEF = _mm_set1_epi8(static_cast<char>(0xEF));
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i zero = _mm_setzero_si128();
    auto suspect = [&](const uint8_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, fromEF), v), _mm_cmpeq_epi8(v, backslash)),
            _mm_cmpeq_epi8(v, zero));
    };
    for (; i + 64 <= n; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(suspect(p + i), suspect(p + i + 16)),
                                         _mm_or_si128(suspect(p + i + 32), suspect(p + i + 48)));
        if (_mm_movemask_epi8(any)) return true;
    }
#endif
    for (; i < n; ++i)
        if (p[i] == 0 || p[i] >= 0xEF || p[i] == '\\') return true;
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
          checkStrings_(simdjsonInputMayHoldRefusedStrings(input)),
          tape_(document.tape.get()),
          strings_(document.string_buf.get()),
          mutable_(mutableContainers),
          cache_(cache),
          negativeExponent_(negativeExponent) {}

    ~SimdjsonTreeBuilder() { closeTables(); }
    SimdjsonTreeBuilder(const SimdjsonTreeBuilder&) = delete;
    SimdjsonTreeBuilder& operator=(const SimdjsonTreeBuilder&) = delete;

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

    // The value at; at moves past it. Inline (into the member loop, and into array()):
    // most values of records are scalars, and a call per value costs more than making one.
    [[gnu::always_inline]] VZSDKJNObject value(size_t& at, size_t depth) {
        const char kind = kindOf(tape_[at]);
        if (kind == '"') return string(stringAt(at++));
        if (kind == '{') return object(at, depth);
        if (kind == '[') return array(at, depth);
        return scalar(at);
    }
    // A number, boolean or null: its kind, payload and size on the tape come from a table
    // and conditional moves rather than a branch per kind, as records mix them in any
    // order. Anything else on the tape is declined.
    struct ScalarWord {
        VZSDKJNObject::Kind kind;
        uint8_t words;    // on the tape: 2 for numbers, whose value is the next word
        uint8_t boolean;  // the payload of "t" and "f"
    };
    static constexpr char kFirstScalar = 'd', kLastScalar = 'u';
    static constexpr auto kScalarWords = [] {
        using Kind = VZSDKJNObject::Kind;
        std::array<ScalarWord, kLastScalar - kFirstScalar + 1> table{};
        for (ScalarWord& entry : table) entry = {Kind::Nil, 1, 0};
        table['d' - kFirstScalar] = {Kind::Double, 2, 0};
        table['f' - kFirstScalar] = {Kind::Boolean, 1, 0};
        table['l' - kFirstScalar] = {Kind::SignedInteger, 2, 0};
        table['n' - kFirstScalar] = {Kind::Null, 1, 0};
        table['t' - kFirstScalar] = {Kind::Boolean, 1, 1};
        table['u' - kFirstScalar] = {Kind::UnsignedInteger, 2, 0};
        return table;
    }();
    [[gnu::always_inline]] VZSDKJNObject scalar(size_t& at) {
        const auto index = static_cast<uint8_t>(kindOf(tape_[at]) - kFirstScalar);
        if (index >= kScalarWords.size()) return decline();
        const ScalarWord entry = kScalarWords[index];
        // The word after is always on the tape: the root's closing word ends it.
        const uint64_t bits = entry.words == 2 ? tape_[at + 1] : entry.boolean;
        VZSDKJNObject::Kind kind = entry.kind;
        // An unsigned value that fits a signed one is signed (numberWithUnsignedLongLong).
        if (kind == VZSDKJNObject::Kind::UnsignedInteger && bits <= uint64_t(INT64_MAX))
            kind = VZSDKJNObject::Kind::SignedInteger;
        at += entry.words;
        if (kind == VZSDKJNObject::Kind::Double) {
            double d;
            std::memcpy(&d, &bits, sizeof d);
            if (std::fabs(d) < DBL_MIN && (d != 0 || mayUnderflow())) return decline();
        } else if (kind == VZSDKJNObject::Kind::Nil) {
            return decline();
        }
        return Maker::scalar(kind, bits);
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
        VZSDKJNObject made = newDictionary(*capacity, dictionary);
        // The table's empty slots while only new keys go in (FreeSlots).
        FreeSlots free(*capacity <= FreeSlots::kMost ? *capacity : 0);
        bool tracked = *capacity <= FreeSlots::kMost;
        const uint32_t serial = ++objects_;
        for (size_t index = 0; index < count; ++index) {
            const std::string_view bytes = stringAt(at++);
            KeyEntry& entry = entryFor(bytes);
            VZSDKJNObject key = keyFor(entry, bytes);
            if (declined_) return {};
            // Whether an equal key may have come before in this object (see KeyEntry);
            // the entry is let go of before the value, whose objects may take its place.
            const bool maybeRepeated = entry.object >= serial;
            entry.object = serial;
            size_t home = entry.home;
            if (entry.homeCapacity != *capacity) {
                home = entry.hash % *capacity;
                entry.home = static_cast<uint32_t>(home);
                entry.homeCapacity = static_cast<uint32_t>(*capacity);
            }
            const uint64_t hash = entry.hash;
            VZSDKJNObject member = kindOf(tape_[at]) == '"'
                                       ? memberString(valueOf(entry), stringAt(at++))
                                       : value(at, depth + 1);
            if (declined_) return {};
            if (maybeRepeated || forgottenObject_ >= serial) {
                bool replaced;
                Maker::add(*dictionary, std::move(key), hash, std::move(member), &replaced);
                if (replaced) dropped_ = true;  // (5)
                tracked = false;                // a replacement may have moved other keys
            } else if (tracked) {
                Maker::addAt(*dictionary, free.takeFrom(home), std::move(key), std::move(member));
            } else {
                Maker::addNew(*dictionary, home, std::move(key), std::move(member));
            }
        }
        at = end + 1;
        return made;
    }

    // The empty slots of a table of at most kMost slots being filled, as bits: the first
    // one at or after a new key's home, wrapping around, is where the dictionary puts it
    // (VZSDKJNDictionary (1)), found without a probe per slot; the probes of records
    // whose keys come in varying order go wrong often.
    struct FreeSlots {
        static constexpr size_t kMost = 128;
        uint64_t words[2];
        explicit FreeSlots(size_t capacity) {
            constexpr uint64_t kAll = ~uint64_t(0);
            words[0] = capacity >= 64 ? kAll : (uint64_t(1) << capacity) - 1;
            words[1] = capacity >= 128 ? kAll
                       : capacity > 64 ? (uint64_t(1) << (capacity - 64)) - 1
                                       : 0;
        }
        // Takes that slot; the table has an empty one.
        size_t takeFrom(size_t home) {
            constexpr uint64_t kAll = ~uint64_t(0);
            const uint64_t low = home < 64 ? words[0] & (kAll << home) : 0;
            const uint64_t high = words[1] & (home < 64 ? kAll : kAll << (home - 64));
            size_t slot;
            if (low)
                slot = static_cast<size_t>(std::countr_zero(low));
            else if (high)
                slot = 64 + static_cast<size_t>(std::countr_zero(high));
            else if (words[0])
                slot = static_cast<size_t>(std::countr_zero(words[0]));
            else
                slot = 64 + static_cast<size_t>(std::countr_zero(words[1]));
            words[slot / 64] &= ~(uint64_t(1) << (slot % 64));
            return slot;
        }
    };

    // A new dictionary carved from the builder's open block of dictionaries, as the
    // token cache carves strings (StringBlock): a reply's records cost no allocation each,
    // and are freed together. Too large a one is allocated on its own.
    VZSDKJNObject newDictionary(size_t capacity, VZSDKJNDictionary*& dictionary) {
        return Maker::dictionary(capacity, mutable_, dictionary,
                                 tables_.forCarving(Maker::dictionaryFootprint(capacity)));
    }
    void closeTables() { tables_.close(); }

    VZSDKJNObject decline() {
        declined_ = true;
        return {};
    }
    // Whether the decoded string is one the scanner refuses (3).
    bool refused(std::string_view s) const { return checkStrings_ && simdjsonStringIsRefused(s); }
    VZSDKJNObject string(std::string_view s) {
        if (refused(s)) return decline();
        return cache_.string(s.data(), s.size());
    }
    // What the builder remembers of a key, whichever object and place it was met in: a
    // small table of recent keys by their bytes, so that keys repeated in any order (the
    // records of one array, the nested records of a timeline) are neither checked nor
    // hashed again, and most of them are compared without reading the string.
    //  (1) An entry's bytes lie in simdjson's document, which outlives the builder; it
    //      holds no reference to the string. While the cache's slot still holds a string
    //      of those bytes, that string is what a lookup would give (TokenCache (5)).
    //  (2) object is the serial number of the last object whose key it was. Serials grow
    //      in the order objects begin, so one at or above the serial of the object being
    //      built is its own or that of an object nested in it. A key whose entry carries
    //      such a serial may repeat an earlier member and is added as the scanner adds it
    //      (an equal key replaces the earlier); any other goes straight into the first
    //      free slot from its home, unless an entry with such a serial was taken for
    //      other bytes meanwhile: forgottenObject_ remembers the highest serial so
    //      forgotten.
    //  (3) value: the string value of the key's last member. The same bytes again are
    //      shared from the slot they went to while it still holds them (TokenCache (5)).
    //      Other bytes are checked (3 above) only from where they part from those: the
    //      common beginning was checked with them.
    //  (4) The table has kKeyEntries entries in pairs: the bytes map to a pair, and a key
    //      new to it takes the entry of the pair last used for an earlier object. It is
    //      the thread's, kept across parses (an entry of an earlier parse reads as
    //      empty), so a small reply costs no table of its own.
    //  (5) Entries and value memos know the string their slot of the cache held, and a
    //      slot still holding that very string gives it without comparing bytes: every
    //      string this parse met is in its tree, alive, so no other string can have
    //      taken its address. Only a repeated key, which takes the place of the earlier
    //      member, may free strings before the tree is done; from then on the bytes are
    //      compared.
    static constexpr size_t kKeyEntries = 512;
    struct ValueMemo {
        bool known = false;      // whether a non-empty string value was seen
        std::string_view bytes;  // its bytes, in the document's string buffer
        uint64_t place = 0;      // TokenCache::placeHash of the bytes
        uint32_t cacheSlot = TokenCache::kNoSlot;
        const VZSDKJNString* string = nullptr;  // that slot's string then (5)
    };
    // The key's bytes as two words and its length: the first 8 bytes (only those of the
    // key, the rest zero, when it is shorter) and the last 8 (zero when it is shorter
    // than 8). Keys of up to 16 bytes are wholly in them. simdjson's string buffer has
    // room past every string (its padding), so 8 bytes are read from each string's start
    // whatever its length: no branch on the length, which varies from key to key.
    struct KeyWords {
        uint64_t head = 0, tail = 0;
        uint32_t length = 0;
    };
    static KeyWords keyWords(std::string_view bytes) {
        KeyWords words;
        const size_t n = bytes.size();
        const char* p = bytes.data();
        words.length = static_cast<uint32_t>(n);  // the input is far below 4 GB
        uint64_t head, tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + std::max<size_t>(n, 8) - 8, 8);
        const bool whole = n >= 8;
        words.head = whole ? head : head & ((uint64_t(1) << (8 * (n & 7))) - 1);
        words.tail = whole ? tail : 0;
        return words;
    }
    // One cache line. Object serials fit 32 bits: an object takes two bytes of input at
    // the least, and the input is at most NSJSONSerialization::kMaxBytes.
    struct alignas(64) KeyEntry {
        uint64_t head = 0, tail = 0;  // KeyWords of the bytes
        const char* data = nullptr;   // the bytes, in the document's string buffer
        uint64_t hash = 0;
        const VZSDKJNString* string = nullptr;  // the string of cacheSlot then (5)
        uint32_t length = 0;
        uint32_t parse = 0;         // the builder that filled it: of another, it is empty (4)
        uint32_t object = 0;        // (2)
        uint32_t homeCapacity = 0;  // the capacity home was worked out for
        uint32_t home = 0;          // hash modulo homeCapacity
        uint16_t cacheSlot = TokenCache::kNoSlot;
        bool known = false;  // whether hash, cacheSlot and string are the bytes'
    };
    static_assert(sizeof(KeyEntry) == 64 && TokenCache::kNoSlot <= UINT16_MAX);
    // The entry's value memo (3), kept in a table of its own beside the entries: the
    // entries, read for every member, stay small enough for the processor's first cache.
    ValueMemo& valueOf(const KeyEntry& entry) { return values_[&entry - entries_]; }
    // The entry of the key's bytes: the one that has them, else the one they map to,
    // emptied for them (known false).
    [[gnu::always_inline]] KeyEntry& entryFor(std::string_view bytes) {
        const KeyWords words = keyWords(bytes);
        const uint64_t mixed = (words.head ^ words.length) * 0x9E3779B97F4A7C15ULL +
                               words.tail * 0xC2B2AE3D27D4EB4FULL;
        static_assert(kKeyEntries == 512);
        KeyEntry* pair = &entries_[(mixed >> 56) * 2];
        auto holds = [&](const KeyEntry& entry) {
            return entry.parse == parse_ && entry.head == words.head && entry.tail == words.tail &&
                   entry.length == words.length &&
                   (words.length <= 16 ||
                    sameBytes(std::string_view(entry.data, entry.length), bytes));
        };
        if (holds(pair[0])) return pair[0];
        if (holds(pair[1])) return pair[1];
        // An entry of an earlier parse has object 0 (4).
        auto objectOf = [&](const KeyEntry& entry) -> uint32_t {
            return entry.parse == parse_ ? entry.object : 0;
        };
        KeyEntry& entry = objectOf(pair[0]) <= objectOf(pair[1]) ? pair[0] : pair[1];
        if (objectOf(entry) > forgottenObject_) forgottenObject_ = entry.object;  // (2)
        entry.parse = parse_;
        entry.head = words.head;
        entry.tail = words.tail;
        entry.length = words.length;
        entry.data = bytes.data();
        entry.known = false;
        entry.cacheSlot = TokenCache::kNoSlot;
        entry.object = 0;
        entry.homeCapacity = 0;
        valueOf(entry).known = false;
        return entry;
    }
    // The key of the entry's bytes. Inline: it runs for every member, and a call's
    // saving and restoring of registers costs about as much as its common path.
    [[gnu::always_inline]] VZSDKJNObject keyFor(KeyEntry& entry, std::string_view bytes) {
        if (bytes.empty()) {
            entry.known = true;
            entry.hash = VZSDKJNString::kHashSeed;
            return cache_.string(bytes.data(), 0);
        }
        if (entry.known) {
            if (dropped_ ? cache_.holdsBytes(entry.cacheSlot, bytes)
                         : cache_.holds(entry.cacheSlot, entry.string))
                return cache_.share(entry.cacheSlot);
        } else {
            if (refused(bytes)) return decline();
            entry.hash = VZSDKJNString::hashBytes(bytes.data(), bytes.size());
            entry.known = true;
        }
        uint32_t slot;
        VZSDKJNObject key =
            cache_.string(bytes.data(), bytes.size(),
                          TokenCache::placeHash(bytes.data(), bytes.size()), entry.hash, &slot);
        entry.cacheSlot = static_cast<uint16_t>(slot);
        entry.string = Maker::stringOf(key);
        return key;
    }
    // The string object of a member's string value (see ValueMemo). Its hash is left
    // to be worked out when asked for (TokenCache (1)): most values are never a key.
    VZSDKJNObject memberString(ValueMemo& memo, std::string_view bytes) {
        if (bytes.empty()) return cache_.string(bytes.data(), 0);
        if (memo.known && sameBytes(memo.bytes, bytes)) {
            if (dropped_ ? cache_.holdsBytes(memo.cacheSlot, bytes)
                         : cache_.holds(memo.cacheSlot, memo.string))
                return cache_.share(memo.cacheSlot);
            return remember(memo, bytes);  // checked before
        }
        if (checkStrings_) {
            // Bytes the previous value shares were checked with it; a sequence that the
            // end of the common part cuts is checked whole.
            size_t checkFrom = memo.known ? commonPrefix(memo.bytes, bytes) : 0;
            while (checkFrom > 0 && checkFrom < bytes.size() &&
                   (static_cast<uint8_t>(bytes[checkFrom]) & 0xC0) == 0x80)
                --checkFrom;
            if (checkFrom < bytes.size() && simdjsonStringIsRefused(bytes.substr(checkFrom)))
                return decline();
        }
        memo.known = true;
        memo.bytes = bytes;
        memo.place = TokenCache::placeHash(bytes.data(), bytes.size());
        return remember(memo, bytes);
    }
    VZSDKJNObject remember(ValueMemo& memo, std::string_view bytes) {
        uint32_t slot;
        VZSDKJNObject value = cache_.string(bytes.data(), bytes.size(), memo.place,
                                            VZSDKJNString::kHashUnknown, &slot);
        memo.cacheSlot = slot;
        memo.string = Maker::stringOf(value);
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
    bool checkStrings_;  // whether the input may hold a refused string at all (3)
    const uint64_t* tape_;
    const uint8_t* strings_;
    bool mutable_;
    TokenCache& cache_;
    bool declined_ = false;
    bool negativeExponent_;
    enum { Unknown, Yes, No } underflow_ = Unknown;
    // The thread's key table (4), and the number of this builder's parse on the thread.
    static KeyEntry* threadEntries() {
        thread_local std::unique_ptr<KeyEntry[]> entries(new KeyEntry[kKeyEntries]);
        return entries.get();
    }
    static ValueMemo* threadValues() {
        thread_local std::unique_ptr<ValueMemo[]> values(new ValueMemo[kKeyEntries]);
        return values.get();
    }
    // Numbers wrap after 2^32 parses: then every entry is emptied, and 0 is skipped.
    static uint32_t nextParse(KeyEntry* entries) {
        thread_local uint32_t parses = 0;
        if (++parses == 0) {
            for (size_t i = 0; i < kKeyEntries; ++i) entries[i].parse = 0;
            ++parses;
        }
        return parses;
    }
    KeyEntry* const entries_ = threadEntries();
    ValueMemo* const values_ = threadValues();
    const uint32_t parse_ = nextParse(entries_);
    uint32_t objects_ = 0;          // the serial number of the latest object begun
    uint32_t forgottenObject_ = 0;  // (2)
    bool dropped_ = false;          // whether a repeated key took an earlier one's place (5)
    OpenBlock tables_;              // the block new dictionaries are carved from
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
