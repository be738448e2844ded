/*
 * Supplies an empty white table row, whose layout is registered under the reuse identifier by the
 * first nib() call and looked up by that name afterwards.
 */
#include "cards/BookInfoHeadCell.h"

#include "platform/uikit/UINib.h"

BookInfoHeadCell::~BookInfoHeadCell() = default;

std::shared_ptr<UINib> BookInfoHeadCell::nib() {
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, [](UINibBuilder& b, UIResponder*) {
            auto cell = b.make<BookInfoHeadCell>(CGRect::make(0, 0, 375, 44));
            cell->setBackgroundColor(UIColor::whiteColor());
            return std::vector<std::shared_ptr<UIView>>{cell};
        });
    return UINib::nibWithNibName(kReuseIdentifier);
}
