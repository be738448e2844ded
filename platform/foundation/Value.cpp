#include "platform/foundation/Value.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

#include "platform/foundation/NSString.h"

namespace {

const std::string kEmptyString;
const Data kEmptyData;
const Value::Array kEmptyArray;
const Value::Dictionary kEmptyDictionary;
const Value kNull;

int64_t saturate(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

void appendQuoted(std::string& out, const std::string& s) {
    out.push_back('"');
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace

Value Value::dictionary(std::initializer_list<std::pair<std::string, Value>> entries) {
    Dictionary d;
    for (const auto& [k, v] : entries) d.set(k, v);
    return Value(std::move(d));
}

Value Value::emptyDictionary() { return Value(Dictionary()); }

bool Value::boolValue(bool fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_);
        case Type::Integer: return std::get<int64_t>(v_) != 0;
        case Type::Real: return std::get<double>(v_) != 0;
        case Type::String: return NSString::boolValue(std::get<std::string>(v_));
        default: return fallback;
    }
}

int64_t Value::integerValue(int64_t fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return std::get<int64_t>(v_);
        case Type::Real: return saturate(std::get<double>(v_));
        case Type::String: return NSString::longLongValue(std::get<std::string>(v_));
        default: return fallback;
    }
}

int32_t Value::intValue(int32_t fallback) const {
    if (!isNumber() && !isString()) return fallback;
    const int64_t v = integerValue();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

double Value::doubleValue(double fallback) const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return static_cast<double>(std::get<int64_t>(v_));
        case Type::Real: return std::get<double>(v_);
        case Type::String: return NSString::doubleValue(std::get<std::string>(v_));
        case Type::Date: return std::get<DateBox>(v_).seconds;
        default: return fallback;
    }
}

std::string Value::stringValue(std::string_view fallback) const {
    switch (type()) {
        case Type::String: return std::get<std::string>(v_);
        case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
        case Type::Integer: return std::to_string(std::get<int64_t>(v_));
        case Type::Real: {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
            return std::string(buf, r.ptr);
        }
        default: return std::string(fallback);
    }
}

double Value::dateValue(double fallback) const {
    return isDate() ? std::get<DateBox>(v_).seconds : fallback;
}

const std::string& Value::asString() const {
    return isString() ? std::get<std::string>(v_) : kEmptyString;
}

const Data& Value::asData() const {
    return isData() ? *std::get<std::shared_ptr<const Data>>(v_) : kEmptyData;
}

const Value::Array& Value::asArray() const {
    return isArray() ? *std::get<std::shared_ptr<Array>>(v_) : kEmptyArray;
}

const Value::Dictionary& Value::asDictionary() const {
    return isDictionary() ? *std::get<std::shared_ptr<Dictionary>>(v_) : kEmptyDictionary;
}

const Value* Value::find(std::string_view key) const {
    return isDictionary() ? std::get<std::shared_ptr<Dictionary>>(v_)->find(key) : nullptr;
}

const Value& Value::operator[](std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : kNull;
}

const Value& Value::at(size_t index) const {
    const Array& a = asArray();
    return index < a.size() ? a[index] : kNull;
}

size_t Value::size() const {
    switch (type()) {
        case Type::Array: return asArray().size();
        case Type::Dictionary: return asDictionary().size();
        case Type::Data: return asData().length();
        default: return 0;
    }
}

Value::Array& Value::mutableArray() {
    if (!isArray()) {
        v_ = std::make_shared<Array>();
    } else if (auto& p = std::get<std::shared_ptr<Array>>(v_); p.use_count() > 1) {
        p = std::make_shared<Array>(*p);
    }
    return *std::get<std::shared_ptr<Array>>(v_);
}

Value::Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) {
        v_ = std::make_shared<Dictionary>();
    } else if (auto& p = std::get<std::shared_ptr<Dictionary>>(v_); p.use_count() > 1) {
        p = std::make_shared<Dictionary>(*p);
    }
    return *std::get<std::shared_ptr<Dictionary>>(v_);
}

