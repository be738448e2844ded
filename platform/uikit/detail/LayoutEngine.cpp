/*
 * Places the views of a subtree by turning their layout constraints into linear rows for a
 * SimplexSolver and reading back frames. A System gathers the usable constraints and gives each
 * view they name an item, either four unknowns or a fixed rectangle; solving then alternates with
 * asking views for their size at the width found. Normal layout compares the System's inputs with
 * a memo kept on the root, solves when they differ, and applies the result in both cases.
 * Measuring a fitting size makes the root an unknown too and moves no view. Results are lists in
 * item order, so that order must stay the same between solving, checking and applying.
 */
#include "platform/uikit/detail/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/foundation/NSLog.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/detail/SimplexSolver.h"

namespace detail {

namespace {

// Ends the exchange between width and height even if some view's size keeps changing from round to
// round.
constexpr int kIntrinsicRounds = 3;

// A view's frame before its transform: where autolayout puts it.
CGRect untransformedFrame(const UIView& v) {
    // The centre is where the anchor point lies in the superview, so the origin is found by
    // stepping back from it: centre (60, 30), anchor (0.5, 0.5) and size 100 x 40 give origin (10,
    // 10).
    const CGRect b = v.bounds();
    const CGPoint c = v.center();
    const CGPoint a = v.layer()->anchorPoint();
    return CGRect::make(c.x - a.x * b.size.width, c.y - a.y * b.size.height, b.size.width,
                        b.size.height);
}

// Adding this to a point of view's bounds space gives it in the top view's frame space.
CGPoint offsetToTop(const UIView* view) {
    // A null view gives (0, 0), which is what a view without a superview needs. Subtracting the
    // bounds origin accounts for scrolling: a view at x 20 whose bounds start at 50 adds -30.
    CGPoint o{0, 0};
    for (const UIView* v = view; v; v = v->superviewPointer()) {
        const CGRect f = untransformedFrame(*v);
        const CGRect b = v->bounds();
        o.x += f.origin.x - b.origin.x;
        o.y += f.origin.y - b.origin.y;
    }
    return o;
}

// Maps a priority to a solver weight that grows tenfold every 111 steps, so a higher priority far
// outweighs a lower one: 250 gives about 179, 750 about 5.7 million and 999 exactly 10^9.
// Priorities below 1 count as 1, which leaves them a small pull rather than none.
double strengthFor(UILayoutPriority priority) {
    if (priority >= UILayoutPriorityRequired) return SimplexSolver::kRequired;
    return std::pow(10.0, std::max<double>(priority, 1) / 111.0);
}

// A linear expression: the sum of coefficient times solver variable over the terms, plus the
// constant. One without terms is a plain number, as a fixed view's edge is.
struct Expr {
    std::vector<std::pair<size_t, double>> terms;
    double constant = 0;
};

// A view that takes part in the solve. The variable ids mean something for variable items only,
// and belong to the solver that was filled last, since each attempt hands out new ones.
struct Item {
    UIView* view;
    bool variable;
    CGRect fixed;  // in the root's bounds space, for fixed items
    // The frame's variables; constraints read the alignment rectangle, the frame less align.
    size_t x = 0, y = 0, w = 0, h = 0;
    UIEdgeInsets align;
    CGSize intrinsic{UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    bool hasIntrinsic = false;
    double askedWidth = 0;  // the width the intrinsic size was last asked for at
    // Steps up to the root; apply() uses it to place superviews before their subviews.
    int depth = 0;
};

// Holds plain pointers to views and constraints and keeps none of them alive, so it must not
// outlive the call that builds it, nor a change to the view tree. The constructor does all the
// collecting; the solver holds values to read only after solve().
class System {
public:
    System(const UIView& root, bool fitting)
        : root_(const_cast<UIView*>(&root)), fitting_(fitting) {
        // The walk visits an unchanged tree in the same order each time. The memo depends on this,
        // because inputs and solutions are compared and matched by position.
        std::vector<UIView*> stack{root_};
        while (!stack.empty()) {
            UIView* v = stack.back();
            stack.pop_back();
            for (const auto& c : v->constraints()) {
                if (usable(*c)) constraints_.push_back(c.get());
            }
            for (const auto& s : v->subviews()) stack.push_back(s.get());
        }
        // Items are numbered in the order constraints first mention them. A view no constraint
        // mentions gets no item and is left where it is.
        for (NSLayoutConstraint* c : constraints_) {
            itemFor(c->firstItem());
            if (c->secondAttribute() != NSLayoutAttributeNotAnAttribute) itemFor(c->secondItem());
        }
        // The fitting root needs an item even when no constraint names it, since solveOnce() and
        // rootSize() look it up without checking.
        if (fitting_) itemFor(root_);
        for (Item& item : items_) {
            if (!item.variable) continue;
            // This first size is asked for without a width, as none is known yet. A view with no
            // metric on either axis is not asked again in solve().
            const CGSize ic = item.view->intrinsicContentSize();
            item.intrinsic = ic;
            item.hasIntrinsic =
                ic.width != UIViewNoIntrinsicMetric || ic.height != UIViewNoIntrinsicMetric;
        }
    }

