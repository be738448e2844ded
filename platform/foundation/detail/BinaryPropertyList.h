#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// The binary property-list format ("bplist00"), read and written without help.
//
// Reading is for outside input (pasteboards of other apps, archives from other
// processes): every offset, reference and count is checked against the buffer
// before it is used, nesting is capped, a reference back into an object that is
// still being read (a cycle) is refused, and the number of values produced is
// capped counting a shared object once per reference, so a small file cannot
// expand into an exponential tree. A bad list gives an error text, never a crash.
//
// Objects that a Value cannot hold otherwise come back as the platform's XML form
// shows them: a UID (keyed archives) is the dictionary {"CF$UID": n}, a set is an
// array, the null marker is a null Value.
//
// Writing produces the format the platform writes: the smallest integer and
// reference sizes, ASCII or UTF-16 strings, dates as seconds since 2001, equal
// strings and numbers written once. With writeUIDs, every dictionary whose only
// entry is "CF$UID" with an integer is written as a UID.
class BinaryPropertyList {
public:
    struct Limits {
        size_t maxBytes = size_t(128) << 20;
        size_t maxDepth = 512;
        // Objects named by the trailer.
        uint64_t maxObjects = uint64_t(1) << 20;
        // Values produced, a shared object counted once per reference to it.
        uint64_t maxValues = uint64_t(1) << 21;
    };

    static constexpr std::string_view kMagic = "bplist00";
    // Seconds from 1970-01-01 to 2001-01-01, the format's time origin.
    static constexpr double kEpochOffset = 978307200.0;
    static constexpr const char* kUIDKey = "CF$UID";

    static bool hasMagic(const uint8_t* bytes, size_t length);

    // The value of the list, or nullopt with a short reason in *problem.
    static std::optional<Value> read(const uint8_t* bytes, size_t length, const Limits& limits,
                                     std::string* problem = nullptr);
    // The same from a Data; its data objects are parts of it (Data::subdataWithRange), so
    // a large one shares its bytes instead of being copied out of the list.
    static std::optional<Value> read(const Data& data, const Limits& limits,
                                     std::string* problem = nullptr);

    // The list of the value, or nullopt with a reason (a null value, text that is not
    // UTF-8, nesting deeper than limits.maxDepth).
    static std::optional<Data> write(const Value& value, bool writeUIDs, const Limits& limits,
                                     std::string* problem = nullptr);
    // The same list as pieces to be written one after another: data objects of at least
    // kPieceBytes are pieces of their own, sharing the value's bytes instead of copying
    // them into the list.
    static constexpr size_t kPieceBytes = size_t(64) << 10;
    static std::optional<std::vector<Data>> writePieces(const Value& value, bool writeUIDs,
                                                        const Limits& limits,
                                                        std::string* problem = nullptr);
    // Whether write() would take the value, without writing it (no bytes are copied).
    static bool canWrite(const Value& value, bool writeUIDs, const Limits& limits,
                         std::string* problem = nullptr);
};
