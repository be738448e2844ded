#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace detail {

// The lengths of a list's items (rows, headers, footers) in order, with their running
// offsets: changing one length and finding the item at an offset take O(log n), so a table
// of ten thousand rows scrolls without walking them (a Fenwick tree over the lengths).
class LengthIndex {
public:
    void assign(std::vector<double> lengths);
    size_t size() const { return lengths_.size(); }
    double length(size_t i) const { return lengths_[i]; }
    void set(size_t i, double length);
    // The sum of the lengths before item i (i may be size()).
    double offsetOf(size_t i) const;
    double total() const { return offsetOf(lengths_.size()); }
    // The item that holds offset y (offsetOf(i) <= y < offsetOf(i + 1)), passing over
    // empty items; size() when y is at or past the end, 0 before the start.
    size_t indexAt(double y) const;

private:
    std::vector<double> lengths_;
    std::vector<double> tree_;  // 1-based partial sums
};

// A list view's data source or caller broke the list's rules (an update whose counts do
// not add up, a cell asked for and not given, an index path outside the list): logs the
// message and stops a debug build there, as the platform raises; a release build logs and
// the caller recovers (by reloading everything).
void reportListInconsistency(const std::string& message);

}  // namespace detail
