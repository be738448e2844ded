/*
 * Reads, converts, compares, copies and changes a tagged value whose strings, arrays and
 * dictionaries come in two forms: owned objects, and views into a parsed document. Code switches
 * on type() where the form does not matter and on v_.index() where it does, and itemsOf and
 * forEachEntry walk either form alike. Writes go through mutableArray and mutableDictionary, which
 * first turn a view or a shared container into one owned by this value alone. The dictionary at
 * the end keeps its entries in a vector, with a bit mask, a hash array and an index beside it that
 * must change in step with the entries.
 */
#include "platform/foundation/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/foundation/NSString.h"
#include "platform/foundation/detail/ValueDocument.h"

namespace {

// Accessors that return a reference need an object to refer to when the kind is wrong or a member
// is absent; these constants serve all such calls.
const std::string kEmptyString;
const Data kEmptyData;
const Value::Array kEmptyArray;
const Value::Dictionary kEmptyDictionary;
const Value kNull;

// Casting a double outside the range of int64_t is undefined, so the ends are tested first. The
// upper literal rounds to 2^63 as a double, one past the largest int64_t, hence >= rather than >.
// In range, the cast drops the fraction: -2.9 gives -2.
int64_t saturate(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Indices of the variant's alternatives that are not named by Type.
constexpr size_t kOwnedString = 4;
constexpr size_t kOwnedArray = 7;
constexpr size_t kOwnedDictionary = 8;
// The three views start at kDocumentKinds (9), and type() maps them through kDocumentTypes: index
// 10 gives entry 1, Array. A change to the variant's order must be made here and in that table
// too.
constexpr size_t kDocString = 9;
constexpr size_t kDocArray = 10;
constexpr size_t kDocDictionary = 11;

// Escapes only quotes and backslashes; control characters pass through unchanged, so the result is
// for reading and not strict JSON.
void appendQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace

// The document's views.

Value::DocString::DocString(const DocString& o) : doc(o.doc), chars(o.chars), holds(true) {
    // The copy holds a reference even when the source only borrows. Its text starts out null: the
    // source's cached string has one owner and is not shared.
    doc->retain();
}

// The exchange leaves the source without a text pointer, and clearing holds keeps its destructor
// from releasing the document, so the one reference and the one string change hands without any
// counting. Relaxed order is enough because a move needs sole use of the source.
Value::DocString::DocString(DocString&& o) noexcept
    : doc(o.doc),
      chars(o.chars),
      text(o.text.exchange(nullptr, std::memory_order_relaxed)),
      holds(o.holds) {
    o.holds = false;
}

Value::DocString& Value::DocString::operator=(const DocString& o) {
    if (this != &o) {
        // The copy retains its document before the old view lets go of its own. If both view the
        // same document, the count therefore cannot touch zero in between.
        DocString copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Value::DocString& Value::DocString::operator=(DocString&& o) noexcept {
    if (this != &o) {
        // Ends the old view, which frees its text and reference if it holds them, then builds the
        // new one in its place. This relies on the move constructor not throwing, as a throw would
        // leave a destroyed object behind.
        this->~DocString();
        new (this) DocString(std::move(o));
    }
    return *this;
}

Value::DocString::~DocString() {
    if (!holds) return;  // what a borrowing view made belongs to the document
    delete text.load(std::memory_order_acquire);
    doc->release();
}

template <class Node>
Value::DocContainer<Node>::DocContainer(const DocContainer& o)
    : doc(o.doc), node(o.node), holds(true) {
    doc->retain();
}

template <class Node>
Value::DocContainer<Node>::DocContainer(DocContainer&& o) noexcept
    : doc(o.doc), node(o.node), holds(o.holds) {
    o.holds = false;
}

template <class Node>
Value::DocContainer<Node>& Value::DocContainer<Node>::operator=(const DocContainer& o) {
    if (this != &o) {
        DocContainer copy(o);
        *this = std::move(copy);
    }
    return *this;
}

template <class Node>
Value::DocContainer<Node>& Value::DocContainer<Node>::operator=(DocContainer&& o) noexcept {
    if (this != &o) {
        // A borrowing view has no reference to give back; releasing for it would take away one
        // that belongs to another holder.
        if (holds) doc->release();
        doc = o.doc;
        node = o.node;
        holds = o.holds;
        o.holds = false;
    }
    return *this;
}

template <class Node>
Value::DocContainer<Node>::~DocContainer() {
    if (holds) doc->release();
}

// The member templates are defined only in this source file, while the variant in the header needs
// them wherever a Value is copied or destroyed. These instantiations supply them to other sources.
template struct Value::DocContainer<Value::DocArrayNode>;
template struct Value::DocContainer<Value::DocDictionaryNode>;

// Builds the view afresh from its pointers, since the ordinary copy would retain the document. A
// document whose own values held references to it would never reach a count of zero. The result
// must not outlive the document.
Value Value::borrowedCopy() const {
    switch (v_.index()) {
        case kDocString: {
            const auto& s = std::get<DocString>(v_);
            return Value(std::in_place_type<DocString>, s.doc, s.chars);
        }
        case kDocArray: {
            const auto& a = std::get<DocArray>(v_);
            return Value(std::in_place_type<DocArray>, a.doc, a.node);
        }
        case kDocDictionary: {
            const auto& d = std::get<DocDictionary>(v_);
            return Value(std::in_place_type<DocDictionary>, d.doc, d.node);
        }
        default:
            return *this;
    }
}

namespace {

// The members of an array in either form.
struct Items {
    const Value* items;
    size_t count;
    const Value* begin() const { return items; }
    const Value* end() const { return items + count; }
};

}  // namespace

// Other kinds produce no calls. The walk cannot be stopped early, so a callback that has its
// answer must ignore the remaining entries itself.
template <class F>
void Value::forEachEntry(F&& f) const {
    if (v_.index() == kOwnedDictionary) {
        for (const auto& [k, v] : *std::get<std::shared_ptr<Dictionary>>(v_))
            f(std::string_view(k), v);
    } else if (v_.index() == kDocDictionary) {
        const DocDictionaryNode& node = *std::get<DocDictionary>(v_).node;
        for (uint32_t i = 0; i < node.count; ++i)
            f(node.entries()[i].keyView(), node.entries()[i].value);
    }
}

Value Value::dictionary(std::initializer_list<std::pair<std::string, Value>> entries) {
    Dictionary d;
    for (const auto& [k, v] : entries) d.set(k, v);
    return Value(std::move(d));
}

Value Value::emptyDictionary() { return Value(Dictionary()); }

bool Value::boolValue(bool fallback) const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(v_);
        case Type::Integer:
            return std::get<int64_t>(v_) != 0;
        case Type::Real:
            return std::get<double>(v_) != 0;
        case Type::String:
            return NSString::boolValue(stringView());
        default:
            return fallback;
    }
}

int64_t Value::integerValue(int64_t fallback) const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer:
            return std::get<int64_t>(v_);
        case Type::Real:
            return saturate(std::get<double>(v_));
        case Type::String:
            return NSString::longLongValue(stringView());
        default:
            return fallback;
    }
}

