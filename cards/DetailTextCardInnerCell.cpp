/*
 * Builds the card row from its layout and passes requests on to the card view inside it. nib()
 * registers the layout builder under its name; a cell made from it takes its card through
 * fillDataWithTextCard, after which height and shared image are asked of the view. The view is
 * locked anew for each call, so a cell whose view is gone fills nothing and answers 0 or null.
 */
#include "cards/DetailTextCardInnerCell.h"

#include "app/TextCard.h"
#include "cards/VESKTextCardView_Detail.h"
#include "platform/uikit/UINib.h"

namespace {

// The layout file "DetailTextCardInnerCell": the detail card view at the cell's top left;
// it sets its own width (the screen's) and height.
std::vector<std::shared_ptr<UIView>> buildInnerCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<DetailTextCardInnerCell>(CGRect::make(0, 0, 375, 600));
    cell->setBackgroundColor(UIColor::whiteColor());
    auto view = b.make<VESKTextCardView_Detail>(CGRect::make(0, 0, 375, 600));
    view->setBackgroundColor(UIColor::whiteColor());
    // The content view has to own the view before this function returns, since the outlet set next
    // is weak.
    cell->contentView()->addSubview(view);
    cell->detailTextCardView = view;
    return {cell};
}

}  // namespace

DetailTextCardInnerCell::~DetailTextCardInnerCell() = default;

std::shared_ptr<UINib> DetailTextCardInnerCell::nib() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildInnerCellLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

void DetailTextCardInnerCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
}

void DetailTextCardInnerCell::fillDataWithTextCard(const std::shared_ptr<TextCard>& card) {
    textCard = card;
    if (auto view = detailTextCardView.lock()) view->fillDataWithTextCard(card);
}

double DetailTextCardInnerCell::getFittingContentHeight() const {
    auto view = detailTextCardView.lock();
    return view ? view->getWrapContentHeight() : 0;
}

std::shared_ptr<UIImage> DetailTextCardInnerCell::getSharedImage(int64_t position) {
    auto view = detailTextCardView.lock();
    return view ? view->getSharedImage(position) : nullptr;
}
