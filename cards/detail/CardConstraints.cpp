/*
 * Duplicates a layout constraint, or takes one off the view that holds it.
 */
#include "cards/detail/CardConstraints.h"

#include "platform/uikit/NSLayoutConstraint.h"

namespace detail {

// Only the seven values passed here are carried over; anything else set on the original has to be
// set again on the copy.
std::shared_ptr<NSLayoutConstraint> CardConstraints::copy(const NSLayoutConstraint& c) {
    return NSLayoutConstraint::constraintWithItem(c.firstItem(), c.firstAttribute(), c.relation(),
                                                  c.secondItem(), c.secondAttribute(),
                                                  c.multiplier(), c.constant());
}

void CardConstraints::uninstall(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    if (!constraint) return;
    if (UIView* holder = constraint->installedView()) holder->removeConstraint(constraint);
}

}  // namespace detail
