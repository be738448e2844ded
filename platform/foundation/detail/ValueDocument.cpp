#include "platform/foundation/detail/ValueDocument.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kPayload = 0x00FFFFFFFFFFFFFFULL;
constexpr uint32_t kSaturatedCount = 0xFFFFFF;
constexpr size_t kHeaderSize = 64;
// Dictionaries up to this size are searched key by key; larger ones get an index on
// their first lookup.
constexpr uint32_t kScanned = 8;

char kindOf(uint64_t word) { return static_cast<char>(word >> 56); }

// The blocks and the parser's documents of the last documents freed, on any thread, kept
// for the next documents read on any thread. A reply is often read on one thread and let go
// on another, so spares kept per thread would sit with the thread that never reads while
// the reading one faulted fresh memory in for every reply; and the reader is often at its
// next reply before the last one is let go, so two of each are kept, for the whole process.
// A spare far larger than the next document needs is not used for it (a small document
// kept for long would hold it); blocks above kMaxSpare, and parser documents for texts above
// kMaxSpareText (they take several times their text), are returned at once. Never
// destroyed: documents may be freed while the process exits.
constexpr size_t kMaxSpare = size_t(64) << 20;
constexpr size_t kMaxSpareText = size_t(32) << 20;
constexpr size_t kSpares = 2;
struct Spares {
    std::mutex mutex;
    struct Block {
        void* bytes = nullptr;
        size_t size = 0;
    };
    Block blocks[kSpares];  // guarded by mutex, as is parsed
    simdjson::dom::document parsed[kSpares];
};
Spares& spares() {
    static Spares* kept = new Spares;
    return *kept;
}

// Fresh buffers of a large document are faulted in page by page as the parse first writes
// them, a fault every 4 KB, which costs more than the parse itself on a machine where faults
// are dear (a virtual one). Buffers of kHugeFrom bytes and more are asked to be backed by
// huge pages where the system offers them on request (transparent huge pages in "madvise"
// mode): a fault every 2 MB. Only the whole huge pages inside the buffer are advised.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeFrom = size_t(4) << 20;
void adviseHugePages(void* bytes, size_t size) {
    if (size < kHugeFrom) return;
    const auto start = reinterpret_cast<uintptr_t>(bytes);
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (start + size) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Whether a spare of `capacity` suits a need of `size`: large enough, and not far larger.
bool suits(size_t capacity, size_t size) { return capacity >= size && capacity / 4 <= size; }

void* takeBlock(size_t size, size_t& actual) {
    Spares& s = spares();
    {
        std::lock_guard lock(s.mutex);
        Spares::Block* best = nullptr;
        for (auto& block : s.blocks)
            if (block.bytes && suits(block.size, size) && (!best || block.size < best->size))
                best = &block;
        if (best) {
            actual = best->size;
            return std::exchange(*best, Spares::Block()).bytes;
        }
    }
    void* block = std::malloc(size);
    if (!block) throw std::bad_alloc();
    adviseHugePages(block, size);
    actual = size;
    return block;
}

void giveBack(void* block, size_t size) {
    Spares::Block freed{block, size};
    if (size <= kMaxSpare) {
        Spares& s = spares();
        std::lock_guard lock(s.mutex);
        Spares::Block* smallest = &s.blocks[0];
        for (auto& kept : s.blocks)
            if (kept.size < smallest->size) smallest = &kept;
        // The smaller of the two is freed below, outside the lock.
        if (size > smallest->size) std::swap(freed, *smallest);
    }
    std::free(freed.bytes);
}

// A cheap fingerprint of a key: its length and its first and last eight bytes. Reads
// eight bytes from the key's start even when it is shorter, which the parser's string
// buffer allows (each string is followed by its terminator, more strings or padding).
uint64_t fingerprint(const char* p, uint32_t n) {
    uint64_t a, b = 0;
    std::memcpy(&a, p, 8);
    if (n >= 8) {
        std::memcpy(&b, p + n - 8, 8);
    } else {
        a &= n ? ~uint64_t(0) >> (64 - 8 * n) : 0;
    }
    uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ n;
    return h ^ (h >> 29);
}

struct TextBox : ValueDocument::Made {
    std::string text;
    explicit TextBox(std::string_view s) : text(s) {}
};
struct IndexBox : ValueDocument::Made {
    std::unique_ptr<uint32_t[]> slots;
};
struct ArrayBox : ValueDocument::Made {
    Value::Array array;
};
struct DictionaryBox : ValueDocument::Made {
    Value::Dictionary dictionary;
};

}  // namespace

