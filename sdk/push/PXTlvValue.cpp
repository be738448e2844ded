/*
 * Gives the codec's values one total order, a sorted map built on that order, and text dumps.
 * Comparing two values looks at their kinds first and then at their content, coming back to the
 * same function for values nested in lists and maps. PXTlvMap depends on this: fromEntries and
 * insertOrAssign keep entries_ sorted with unique keys, and the binary search in find works only
 * while that holds. Descriptions recurse in the same way, passing down a level that sets the
 * indent.
 */
#include "sdk/push/PXTlvValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>

#include "sdk/push/PXTlvObject.h"

namespace {

int orderOf(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

// Lexicographic: the first unequal pair decides, else the shorter range comes first.
template <class Range, class Compare>
int compareRanges(const Range& a, const Range& b, Compare compareItems) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib)
        if (int c = compareItems(*ia, *ib)) return c;
    // Equal lengths give 0; [1, 2] against [1, 2, 3] gives -1.
    if (ia == a.end()) return ib == b.end() ? 0 : -1;
    return 1;
}

// A single signature to pass as compareItems, which could not be deduced from the overloaded
// compare.
int compareValues(const PXTlvValue& a, const PXTlvValue& b) { return compare(a, b); }

int compareEntries(const PXTlvMap::Entry& a, const PXTlvMap::Entry& b) {
    // Keys decide before values, so {1 = 9} comes before {2 = 0}.
    if (int c = compare(a.first, b.first)) return c;
    return compare(a.second, b.second);
}

std::string valueIndent(int level) {
    // A negative level counts as 0; cast to size_t it would ask for a huge string.
    return std::string(static_cast<size_t>(std::max(level, 0)) * 4, ' ');
}

}  // namespace

char PXTlvNumber::objCType() const {
    switch (type_) {
        case Type::Int8:
            return 'c';
        case Type::Int16:
            return 's';
        case Type::Int32:
            return 'i';
        case Type::Int64:
            return 'q';
        case Type::Float:
            return 'f';
        case Type::Double:
            return 'd';
    }
    return 'q';
}

