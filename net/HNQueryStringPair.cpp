/*
 * Turns request parameters into query text in stages: flatten the tree into pairs, write each leaf
 * as text, percent-escape both halves, join. The two flatten overloads append to one shared
 * vector: the one for HNRequestParameters walks builder nodes and hands a plain Value to the
 * other, which opens dictionaries and arrays down to their leaves. Escaping runs last, on the
 * finished field, so brackets added by nesting go through the same step as the caller's own
 * characters. No state is kept between calls.
 */
#include "net/HNQueryStringPair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"

namespace {

// Characters that RFC 2396 allows in a URL but that mean something inside a query.
constexpr std::string_view kLegalToEscape = ":/?&=;+!@#$()',*";
// Brackets stay literal in fields so that nesting remains readable: "user[name]", not
// "user%5Bname%5D".
constexpr std::string_view kFieldLiterals = "[].";

std::string dataDescription(const Data& data) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "<";
    for (size_t i = 0; i < data.length(); ++i) {
        // The space goes before bytes 4, 8 and so on, so there is none at the end; empty data
        // gives "<>".
        if (i > 0 && i % 4 == 0) out += ' ';
        out += kHex[data.bytes()[i] >> 4];
        out += kHex[data.bytes()[i] & 0xF];
    }
    return out + ">";
}

std::string dateDescription(double secondsSince1970) {
    // Rounds down, also before 1970: -0.5 becomes -1, which prints 23:59:59 of 1969-12-31; a bare
    // cast would give 0, the next day.
    const auto seconds = static_cast<time_t>(std::floor(secondsSince1970));
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

bool staysLiteral(unsigned char c, std::string_view extra) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~' ||
           extra.find(static_cast<char>(c)) != std::string_view::npos;
}

void appendEscapedBytes(std::string& out, const uint8_t* bytes, size_t length) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; ++i) {
        out += '%';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
}

std::string escape(std::string_view text, std::string_view leaveUnescaped,
                   NSStringEncoding encoding) {
    if (encoding == NSUTF8StringEncoding)
        return CFURL::createStringByAddingPercentEscapes(text, leaveUnescaped, kLegalToEscape);
    // Another encoding: the same characters stay literal; every other character is
    // escaped as its bytes in that encoding.
    std::string out;
    for (char32_t c : NSString::toUTF32(text)) {
        // The range test must come before the narrowing cast: U+0141 cut to one byte is 0x41 and
        // would pass for "A".
        if (c < 0x80 && staysLiteral(static_cast<unsigned char>(c), leaveUnescaped)) {
            out += static_cast<char>(c);
            continue;
        }
        const std::string utf8 = NSString::fromCodePoint(c);
        if (auto bytes = NSString::dataUsingEncoding(utf8, encoding))
            appendEscapedBytes(out, bytes->bytes(), bytes->length());
        else
            appendEscapedBytes(out, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    }
    return out;
}

// The textual form of a member of a set, for sorting.
std::string descriptionOf(const HNRequestParameters& p) {
    if (const Value* v = p.value()) return HNQueryStringDescription(*v);
    std::string out;
    for (const auto& [key, child] : p.children()) out += key + descriptionOf(child) + ";";
    return out;
}

// Declared ahead because the overload below calls it. Without this, a Value would convert
// implicitly to HNRequestParameters and that overload would call itself without end.
void flatten(const std::optional<std::string>& key, const Value& value,
             std::vector<HNQueryStringPair>& out);

// A missing key and an empty one differ: nullopt with "a" gives "a", while an empty key gives
// "[a]".
std::string nestedField(const std::optional<std::string>& key, std::string_view nested) {
    return key ? *key + "[" + std::string(nested) + "]" : std::string(nested);
}

void flatten(const std::optional<std::string>& key, const HNRequestParameters& p,
             std::vector<HNQueryStringPair>& out) {
    if (const Value* v = p.value()) {
        flatten(key, *v, out);
        return;
    }
    switch (p.kind()) {
        case HNRequestParameters::Kind::Dictionary: {
            // Sorts pointers, so no subtree is copied; they stay valid because p outlives the
            // loop.
            std::vector<const HNRequestParameters::Entry*> entries;
            for (const auto& entry : p.children()) entries.push_back(&entry);
            std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
                return NSString::compare(a->first, b->first) < 0;
            });
            for (const auto* entry : entries)
                flatten(nestedField(key, entry->first), entry->second, out);
            break;
        }
        // Order is kept, since it carries meaning: 3 then 1 under "ids" gives ids[]=3&ids[]=1. An
        // empty array adds no pair.
        case HNRequestParameters::Kind::Array:
            for (const auto& [unused, element] : p.children())
                flatten((key ? *key : std::string()) + "[]", element, out);
            break;
        // Each text is built once, before sorting, not in every comparison. Members "b" and "a"
        // under "t" come out as t=a&t=b; members with equal texts keep their stored order.
        case HNRequestParameters::Kind::Set: {
            std::vector<std::pair<std::string, const HNRequestParameters*>> members;
            for (const auto& [unused, member] : p.children())
                members.emplace_back(descriptionOf(member), &member);
            std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
                return NSString::compare(a.first, b.first) < 0;
            });
            for (const auto& member : members) flatten(key, *member.second, out);
            break;
        }
        // Not reached: this kind means there is no node, and value() has then already led to the
        // return above.
        case HNRequestParameters::Kind::Value:
            break;
    }
}