// Builds the block's nodes from the tape; strings are views of the parser's buffer.
// The walk moves a pointer along the tape and keeps the tape, the string buffer and the
// document in locals: stores into the nodes could otherwise alias the builder's own
// fields, and every member would reload them (and the position) from memory.
class ValueDocumentBuilder {
public:
    ValueDocumentBuilder(ValueDocument* doc, const uint64_t* tape, const uint8_t* strings,
                         char* nodes)
        : doc_(doc), tape_(tape), strings_(reinterpret_cast<const char*>(strings)), next_(nodes) {}

    // Constructs the value at word in slot (a borrowing view for a string or container)
    // and returns the word after it.
    const uint64_t* place(Value* slot, const uint64_t* word) {
        switch (kindOf(*word)) {
            case '[':
                return array(slot, word);
            case '{':
                return dictionary(slot, word);
            default:
                return placeLeaf(slot, word, strings_, doc_);
        }
    }

private:
    using ArrayNode = Value::DocArrayNode;
    using DictionaryNode = Value::DocDictionaryNode;
    using Entry = DictionaryNode::Entry;
    static_assert(sizeof(ArrayNode) % alignof(Value) == 0);
    static_assert(sizeof(DictionaryNode) % alignof(Entry) == 0);

    // As place(), for the members of a container: leaves are made in the loop, only
    // containers recurse.
    [[gnu::always_inline]] inline const uint64_t* placeMember(Value* slot, const uint64_t* word,
                                                              const char* strings,
                                                              ValueDocument* doc) {
        const char kind = kindOf(*word);
        if (kind == '[' || kind == '{') return place(slot, word);
        return placeLeaf(slot, word, strings, doc);
    }

    // A value that is no container.
    [[gnu::always_inline]] static inline const uint64_t* placeLeaf(Value* slot,
                                                                   const uint64_t* word,
                                                                   const char* strings,
                                                                   ValueDocument* doc) {
        switch (kindOf(*word)) {
            case '"': {
                new (slot) Value(std::in_place_type<Value::DocString>, doc, string(strings, *word));
                return word + 1;
            }
            case 'l':
                new (slot) Value(number<int64_t>(word));
                return word + 2;
            case 'u':
                new (slot) Value(static_cast<double>(number<uint64_t>(word)));
                return word + 2;
            case 'd':
                new (slot) Value(number<double>(word));
                return word + 2;
            case 't':
                new (slot) Value(true);
                return word + 1;
            case 'f':
                new (slot) Value(false);
                return word + 1;
            default:
                new (slot) Value();
                return word + 1;
        }
    }

    void* allocate(size_t bytes) {
        void* p = next_;
        next_ += (bytes + 7) & ~size_t(7);
        return p;
    }
    // The number in the word after word.
    template <class T>
    static T number(const uint64_t* word) {
        T v;
        std::memcpy(&v, word + 1, sizeof v);
        return v;
    }
    // The bytes of the string of a string word (its length is read only when needed).
    static const char* string(const char* strings, uint64_t word) {
        return strings + (word & kPayload) + sizeof(uint32_t);
    }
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
    // The member count of a container too large for the count in its word.
    size_t countMembers(size_t at, size_t end, bool object) const {
        size_t count = 0;
        while (at < end) {
            if (object) ++at;
            at = after(at);
            ++count;
        }
        return count;
    }
    size_t count(const uint64_t* word, bool object) const {
        const size_t count = (*word >> 32) & kSaturatedCount;
        return count == kSaturatedCount ? countMembers(size_t(word - tape_) + 1,
                                                       static_cast<uint32_t>(*word) - 1, object)
                                        : count;
    }
    // The word after the container that opens at word.
    const uint64_t* end(const uint64_t* word) const { return tape_ + static_cast<uint32_t>(*word); }

