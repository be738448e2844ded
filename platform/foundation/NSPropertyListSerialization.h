#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

// Property lists in the platform's XML and binary ("bplist00") forms.
//
// Reading takes either form (found from the bytes). Both are outside input (other
// apps' pasteboards, files): data larger than kMaxBytes, nesting deeper than
// kMaxDepth, more than kMaxObjects objects or more than kMaxValues values (a
// shared object counted once per reference) are refused, as are offsets,
// references and counts that do not fit the data, and lists that refer to
// themselves. Every failure is an error in NSCocoaErrorDomain with code
// NSPropertyListReadCorruptError (3840), never a crash. The XML form is parsed by
// libplist once its nesting has been checked; the binary form by our own reader.
//
// Values: a UID (found in keyed archives) reads as the dictionary {"CF$UID": n},
// as the platform's XML form shows it; a set reads as an array. Dates in the XML
// form have whole seconds, as the platform writes them.
//
// Writing: null is no property-list value, nor is text that is not UTF-8; such a
// value fails with NSPropertyListWriteInvalidError (3852). The XML form keeps every
// value exactly or fails the same way: text with characters XML cannot hold (NUL and
// other control characters but tab, line feed and carriage return) is refused, and
// dates are written in whole seconds, cut toward the past.
class NSPropertyListSerialization {
public:
    enum NSPropertyListFormat : unsigned {
        NSPropertyListOpenStepFormat = 1,
        NSPropertyListXMLFormat_v1_0 = 100,
        NSPropertyListBinaryFormat_v1_0 = 200,
    };
    // Accepted for the platform's sake; values are always mutable here.
    enum NSPropertyListMutabilityOptions : unsigned {
        NSPropertyListImmutable = 0,
        NSPropertyListMutableContainers = 1,
        NSPropertyListMutableContainersAndLeaves = 2,
    };

    static constexpr int64_t NSPropertyListReadCorruptError = 3840;
    static constexpr int64_t NSPropertyListReadUnknownVersionError = 3841;
    static constexpr int64_t NSPropertyListWriteInvalidError = 3852;

    static constexpr size_t kMaxBytes = size_t(128) << 20;
    static constexpr size_t kMaxDepth = 512;
    static constexpr uint64_t kMaxObjects = uint64_t(1) << 20;
    static constexpr uint64_t kMaxValues = uint64_t(1) << 21;

    // The value of the list; *format (when given) receives the form it was in.
    static std::optional<Value> propertyListWithData(const Data& data, unsigned options = 0,
                                                     NSPropertyListFormat* format = nullptr,
                                                     NSError* error = nullptr);

    // The list of the value in the given form (XML or binary; the OpenStep form is
    // not written, as on the platform). Options are accepted and unused.
    static std::optional<Data> dataWithPropertyList(const Value& plist, NSPropertyListFormat format,
                                                    unsigned options = 0, NSError* error = nullptr);

    // The binary form of the value as pieces whose bytes, one after another, are what
    // dataWithPropertyList writes: large data values are pieces of their own that share
    // the value's bytes, so that the list can be written out (writeToFile with pieces)
    // without first being copied whole into one buffer.
    static std::optional<std::vector<Data>> binaryPiecesWithPropertyList(const Value& plist,
                                                                         NSError* error = nullptr);

    // Whether dataWithPropertyList would write the value in that form.
    static bool propertyList(const Value& plist, NSPropertyListFormat isValidForFormat);
};
