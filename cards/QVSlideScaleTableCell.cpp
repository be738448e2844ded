/*
 * Builds the cell's layout in code, registers it under the layout file's name for nib() to hand
 * out, and adds the panel's shadow when the cell is drawn.
 */
#include "cards/QVSlideScaleTableCell.h"

#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "platform/uikit/UINib.h"

namespace {

// The layout file "QVSlideScaleTableCell" (375 x 120): a white panel 20 points in from the
// sides and 12 from the top and bottom, its label centred.
std::vector<std::shared_ptr<UIView>> buildSlideScaleCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<QVSlideScaleTableCell>(CGRect::make(0, 0, 375, 120));
    cell->setBackgroundColor(UIColor::clearColor());
    auto panel = b.make<UIView>();
    panel->setBackgroundColor(UIColor::whiteColor());
    auto label = b.make<UILabel>();
    detail::CardCellStyle::styleSmallLine(*label, 16);
    cell->contentView()->addSubview(panel);
    panel->addSubview(label);
    // In the 375 x 120 cell this leaves a panel of 335 x 96.
    detail::CellLayout::constrain(*cell->contentView(), {{"panel", panel.get()}},
                                  {"H:|-20-[panel]-20-|", "V:|-12-[panel]-12-|"});
    detail::CellLayout::constrain(*panel, {{"label", label.get()}}, {"H:|[label]|", "V:|[label]|"});
    cell->mainView = panel;
    cell->myLabel = label;
    return {cell};
}

}  // namespace

QVSlideScaleTableCell::~QVSlideScaleTableCell() = default;

std::shared_ptr<UINib> QVSlideScaleTableCell::nib() {
    // The first call registers the builder; later calls find the name taken and reuse it.
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildSlideScaleCellLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

void QVSlideScaleTableCell::drawRect(const CGRect&) {
    // A cell not made from the layout may have no panel. The shadow follows the panel's bounds, so
    // it is set at drawing time, once the constraints have sized the panel.
    if (mainView) detail::CardCellStyle::setShadow(*mainView->layer(), 0.5f, 5);
}