    const uint64_t* array(Value* slot, const uint64_t* word) {
        const uint64_t* const after = end(word);
        const size_t n = count(word, false);
        auto* node = new (allocate(sizeof(ArrayNode) + n * sizeof(Value))) ArrayNode;
        node->count = static_cast<uint32_t>(n);
        ValueDocument* const doc = doc_;
        const char* const strings = strings_;
        new (slot) Value(std::in_place_type<Value::DocArray>, doc, node);
        ++word;
        Value* items = node->items();
        for (size_t i = 0; i < n; ++i) word = placeMember(items + i, word, strings, doc);
        return after;
    }

    const uint64_t* dictionary(Value* slot, const uint64_t* word) {
        const uint64_t* const after = end(word);
        const size_t n = count(word, true);
        auto* node = new (allocate(sizeof(DictionaryNode) + n * sizeof(Entry))) DictionaryNode;
        node->count = static_cast<uint32_t>(n);
        ValueDocument* const doc = doc_;
        const char* const strings = strings_;
        new (slot) Value(std::in_place_type<Value::DocDictionary>, doc, node);
        ++word;
        Entry* entries = node->entries();
        for (size_t i = 0; i < n; ++i) {
            Entry* e = entries + i;
            e->key = string(strings, *word++);
            __builtin_prefetch(e->key - sizeof(uint32_t));
            word = placeMember(&e->value, word, strings, doc);
        }
        if (n < 2) return after;
        // Records of one kind repeat their keys in the same order: a dictionary with
        // the keys of the last one of its size found free of repeats is free of them.
        Shape& shape = shapes_[n % std::size(shapes_)];
        if (shape.count == n && sameKeys(shape.entries, entries, n)) return after;
        if (hasRepeatedKey(*node)) {
            keepLastOfRepeated(*node);
        } else {
            shape = {entries, static_cast<uint32_t>(n)};
        }
        return after;
    }

    // Whether two keys in the parser's buffer are equal; short keys in one or two
    // eight-byte loads (the buffer has room after each string).
    static bool sameKey(const char* a, const char* b, uint32_t n) {
        if (n > 16) return std::memcmp(a, b, n) == 0;
        uint64_t a0, b0, a1 = 0, b1 = 0;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        if (n > 8) {
            std::memcpy(&a1, a + n - 8, 8);
            std::memcpy(&b1, b + n - 8, 8);
            return a0 == b0 && a1 == b1;
        }
        const uint64_t mask = n ? ~uint64_t(0) >> (64 - 8 * n) : 0;
        return ((a0 ^ b0) & mask) == 0;
    }
    bool sameKeys(const Entry* a, const Entry* b, size_t n) const {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t length = a[i].keyLength();
            if (length != b[i].keyLength() || !sameKey(a[i].key, b[i].key, length)) return false;
        }
        return true;
    }

    // One pass over the keys with a small open-addressed table of fingerprints; keys
    // are compared only when their fingerprints match.
    bool hasRepeatedKey(const DictionaryNode& node) {
        const uint32_t n = node.count;
        const Entry* entries = node.entries();
        const int bits = std::max(4, int(std::bit_width(2 * n - 1)));
        const size_t size = size_t(1) << bits;
        const size_t mask = size - 1;
        uint32_t smallTable[128];
        uint64_t smallPrints[64];
        std::vector<uint32_t> largeTable;
        std::vector<uint64_t> largePrints;
        uint32_t* table = smallTable;
        uint64_t* prints = smallPrints;
        if (size > std::size(smallTable)) {
            largeTable.resize(size);
            largePrints.resize(n);
            table = largeTable.data();
            prints = largePrints.data();
        } else {
            std::memset(smallTable, 0, size * sizeof(uint32_t));
        }
        for (uint32_t i = 0; i < n; ++i) {
            const char* key = entries[i].key;
            const uint32_t length = entries[i].keyLength();
            const uint64_t print = fingerprint(key, length);
            prints[i] = print;
            for (size_t s = (print * 0x9E3779B97F4A7C15ull) >> (64 - bits);; s = (s + 1) & mask) {
                if (!table[s]) {
                    table[s] = i + 1;
                    break;
                }
                const uint32_t j = table[s] - 1;
                if (prints[j] == print && entries[j].keyLength() == length &&
                    std::memcmp(entries[j].key, key, length) == 0)
                    return true;
            }
        }
        return false;
    }

    // Rare: a repeated key keeps its first place and takes the last value.
    void keepLastOfRepeated(DictionaryNode& node) {
        Entry* entries = node.entries();
        std::unordered_map<std::string_view, uint32_t> firstPlace;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < node.count; ++i) {
            const std::string_view key = entries[i].keyView();
            auto [found, isNew] = firstPlace.try_emplace(key, kept);
            const uint32_t to = isNew ? kept++ : found->second;
            if (to == i) continue;
            Entry& target = entries[to];
            if (isNew) target.key = entries[i].key;
            target.value.~Value();
            new (&target.value) Value(std::move(entries[i].value));
        }
        node.count = kept;
    }

    ValueDocument* doc_;
    const uint64_t* tape_;
    const char* strings_;
    char* next_;
    struct Shape {
        const Entry* entries = nullptr;
        uint32_t count = 0;
    };
    Shape shapes_[64];
};