    bool empty() const { return constraints_.empty(); }

    // Solves, repeating while width-dependent intrinsic sizes change.
    void solve(CGSize target = {}, UILayoutPriority hFit = 0, UILayoutPriority vFit = 0) {
        // Say a text asks for 300 x 20 on one line but is solved at width 150, where it asks for
        // 150 x 40. The second round solves with height 40, and if the text then gives the same
        // size, the loop ends there.
        for (int round = 0; round < kIntrinsicRounds; ++round) {
            solveOnce(target, hFit, vFit);
            bool changed = false;
            for (Item& item : items_) {
                if (!item.variable || !item.hasIntrinsic) continue;
                // Intrinsic sizes describe the alignment rectangle, so the insets come off the
                // frame's width before asking.
                item.askedWidth = solver_.value(item.w) - item.align.left - item.align.right;
                const CGSize ic = item.view->intrinsicContentSizeForWidth(item.askedWidth);
                // The tolerance keeps rounding noise in the measured sizes from costing another
                // solve.
                if (std::fabs(ic.width - item.intrinsic.width) > 0.01 ||
                    std::fabs(ic.height - item.intrinsic.height) > 0.01) {
                    item.intrinsic = ic;
                    changed = true;
                }
            }
            if (!changed) return;
        }
    }

    // The solution: x, y, width and height of each placed (variable) item, in item order.
    std::vector<std::array<double, 4>> solved() const {
        std::vector<std::array<double, 4>> out;
        for (const Item& item : items_) {
            if (item.variable)
                out.push_back({solver_.value(item.x), solver_.value(item.y), solver_.value(item.w),
                               solver_.value(item.h)});
        }
        return out;
    }

    // The sizes the solve settled on (LayoutMemo::sized), after solve().
    std::vector<std::array<double, 3>> sized() const {
        std::vector<std::array<double, 3>> out;
        for (const Item& item : items_) {
            // This condition must match the one that skips items in stillSized(), which pairs
            // entries with items by counting.
            if (item.variable && item.hasIntrinsic)
                out.push_back({item.askedWidth, item.intrinsic.width, item.intrinsic.height});
        }
        return out;
    }

    // Whether every view still gives the size it gave the solve that found sized, at the same
    // width. A view's size for a width may change while its size on unbounded lines (which
    // inputs() holds) does not, such as wrapped text whose line spacing changes.
    bool stillSized(const std::vector<std::array<double, 3>>& sized) const {
        size_t next = 0;
        for (const Item& item : items_) {
            if (!item.variable || !item.hasIntrinsic) continue;
            // Fewer or more entries than measured items means the list belongs to another set of
            // views, so it counts as changed.
            if (next == sized.size()) return false;
            const auto& [width, w, h] = sized[next++];
            const CGSize ic = item.view->intrinsicContentSizeForWidth(width);
            if (std::fabs(ic.width - w) > 0.01 || std::fabs(ic.height - h) > 0.01) return false;
        }
        return next == sized.size();
    }