int32_t Value::intValue(int32_t fallback) const {
    // Tested here because integerValue() is called without the fallback and would give 0 for other
    // kinds. The clamp below then works on a 64-bit result that is already saturated: a real of
    // 1e20 becomes the int64_t maximum first, then 2147483647.
    if (!isNumber() && !isString()) return fallback;
    const int64_t v = integerValue();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

double Value::doubleValue(double fallback) const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer:
            return static_cast<double>(std::get<int64_t>(v_));
        case Type::Real:
            return std::get<double>(v_);
        case Type::String:
            return NSString::doubleValue(stringView());
        // Dates read as their seconds here, whereas boolValue, integerValue and stringValue give
        // the fallback for them.
        case Type::Date:
            return std::get<DateBox>(v_).seconds;
        default:
            return fallback;
    }
}

std::string Value::stringValue(std::string_view fallback) const {
    switch (type()) {
        case Type::String:
            return std::string(stringView());
        case Type::Bool:
            return std::get<bool>(v_) ? "1" : "0";
        case Type::Integer:
            return std::to_string(std::get<int64_t>(v_));
        case Type::Real: {
            // Without a format or precision, to_chars writes the shortest text that reads back as
            // the same double, at most 24 characters, so the buffer cannot run out and the error
            // code needs no test. A whole number has no point: 2.0 gives "2".
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
            return std::string(buf, r.ptr);
        }
        default:
            return std::string(fallback);
    }
}

double Value::dateValue(double fallback) const {
    return isDate() ? std::get<DateBox>(v_).seconds : fallback;
}

// The reference lasts only as long as the string behind it: an owned string ends with this value
// or its next assignment. Callers that only need the bytes can use stringView(), which creates
// nothing for a view.
const std::string& Value::asString() const {
    switch (v_.index()) {
        case kOwnedString:
            return std::get<std::string>(v_);
        case kDocString:
            return ValueDocument::text(std::get<DocString>(v_));
        default:
            return kEmptyString;
    }
}

