#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

// The contents of one pasteboard file: a binary property list
//   {"version": 1, "name": text, "persistent": bool, "owner": bundle id,
//    "changeCount": integer >= 0, "items": [dictionary...]}
// decode() reads bytes that any app may have written: anything else, or contents that
// could not be written back, answers nullopt.
struct PasteboardFile {
    std::string name;
    bool persistent = false;
    std::string owner;
    int64_t changeCount = 0;
    std::vector<Value> items;

    static std::optional<PasteboardFile> decode(const Data& bytes);
    // nullopt when an item holds a value no property list holds.
    std::optional<Data> encode() const;
    // The same bytes as pieces to write one after another: large data in the items is
    // not copied (NSPropertyListSerialization::binaryPiecesWithPropertyList).
    std::optional<std::vector<Data>> encodePieces() const;
};
