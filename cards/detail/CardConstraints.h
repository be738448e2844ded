#pragma once

#include <memory>

class NSLayoutConstraint;
class UIView;

namespace detail {

// Constraint helpers of the layout-file card views.
class CardConstraints {
public:
    // A new, uninstalled constraint with the same items, attributes, relation, multiplier
    // and constant as the given one.
    static std::shared_ptr<NSLayoutConstraint> copy(const NSLayoutConstraint& constraint);
    // Removes the constraint from the view it is installed on; nothing when it is not.
    static void uninstall(const std::shared_ptr<NSLayoutConstraint>& constraint);
};

}  // namespace detail