    // Everything a solve reads, in a fixed order: equal inputs give an equal solution.
    std::vector<double> inputs() const {
        // Must be called before solve(), which overwrites the intrinsic sizes with those for the
        // solved widths. The next System starts from the sizes without a width again, and would
        // not match a list taken afterwards.
        std::vector<double> in;
        // Enough to avoid growing: an item adds at most 14 numbers, and a constraint 8 plus up to
        // two baselines.
        in.reserve(2 + items_.size() * 18 + constraints_.size() * 10);
        in.push_back(UIGraphics::mainScreenScale());
        in.push_back(double(items_.size()));
        for (const Item& item : items_) {
            const UIView& v = *item.view;
            // The variable flag comes before the part whose length depends on it, so a fixed item
            // and a placed one cannot yield the same run of numbers.
            in.insert(in.end(), {double(reinterpret_cast<uintptr_t>(item.view)),
                                 double(item.variable), double(item.depth), item.align.top,
                                 item.align.left, item.align.bottom, item.align.right});
            if (!item.variable) {
                in.insert(in.end(), {item.fixed.origin.x, item.fixed.origin.y,
                                     item.fixed.size.width, item.fixed.size.height});
                continue;
            }
            in.insert(
                in.end(),
                {item.intrinsic.width, item.intrinsic.height,
                 double(LayoutEngine::intrinsicGeneration(v)),
                 v.contentHuggingPriorityForAxis(UILayoutConstraintAxisHorizontal),
                 v.contentHuggingPriorityForAxis(UILayoutConstraintAxisVertical),
                 v.contentCompressionResistancePriorityForAxis(UILayoutConstraintAxisHorizontal),
                 v.contentCompressionResistancePriorityForAxis(UILayoutConstraintAxisVertical)});
        }
        // A baseline's offset comes from the view and not from the constraint, so it can change
        // while the constraint stays equal. These must be the attributes for which expression()
        // reads that offset.
        auto baseline = [](NSLayoutAttribute a) {
            return a == NSLayoutAttributeBaseline || a == NSLayoutAttributeFirstBaseline;
        };
        for (const NSLayoutConstraint* c : constraints_) {
            const bool second = c->secondAttribute() != NSLayoutAttributeNotAnAttribute;
            // Views are named by item index here, as their addresses are already in the list; -1
            // can't be an index and so marks a constraint with no second view.
            in.insert(in.end(), {double(index_.at(c->firstItem())), double(c->firstAttribute()),
                                 second ? double(index_.at(c->secondItem())) : -1.0,
                                 double(c->secondAttribute()), double(c->relation()),
                                 c->multiplier(), c->constant(), double(c->priority())});
            if (baseline(c->firstAttribute()))
                in.push_back(c->firstItem()->baselineOffsetFromBottom());
            if (second && baseline(c->secondAttribute()))
                in.push_back(c->secondItem()->baselineOffsetFromBottom());
        }
        return in;
    }

    // Places the subtree's variable items at solution (one entry per variable item, as
    // solved() gives it), snapped to the screen's pixels.
    void apply(const std::vector<std::array<double, 4>>& solution) {
        // A scale of at least 1 keeps the division in snap valid. At scale 2, 10.3 becomes 20.6
        // pixels, rounds to 21 and gives 10.5.
        const double scale = std::max(1.0, UIGraphics::mainScreenScale());
        auto snap = [scale](double v) { return std::round(v * scale) / scale; };
        std::vector<std::pair<Item*, const std::array<double, 4>*>> order;
        size_t next = 0;
        for (Item& item : items_) {
            if (item.variable) order.push_back({&item, &solution[next++]});
        }
        // Superviews go first because offsetToTop() below reads their current bounds and centre. A
        // subview placed earlier would be converted with its superview's old frame.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.first->depth < b.first->depth;
        });
        const CGPoint rootOffset = offsetToTop(root_);
        for (const auto& [item, found] : order) {
            const auto& [x, y, width, height] = *found;
            // Edges are snapped, not sizes, so views that share an edge still meet. At scale 1, x
            // 10.4 and width 20.3 give edges 10 and 31; rounding the width alone would end at 30,
            // a pixel short of a neighbour that starts at 30.7.
            const double l = snap(x), t = snap(y);
            const double r = snap(x + width), b = snap(y + height);
            UIView* v = item->view;
            // From the root's bounds space into the superview's.
            const CGPoint superOffset = offsetToTop(v->superviewPointer());
            // Both offsets lead to the top view's space, so their difference leads from one space
            // to the other: with the root at offset 0 and the superview at 50, a solved x of 60
            // becomes 10.
            const double ox = l + rootOffset.x - superOffset.x;
            const double oy = t + rootOffset.y - superOffset.y;
            const double w = std::max(0.0, r - l), h = std::max(0.0, b - t);
            const CGPoint a = v->layer()->anchorPoint();
            // Only the size is replaced, so a scrolled view keeps its bounds origin. Setting
            // bounds and centre instead of the frame also leaves any transform out of the sum; the
            // centre reverses untransformedFrame().
            CGRect bounds = v->bounds();
            bounds.size = {w, h};
            v->setBounds(bounds);
            v->setCenter({ox + a.x * w, oy + a.y * h});
        }
    }