std::string_view Value::stringView() const {
    switch (v_.index()) {
        case kOwnedString:
            return std::get<std::string>(v_);
        case kDocString:
            return std::get<DocString>(v_).view();
        default:
            return {};
    }
}

const Data& Value::asData() const {
    return isData() ? *std::get<std::shared_ptr<const Data>>(v_) : kEmptyData;
}

const Value::Array& Value::asArray() const {
    switch (v_.index()) {
        case kOwnedArray:
            return *std::get<std::shared_ptr<Array>>(v_);
        case kDocArray:
            return ValueDocument::array(std::get<DocArray>(v_));
        default:
            return kEmptyArray;
    }
}

const Value::Dictionary& Value::asDictionary() const {
    switch (v_.index()) {
        case kOwnedDictionary:
            return *std::get<std::shared_ptr<Dictionary>>(v_);
        case kDocDictionary:
            return ValueDocument::dictionary(std::get<DocDictionary>(v_));
        default:
            return kEmptyDictionary;
    }
}

const Value* Value::find(std::string_view key) const {
    switch (v_.index()) {
        case kOwnedDictionary:
            return std::get<std::shared_ptr<Dictionary>>(v_)->find(key);
        case kDocDictionary:
            return ValueDocument::find(std::get<DocDictionary>(v_), key);
        default:
            return nullptr;
    }
}

// An absent key and a stored null look the same here; find() tells them apart. Since the null
// constant answers lookups too, chains such as v["a"]["b"] need no checks between steps.
const Value& Value::operator[](std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : kNull;
}

namespace {

// A template because the view types are private to Value and cannot be named in a free function;
// the members below pass them in. The result points into the array's storage, so it must not be
// used after the array is changed or freed.
template <class Variant, class DocArray>
Items itemsOf(const Variant& v) {
    if (v.index() == kOwnedArray) {
        const auto& a = *std::get<kOwnedArray>(v);
        return {a.data(), a.size()};
    }
    if (v.index() == kDocArray) {
        const auto& node = *std::get<kDocArray>(v).node;
        return {node.items(), node.count};
    }
    return {nullptr, 0};
}

}  // namespace

const Value& Value::at(size_t index) const {
    const Items items = itemsOf<decltype(v_), DocArray>(v_);
    return index < items.count ? items.items[index] : kNull;
}

size_t Value::size() const {
    switch (v_.index()) {
        case kOwnedArray:
            return std::get<std::shared_ptr<Array>>(v_)->size();
        case kDocArray:
            return std::get<DocArray>(v_).node->count;
        case kOwnedDictionary:
            return std::get<std::shared_ptr<Dictionary>>(v_)->size();
        case kDocDictionary:
            return std::get<DocDictionary>(v_).node->count;
        case size_t(Type::Data):
            return asData().length();
        default:
            return 0;
    }
}

// The use count decides whether to clone: above 1, another Value shares the vector and must not
// see the write. The clone is one level deep, so nested containers stay shared until they are
// written themselves. Use the reference before copying this value again, as a later copy shares
// the vector it refers to.
Value::Array& Value::mutableArray() {
    if (v_.index() == kDocArray) {
        // The first write copies the members out of the document.
        const Items items = itemsOf<decltype(v_), DocArray>(v_);
        // The elements are copied before v_ is replaced, because replacing it may drop this
        // value's reference to the document. Copied views hold references of their own, so nested
        // members stay valid.
        auto array = std::make_shared<Array>(items.begin(), items.end());
        v_ = std::move(array);
    } else if (!isArray()) {
        v_ = std::make_shared<Array>();
    } else if (auto& p = std::get<std::shared_ptr<Array>>(v_); p.use_count() > 1) {
        p = std::make_shared<Array>(*p);
    }
    return *std::get<std::shared_ptr<Array>>(v_);
}

Value::Dictionary& Value::mutableDictionary() {
    if (v_.index() == kDocDictionary) {
        auto dictionary = std::make_shared<Dictionary>();
        dictionary->reserve(size());
        forEachEntry([&](std::string_view key, const Value& value) {
            // The key arrives as a view into the document and is copied into the new entry, so no
            // key depends on the block after the view is replaced below.
            dictionary->insertOrAssign(key, value);
        });
        v_ = std::move(dictionary);
    } else if (!isDictionary()) {
        v_ = std::make_shared<Dictionary>();
    } else if (auto& p = std::get<std::shared_ptr<Dictionary>>(v_); p.use_count() > 1) {
        p = std::make_shared<Dictionary>(*p);
    }
    return *std::get<std::shared_ptr<Dictionary>>(v_);
}

