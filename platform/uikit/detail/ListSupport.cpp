/*
 * Keeps the lengths both plain, for reading one back, and as partial sums over power-of-two runs,
 * so that a changed length or a lookup touches about log n sums.
 */
#include "platform/uikit/detail/ListSupport.h"

#include <algorithm>
#include <cassert>

#include "platform/foundation/NSLog.h"

namespace detail {

void LengthIndex::assign(std::vector<double> lengths) {
    lengths_ = std::move(lengths);
    const size_t n = lengths_.size();
    tree_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        tree_[i] += lengths_[i - 1];
        // The lowest set bit of i is the step to the next sum covering it: lengths 44, 10, 20 give
        // sums 44, 54, 20.
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n) tree_[parent] += tree_[i];
    }
}

void LengthIndex::set(size_t i, double length) {
    const double delta = length - lengths_[i];
    if (delta == 0) return;
    lengths_[i] = length;
    for (size_t k = i + 1; k < tree_.size(); k += k & (~k + 1)) tree_[k] += delta;
}

double LengthIndex::offsetOf(size_t i) const {
    double sum = 0;
    for (size_t k = std::min(i, lengths_.size()); k > 0; k -= k & (~k + 1)) sum += tree_[k];
    return sum;
}

size_t LengthIndex::indexAt(double y) const {
    const size_t n = lengths_.size();
    if (y < 0) return 0;
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    size_t pos = 0;
    double rest = y;
    for (; step > 0; step /= 2) {
        // Equality moves on, so a boundary belongs to the next item: with those lengths, y = 54
        // takes step 2, leaves 0 and answers 2.
        if (pos + step <= n && tree_[pos + step] <= rest) {
            pos += step;
            rest -= tree_[pos];
        }
    }
    return pos;  // items [0, pos) end at or before y
}

void reportListInconsistency(const std::string& message) {
    NSLogString(message);
    assert(!"inconsistent list: see the message logged above");
}

}  // namespace detail
