/*
 * Builds the bar, fills it from a card and turns taps into delegate calls. The layout stores the
 * outlets, awakeFromNib gives each tappable one a recognizer, and the recognizer runs a member
 * that forwards to the delegate if it is still there. Filling only replaces the picture and texts,
 * so the recognizers stay in place when a cell is filled again for another card.
 */
#include "cards/DetailTopBarViewCell.h"

#include "app/Book.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "cards/detail/CardAvatar.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The layout file "DetailTopBarViewCell" (375 x 44): a white bar with a 30-point avatar at
// the left and the creator line and book on one line next to it. The avatar and labels sit
// on the cell itself, above the content view, which takes no touches.
std::vector<std::shared_ptr<UIView>> buildTopBarLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<DetailTopBarViewCell>(CGRect::make(0, 0, 375, 44));
    cell->setBackgroundColor(UIColor::whiteColor());
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 30);
    auto name = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*name, 13);
    auto book = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*book, 13);
    book->setTextColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    for (const auto& v :
         {std::static_pointer_cast<UIView>(avatar), std::static_pointer_cast<UIView>(name),
          std::static_pointer_cast<UIView>(book)})
        cell->addSubview(v);
    // In the 375-point bar the avatar spans x 15 to 45, the name starts at 53 and the book follows
    // it without a gap, ending at 360 or earlier. All three run from y 7 to 37, centred in the 44
    // points.
    detail::CellLayout::constrain(
        *cell, {{"avatar", avatar.get()}, {"name", name.get()}, {"book", book.get()}},
        {"H:|-15-[avatar(30)]-8-[name][book]-(>=15)-|", "V:|-7-[avatar(30)]", "V:|-7-[name(30)]",
         "V:|-7-[book(30)]"});
    cell->avatarImageView = avatar;
    cell->creatorNameLabel = name;
    cell->creatorBookNameLabel = book;
    cell->mainView = cell->contentView();
    return {cell};
}

}  // namespace

DetailTopBarViewCell::~DetailTopBarViewCell() = default;

std::shared_ptr<UINib> DetailTopBarViewCell::nib() {
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildTopBarLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void DetailTopBarViewCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Switching touches off here does not reach the avatar and labels: they are siblings of the
    // content view, not its children.
    contentView()->setUserInteractionEnabled(false);
    // Pairs an outlet with the member its tap runs, so that one loop can wire all three.
    struct Tap {
        std::shared_ptr<UIView> view;
        void (DetailTopBarViewCell::*action)();
    };
    for (const Tap& t :
         {Tap{avatarImageView.lock(), &DetailTopBarViewCell::onTapCreator},
          Tap{creatorNameLabel.lock(), &DetailTopBarViewCell::onTapCreator},
          Tap{creatorBookNameLabel.lock(), &DetailTopBarViewCell::onTapOriginBook}}) {
        if (!t.view) continue;
        // Image views and labels ignore touches by default; without this the recognizer would
        // never fire.
        t.view->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        // The cell's own subview keeps the recognizer and its closure, so a strong pointer to the
        // cell would form a cycle. The closure asks for the cell at the tap and does nothing if it
        // is gone.
        ResponderRef<DetailTopBarViewCell> self(this);
        auto action = t.action;
        tap->addTarget([self, action](UIGestureRecognizer&) {
            if (DetailTopBarViewCell* cell = self.get()) (cell->*action)();
        });
        t.view->addGestureRecognizer(tap);
    }
}

// Takes the radius from the avatar's current width, so 30 points give 15.
void DetailTopBarViewCell::drawRect(const CGRect& rect) {
    UITableViewCell::drawRect(rect);
    if (auto avatar = avatarImageView.lock()) {
        avatar->setClipsToBounds(true);
        avatar->layer()->setCornerRadius(avatar->frame().size.width / 2);
    }
}

// A card without a creator shows just " 创建于", and one without a book shows "「」".
void DetailTopBarViewCell::fillDataWithTextCard(const TextCard& card) {
    detail::CardAvatar::show(avatarImageView.lock(), card.creator.get());
    if (auto l = creatorNameLabel.lock())
        l->setText((card.creator ? card.creator->userName : std::string()) + " 创建于");
    if (auto l = creatorBookNameLabel.lock())
        l->setText("「" + (card.originBook ? card.originBook->bookName : std::string()) + "」");
    // The book begins where the name ends, so a new name moves it and the row must be laid out
    // again.
    setNeedsLayout();
}

void DetailTopBarViewCell::onTapCreator() {
    if (auto d = delegate_.lock()) d->onTapCreator();
}
void DetailTopBarViewCell::onTapOriginBook() {
    if (auto d = delegate_.lock()) d->onTapOriginBook();
}
void DetailTopBarViewCell::onTapCollector() {
    if (auto d = delegate_.lock()) d->onTapCollector();
}
void DetailTopBarViewCell::onTapCollectedBook() {
    if (auto d = delegate_.lock()) d->onTapCollectedBook();
}
void DetailTopBarViewCell::onTapBack() {
    if (auto d = delegate_.lock()) d->onTapBack();
}
