#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

inline constexpr const char* UIPasteboardNameGeneral = "com.apple.UIKit.pboard.general";
// The type under which string() and setString() keep text (kUTTypeUTF8PlainText).
inline constexpr const char* UIPasteboardTypeUTF8PlainText = "public.utf8-plain-text";

// A pasteboard of the simulated phone: the general one, or one by name, shared by every
// app on the device (the platform's UIPasteboard).
//
// A pasteboard holds items; an item is a dictionary from a type name to a property-list
// value (data, text, number, date, array, dictionary). Reads and writes by type use
// the first item; setting a value by type replaces every item with one item.
//
// Storage: one file per pasteboard under <device>/pasteboards/ (named by the MD5 of
// the pasteboard's name, so no name can leave the folder), read on every access and
// written atomically under a lock (a process mutex and an flock), so two apps, or an
// app and a test double, exchange contents through the files. A handle is a name on
// the device folder of the moment it was made.
//
// Contents may come from any app, so a file is outside input: one larger than
// kMaxFileBytes, or not of the pasteboard form, reads as an empty pasteboard (logged)
// and is replaced by the next write.
//
// Lifetime: the general pasteboard always exists and is persistent. A named one exists
// from its creation until it is removed; one that is not persistent is also removed
// when the app that made it (the running app's bundle identifier at creation) ends or
// starts anew (SpringBoard). A handle to a removed pasteboard reads as empty; a write
// through it makes the pasteboard again.
//
// changeCount counts the writes of contents to the pasteboard since it was made.
//
// Thread: every member may be called from any thread.
class UIPasteboard {
public:
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;

    static std::shared_ptr<UIPasteboard> generalPasteboard();
    // The pasteboard by that name; when there is none, a new empty one (create) or
    // nullptr. The general pasteboard's name gives the general pasteboard; an empty
    // name gives nullptr.
    static std::shared_ptr<UIPasteboard> pasteboardWithName(std::string_view name, bool create);
    // Removes a named pasteboard and its contents; the general one cannot be removed.
    static void removePasteboardWithName(std::string_view name);
    // Removes the non-persistent named pasteboards that app made (SpringBoard calls
    // this when an app ends or starts).
    static void removeTransientPasteboards(std::string_view ownerBundleIdentifier);

    const std::string& name() const { return name_; }
    bool persistent() const;
    // Ignored for the general pasteboard. False when the pasteboard cannot be written.
    bool setPersistent(bool persistent);
    int64_t changeCount() const;

    // Each item a dictionary of type name to value.
    std::vector<Value> items() const;
    size_t numberOfItems() const;
    // Writes: false (and nothing changed) when an item is not a dictionary, holds a
    // value no property list holds, or the file cannot be written.
    bool setItems(const std::vector<Value>& items);
    bool addItems(const std::vector<Value>& items);

    // The types of the first item, in the order they were set.
    std::vector<std::string> pasteboardTypes() const;
    bool containsPasteboardTypes(const std::vector<std::string>& types) const;
    // The first item's value for the type as bytes: data as it is, text as UTF-8, any
    // other value as a binary property list. nullopt when the first item has no such type.
    std::optional<Data> dataForPasteboardType(std::string_view type) const;
    std::optional<Value> valueForPasteboardType(std::string_view type) const;
    // Data given as a temporary moves into the item unchanged, without a copy.
    bool setData(Data data, std::string_view pasteboardType);
    bool setValue(const Value& value, std::string_view pasteboardType);

    // The first item's text (UTF8PlainText, as text or as UTF-8 bytes); nullopt when none.
    std::optional<std::string> string() const;
    bool setString(std::string_view text);

    // <device>/pasteboards/<md5 of name>.pasteboard (for tests and tools).
    static std::string pathForName(std::string_view name);

private:
    UIPasteboard(std::string name, std::string path)
        : name_(std::move(name)), path_(std::move(path)) {}
    bool isGeneral() const { return name_ == UIPasteboardNameGeneral; }
    bool writeItems(std::vector<Value> items, bool append);

    std::string name_;
    std::string path_;
};
