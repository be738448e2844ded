#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// Keychain items that each hold one keyed archive of a value, as libraries keep small
// state: generic passwords whose service and account are both the item's name, readable
// after the first unlock. Archives are read into property-list values only: an item whose
// archive is damaged, or holds an object of some class, reads as a failure, never as an
// object. Keychain errors are not reported: a failed add leaves no item.
// Thread: every member may be called from any thread.
class KeychainArchive {
public:
    // The query dictionary of the named item.
    static Value query(std::string_view name);
    // Replaces the named item with the keyed archive of the value.
    static void save(std::string_view name, const Value& value);
    // The value archived in the named item; nullopt when there is none, or when its
    // archive is not one of a property-list value, with the reason in *failure.
    static std::optional<Value> load(std::string_view name, std::string* failure = nullptr);
    // Removes the named item.
    static void remove(std::string_view name);
};
