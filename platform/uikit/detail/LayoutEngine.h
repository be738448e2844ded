#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIView.h"

namespace detail {

// Solves the layout constraints of a view's subtree (NSLayoutConstraint.h has the rules)
// with SimplexSolver, building the system afresh for each pass: a fresh system needs no
// bookkeeping when constraints, views or intrinsic sizes change. A subtree is laid out
// again and again with nothing changed (a table lays out its cells' subtrees on every
// scrolled frame), so the root keeps what its last solve was given and found: when every
// input is the same, and every view whose size depends on its width still gives the size
// the solve settled on at the width it was asked at, the solve is skipped and its result
// placed again.
class LayoutEngine {
public:
    // Places the subtree's constrained views, the root's frame fixed.
    static void layoutSubtree(UIView& root);
    // The root's size that the subtree's constraints give when the root's own width and
    // height are held near target at the given priorities. Changes nothing.
    static CGSize fittingSize(const UIView& root, CGSize target, UILayoutPriority horizontal,
                              UILayoutPriority vertical);
    // How often the view's intrinsic size was invalidated: a size a view gives for a width
    // changes only with it.
    static uint64_t intrinsicGeneration(const UIView& view) { return view.intrinsicGeneration_; }
};

// What a subtree's last solve was given (constraints, fixed frames, intrinsic sizes and
// priorities, the screen's scale) and the frames it found, in the root's bounds space.
struct LayoutMemo {
    std::vector<double> inputs;
    std::vector<std::array<double, 4>> solved;  // x, y, width, height of each placed view
    // Of each placed view with an intrinsic size: the width the solve last asked it about
    // and the width and height it gave.
    std::vector<std::array<double, 3>> sized;
};

}  // namespace detail
