/*
 * Builds the table row for one collection record and relays its taps. nib() registers the layout
 * builder; loading that nib runs the builder, which creates the views and fills the cell's weak
 * outlets, and awakeFromNib then hangs the tap recognizers on them. fillData writes a record into
 * the same outlets, and a tap goes back to the delegate with the cell itself as argument.
 */
#include "cards/CollectionCell.h"

#include "app/Book.h"
#include "app/CollectionRecord.h"
#include "app/User.h"
#include "cards/detail/CardAvatar.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The layout file "CollectionCell" (375 x 50): the 30-point avatar, then the name and the
// book name on one line.
std::vector<std::shared_ptr<UIView>> buildCollectionCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<CollectionCell>(CGRect::make(0, 0, 375, 50));
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 30);
    auto name = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*name, 14);
    auto book = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*book, 14);
    book->setTextColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    // The casts give the braced list a single element type, which the loop needs to deduce it. The
    // views join the content view before the constraints are made, because Auto Layout needs a
    // common ancestor, and the content view then keeps them alive for the weak outlets.
    for (const auto& v :
         {std::static_pointer_cast<UIView>(avatar), std::static_pointer_cast<UIView>(name),
          std::static_pointer_cast<UIView>(book)})
        cell->contentView()->addSubview(v);
    // The name starts at 15 + 30 + 8 = 53 points and the book name follows it without a gap; the
    // space between them and the right margin may grow, but not below 15.
    detail::CellLayout::constrain(
        *cell->contentView(),
        {{"avatar", avatar.get()}, {"name", name.get()}, {"book", book.get()}},
        {"H:|-15-[avatar(30)]-8-[name][book]-(>=15)-|", "V:|-10-[avatar(30)]", "V:|-10-[name(30)]",
         "V:|-10-[book(30)]"});
    cell->avatarImageView = avatar;
    cell->userNameLabel = name;
    cell->bookNameLabel = book;
    return {cell};
}

}  // namespace

CollectionCell::~CollectionCell() = default;

std::shared_ptr<UINib> CollectionCell::nib() {
    // The layout is registered once under the reuse identifier; later calls find it and only make
    // the nib.
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildCollectionCellLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void CollectionCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    if (auto avatar = avatarImageView.lock()) {
        // Half of the 30-point side, so the clipped image is a circle.
        avatar->layer()->setCornerRadius(15);
        avatar->setClipsToBounds(true);
        // Image views and labels ignore touches by default, so a recognizer on them stays silent
        // without this.
        avatar->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &CollectionCell::onTapAvatar);
        avatar->addGestureRecognizer(tap);
    }
    if (auto book = bookNameLabel.lock()) {
        book->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &CollectionCell::onTapBook);
        book->addGestureRecognizer(tap);
    }
}

void CollectionCell::fillData(const CollectionRecord& record) {
    if (record.collector) {
        detail::CardAvatar::show(avatarImageView.lock(), record.collector.get());
        if (auto label = userNameLabel.lock())
            label->setText(record.collector->userName + " 收藏到");
    }
    if (record.book)
        if (auto label = bookNameLabel.lock()) label->setText("「" + record.book->bookName + "」");
}

void CollectionCell::onTapAvatar(UIGestureRecognizer&) {
    // The locked pointer keeps the delegate alive until the call returns; with no delegate the tap
    // is dropped.
    if (auto delegate = delegate_.lock()) delegate->onTapAvatar(*this);
}

void CollectionCell::onTapBook(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapBook(*this);
}