    // For a fitting System after solve() only, as the root is not an unknown otherwise. Rounds up
    // so that the content still fits: at scale 2, 50.2 becomes 50.5. The small subtraction keeps
    // solver noise such as 50.0000001 from adding a whole pixel.
    CGSize rootSize() const {
        const Item& item = items_[index_.at(root_)];
        const double scale = std::max(1.0, UIGraphics::mainScreenScale());
        return {std::ceil(solver_.value(item.w) * scale - 1e-6) / scale,
                std::ceil(solver_.value(item.h) * scale - 1e-6) / scale};
    }

private:
    // Drops constraints that lack a view they refer to. The constructor and expression() rely on
    // this and use the items without checking for null.
    bool usable(const NSLayoutConstraint& c) const {
        if (!c.firstItem() || c.firstAttribute() == NSLayoutAttributeNotAnAttribute) return false;
        if (c.secondAttribute() != NSLayoutAttributeNotAnAttribute && !c.secondItem()) return false;
        return true;
    }

    // Returns the view's index, adding an item at first mention. Callers keep indices and not
    // references, because adding may move the items in memory.
    size_t itemFor(UIView* view) {
        if (auto it = index_.find(view); it != index_.end()) return it->second;
        Item item;
        item.view = view;
        item.align = view->alignmentRectInsets();
        const bool inside = view != root_ && view->isDescendantOfView(root_);
        // Unknowns are views below the root that opted out of autoresizing, and the root itself
        // when fitting. The root in normal layout, autoresized views and views outside the subtree
        // count as given and are never moved.
        item.variable = (inside && !view->translatesAutoresizingMaskIntoConstraints()) ||
                        (fitting_ && view == root_);
        if (!item.variable) {
            if (view == root_) {
                item.fixed = root_->bounds();
            } else {
                // Goes through the top view's space, so a view outside the root's subtree also
                // ends up in the root's bounds space, as long as both share a top view.
                const CGPoint off = offsetToTop(view->superviewPointer());
                const CGPoint rootOff = offsetToTop(root_);
                item.fixed = untransformedFrame(*view).offset(off.x - rootOff.x, off.y - rootOff.y);
            }
        }
        for (const UIView* v = view; v && v != root_; v = v->superviewPointer()) ++item.depth;
        items_.push_back(item);
        index_[view] = items_.size() - 1;
        return items_.size() - 1;
    }

    // Writes one attribute of a view's alignment rectangle in terms of its frame. With insets of 2
    // on the left and 3 on the right, the right edge is x + w - 3 and the width is w - 5. Leading
    // and trailing mean left and right whatever the writing direction.
    Expr expression(UIView* view, NSLayoutAttribute attribute) const {
        const Item& item = items_[index_.at(view)];
        Expr e;
        const UIEdgeInsets& in = item.align;
        if (!item.variable) {
            const CGRect f = in.insetRect(item.fixed);
            switch (attribute) {
                case NSLayoutAttributeLeft:
                case NSLayoutAttributeLeading:
                    e.constant = f.minX();
                    break;
                case NSLayoutAttributeRight:
                case NSLayoutAttributeTrailing:
                    e.constant = f.maxX();
                    break;
                case NSLayoutAttributeTop:
                    e.constant = f.minY();
                    break;
                case NSLayoutAttributeBottom:
                    e.constant = f.maxY();
                    break;
                case NSLayoutAttributeWidth:
                    e.constant = f.width();
                    break;
                case NSLayoutAttributeHeight:
                    e.constant = f.height();
                    break;
                case NSLayoutAttributeCenterX:
                    e.constant = f.midX();
                    break;
                case NSLayoutAttributeCenterY:
                    e.constant = f.midY();
                    break;
                case NSLayoutAttributeBaseline:
                case NSLayoutAttributeFirstBaseline:
                    e.constant = f.maxY() - view->baselineOffsetFromBottom();
                    break;
                case NSLayoutAttributeNotAnAttribute:
                    break;
            }
            return e;
        }
        switch (attribute) {
            case NSLayoutAttributeLeft:
            case NSLayoutAttributeLeading:
                e.terms = {{item.x, 1}};
                e.constant = in.left;
                break;
            case NSLayoutAttributeRight:
            case NSLayoutAttributeTrailing:
                e.terms = {{item.x, 1}, {item.w, 1}};
                e.constant = -in.right;
                break;
            case NSLayoutAttributeTop:
                e.terms = {{item.y, 1}};
                e.constant = in.top;
                break;
            case NSLayoutAttributeBottom:
                e.terms = {{item.y, 1}, {item.h, 1}};
                e.constant = -in.bottom;
                break;
            case NSLayoutAttributeWidth:
                e.terms = {{item.w, 1}};
                e.constant = -in.left - in.right;
                break;
            case NSLayoutAttributeHeight:
                e.terms = {{item.h, 1}};
                e.constant = -in.top - in.bottom;
                break;
            case NSLayoutAttributeCenterX:
                e.terms = {{item.x, 1}, {item.w, 0.5}};
                // The middle of x + left and x + w - right: insets of 2 and 3 move the centre by
                // -0.5.
                e.constant = (in.left - in.right) / 2;
                break;
            case NSLayoutAttributeCenterY:
                e.terms = {{item.y, 1}, {item.h, 0.5}};
                e.constant = (in.top - in.bottom) / 2;
                break;
            case NSLayoutAttributeBaseline:
            case NSLayoutAttributeFirstBaseline:
                e.terms = {{item.y, 1}, {item.h, 1}};
                e.constant = -in.bottom - view->baselineOffsetFromBottom();
                break;
            case NSLayoutAttributeNotAnAttribute:
                break;
        }
        return e;
    }

