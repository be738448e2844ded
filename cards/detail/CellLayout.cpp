/*
 * Switches the named views to constraint layout, then parses and installs the rows.
 */
#include "cards/detail/CellLayout.h"

#include "platform/uikit/NSLayoutConstraint.h"

namespace detail {

void CellLayout::constrain(UIView& holder, const std::map<std::string, UIView*>& views,
                           std::initializer_list<std::string_view> rows) {
    // Left on, the autoresizing mask would add constraints that compete with the rows.
    for (const auto& [name, view] : views)
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (std::string_view row : rows)
        holder.addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(row, 0, {}, views));
}

}  // namespace detail