int64_t PXTlvNumber::realToLongLong() const {
    const double real = doubleValue();
    // NaN would fail both limit tests below and reach the cast, which is undefined for it.
    if (std::isnan(real)) return 0;
    // 2^63 is exact as a double; anything at or past it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (real >= kLimit) return std::numeric_limits<int64_t>::max();
    // Strictly less, since -2^63 itself fits an int64_t and the cast gives it exactly.
    if (real < -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(real);
}

std::string PXTlvNumber::description() const {
    char text[64];
    std::to_chars_result result;
    // Reads only the union member that type_ names. A float is not widened first, so 0.1f prints
    // as "0.1" and not with the extra digits of its double.
    if (type_ == Type::Float)
        result = std::to_chars(text, text + sizeof text, single_);
    else if (type_ == Type::Double)
        result = std::to_chars(text, text + sizeof text, real_);
    else
        result = std::to_chars(text, text + sizeof text, integer_);
    // to_chars writes no terminating NUL, so result.ptr marks the end.
    return std::string(text, result.ptr);
}

int compare(const PXTlvNumber& a, const PXTlvNumber& b) {
    const bool af = a.isFloatingPoint(), bf = b.isFloatingPoint();
    // The integer 5 comes before the double 2.0, and the integer 1 and the double 1.0 are
    // different map keys.
    if (af != bf) return af ? 1 : -1;
    if (!af) return orderOf(a.integer_ <=> b.integer_);
    // strong_order puts -0.0 before 0.0 and gives NaNs a place, where plain comparison would leave
    // them unordered and break sorting.
    if (int c = orderOf(std::strong_order(a.doubleValue(), b.doubleValue()))) return c;
    // Equal as doubles: the same double, or floats that widen to it. A double's float is
    // the float it narrows to, so the order stays total across kinds.
    return orderOf(std::strong_order(a.floatValue(), b.floatValue()));
}

PXTlvMap PXTlvMap::fromEntries(std::vector<Entry> entries) {
    // The sort must be stable so that equal keys stay in input order: b=1, a=2, b=3 becomes a=2,
    // b=1, b=3, and the loop then reduces it to a=2, b=3.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& x, const Entry& y) { return x.first < y.first; });
    PXTlvMap map;
    map.entries_.reserve(entries.size());
    for (auto& entry : entries) {
        if (!map.entries_.empty() && map.entries_.back().first == entry.first)
            map.entries_.back().second = std::move(entry.second);  // the later one wins
        else
            map.entries_.push_back(std::move(entry));
    }
    return map;
}

void PXTlvMap::insertOrAssign(PXTlvValue key, PXTlvValue value) {
    // Finds the first entry whose key is not less than this one: either the equal key or the place
    // where inserting keeps the order.
    auto at =
        std::lower_bound(entries_.begin(), entries_.end(), key,
                         [](const Entry& entry, const PXTlvValue& k) { return entry.first < k; });
    if (at != entries_.end() && at->first == key)
        at->second = std::move(value);
    else
        entries_.emplace(at, std::move(key), std::move(value));
}

const PXTlvValue* PXTlvMap::find(const PXTlvValue& key) const {
    auto at =
        std::lower_bound(entries_.begin(), entries_.end(), key,
                         [](const Entry& entry, const PXTlvValue& k) { return entry.first < k; });
    // The pointer leads into entries_, so a later insertOrAssign may invalidate it.
    return at != entries_.end() && at->first == key ? &at->second : nullptr;
}

int compare(const PXTlvMap& a, const PXTlvMap& b) { return compareRanges(a, b, compareEntries); }

int compare(const PXTlvValue& a, const PXTlvValue& b) {
    // Past this test both values have the same kind, so the accessors used on b below cannot
    // return nullptr.
    if (a.storage_.index() != b.storage_.index())
        return a.storage_.index() < b.storage_.index() ? -1 : 1;
    switch (a.kind()) {
        case PXTlvValue::Kind::Map:
            return compare(*a.asMap(), *b.asMap());
        case PXTlvValue::Kind::List:
            return compareRanges(*a.asList(), *b.asList(), compareValues);
        case PXTlvValue::Kind::Number:
            return compare(*a.asNumber(), *b.asNumber());
        case PXTlvValue::Kind::Record: {
            const PXTlvObject* x = a.asRecord()->get();
            const PXTlvObject* y = b.asRecord()->get();
            if (x == y) return 0;
            // std::less orders unrelated pointers consistently, which the built-in < does not
            // promise. The order follows addresses, so it can differ between runs.
            return std::less<const PXTlvObject*>()(x, y) ? -1 : 1;
        }
        case PXTlvValue::Kind::String:
            // The string comparison returns an int of any size; <=> 0 turns its sign into the
            // ordering that orderOf takes.
            return orderOf(a.asString()->compare(*b.asString()) <=> 0);
        case PXTlvValue::Kind::Data:
            return orderOf(a.asData()->view().compare(b.asData()->view()) <=> 0);
    }
    return 0;
}

std::string PXTlvValue::description(int level) const {
    switch (kind()) {
        case Kind::Number:
            return asNumber()->description();
        case Kind::String:
            return *asString();
        case Kind::Data:
            return PXTlvBytesDescription(asData()->bytes(), asData()->length());
        case Kind::Record: {
            const auto& record = *asRecord();
            // A value of kind Record may still hold a null pointer.
            return record ? record->descriptionAtLevel(level) : "(null)";
        }
        case Kind::List: {
            // The opening bracket gets no indent because it continues the caller's line; items go
            // one level deeper and the closing bracket returns to this level.
            std::string text = "(\n";
            const PXTlvList& list = *asList();
            for (size_t i = 0; i < list.size(); ++i) {
                text += valueIndent(level + 1) + list[i].description(level + 1);
                text += i + 1 < list.size() ? ",\n" : "\n";
            }
            return text + valueIndent(level) + ")";
        }
        case Kind::Map: {
            std::string text = "{\n";
            for (const auto& [key, value] : *asMap())
                text += valueIndent(level + 1) + key.description(level + 1) + " = " +
                        value.description(level + 1) + ";\n";
            return text + valueIndent(level) + "}";
        }
    }
    return {};
}

std::string PXTlvBytesDescription(const uint8_t* bytes, size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "<";
    for (size_t i = 0; i < length; ++i) {
        // Groups of four bytes are separated by a space, with none after "<"; zero bytes give
        // "<>".
        if (i > 0 && i % 4 == 0) text += ' ';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text + ">";
}
