#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIView.h"

enum NSLayoutRelation {
    NSLayoutRelationLessThanOrEqual = -1,
    NSLayoutRelationEqual = 0,
    NSLayoutRelationGreaterThanOrEqual = 1,
};

enum NSLayoutAttribute {
    NSLayoutAttributeNotAnAttribute = 0,
    NSLayoutAttributeLeft = 1,
    NSLayoutAttributeRight,
    NSLayoutAttributeTop,
    NSLayoutAttributeBottom,
    NSLayoutAttributeLeading,
    NSLayoutAttributeTrailing,
    NSLayoutAttributeWidth,
    NSLayoutAttributeHeight,
    NSLayoutAttributeCenterX,
    NSLayoutAttributeCenterY,
    NSLayoutAttributeBaseline,
    NSLayoutAttributeLastBaseline = NSLayoutAttributeBaseline,
    NSLayoutAttributeFirstBaseline,
};

// Options of the visual format: align every view of a row by an attribute.
enum NSLayoutFormatOptions : unsigned {
    NSLayoutFormatAlignAllLeft = 1u << NSLayoutAttributeLeft,
    NSLayoutFormatAlignAllRight = 1u << NSLayoutAttributeRight,
    NSLayoutFormatAlignAllTop = 1u << NSLayoutAttributeTop,
    NSLayoutFormatAlignAllBottom = 1u << NSLayoutAttributeBottom,
    NSLayoutFormatAlignAllLeading = 1u << NSLayoutAttributeLeading,
    NSLayoutFormatAlignAllTrailing = 1u << NSLayoutAttributeTrailing,
    NSLayoutFormatAlignAllCenterX = 1u << NSLayoutAttributeCenterX,
    NSLayoutFormatAlignAllCenterY = 1u << NSLayoutAttributeCenterY,
    NSLayoutFormatAlignAllBaseline = 1u << NSLayoutAttributeBaseline,
};

// A linear relation between two views' attributes (the platform's NSLayoutConstraint):
//     first.attribute  (==, <= or >=)  multiplier x second.attribute + constant
// (without a second item: first.attribute relation constant), with a priority from 1 to
// 1000 (required).
//
// Solving. A view's default layoutSubviews solves the constraints installed on it and on
// its descendants with a Cassowary-style simplex (detail/SimplexSolver): the view's own
// frame is fixed; every descendant a constraint names whose
// translatesAutoresizingMaskIntoConstraints is false is placed (left, top, width, height,
// in the view's coordinates); views that translate their masks keep their frames. Required
// constraints hold exactly; among the others, higher priorities win over lower ones (each
// step of 100 weighs about 8 times more). A view with an intrinsic content size adds
// "width <= intrinsic" at its hugging priority and "width >= intrinsic" at its compression
// resistance (and the same for height); for content whose height depends on its width the
// solve repeats with the width found (up to 3 times). Placed frames are rounded to the
// screen's pixels and set as bounds and center, so transforms stay. Required constraints
// that cannot all hold are logged once and the conflicting one is dropped to priority 999,
// as the platform breaks one.
//
// Items: views, referred to without keeping them alive; a constraint whose view is gone
// does nothing. Leading and trailing are left and right (left-to-right text).
// Installing: setActive(true) installs on the nearest common ancestor of the two views
// (or the one view); removeFromSuperview drops the installed constraints that tie the
// removed views to views outside. A change of constant or priority lays the views out
// again at the end of the turn.
// Thread: main thread only.
class NSLayoutConstraint : public std::enable_shared_from_this<NSLayoutConstraint> {
public:
    static std::shared_ptr<NSLayoutConstraint> constraintWithItem(
        UIView* view1, NSLayoutAttribute attribute1, NSLayoutRelation relation, UIView* view2,
        NSLayoutAttribute attribute2, CGFloat multiplier, CGFloat constant);

    // The visual format for simple rows: "H:" or "V:" (default H), "|" for the superview,
    // "[name]" or "[name(predicates)]" for a view, "-" for standard space (8 between views,
    // 20 to the superview), "-n-" or "-(predicates)-" for a space, nothing between two views
    // for no space; predicates "==n", ">=n", "<=n", "n", "name" (equal to that view), each
    // optionally "@priority", separated by commas; numbers may be metric names. Options align
    // the row's views. A format that does not parse answers nothing and logs the reason.
    static std::vector<std::shared_ptr<NSLayoutConstraint>> constraintsWithVisualFormat(
        std::string_view format, unsigned options, const std::map<std::string, CGFloat>& metrics,
        const std::map<std::string, UIView*>& views);

    static void activateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& list);
    static void deactivateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& list);

    UIView* firstItem() const { return first_.get(); }
    NSLayoutAttribute firstAttribute() const { return attribute1_; }
    NSLayoutRelation relation() const { return relation_; }
    UIView* secondItem() const { return second_.get(); }
    NSLayoutAttribute secondAttribute() const { return attribute2_; }
    CGFloat multiplier() const { return multiplier_; }
    CGFloat constant() const { return constant_; }
    void setConstant(CGFloat constant);
    UILayoutPriority priority() const { return priority_; }
    // Clamped to 1...1000. An installed constraint cannot change between required and
    // optional (the platform forbids it): such a change is ignored (asserts in debug).
    void setPriority(UILayoutPriority priority);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    bool shouldBeArchived() const { return false; }

    // Installed on some view.
    bool isActive() const { return holder_.get() != nullptr; }
    void setActive(bool active);
    // The view it is installed on, or nullptr.
    UIView* installedView() const { return holder_.get(); }

    NSLayoutConstraint(UIView* view1, NSLayoutAttribute attribute1, NSLayoutRelation relation,
                       UIView* view2, NSLayoutAttribute attribute2, CGFloat multiplier,
                       CGFloat constant);

private:
    friend class UIView;
    void requestLayout();

    ResponderRef<UIView> first_;
    NSLayoutAttribute attribute1_;
    NSLayoutRelation relation_;
    ResponderRef<UIView> second_;
    NSLayoutAttribute attribute2_;
    CGFloat multiplier_;
    CGFloat constant_;
    UILayoutPriority priority_ = UILayoutPriorityRequired;
    std::string identifier_;
    ResponderRef<UIView> holder_;
};