void Value::set(std::string key, Value value) {
    mutableDictionary().set(std::move(key), std::move(value));
}

// Containers are rebuilt member by member, since a plain copy would only share them. Strings go
// through stringView() so that a document view becomes an owned string instead of another
// reference to the block. Null, numbers and dates share nothing and are returned as they are.
Value Value::deepCopy() const {
    switch (type()) {
        case Type::Array: {
            const Items items = itemsOf<decltype(v_), DocArray>(v_);
            Array copy;
            copy.reserve(items.count);
            for (const Value& v : items) copy.push_back(v.deepCopy());
            return Value(std::move(copy));
        }
        case Type::Dictionary: {
            Dictionary copy;
            copy.reserve(size());
            forEachEntry(
                [&](std::string_view k, const Value& v) { copy.insertOrAssign(k, v.deepCopy()); });
            return Value(std::move(copy));
        }
        case Type::String:
            return Value(stringView());
        case Type::Data:
            return Value(Data(asData()));
        default:
            return *this;
    }
}

bool Value::operator==(const Value& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::Null:
            return true;
        case Type::Bool:
            return std::get<bool>(v_) == std::get<bool>(other.v_);
        case Type::Integer:
            return std::get<int64_t>(v_) == std::get<int64_t>(other.v_);
        case Type::Real:
            return std::get<double>(v_) == std::get<double>(other.v_);
        case Type::Date:
            return std::get<DateBox>(v_) == std::get<DateBox>(other.v_);
        case Type::String:
            return stringView() == other.stringView();
        case Type::Data:
            return asData() == other.asData();
        case Type::Array: {
            const Items a = itemsOf<decltype(v_), DocArray>(v_);
            const Items b = itemsOf<decltype(v_), DocArray>(other.v_);
            return a.count == b.count && std::equal(a.begin(), a.end(), b.begin());
        }
        case Type::Dictionary: {
            // With equal sizes and distinct keys, finding each entry of one side in the other is
            // enough. The lookup goes through find(), so an owned dictionary can equal a
            // document's.
            if (size() != other.size()) return false;
            bool equal = true;
            forEachEntry([&](std::string_view k, const Value& v) {
                if (!equal) return;
                const Value* o = other.find(k);
                equal = o && *o == v;
            });
            return equal;
        }
    }
    return false;
}

std::string Value::description() const {
    switch (type()) {
        case Type::Null:
            return "null";
        case Type::Bool:
            return std::get<bool>(v_) ? "true" : "false";
        case Type::Integer:
            return stringValue();
        case Type::Real: {
            std::string s = stringValue();
            // Keeps reals distinct from integers in the output: Real 2.0 gives "2" and becomes
            // "2.0", while "2.5" and "1e+22" stay as they are. The n catches "nan" and "inf",
            // which must not get a suffix.
            if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
            return s;
        }
        case Type::String: {
            std::string out;
            appendQuoted(out, stringView());
            return out;
        }
        case Type::Data:
            return "<" + asData().hexString() + ">";
        case Type::Date:
            return "@" + std::to_string(dateValue());
        case Type::Array: {
            std::string out = "[";
            bool first = true;
            for (const Value& v : itemsOf<decltype(v_), DocArray>(v_)) {
                if (!first) out += ", ";
                first = false;
                out += v.description();
            }
            return out + "]";
        }
        case Type::Dictionary: {
            std::string out = "{";
            bool first = true;
            forEachEntry([&](std::string_view k, const Value& v) {
                if (!first) out += ", ";
                first = false;
                appendQuoted(out, k);
                out += ": " + v.description();
            });
            return out + "}";
        }
    }
    return {};
}

// Value::Dictionary

Value::Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    // Going through set() keeps keys distinct: for a repeated key the last value wins, at the
    // position of the first.
    for (const auto& [k, v] : entries) set(k, v);
}