void ValueDocument::takeSpareParsed(size_t textSize, simdjson::dom::document& into) {
    {
        Spares& s = spares();
        std::lock_guard lock(s.mutex);
        // A spare far larger than the text needs stays where it is (64 KB at the least:
        // small texts take any small one).
        const size_t need = std::max<size_t>(textSize, 64 << 10);
        simdjson::dom::document* best = nullptr;
        for (auto& parsed : s.parsed)
            if (parsed.capacity() && parsed.capacity() / 4 <= need &&
                (!best || parsed.capacity() < best->capacity()))
                best = &parsed;
        if (best) {
            into = std::move(*best);
            *best = simdjson::dom::document();  // a moved-from document still states its capacity
        }
    }
    // A large document is grown here rather than by the parser, so that its fresh buffers
    // are advised before the parse first writes them. (The parser would allocate the same
    // sizes: simdjson's document::allocate.)
    if (textSize >= kHugeFrom && into.capacity() < textSize &&
        into.allocate(textSize) == simdjson::SUCCESS) {
        adviseHugePages(into.tape.get(), (textSize + 3) * sizeof(uint64_t));
        adviseHugePages(into.string_buf.get(), 5 * textSize / 3);
    }
}

void ValueDocument::keepSpareParsed(simdjson::dom::document&& parsed) {
    if (parsed.capacity() > kMaxSpareText) return;
    simdjson::dom::document dropped;  // freed after the lock
    Spares& s = spares();
    std::lock_guard lock(s.mutex);
    simdjson::dom::document* smallest = &s.parsed[0];
    for (auto& kept : s.parsed)
        if (kept.capacity() < smallest->capacity()) smallest = &kept;
    if (parsed.capacity() <= smallest->capacity()) return;
    dropped = std::move(*smallest);
    *smallest = std::move(parsed);
}

Value ValueDocument::fromParsed(simdjson::dom::document& parsed) {
    const uint64_t* tape = parsed.tape.get();
    const uint8_t* strings = parsed.string_buf.get();
    size_t at = 1;
    const uint64_t root = tape[at];
    const char kind = kindOf(root);
    if (kind != '[' && kind != '{') {
        if (kind == '"') {
            uint32_t length;
            const uint8_t* p = strings + (root & kPayload);
            std::memcpy(&length, p, sizeof length);
            return Value(
                std::string_view(reinterpret_cast<const char*>(p + sizeof length), length));
        }
        // A scalar makes no document: read it through a builder with no block.
        alignas(Value) unsigned char raw[sizeof(Value)];
        ValueDocumentBuilder builder(nullptr, tape, strings, nullptr);
        auto* slot = reinterpret_cast<Value*>(raw);
        builder.place(slot, tape + at);
        Value result = *slot;
        slot->~Value();
        return result;
    }
    // Every tape word makes at most one Value's room of nodes.
    const size_t words = (tape[0] & kPayload) + 1;
    const size_t nodeBytes = words * sizeof(Value) + 64;
    size_t blockSize;
    void* block = takeBlock(kHeaderSize + nodeBytes, blockSize);
    static_assert(sizeof(ValueDocument) <= kHeaderSize);
    // The parser's buffers move with their owner; the views stay valid.
    auto* doc = new (block) ValueDocument(blockSize, std::move(parsed));
    parsed = simdjson::dom::document();  // a moved-from document still states its capacity
    ValueDocumentBuilder builder(doc, tape, strings, static_cast<char*>(block) + kHeaderSize);
    alignas(Value) unsigned char raw[sizeof(Value)];
    auto* slot = reinterpret_cast<Value*>(raw);
    builder.place(slot, tape + at);
    Value result = *slot;  // holds the document
    slot->~Value();
    return result;
}