void Value::set(std::string key, Value value) { mutableDictionary().set(std::move(key), std::move(value)); }

Value Value::deepCopy() const {
    switch (type()) {
        case Type::Array: {
            Array copy;
            copy.reserve(asArray().size());
            for (const Value& v : asArray()) copy.push_back(v.deepCopy());
            return Value(std::move(copy));
        }
        case Type::Dictionary: {
            Dictionary copy;
            copy.reserve(asDictionary().size());
            for (const auto& [k, v] : asDictionary()) copy.set(k, v.deepCopy());
            return Value(std::move(copy));
        }
        case Type::Data: return Value(Data(asData()));
        default: return *this;
    }
}

bool Value::operator==(const Value& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::Data: return asData() == other.asData();
        case Type::Array: return asArray() == other.asArray();
        case Type::Dictionary: return asDictionary() == other.asDictionary();
        default: return v_ == other.v_;
    }
}

std::string Value::description() const {
    switch (type()) {
        case Type::Null: return "null";
        case Type::Bool: return std::get<bool>(v_) ? "true" : "false";
        case Type::Integer: return stringValue();
        case Type::Real: {
            std::string s = stringValue();
            if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
            return s;
        }
        case Type::String: {
            std::string out;
            appendQuoted(out, asString());
            return out;
        }
        case Type::Data: return "<" + asData().hexString() + ">";
        case Type::Date: return "@" + std::to_string(dateValue());
        case Type::Array: {
            std::string out = "[";
            bool first = true;
            for (const Value& v : asArray()) {
                if (!first) out += ", ";
                first = false;
                out += v.description();
            }
            return out + "]";
        }
        case Type::Dictionary: {
            std::string out = "{";
            bool first = true;
            for (const auto& [k, v] : asDictionary()) {
                if (!first) out += ", ";
                first = false;
                appendQuoted(out, k);
                out += ": " + v.description();
            }
            return out + "}";
        }
    }
    return {};
}

// Value::Dictionary

Value::Dictionary::Dictionary(std::initializer_list<Entry> entries) {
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
        if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            w = (uint64_t(a) << 32) | b;
        } else {
            w = (uint64_t(uint8_t(p[0])) << 16) | (uint64_t(uint8_t(p[n / 2])) << 8) | uint8_t(p[n - 1]);
        }
        h = (h ^ w) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

size_t Value::Dictionary::position(std::string_view key, uint32_t hash) const {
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
    appended(hash);
}

void Value::Dictionary::appended(uint32_t hash) {
    hashBits_ |= uint64_t(1) << (hash & 63);
    if (!hashes_.empty()) {
        hashes_.push_back(hash);
    } else if (entries_.size() > kHashThreshold) {
        hashes_.reserve(entries_.capacity());
        for (size_t i = 0; i + 1 < entries_.size(); ++i) hashes_.push_back(hashKey(entries_[i].first));
        hashes_.push_back(hash);
    }
    if (entries_.size() > kIndexThreshold) {
        if (index_.empty()) {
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
    hashBits_ = 0;
    if (hashes_.empty()) {
        for (const auto& e : entries_) hashBits_ |= uint64_t(1) << (hashKey(e.first) & 63);
    } else {
        hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(i));
        for (uint32_t h : hashes_) hashBits_ |= uint64_t(1) << (h & 63);
    }
    rebuildIndex();
    return true;
}

void Value::Dictionary::clear() {
    entries_.clear();
    hashes_.clear();
    hashBits_ = 0;
    index_.clear();
}

void Value::Dictionary::rebuildIndex() {
    index_.clear();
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

bool Value::Dictionary::operator==(const Dictionary& other) const {
    if (size() != other.size()) return false;
    for (const auto& [k, v] : entries_) {
        const Value* o = other.find(k);
        if (!o || !(*o == v)) return false;
    }
    return true;
}