    // Adds first - (multiplier x second + constant) relation 0; false when required and
    // impossible.
    bool add(SimplexSolver& solver, const NSLayoutConstraint& c, double strength) {
        // Everything is moved to the left side, which keeps the relation's direction. For a.left =
        // 2 x b.right + 8 with no insets, the row is a.x - 2 b.x - 2 b.w - 8 = 0; were b fixed
        // with its right edge at 100, it would be a.x - 208 = 0.
        Expr lhs = expression(c.firstItem(), c.firstAttribute());
        Expr row = lhs;
        row.constant -= c.constant();
        if (c.secondAttribute() != NSLayoutAttributeNotAnAttribute) {
            const Expr rhs = expression(c.secondItem(), c.secondAttribute());
            for (const auto& [v, k] : rhs.terms) row.terms.push_back({v, -k * c.multiplier()});
            row.constant -= rhs.constant * c.multiplier();
        }
        if (row.terms.empty()) return true;  // between fixed frames: nothing to place
        SimplexSolver::Relation rel = c.relation() == NSLayoutRelationLessThanOrEqual
                                          ? SimplexSolver::Relation::LessOrEqual
                                      : c.relation() == NSLayoutRelationGreaterThanOrEqual
                                          ? SimplexSolver::Relation::GreaterOrEqual
                                          : SimplexSolver::Relation::Equal;
        return solver.addConstraint(row.terms, row.constant, rel, strength);
    }

    void solveOnce(CGSize target, UILayoutPriority hFit, UILayoutPriority vFit) {
        // Each failed attempt weakens one more constraint, so one attempt more than there are
        // constraints is enough even if all of them have to give way.
        for (size_t attempt = 0; attempt <= constraints_.size(); ++attempt) {
            // Starts from an empty solver, since the one before may hold rows from a failed
            // attempt or an earlier round. The items' variable ids must be renewed with it.
            solver_ = SimplexSolver();
            for (Item& item : items_) {
                if (!item.variable) continue;
                item.x = solver_.addVariable();
                item.y = solver_.addVariable();
                item.w = solver_.addVariable();
                item.h = solver_.addVariable();
            }
            if (fitting_) {
                const Item& r = items_[index_.at(root_)];
                // Pins the root's origin, so that its subviews are solved in the same space as in
                // normal layout.
                solver_.addConstraint({{r.x, 1}}, 0, SimplexSolver::Relation::Equal,
                                      SimplexSolver::kRequired);
                solver_.addConstraint({{r.y, 1}}, 0, SimplexSolver::Relation::Equal,
                                      SimplexSolver::kRequired);
                // The target is a wish as strong as the given priority: with a low one the content
                // decides the size, with the required one the root is held to the target.
                solver_.addConstraint({{r.w, 1}}, -target.width, SimplexSolver::Relation::Equal,
                                      strengthFor(hFit));
                solver_.addConstraint({{r.h, 1}}, -target.height, SimplexSolver::Relation::Equal,
                                      strengthFor(vFit));
            }
            NSLayoutConstraint* failed = nullptr;
            for (NSLayoutConstraint* c : constraints_) {
                const bool broken = broken_.count(c) > 0;
                // A broken constraint still pulls, just below required, so the result stays as
                // near to it as the others allow.
                const double strength = strengthFor(broken ? 999 : c->priority());
                if (!add(solver_, *c, strength)) {
                    failed = c;
                    break;
                }
            }
            if (!failed) {
                addIntrinsic();
                return;
            }
            // Kept for the later rounds of solve() too, so the same constraint is neither tried as
            // required nor logged again.
            broken_.insert(failed);
            NSLog("Unable to satisfy every required layout constraint; breaking one (%s).",
                  failed->identifier().empty() ? "no identifier" : failed->identifier().c_str());
        }
    }

