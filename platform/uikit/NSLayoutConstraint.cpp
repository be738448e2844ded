/*
 * Creates linear constraints between view attributes and moves them in and out of the view tree.
 * Activation climbs from the first view to the nearest one that also contains the second and hands
 * the constraint to it. Being active means nothing more than having such a holder. Later changes
 * of constant or priority store the value, then mark the holder, the named views and their
 * superviews for layout.
 */
#include "platform/uikit/NSLayoutConstraint.h"

#include <algorithm>
#include <cassert>

#include "platform/foundation/NSLog.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/detail/VisualFormat.h"

// The second view and its attribute are dropped together: a view given with NotAnAttribute is
// forgotten, and an attribute given without a view becomes NotAnAttribute. A null view2 with
// NSLayoutAttributeWidth therefore leaves a relation to the constant alone.
NSLayoutConstraint::NSLayoutConstraint(UIView* view1, NSLayoutAttribute attribute1,
                                       NSLayoutRelation relation, UIView* view2,
                                       NSLayoutAttribute attribute2, CGFloat multiplier,
                                       CGFloat constant)
    : first_(view1),
      attribute1_(attribute1),
      relation_(relation),
      second_(attribute2 == NSLayoutAttributeNotAnAttribute ? nullptr : view2),
      attribute2_(view2 ? attribute2 : NSLayoutAttributeNotAnAttribute),
      multiplier_(multiplier),
      constant_(constant) {}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::constraintWithItem(
    UIView* view1, NSLayoutAttribute attribute1, NSLayoutRelation relation, UIView* view2,
    NSLayoutAttribute attribute2, CGFloat multiplier, CGFloat constant) {
    // Shared ownership is required here, because setActive() calls shared_from_this().
    return std::make_shared<NSLayoutConstraint>(view1, attribute1, relation, view2, attribute2,
                                                multiplier, constant);
}

std::vector<std::shared_ptr<NSLayoutConstraint>> NSLayoutConstraint::constraintsWithVisualFormat(
    std::string_view format, unsigned options, const std::map<std::string, CGFloat>& metrics,
    const std::map<std::string, UIView*>& views) {
    std::string error;
    auto result = detail::parseVisualFormat(format, options, metrics, views, &error);
    if (!error.empty()) NSLog("Unable to parse the constraint format: %s", error.c_str());
    return result;
}

void NSLayoutConstraint::activateConstraints(
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& list) {
    for (const auto& c : list) {
        if (c) c->setActive(true);
    }
}

void NSLayoutConstraint::deactivateConstraints(
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& list) {
    for (const auto& c : list) {
        if (c) c->setActive(false);
    }
}

void NSLayoutConstraint::setConstant(CGFloat constant) {
    if (constant_ == constant) return;
    constant_ = constant;
    requestLayout();
}

void NSLayoutConstraint::setPriority(UILayoutPriority priority) {
    // Clamping comes before the comparison, so a request for 1500 becomes 1000 and returns early
    // on a constraint that is already required.
    priority = std::clamp<UILayoutPriority>(priority, 1, UILayoutPriorityRequired);
    if (priority == priority_) return;
    // Moves between optional values, such as 250 to 750, pass while installed. Crossing 1000 in
    // either direction is refused and the old priority stays.
    if (isActive() &&
        (priority == UILayoutPriorityRequired) != (priority_ == UILayoutPriorityRequired)) {
        assert(!"an installed constraint cannot change between required and optional");
        return;
    }
    priority_ = priority;
    requestLayout();
}

void NSLayoutConstraint::setActive(bool active) {
    assertMainThread();
    if (active == isActive()) return;
    if (!active) {
        if (UIView* holder = holder_.get()) holder->removeConstraint(shared_from_this());
        return;
    }
    UIView* a = first_.get();
    UIView* b = second_.get();
    if (!a) return;
    UIView* common = a;
    if (b) {
        // The nearest view that both descend from.
        common = nullptr;
        // A view counts as its own descendant, so for a view and its superview the superview
        // becomes the holder. Views in separate trees leave common null.
        for (UIView* v = a; v; v = v->superviewPointer()) {
            if (b->isDescendantOfView(v)) {
                common = v;
                break;
            }
        }
        if (!common) {
            NSLog("Unable to activate a constraint between views without a common ancestor.");
            return;
        }
    }
    common->addConstraint(shared_from_this());
}

// Without a holder there is nothing to lay out, so a change to an inactive constraint is just
// stored.
void NSLayoutConstraint::requestLayout() {
    UIView* holder = holder_.get();
    if (!holder) return;
    holder->setNeedsLayout();
    if (UIView* above = holder->superviewPointer()) above->setNeedsLayout();
    // A view placed by this constraint may sit in a superview below the holder.
    for (UIView* item : {first_.get(), second_.get()}) {
        if (item && item != holder) {
            item->setNeedsLayout();
            if (UIView* parent = item->superviewPointer()) parent->setNeedsLayout();
        }
    }
}