void ValueDocument::keep(Made* made) {
    Made* head = made_.load(std::memory_order_relaxed);
    do {
        made->next = head;
    } while (!made_.compare_exchange_weak(head, made, std::memory_order_release,
                                          std::memory_order_relaxed));
}

void ValueDocument::destroy() {
    Made* made = made_.exchange(nullptr, std::memory_order_acquire);
    while (made) {
        Made* next = made->next;
        delete made;
        made = next;
    }
    const size_t size = blockSize_;
    keepSpareParsed(std::move(parsed_));
    this->~ValueDocument();
    giveBack(this, size);
}

const std::string& ValueDocument::text(const Value::DocString& s) {
    if (std::string* made = s.text.load(std::memory_order_acquire)) return *made;
    if (s.holds) {
        auto* made = new std::string(s.view());
        std::string* expected = nullptr;
        if (s.text.compare_exchange_strong(expected, made, std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            return *made;
        delete made;
        return *expected;
    }
    auto* box = new TextBox(s.view());
    return *s.doc->publish(s.text, box, &box->text);
}

const Value::Array& ValueDocument::array(const Value::DocArray& a) {
    const Value::DocArrayNode& node = *a.node;
    if (Value::Array* made = node.array.load(std::memory_order_acquire)) return *made;
    auto* box = new ArrayBox;
    box->array.reserve(node.count);
    for (uint32_t i = 0; i < node.count; ++i) box->array.push_back(node.items()[i].borrowedCopy());
    return *a.doc->publish(a.node->array, box, &box->array);
}

const Value::Dictionary& ValueDocument::dictionary(const Value::DocDictionary& d) {
    const Value::DocDictionaryNode& node = *d.node;
    if (Value::Dictionary* made = node.dictionary.load(std::memory_order_acquire)) return *made;
    auto* box = new DictionaryBox;
    box->dictionary.reserve(node.count);
    for (uint32_t i = 0; i < node.count; ++i) {
        const auto& e = node.entries()[i];
        box->dictionary.insertOrAssign(e.keyView(), e.value.borrowedCopy());
    }
    return *d.doc->publish(d.node->dictionary, box, &box->dictionary);
}

const Value* ValueDocument::find(const Value::DocDictionary& d, std::string_view key) {
    using Entry = Value::DocDictionaryNode::Entry;
    const Value::DocDictionaryNode& node = *d.node;
    const Entry* e = node.entries();
    const uint32_t count = node.count;
    if (count <= kScanned) {
        for (uint32_t i = 0; i < count; ++i)
            if (e[i].keyLength() == key.size() &&
                std::memcmp(e[i].key, key.data(), key.size()) == 0)
                return &e[i].value;
        return nullptr;
    }
    const int bits = int(std::bit_width(2 * count - 1));
    const size_t mask = (size_t(1) << bits) - 1;
    uint32_t* slots = node.index.load(std::memory_order_acquire);
    if (!slots) {
        auto* box = new IndexBox;
        box->slots = std::make_unique<uint32_t[]>(mask + 1);
        for (uint32_t i = 0; i < count; ++i) {
            size_t s = Value::Dictionary::hashKey(e[i].keyView()) & mask;
            while (box->slots[s]) s = (s + 1) & mask;
            box->slots[s] = i + 1;
        }
        slots = d.doc->publish(node.index, box, box->slots.get());
    }
    for (size_t s = Value::Dictionary::hashKey(key) & mask; slots[s]; s = (s + 1) & mask) {
        const Entry& candidate = e[slots[s] - 1];
        if (candidate.keyLength() == key.size() &&
            std::memcmp(candidate.key, key.data(), key.size()) == 0)
            return &candidate.value;
    }
    return nullptr;
}
