/*
 * Builds a category row, gives its panel a shadow and passes taps on the panel to the delegate.
 * The layout builder fills the weak outlets before awakeFromNib runs, which relies on them to
 * attach the tap. The shadow waits for drawRect, when the panel has its laid-out size.
 */
#include "cards/CategoryTableViewCell.h"

#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "platform/graphics/CGPath.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The layout file "CategoryTableViewCell" (375 x 80): a white panel 15 points in from the
// sides and 10 from the top and bottom, the name centred in it.
std::vector<std::shared_ptr<UIView>> buildCategoryCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<CategoryTableViewCell>(CGRect::make(0, 0, 375, 80));
    // The clear ground lets the list show through the margins around the panel, where the shadow
    // falls.
    cell->setBackgroundColor(UIColor::clearColor());
    auto panel = b.make<UIView>();
    panel->setBackgroundColor(UIColor::whiteColor());
    auto label = b.make<UILabel>();
    detail::CardCellStyle::styleSmallLine(*label, 16);
    // Both views join the tree before constraining, as a constraint needs its views under a common
    // ancestor. At 375 x 80 the panel becomes 345 x 60.
    cell->contentView()->addSubview(panel);
    panel->addSubview(label);
    detail::CellLayout::constrain(*cell->contentView(), {{"panel", panel.get()}},
                                  {"H:|-15-[panel]-15-|", "V:|-10-[panel]-10-|"});
    detail::CellLayout::constrain(*panel, {{"label", label.get()}}, {"H:|[label]|", "V:|[label]|"});
    cell->outerView = panel;
    cell->centerLabel = label;
    return {cell};
}

}  // namespace

CategoryTableViewCell::~CategoryTableViewCell() = default;

std::shared_ptr<UINib> CategoryTableViewCell::nib() {
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildCategoryCellLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void CategoryTableViewCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    if (auto panel = outerView.lock()) {
        // The recognizer sits on the panel, so a tap in the margins does not reach the delegate.
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &CategoryTableViewCell::onTap);
        panel->addGestureRecognizer(tap);
    }
}

void CategoryTableViewCell::drawRect(const CGRect& rect) {
    UITableViewCell::drawRect(rect);
    auto panel = outerView.lock();
    if (!panel) return;
    CALayer& layer = *panel->layer();
    // The path is a copy of the bounds at this moment and does not follow a later resize; another
    // drawRect has to renew it.
    layer.setShadowPath(CGPath::createWithRect(layer.bounds()));
    layer.setShadowOffset(CGSize{0, 5});
    layer.setShadowColor(UIColor::blackColor()->CGColor());
    layer.setShadowOpacity(0.2f);
    layer.setShadowRadius(5);
}

void CategoryTableViewCell::onTap(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapCategoryTableViewCell(*this);
}
