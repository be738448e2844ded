#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIView.h"

namespace detail {

// Solves the layout constraints of a view's subtree (NSLayoutConstraint.h has the rules)
// with SimplexSolver, building the system afresh for each pass: a card's few dozen
// constraints solve in microseconds, and a fresh system needs no bookkeeping when
// constraints, views or intrinsic sizes change.
class LayoutEngine {
public:
    // Places the subtree's constrained views, the root's frame fixed.
    static void layoutSubtree(UIView& root);
    // The root's size that the subtree's constraints give when the root's own width and
    // height are held near target at the given priorities. Changes nothing.
    static CGSize fittingSize(const UIView& root, CGSize target, UILayoutPriority horizontal,
                              UILayoutPriority vertical);
};

}  // namespace detail
