#pragma once

#include <simdjson.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// A parsed JSON document: one block with a header and the nodes of its arrays and
// dictionaries (each container's members side by side), and the parser's own document
// (taken over after the parse), whose string buffer its strings and keys are views of.
// Nothing inside the block owns anything, so taking the document down is freeing the
// block and the parser's buffers (and whatever readers made on demand: the
// std::string, vector or dictionary of a view, a dictionary's index). The process keeps
// the block and the parser's document of the last document freed, on whichever thread,
// for the next one read.
//
// The values inside the block borrow the document; a copy taken out of it holds a
// reference, and the last reference frees the block.
class ValueDocument {
public:
    // Moves the parser's document the process kept into `into`, for the parser to parse a
    // text of textSize bytes into, unless it is far larger than the text needs (a small
    // document kept for long would hold it: it is freed then). Any thread.
    static void takeSpareParsed(size_t textSize, simdjson::dom::document& into);
    // Keeps a parser's document whose parse came to nothing, for the next one.
    static void keepSpareParsed(simdjson::dom::document&& parsed);
    // Turns the tape of parsed (the parse target) into a Value. A container at the
    // root makes a document, which takes parsed over; a scalar is returned as a plain
    // Value.
    //
    // The tape's 64-bit words carry their kind in the top byte; "[" and "{" carry the
    // index one past their closing word in the low 32 bits and the member count
    // (saturating at 0xFFFFFF) in the next 24; a string's payload is the offset of its
    // 32-bit length and bytes in the string buffer (each followed by a terminator);
    // "l", "u" and "d" are followed by a word with the number.
    static Value fromParsed(simdjson::dom::document& parsed);

    // What asString(), asArray() and asDictionary() give for a view: made on first
    // use (by whichever thread comes first) and kept.
    static const std::string& text(const Value::DocString& s);
    static const Value::Array& array(const Value::DocArray& a);
    static const Value::Dictionary& dictionary(const Value::DocDictionary& d);
    // The value under key, or nullptr. Small dictionaries are scanned; a larger one
    // gets an index on its first lookup.
    static const Value* find(const Value::DocDictionary& d, std::string_view key);

    void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
    }

    // Something made on demand for a view, freed with the document.
    struct Made {
        Made* next = nullptr;
        virtual ~Made() = default;
    };
    // Publishes made into slot unless another reader was first; returns the winner
    // (the loser is deleted) and keeps the winner until the document goes.
    template <class T, class Box>
    T* publish(std::atomic<T*>& slot, Box* made, T* value);

private:
    friend class Value;
    ValueDocument(size_t blockSize, simdjson::dom::document&& parsed)
        : blockSize_(blockSize), parsed_(std::move(parsed)) {}
    void destroy();
    void keep(Made* made);

    std::atomic<uint32_t> refs_{0};
    std::atomic<Made*> made_{nullptr};
    size_t blockSize_;
    simdjson::dom::document parsed_;
};

// An array's members follow its header in the block.
struct Value::DocArrayNode {
    mutable std::atomic<Value::Array*> array{nullptr};  // made by asArray()
    uint32_t count = 0;
    Value* items() { return reinterpret_cast<Value*>(this + 1); }
    const Value* items() const { return reinterpret_cast<const Value*>(this + 1); }
};

// A dictionary's entries follow its header. Keys are unique once the node is built
// (a repeated key keeps its first place and takes the last value).
struct Value::DocDictionaryNode {
    struct Entry {
        const char* key;  // in the parser's buffer, which keeps each length just before the bytes
        Value value;
        uint32_t keyLength() const { return Value::DocString::lengthBefore(key); }
        std::string_view keyView() const { return {key, keyLength()}; }
    };
    mutable std::atomic<Value::Dictionary*> dictionary{nullptr};  // made by asDictionary()
    mutable std::atomic<uint32_t*> index{nullptr};  // made by the first lookup of a large one
    uint32_t count = 0;
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};

template <class T, class Box>
T* ValueDocument::publish(std::atomic<T*>& slot, Box* made, T* value) {
    T* expected = nullptr;
    if (slot.compare_exchange_strong(expected, value, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
        keep(made);
        return value;
    }
    delete made;
    return expected;
}
