#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <set>
#include <string>

#include "platform/foundation/NSRange.h"

// The place of a row of a table or an item of a collection: a section and a row (the
// platform's NSIndexPath with its UIKit additions). A plain value; an absent index path is
// std::optional<NSIndexPath>. item() and row() are the same number, as on the platform.
// Index paths order by section, then row (compare()).
class NSIndexPath {
public:
    constexpr NSIndexPath() = default;

    static constexpr NSIndexPath indexPathForRow(NSInteger row, NSInteger section) {
        return NSIndexPath(section, row);
    }
    static constexpr NSIndexPath indexPathForItem(NSInteger item, NSInteger section) {
        return NSIndexPath(section, item);
    }

    constexpr NSInteger section() const { return section_; }
    constexpr NSInteger row() const { return row_; }
    constexpr NSInteger item() const { return row_; }

    // NSOrderedAscending (-1), NSOrderedSame (0) or NSOrderedDescending (1).
    constexpr int compare(const NSIndexPath& other) const {
        const auto order = *this <=> other;
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    constexpr auto operator<=>(const NSIndexPath&) const = default;

    // "{section, row}".
    std::string description() const;

private:
    constexpr NSIndexPath(NSInteger section, NSInteger row) : section_(section), row_(row) {}

    NSInteger section_ = 0;
    NSInteger row_ = 0;
};

// A sorted set of indexes (the platform's NSIndexSet), as the list views take sections.
using NSIndexSet = std::set<NSInteger>;

template <>
struct std::hash<NSIndexPath> {
    size_t operator()(const NSIndexPath& p) const noexcept {
        return std::hash<NSInteger>()(p.section()) * 1000003u ^ std::hash<NSInteger>()(p.row());
    }
};
