#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

// Save, load and delete of one archived property-list value in the keychain under a
// service name (a generic password whose service and account are both the name, readable
// after the first unlock). An item whose archive does not read back as property-list
// values is deleted when loaded. Nothing in the library calls it.
// Thread: every member may be called from any thread.
class LMStatKeyChain {
public:
    static Value getKeychainQuery(std::string_view service);
    static void save(std::string_view service, const Value& data);
    // The stored value; nullopt when there is none or the item was damaged (then deleted).
    static std::optional<Value> load(std::string_view service);
    // Removes the item (the platform's delete:, a C++ keyword).
    static void deleteItem(std::string_view service);
};