    // Turns each intrinsic size into two opposing wishes: hugging holds the frame at or below it,
    // compression resistance at or above it. With width 80 and insets 2 and 3 both aim at 85; at
    // priorities 250 and 750, the view is stretched much more readily than squeezed.
    void addIntrinsic() {
        using R = SimplexSolver::Relation;
        for (const Item& item : items_) {
            if (!item.variable || !item.hasIntrinsic) continue;
            UIView* v = item.view;
            // Intrinsic sizes are the alignment rectangle's.
            if (item.intrinsic.width != UIViewNoIntrinsicMetric) {
                const double iw = item.intrinsic.width + item.align.left + item.align.right;
                solver_.addConstraint({{item.w, 1}}, -iw, R::LessOrEqual,
                                      strengthFor(v->contentHuggingPriorityForAxis(
                                          UILayoutConstraintAxisHorizontal)));
                solver_.addConstraint({{item.w, 1}}, -iw, R::GreaterOrEqual,
                                      strengthFor(v->contentCompressionResistancePriorityForAxis(
                                          UILayoutConstraintAxisHorizontal)));
            }
            if (item.intrinsic.height != UIViewNoIntrinsicMetric) {
                const double ih = item.intrinsic.height + item.align.top + item.align.bottom;
                solver_.addConstraint(
                    {{item.h, 1}}, -ih, R::LessOrEqual,
                    strengthFor(v->contentHuggingPriorityForAxis(UILayoutConstraintAxisVertical)));
                solver_.addConstraint({{item.h, 1}}, -ih, R::GreaterOrEqual,
                                      strengthFor(v->contentCompressionResistancePriorityForAxis(
                                          UILayoutConstraintAxisVertical)));
            }
        }
    }

    UIView* root_;
    bool fitting_;
    std::vector<NSLayoutConstraint*> constraints_;
    // Other members refer to items by position in this list, and so do the memo's lists, so it
    // must not be reordered once built.
    std::vector<Item> items_;
    std::map<UIView*, size_t> index_;
    std::set<NSLayoutConstraint*> broken_;
    SimplexSolver solver_;
};

}  // namespace

// Leaves the views alone when the subtree has no usable constraint.
void LayoutEngine::layoutSubtree(UIView& root) {
    System system(root, false);
    if (system.empty()) return;
    std::vector<double> inputs = system.inputs();
    // A reference to the root's own pointer, so a memo made below is there for the next layout.
    auto& memo = root.layoutMemo_;
    // The order matters: the null check guards the memo, and comparing numbers comes before
    // stillSized(), which has to ask the views to measure themselves.
    if (!memo || memo->inputs != inputs || !system.stillSized(memo->sized)) {
        system.solve();
        if (!memo) memo = std::make_unique<LayoutMemo>();
        memo->inputs = std::move(inputs);
        memo->solved = system.solved();
        memo->sized = system.sized();
    }
    // Placed again even when kept: a view may have been moved since by other code.
    system.apply(memo->solved);
}

// Solves afresh on each call and neither reads nor writes the root's memo, whose solution is for a
// root of fixed size. It works without constraints too, as the root always has an item here.
CGSize LayoutEngine::fittingSize(const UIView& root, CGSize target, UILayoutPriority horizontal,
                                 UILayoutPriority vertical) {
    System system(root, true);
    system.solve(target, horizontal, vertical);
    return system.rootSize();
}

}  // namespace detail