uint32_t Value::Dictionary::hashKey(std::string_view key) {
    // Keys are short: mix eight bytes at a time with a multiply and a shift.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
    const char* p = key.data();
    size_t n = key.size();
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    if (n) {
        // The tail in two overlapping loads (no byte-wise copy, which would stall the
        // wide load that follows it).
        uint64_t w;
        // With 4 to 7 bytes left the two loads cover them all: for 5, bytes 0 to 3 and 1 to 4.
        // With 1 to 3 left, the first, middle and last byte do; for 1 they are the same byte.
        if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            w = (uint64_t(a) << 32) | b;
        } else {
            w = (uint64_t(uint8_t(p[0])) << 16) | (uint64_t(uint8_t(p[n / 2])) << 8) |
                uint8_t(p[n - 1]);
        }
        h = (h ^ w) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

size_t Value::Dictionary::position(std::string_view key, uint32_t hash) const {
    // A clear bit proves absence without looking at any key, and an empty dictionary always ends
    // here. A set bit proves nothing, as hashes 6 and 70 share bit 6, so the search goes on.
    if (!(hashBits_ & (uint64_t(1) << (hash & 63)))) return std::string::npos;
    if (!index_.empty()) {
        auto it = index_.find(key);
        return it == index_.end() ? std::string::npos : it->second;
    }
    if (hashes_.empty()) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
    } else {
        for (size_t i = 0; i < hashes_.size(); ++i)
            if (hashes_[i] == hash && entries_[i].first == key) return i;
    }
    return std::string::npos;
}

// The pointer refers into the entry vector, so adding or removing entries can invalidate it.
const Value* Value::Dictionary::find(std::string_view key) const {
    const size_t i = position(key, hashKey(key));
    return i == std::string::npos ? nullptr : &entries_[i].second;
}

Value* Value::Dictionary::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Dictionary*>(this)->find(key));
}

void Value::Dictionary::set(std::string key, Value value) {
    const uint32_t hash = hashKey(key);
    if (const size_t i = position(key, hash); i != std::string::npos) {
        entries_[i].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    // Must follow the insertion: appended() counts the new entry and reads its key from the back
    // of the vector.
    appended(hash);
}

void Value::Dictionary::appended(uint32_t hash) {
    hashBits_ |= uint64_t(1) << (hash & 63);
    if (!hashes_.empty()) {
        hashes_.push_back(hash);
    } else if (entries_.size() > kHashThreshold) {
        hashes_.reserve(entries_.capacity());
        // Runs when the ninth entry arrives. The loop hashes the eight older keys and leaves out
        // the last, whose hash the caller already has. From then on each addition pushes one hash.
        for (size_t i = 0; i + 1 < entries_.size(); ++i)
            hashes_.push_back(hashKey(entries_[i].first));
        hashes_.push_back(hash);
    }
    if (entries_.size() > kIndexThreshold) {
        if (index_.empty()) {
            // The 65th entry fills the index with every position, the new one included; later
            // additions insert only themselves.
            rebuildIndex();
        } else {
            index_.emplace(entries_.back().first, entries_.size() - 1);
        }
    }
}

bool Value::Dictionary::remove(std::string_view key) {
    const size_t i = position(key, hashKey(key));
    if (i == std::string::npos) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    // Several keys may share a bit, so the removed key's bit cannot simply be cleared; the mask is
    // gathered again from the keys that remain.
    hashBits_ = 0;
    if (hashes_.empty()) {
        for (const auto& e : entries_) hashBits_ |= uint64_t(1) << (hashKey(e.first) & 63);
    } else {
        hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(i));
        for (uint32_t h : hashes_) hashBits_ |= uint64_t(1) << (h & 63);
    }
    // Every entry behind the removed one has moved down by one, so the stored positions are stale.
    // This makes a removal linear in the number of entries.
    rebuildIndex();
    return true;
}

// All four members are reset together: a leftover index would return positions past the end of the
// empty vector, and leftover hashes would no longer line up with new entries.
void Value::Dictionary::clear() {
    entries_.clear();
    hashes_.clear();
    hashBits_ = 0;
    index_.clear();
}

void Value::Dictionary::rebuildIndex() {
    index_.clear();
    // The index must be left empty here, because position() takes a non-empty index as complete
    // and searches nothing else. Dropping from 65 entries to 64 thus returns lookups to the hash
    // scan.
    if (entries_.size() <= kIndexThreshold) return;
    index_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

std::vector<std::string> Value::Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

// Keys are distinct, so once the sizes match, checking one direction is enough; the order of the
// entries plays no part.
bool Value::Dictionary::operator==(const Dictionary& other) const {
    if (size() != other.size()) return false;
    for (const auto& [k, v] : entries_) {
        const Value* o = other.find(k);
        if (!o || !(*o == v)) return false;
    }
    return true;
}
