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
//      the input has a negative exponent or a long run of zeros somewhere;
//  (6) nesting deeper than kVZSDKJNMaxDepth.
// simdjson's lone-surrogate escapes, integers beyond 64 bits and overflowing doubles
// are refusals already.
#include <simdjson.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/vozo/json/VZSDKJNDictionary.h"
#include "sdk/vozo/json/VZSDKJNError.h"
#include "sdk/vozo/json/detail/VZSDKJNMaker.h"
#include "sdk/vozo/json/detail/VZSDKJNReaders.h"
#include "sdk/vozo/json/detail/VZSDKJNTokenCache.h"
#include "sdk/vozo/json/detail/VZSDKJNUnicode.h"

namespace vzsdkjn {

// Documents at least this large leave simdjson's buffers to be freed after the parse,
// so one huge reply does not keep its memory for the life of the thread.
constexpr size_t kSimdjsonKeptCapacity = size_t(8) << 20;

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

// Whether the input holds a "-0" number token (4).
bool simdjsonInputHasNegativeZero(const char* bytes, size_t length) {
    const char* end = bytes + length;
    for (const char* p = static_cast<const char*>(std::memchr(bytes, '-', length)); p;
         p = static_cast<const char*>(std::memchr(p + 1, '-', static_cast<size_t>(end - p - 1)))) {
        if (end - p < 2 || p[1] != '0') continue;
        if (end - p == 2) return true;
        switch (p[2]) {
            case ',':
            case ']':
            case '}':
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                return true;
            default:
                break;
        }
    }
    return false;
}

// Whether some number of the input might underflow to zero (5): it has a negative
// exponent, or a run of 300 zeros (0.000...1 with enough zeros needs no exponent).
bool simdjsonInputMayUnderflow(std::string_view input) {
    const char* begin = input.data();
    const char* end = begin + input.size();
    for (const char* p = static_cast<const char*>(std::memchr(begin, '-', input.size())); p;
         p = static_cast<const char*>(std::memchr(p + 1, '-', static_cast<size_t>(end - p - 1))))
        if (p > begin && (p[-1] == 'e' || p[-1] == 'E')) return true;
    static const std::string kZeros(300, '0');
    return memmem(begin, input.size(), kZeros.data(), kZeros.size()) != nullptr;
}

class SimdjsonTreeBuilder {
public:
    SimdjsonTreeBuilder(std::string_view input, bool mutableContainers, TokenCache& cache)
        : input_(input), mutable_(mutableContainers), cache_(cache) {}

    bool declined() const { return declined_; }

