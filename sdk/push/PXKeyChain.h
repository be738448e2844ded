#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

// The push library's keychain items: generic passwords whose service and account are
// both the item's name, readable after the first unlock, each holding one keyed archive
// of a property-list value. Keychain failures are not reported: a failed add leaves no
// item, a failed read gives nullopt.
// Thread: every member may be called from any thread.
class PXKeyChain {
public:
    // The query dictionary of the named item.
    static Value getKeychainQuery(std::string_view name);
    // Replaces the named item with the keyed archive of the value.
    static void save(std::string_view name, const Value& data);
    // The value archived in the named item; nullopt when there is none or when its
    // archive holds anything but property-list values (logged).
    static std::optional<Value> load(std::string_view name);
    // Removes the named item (the platform's delete:, a C++ keyword).
    static void deleteItem(std::string_view name);
};
