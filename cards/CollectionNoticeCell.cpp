/*
 * Builds and fills the row for a collection or recommendation notice, which switches between two
 * arrangements of its bottom line. The builder makes the views and hands the cell a separate
 * leading constraint; fillData later moves the line by changing that constraint's constant and
 * hides or shows the avatar to match. awakeFromNib needs the outlets filled, as it attaches the
 * recognizers to them. Each tap is passed to the delegate with the cell, whose notice() tells
 * which notice was meant.
 */
#include "cards/CollectionNoticeCell.h"

#include "app/Book.h"
#include "app/Notice.h"
#include "app/QVStringKit.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "cards/detail/CardAvatar.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The layout file "CollectionNoticeCell" (375 x 83): the card's text on one line at the
// top, and under it a 30-point avatar with the name and the book name (which takes
// touches) on one line, that line's leading constraint an outlet.
std::vector<std::shared_ptr<UIView>> buildCollectionNoticeCellLayout(UINibBuilder& b,
                                                                     UIResponder*) {
    auto cell = b.make<CollectionNoticeCell>(CGRect::make(0, 0, 375, 83));
    auto top = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*top, 13, true);
    // Labels take no touches by default; awakeFromNib attaches recognizers to this label and the
    // book name but enables touches only on the avatar.
    top->setUserInteractionEnabled(true);
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 30);
    auto name = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*name, 14);
    auto book = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*book, 14);
    book->setTextColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    book->setUserInteractionEnabled(true);
    auto& content = *cell->contentView();
    for (const auto& v :
         {std::static_pointer_cast<UIView>(top), std::static_pointer_cast<UIView>(avatar),
          std::static_pointer_cast<UIView>(name), std::static_pointer_cast<UIView>(book)})
        content.addSubview(v);
    // Heights add up to the row: 12 + 20 + 9 + 30 = 71, plus 12 below gives 83. Name and book are
    // pinned to the bottom, so at that height they span 41 to 71, level with the avatar. The
    // format strings give the name no left edge, because the constraint made below sets it.
    detail::CellLayout::constrain(
        content,
        {{"top", top.get()}, {"avatar", avatar.get()}, {"name", name.get()}, {"book", book.get()}},
        {"H:|-15-[top]-15-|", "H:|-15-[avatar(30)]", "H:[name][book]-(>=15)-|",
         "V:|-12-[top(20)]-9-[avatar(30)]", "V:[name(30)]-12-|", "V:[book(30)]-12-|"});
    // Measured from the content view and not from the avatar, so the line can move left when the
    // avatar is hidden. 53 is 15 + 30 + 8, which leaves 8 points after the avatar; the other
    // constant, 15, is the avatar's own left edge.
    auto leading = NSLayoutConstraint::constraintWithItem(
        name.get(), NSLayoutAttributeLeft, NSLayoutRelationEqual, &content, NSLayoutAttributeLeft,
        1, CollectionNoticeCell::kLeadingWithAvatar);
    content.addConstraint(leading);
    cell->topLabel = top;
    cell->avatarImageView = avatar;
    cell->userNameLabel = name;
    cell->bookNameLabel = book;
    cell->bottomTextLeadingCons = leading;
    return {cell};
}

}  // namespace

CollectionNoticeCell::~CollectionNoticeCell() = default;

std::shared_ptr<UINib> CollectionNoticeCell::nib() {
    // Registration happens only while the name has no layout, so nib() can be called repeatedly.
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildCollectionNoticeCellLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void CollectionNoticeCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Gives the view a recognizer of its own, since a recognizer belongs to one view at a time. A
    // view that is null is skipped.
    auto attach = [this](UIView* view, void (CollectionNoticeCell::*action)(UIGestureRecognizer&)) {
        if (!view) return;
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, action);
        view->addGestureRecognizer(tap);
    };
    auto avatar = avatarImageView.lock();
    if (avatar) avatar->setUserInteractionEnabled(true);
    attach(avatar.get(), &CollectionNoticeCell::onTapAvatar);
    // The temporary from lock() lives to the end of the full expression, so the raw pointer stays
    // valid during the call.
    attach(bookNameLabel.lock().get(), &CollectionNoticeCell::onTapBookName);
    attach(topLabel.lock().get(), &CollectionNoticeCell::onTapTextCard);
    // The cell's own recognizer catches taps outside the three views above, such as on the name or
    // the blank margin.
    attach(this, &CollectionNoticeCell::onTapTextCard);
}

void CollectionNoticeCell::fillData(const std::shared_ptr<Notice>& notice) {
    // Stored before the null check, so a null notice clears notice() while the views keep what
    // they showed.
    notice_ = notice;
    if (!notice) return;
    auto avatar = avatarImageView.lock();
    auto leading = bottomTextLeadingCons.lock();
    if (notice->notiType == 4) {
        // Both types set constant and visibility together, because a reused cell may still carry
        // the other type's arrangement.
        if (leading) leading->setConstant(kLeadingWithoutAvatar);
        if (avatar) avatar->setHidden(true);
    } else if (notice->notiType == 1) {
        if (leading) leading->setConstant(kLeadingWithAvatar);
        if (avatar) avatar->setHidden(false);
    }
    if (auto label = topLabel.lock())
        label->setText(notice->textCard
                           ? QVStringKit::replaceBreakLineAndTrim(notice->textCard->content)
                           : "");
    detail::CardAvatar::show(avatar, notice->creator.get());
    auto name = userNameLabel.lock();
    auto book = bookNameLabel.lock();
    // Missing parts become empty strings: without a creator the name label holds only the fixed
    // words, and without a book the brackets stand empty.
    if (notice->notiType == 1) {
        if (name)
            name->setText((notice->creator ? notice->creator->userName : std::string()) +
                          " 收藏到 ");
        if (book)
            book->setText("「" + (notice->book ? notice->book->bookName : std::string()) + "」");
    } else if (notice->notiType == 4) {
        if (name) name->setText("已被系统推荐至首页");
        // Clears the book name a reused cell may still hold from a type 1 notice.
        if (book) book->setText("");
    }
}

void CollectionNoticeCell::onTapAvatar(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapAvatar(*this);
}

void CollectionNoticeCell::onTapBookName(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapBookName(*this);
}

void CollectionNoticeCell::onTapTextCard(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapTextCard(*this);
}