    VZSDKJNObject build(simdjson::dom::element e, size_t depth) {
        using simdjson::dom::element_type;
        switch (e.type()) {
            case element_type::ARRAY: {
                if (depth > kVZSDKJNMaxDepth) return decline();
                const simdjson::dom::array array = e.get_array().value_unsafe();
                size_t count = array.size();
                if (count == 0xFFFFFF) {  // simdjson's count saturates there
                    count = 0;
                    for (auto it = array.begin(); it != array.end(); ++it) ++count;
                }
                VZSDKJNObject* slots;
                VZSDKJNObject made = Maker::array(count, mutable_, slots);
                for (simdjson::dom::element item : array) {
                    VZSDKJNObject element = build(item, depth + 1);
                    if (declined_) return {};
                    (slots++)->swap(element);  // into a nil slot: nothing to release
                }
                return made;
            }
            case element_type::OBJECT: {
                if (depth > kVZSDKJNMaxDepth) return decline();
                const simdjson::dom::object object = e.get_object().value_unsafe();
                size_t count = object.size();
                if (count == 0xFFFFFF) {
                    count = 0;
                    for (auto it = object.begin(); it != object.end(); ++it) ++count;
                }
                const auto capacity = VZSDKJNDictionary::capacityForCount(count);
                if (!capacity) return decline();
                VZSDKJNDictionary* dictionary;
                VZSDKJNObject made = Maker::dictionary(*capacity, mutable_, dictionary);
                DepthMemo& memo = memoAt(depth);
                // Members are placed where the previous object put them while its keys
                // and capacity repeat (see DepthMemo).
                size_t replayable = memo.capacity == *capacity ? memo.placedInOrder : 0;
                size_t placedInOrder = 0;
                bool inOrder = true;
                size_t index = 0;
                for (simdjson::dom::key_value_pair member : object) {
                    bool same;
                    VZSDKJNObject key = keyFor(memo, index, member.key, same);
                    if (declined_) return {};
                    VZSDKJNObject value = build(member.value, depth + 1);
                    if (declined_) return {};
                    KeyMemo& keyMemo = memo.keys[index];
                    const uint64_t hash = Maker::stringOf(key)->hash();
                    if (same && index < replayable) {
                        Maker::addAt(*dictionary, keyMemo.dictionarySlot, std::move(key), hash,
                                     std::move(value));
                    } else {
                        replayable = 0;
                        bool replaced;
                        keyMemo.dictionarySlot = Maker::add(*dictionary, std::move(key), hash,
                                                            std::move(value), &replaced);
                        if (replaced || keyMemo.dictionarySlot == *capacity) inOrder = false;
                    }
                    if (inOrder) placedInOrder = index + 1;
                    ++index;
                }
                memo.capacity = *capacity;
                memo.placedInOrder = placedInOrder;
                return made;
            }
            case element_type::STRING:
                return string(e.get_string().value_unsafe());
            case element_type::INT64:
                return VZSDKJNObject::numberWithLongLong(e.get_int64().value_unsafe());
            case element_type::UINT64:
                return VZSDKJNObject::numberWithUnsignedLongLong(e.get_uint64().value_unsafe());
            case element_type::DOUBLE: {
                const double d = e.get_double().value_unsafe();
                if (std::fabs(d) < DBL_MIN && (d != 0 || mayUnderflow())) return decline();
                return VZSDKJNObject::numberWithDouble(d);
            }
            case element_type::BOOL:
                return VZSDKJNObject::numberWithBool(e.get_bool().value_unsafe());
            case element_type::NULL_VALUE:
                return VZSDKJNObject::null();
        }
        return decline();
    }

private:
    VZSDKJNObject decline() {
        declined_ = true;
        return {};
    }
    VZSDKJNObject string(std::string_view s) {
        if (simdjsonStringIsRefused(s)) return decline();
        return cache_.string(s.data(), s.size());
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
    struct KeyMemo {
        VZSDKJNObject key;  // held, so its bytes can be compared after the cache let go
        uint32_t cacheSlot = TokenCache::kNoSlot;
        size_t dictionarySlot = 0;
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
    // The key at index of an object; same tells whether it has the bytes of the previous
    // object's key at that index.
    VZSDKJNObject keyFor(DepthMemo& memo, size_t index, std::string_view bytes, bool& same) {
        if (index >= memo.keys.size()) memo.keys.resize(index + 1);
        KeyMemo& known = memo.keys[index];
        same = known.key && sameBytes(known.key.stringValue(), bytes);
        if (same) {
            const VZSDKJNString* string = Maker::stringOf(known.key);
            if (cache_.holds(known.cacheSlot, string)) return cache_.share(known.cacheSlot);
        } else if (simdjsonStringIsRefused(bytes)) {
            return decline();
        }
        uint32_t slot;
        VZSDKJNObject key = cache_.string(bytes.data(), bytes.size(), &slot);
        known.key = key;
        known.cacheSlot = slot;
        return key;
    }
    static bool sameBytes(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        const char* p = a.data();
        const char* q = b.data();
        size_t n = a.size();
        for (; n >= 8; n -= 8, p += 8, q += 8) {
            uint64_t x, y;
            std::memcpy(&x, p, 8);
            std::memcpy(&y, q, 8);
            if (x != y) return false;
        }
        for (; n; --n)
            if (*p++ != *q++) return false;
        return true;
    }
    bool mayUnderflow() {
        if (underflow_ == Unknown) underflow_ = simdjsonInputMayUnderflow(input_) ? Yes : No;
        return underflow_ == Yes;
    }

    std::string_view input_;
    bool mutable_;
    TokenCache& cache_;
    bool declined_ = false;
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
    if (simdjsonInputHasNegativeZero(bytes, length)) return false;                      // (4)

    // One parser per thread keeps its buffers between parses. Its depth limit is above
    // ours, so that the builder's check (6) is the one that counts.
    thread_local simdjson::dom::parser parser;
    constexpr size_t kParserDepth = kVZSDKJNMaxDepth + 2;
    if (parser.max_depth() != kParserDepth &&
        parser.allocate(std::max<size_t>(length, 4096), kParserDepth) != simdjson::SUCCESS)
        return false;
    simdjson::dom::element element;
    bool decided = false;
    if (parser.parse(bytes, length).get(element) == simdjson::SUCCESS) {  // (2)
        SimdjsonTreeBuilder builder(std::string_view(bytes, length), mutableContainers, cache);
        VZSDKJNObject made = builder.build(element, 1);
        if (!builder.declined()) {
            root = std::move(made);
            decided = true;
        }
    }
    if (parser.capacity() >= kSimdjsonKeptCapacity) parser = simdjson::dom::parser();
    return decided;
}

}  // namespace vzsdkjn
