#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/HNRequestParameters.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/Value.h"

// One flattened parameter: a field such as "user[name]" and the leaf value under it.
// A plain value.
struct HNQueryStringPair {
    HNQueryStringPair(std::string pairField, Value pairValue)
        : field(std::move(pairField)), value(std::move(pairValue)) {}

    std::string field;
    // The leaf: a text, number, data or date; null renders the field alone.
    Value value;

    // "field=value" with both escaped in the encoding (HNPercentEscapedQueryField and
    // HNPercentEscapedQueryValue of their textual forms); the escaped field alone, without
    // "=", when the value is null.
    std::string URLEncodedStringValueWithEncoding(NSStringEncoding encoding) const;
};

// The textual form of a leaf value as the encodings write it: a text as it is, an
// integer or real in decimal (shortest form), a boolean as "1" or "0", data as
// "<0a1b2c3d 4e>" (lower-case hex in groups of four bytes), a date as
// "2015-01-01 00:00:00 +0000" (UTC), null as "<null>", arrays and dictionaries as
// Value::description().
std::string HNQueryStringDescription(const Value& value);

// The parameters as a list of pairs, depth first:
//  - a dictionary: its keys sorted by ordinal, case-sensitive comparison ("B" before
//    "a"); each value flattened under "key[nested]" ("nested" alone at the top level);
//  - an array: each element, in order, under "key[]";
//  - a set: its members sorted by their textual form, each under the same key;
//  - anything else: one pair of the key and the value.
// key is nullopt at the top level (request parameters are expected to be a dictionary;
// a leaf there gets an empty field).
std::vector<HNQueryStringPair> HNFlattenedQueryStringPairs(const std::optional<std::string>& key,
                                                           const HNRequestParameters& value);

// Percent escaping for query strings and form bodies. Every character becomes "%XX"
// per byte of it in the encoding, except ASCII letters, digits, "-", "_", "." and
// "~" (and, in a field, "[" and "]"). UTF-8 is the encoding the application uses; in
// another encoding a character the encoding cannot hold is written as its UTF-8 bytes.
std::string HNPercentEscapedQueryField(std::string_view text, NSStringEncoding encoding);
std::string HNPercentEscapedQueryValue(std::string_view text, NSStringEncoding encoding);

// The default query string: the flattened pairs of the parameters, each escaped in the
// encoding, joined with "&" ("" for an empty dictionary and for none).
std::string HNQueryStringFromParametersWithEncoding(const HNRequestParameters& parameters,
                                                    NSStringEncoding encoding);