// Opens containers held inside a Value by the same rules as the nodes: {"b": 2, "a": 1} under
// "user" yields user[a] and then user[b]. An empty container yields nothing.
void flatten(const std::optional<std::string>& key, const Value& value,
             std::vector<HNQueryStringPair>& out) {
    if (value.isDictionary()) {
        std::vector<const Value::Dictionary::Entry*> entries;
        for (const auto& entry : value.asDictionary()) entries.push_back(&entry);
        std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
            return NSString::compare(a->first, b->first) < 0;
        });
        for (const auto* entry : entries)
            flatten(nestedField(key, entry->first), entry->second, out);
    } else if (value.isArray()) {
        for (const Value& element : value.asArray())
            flatten((key ? *key : std::string()) + "[]", element, out);
    } else {
        // A null leaf is kept as a pair too, so its field still shows up in the query.
        out.emplace_back(key.value_or(std::string()), value);
    }
}

}  // namespace

std::string HNQueryStringDescription(const Value& value) {
    switch (value.type()) {
        case Value::Type::Null:
            return "<null>";
        case Value::Type::Bool:
        case Value::Type::Integer:
        case Value::Type::Real:
        case Value::Type::String:
            return value.stringValue();
        case Value::Type::Data:
            return dataDescription(value.asData());
        case Value::Type::Date:
            return dateDescription(value.dateValue());
        // Flattening opens containers before they become leaves, but descriptionOf gets here when
        // a set member is a Value array or dictionary.
        case Value::Type::Array:
        case Value::Type::Dictionary:
            return value.description();
    }
    return {};
}

std::string HNQueryStringPair::URLEncodedStringValueWithEncoding(NSStringEncoding encoding) const {
    std::string out = HNPercentEscapedQueryField(field, encoding);
    // Must come before the "=": a null would otherwise be written as its text "<null>". An empty
    // text does get the sign, so "k" and "k=" stay distinct.
    if (value.isNull()) return out;
    out += '=';
    out += HNPercentEscapedQueryValue(HNQueryStringDescription(value), encoding);
    return out;
}

std::vector<HNQueryStringPair> HNFlattenedQueryStringPairs(const std::optional<std::string>& key,
                                                           const HNRequestParameters& value) {
    std::vector<HNQueryStringPair> out;
    flatten(key, value, out);
    return out;
}

std::string HNPercentEscapedQueryField(std::string_view text, NSStringEncoding encoding) {
    return escape(text, kFieldLiterals, encoding);
}

std::string HNPercentEscapedQueryValue(std::string_view text, NSStringEncoding encoding) {
    return escape(text, {}, encoding);
}

std::string HNQueryStringFromParametersWithEncoding(const HNRequestParameters& parameters,
                                                    NSStringEncoding encoding) {
    if (parameters.isNone()) return {};
    std::string out;
    // A flag, not a test for empty output: a first pair with an empty field and a null value
    // renders as nothing, yet the next one still needs its "&".
    bool first = true;
    for (const HNQueryStringPair& pair : HNFlattenedQueryStringPairs(std::nullopt, parameters)) {
        if (!first) out += '&';
        first = false;
        out += pair.URLEncodedStringValueWithEncoding(encoding);
    }
    return out;
}
