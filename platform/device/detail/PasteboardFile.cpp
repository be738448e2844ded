/*
 * Converts between the bytes of a pasteboard file and a PasteboardFile. Decoding parses the bytes
 * into a tree, checks every top-level field, and only then moves the items out of that tree into
 * the result. Both encoders build their tree through rootOf, so they write the same keys that
 * decode looks up.
 */
#include "platform/device/detail/PasteboardFile.h"

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSPropertyListSerialization.h"

namespace {
constexpr int64_t kFormatVersion = 1;
}

std::optional<PasteboardFile> PasteboardFile::decode(const Data& bytes) {
    // Checked before parsing, so an oversized file costs no parse.
    if (bytes.length() > UIPasteboard::kMaxFileBytes) return std::nullopt;
    auto root = NSPropertyListSerialization::propertyListWithData(bytes);
    if (!root || !root->isDictionary()) return std::nullopt;
    const Value& version = (*root)["version"];
    const Value& name = (*root)["name"];
    const Value& persistent = (*root)["persistent"];
    const Value& owner = (*root)["owner"];
    const Value& changeCount = (*root)["changeCount"];
    // Found as a mutable pointer because the loop below moves the items out of the tree.
    Value* items = root->mutableDictionary().find("items");
    // An empty owner passes but an empty name does not; a changeCount of 0 passes and -1 does not.
    if (!version.isInteger() || version.integerValue() != kFormatVersion || !name.isString() ||
        name.asString().empty() || !persistent.isBool() || !owner.isString() ||
        !changeCount.isInteger() || changeCount.integerValue() < 0 || !items || !items->isArray())
        return std::nullopt;
    // What the reader takes but no writer could write back (text that is not UTF-8)
    // would make every later change of the pasteboard fail: such a file is damaged.
    if (!NSPropertyListSerialization::propertyList(
            *items, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0))
        return std::nullopt;
    PasteboardFile file;
    file.name = name.asString();
    file.persistent = persistent.boolValue();
    file.owner = owner.asString();
    file.changeCount = changeCount.integerValue();
    file.items.reserve(items->size());
    for (Value& item : items->mutableArray()) {
        // One item of another type rejects the whole file, not just that item; the items already
        // moved are dropped with the local result.
        if (!item.isDictionary()) return std::nullopt;
        file.items.push_back(std::move(item));  // the items' data is not copied
    }
    return file;
}

namespace {
// The tree both encoders share. A key changed here must change in decode too, or files written
// here no longer decode.
Value rootOf(const PasteboardFile& file) {
    return Value::dictionary({{"version", kFormatVersion},
                              {"name", file.name},
                              {"persistent", file.persistent},
                              {"owner", file.owner},
                              {"changeCount", file.changeCount},
                              {"items", Value(file.items)}});
}
}  // namespace

std::optional<Data> PasteboardFile::encode() const {
    return NSPropertyListSerialization::dataWithPropertyList(
        rootOf(*this), NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0);
}

std::optional<std::vector<Data>> PasteboardFile::encodePieces() const {
    return NSPropertyListSerialization::binaryPiecesWithPropertyList(rootOf(*this));
}
