#pragma once

// What the tests of the feed and notice stores share: the ids of a list, runs of ids, the
// file their tables live in, and a read of a store's table waited for on the virtual clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/VirtualClock.h"

namespace localcache {

// The ids of the items of list, in its order.
template <class Items, class Item = typename Items::value_type::element_type>
std::vector<std::string> idsOf(const Items& list, std::string Item::*id) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back((*item).*id);
    return out;
}

// Decimal ids from first down by one: newest first, as the server sends them.
inline std::vector<std::string> idRange(int64_t first, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::to_string(first - i));
    return out;
}

// Documents/"local.db" of the device the test runs on.
inline std::string databasePath() {
    return stringByAppendingPathComponent(
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true).back(),
        "local.db");
}

// Starts a read of a store's table (read is given the completion to pass on), runs the clock
// until the completion has been called and answers the list it received.
template <class Items>
Items readBack(VirtualClock& clock,
               const std::function<void(std::function<void(const Items&)>)>& read) {
    std::optional<Items> received;
    read([&](const Items& list) { received = list; });
    EXPECT_TRUE(clock.runUntil([&] { return received.has_value(); }));
    return received.value_or(Items{});
}

}  // namespace localcache
