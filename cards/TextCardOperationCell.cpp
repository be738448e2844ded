/*
 * Builds a table row that shows a card's creator, collector, tags and counts, and turns taps on it
 * into delegate calls. A layout function creates the views and constraints and hands them to the
 * cell as weak outlets, so the view tree is what holds them. Waking from the nib then attaches the
 * tap handlers to those outlets. Filling writes the texts and opens or closes the collector line
 * through two kept constraints. The name and book labels have no constraints: adjustLabelPosition
 * measures their texts, so it has to run after a fill.
 */
#include "cards/TextCardOperationCell.h"

#include "app/Book.h"
#include "app/QVLog.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "cards/detail/CardAvatar.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CardPicture.h"
#include "cards/detail/CellLayout.h"
#include "cards/detail/OperationBarStyle.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// Extra touch margin in points given to the small icon buttons of the row; the back button is left
// out of it.
constexpr double kOperationRowHitMargin = 10;
// Left edge of the name labels inside their line: the avatar starts at 8 and is 30 wide, so it
// ends at 38, and 8 points of gap give 46.
constexpr double kOperationRowNameX = 46;

// Makes a text label of the row in the shared row style. With accent it gets the blue-grey that
// marks the book names, which sets them apart from the user names before them.
std::shared_ptr<UILabel> operationRowLabel(UINibBuilder& b, double size, bool accent) {
    auto label = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*label, size);
    if (accent)
        label->setTextColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    return label;
}

// The layout file "TextCardOperationCell" (375 x 124, white): the creator line (30 high,
// with the back arrow at its right), the collector line 15 points under it (30 high), the
// tag line right under that, and at the bottom a separator over the four operation
// areas side by side (33 high).
// The name and book labels of both lines are placed in code (adjustLabelPosition).
std::vector<std::shared_ptr<UIView>> buildOperationRowLayout(UINibBuilder& b, UIResponder*) {
    // The heights nearly fill the 124 points: 30 + 15 + 30 + 14 = 89 from the top down to the end
    // of the tag line, and 1 + 33 = 34 from the bottom up to the separator, which leaves one point
    // between them.
    auto cell = b.make<TextCardOperationCell>(CGRect::make(0, 0, 375, 124));
    cell->setBackgroundColor(UIColor::whiteColor());
    UIView& content = *cell->contentView();
    auto creatorWrap = b.make<UIView>();
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 30);
    // Image views ignore touches by default, so without this the tap recognizer added in
    // awakeFromNib would not fire. The collector's avatar gets the same.
    avatar->setUserInteractionEnabled(true);
    auto name = operationRowLabel(b, 12, false);
    auto book = operationRowLabel(b, 12, true);
    // This button comes from the shared bar style and not from the builder, so it has to be handed
    // to the builder separately. The four icon buttons below are treated alike.
    auto back = detail::OperationBarStyle::imageButton("icon-arrow-left-60-gray");
    b.adopt(back);
    auto collectInfo = b.make<UIView>();
    auto cAvatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*cAvatar, 30);
    cAvatar->setUserInteractionEnabled(true);
    auto cName = operationRowLabel(b, 12, false);
    auto cBook = operationRowLabel(b, 12, true);
    auto tagWrap = b.make<UIView>();
    auto tags = operationRowLabel(b, 11, false);
    tags->setTextColor(UIColor::lightGrayColor());
    auto sep = b.make<UIView>();
    sep->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    auto collectArea = b.make<UIView>();
    auto commentArea = b.make<UIView>();
    auto likeArea = b.make<UIView>();
    auto shareArea = b.make<UIView>();
    auto collect = detail::OperationBarStyle::imageButton("icon-collect-line-50-gray");
    auto comment = detail::OperationBarStyle::imageButton("icon-comment-line-50-gray");
    auto heart = detail::OperationBarStyle::imageButton("icon-heart-line-gray-50");
    auto more = detail::OperationBarStyle::imageButton("icon-more-50-gray");
    // The casts bring the four buttons to one pointer type, because a braced list in a range-for
    // needs a single element type.
    for (const auto& v :
         {std::static_pointer_cast<UIView>(collect), std::static_pointer_cast<UIView>(comment),
          std::static_pointer_cast<UIView>(heart), std::static_pointer_cast<UIView>(more)})
        b.adopt(v);
    auto collectCount = operationRowLabel(b, 11, false);
    auto commentCount = operationRowLabel(b, 11, false);

    for (const auto& v :
         {creatorWrap, collectInfo, tagWrap, sep, collectArea, commentArea, likeArea, shareArea})
        content.addSubview(v);
    creatorWrap->addSubview(avatar);
    creatorWrap->addSubview(name);
    creatorWrap->addSubview(book);
    creatorWrap->addSubview(back);
    collectInfo->addSubview(cAvatar);
    collectInfo->addSubview(cName);
    collectInfo->addSubview(cBook);
    tagWrap->addSubview(tags);
    // In the collect and comment areas the button must be added before its count label: the
    // centring loop further down takes the first subview of each area as the button.
    collectArea->addSubview(collect);
    collectArea->addSubview(collectCount);
    commentArea->addSubview(comment);
    commentArea->addSubview(commentCount);
    likeArea->addSubview(heart);
    shareArea->addSubview(more);

    // The short keys are the names used in the format strings below; a key missing here would
    // leave a format without its view.
    const std::map<std::string, UIView*> rows{
        {"creator", creatorWrap.get()}, {"info", collectInfo.get()},
        {"tags", tagWrap.get()},        {"sep", sep.get()},
        {"a", collectArea.get()},       {"c", commentArea.get()},
        {"l", likeArea.get()},          {"s", shareArea.get()}};
    // The four areas share the width equally, 375 / 4 = 93.75 points each. The collector line has
    // no vertical rule here, since its top and height have to stay adjustable.
    detail::CellLayout::constrain(content, rows,
                                  {"H:|[creator]|", "H:|[info]|", "H:|-15-[tags]-15-|", "H:|[sep]|",
                                   "H:|[a][c(a)][l(a)][s(a)]|", "V:|[creator(30)]", "V:[tags(14)]",
                                   "V:[sep(1)][a(33)]|", "V:[c(33)]|", "V:[l(33)]|", "V:[s(33)]|"});
    // These three constraints are built one by one, not from a format string, because the cell
    // keeps them as outlets. The tag line hangs on the bottom of the collector line, so closing
    // that line pulls the tags up with it.
    auto infoTop = NSLayoutConstraint::constraintWithItem(collectInfo.get(), NSLayoutAttributeTop,
                                                          NSLayoutRelationEqual, creatorWrap.get(),
                                                          NSLayoutAttributeBottom, 1, 15);
    auto infoHeight = NSLayoutConstraint::constraintWithItem(
        collectInfo.get(), NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
        NSLayoutAttributeNotAnAttribute, 1, 30);
    auto tagTop = NSLayoutConstraint::constraintWithItem(tagWrap.get(), NSLayoutAttributeTop,
                                                         NSLayoutRelationEqual, collectInfo.get(),
                                                         NSLayoutAttributeBottom, 1, 0);
    // The height concerns the collector line alone and sits on that view; the other two relate
    // siblings and so belong to their common parent.
    collectInfo->addConstraint(infoHeight);
    content.addConstraints({infoTop, tagTop});
    detail::CellLayout::constrain(
        *creatorWrap, {{"avatar", avatar.get()}, {"back", back.get()}},
        {"H:|-8-[avatar(30)]", "H:[back(36)]-4-|", "V:|[avatar(30)]", "V:|[back]|"});
    detail::CellLayout::constrain(*collectInfo, {{"cAvatar", cAvatar.get()}},
                                  {"H:|-8-[cAvatar(30)]", "V:|[cAvatar(30)]"});
    detail::CellLayout::constrain(*tagWrap, {{"tagLabel", tags.get()}},
                                  {"H:|[tagLabel]|", "V:|[tagLabel]|"});
    detail::CellLayout::constrain(*collectArea, {{"b", collect.get()}, {"t", collectCount.get()}},
                                  {"H:|-(>=4)-[b(24)]-2-[t]-(>=4)-|", "V:|[b]|", "V:|[t]|"});
    detail::CellLayout::constrain(*commentArea, {{"b", comment.get()}, {"t", commentCount.get()}},
                                  {"H:|-(>=4)-[b(24)]-2-[t]-(>=4)-|", "V:|[b]|", "V:|[t]|"});
    detail::CellLayout::constrain(*likeArea, {{"b", heart.get()}}, {"H:|[b]|", "V:|[b]|"});
    detail::CellLayout::constrain(*shareArea, {{"b", more.get()}}, {"H:|[b]|", "V:|[b]|"});
    // The format above leaves the outer margins open (at least 4), so this fixes the button 28
    // points left of the middle. In an area 93.75 wide the icon starts at 46.875 - 28 = 18.875 and
    // the count at 44.875, and the icon stays put when the count grows from one digit to three.
    for (UIView* area : {collectArea.get(), commentArea.get()}) {
        UIView* button = area->subviews().front().get();
        area->addConstraint(NSLayoutConstraint::constraintWithItem(
            button, NSLayoutAttributeLeft, NSLayoutRelationEqual, area, NSLayoutAttributeCenterX, 1,
            -28));
    }

    // The outlets are weak, so each view must already be in the tree, and each constraint
    // installed, before the local pointers go out of scope.
    cell->tagWrapView = tagWrap;
    cell->creatorWrapView = creatorWrap;
    cell->avatarImageView = avatar;
    cell->userNameLabel = name;
    cell->bookNameLabel = book;
    cell->collectLabel = collectCount;
    cell->commentLabel = commentCount;
    cell->collectButton = collect;
    cell->heartButton = heart;
    cell->commentButton = comment;
    cell->moreButton = more;
    cell->sepLine = sep;
    cell->collectView = collectArea;
    cell->commentView = commentArea;
    cell->likeView = likeArea;
    cell->shareView = shareArea;
    cell->collectInfoView = collectInfo;
    cell->c_avatarImageView = cAvatar;
    cell->c_userNameLabel = cName;
    cell->c_bookNameLabel = cBook;
    cell->tagLabel = tags;
    cell->backButton = back;
    cell->collectInfoViewTopCons = infoTop;
    cell->collectInfoViewHeightCons = infoHeight;
    cell->tagTopCons = tagTop;
    return {cell};
}

}  // namespace

TextCardOperationCell::~TextCardOperationCell() = default;

// Registers the layout under the reuse identifier on the first call; later calls find it there and
// just return the nib.
std::shared_ptr<UINib> TextCardOperationCell::nib() {
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildOperationRowLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

// Needs the outlets to be filled already, since a handler is attached just to the views that are
// there now.
void TextCardOperationCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Clipping is turned off on both the view and its layer because a layer that masks to its
    // bounds would cut off the shadow set in drawRect.
    setClipsToBounds(false);
    layer()->setMasksToBounds(false);
    for (const auto& avatar : {avatarImageView.lock(), c_avatarImageView.lock()}) {
        if (!avatar) continue;
        // Half of the 30-point side, which makes the square avatar a circle.
        avatar->layer()->setCornerRadius(15);
        avatar->setClipsToBounds(true);
    }
    struct Tap {
        std::shared_ptr<UIView> view;
        void (TextCardOperationCell::*action)();
    };
    // The creator's avatar and name lead to the same action, while the two book labels go to
    // different ones: the book the card was created in and the book it was collected into.
    for (const Tap& t : {Tap{avatarImageView.lock(), &TextCardOperationCell::onTapCreator},
                         Tap{userNameLabel.lock(), &TextCardOperationCell::onTapCreator},
                         Tap{bookNameLabel.lock(), &TextCardOperationCell::onTapOriginBook},
                         Tap{c_avatarImageView.lock(), &TextCardOperationCell::onTapCollector},
                         Tap{c_bookNameLabel.lock(), &TextCardOperationCell::onTapCollectedBook}}) {
        if (!t.view) continue;
        // Labels have user interaction off by default and would swallow no tap at all; the avatars
        // were enabled in the layout.
        if (dynamic_cast<UILabel*>(t.view.get())) t.view->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        // The recognizer is owned by a view inside the cell, so the handler holds a reference that
        // does not own the cell and checks it at each tap. An owning pointer would form a cycle.
        ResponderRef<TextCardOperationCell> self(this);
        auto action = t.action;
        tap->addTarget([self, action](UIGestureRecognizer&) {
            if (TextCardOperationCell* cell = self.get()) (cell->*action)();
        });
        t.view->addGestureRecognizer(tap);
    }
    struct Wire {
        std::shared_ptr<UIButton> button;
        void (TextCardOperationCell::*action)();
    };
    for (const Wire& w : {Wire{collectButton.lock(), &TextCardOperationCell::onTapCollect},
                          Wire{commentButton.lock(), &TextCardOperationCell::onTapComment},
                          Wire{heartButton.lock(), &TextCardOperationCell::onTapLike},
                          Wire{moreButton.lock(), &TextCardOperationCell::onTapMore},
                          Wire{backButton.lock(), &TextCardOperationCell::onTapBack}}) {
        if (!w.button) continue;
        w.button->addTarget(this, w.action, UIControlEventTouchUpInside);
        // The cast picks out the buttons that support a wider touch area; the back button is
        // excluded by identity, whatever its type.
        if (auto* easy = dynamic_cast<QVEasyTouchButton*>(w.button.get());
            easy && w.button != backButton.lock())
            easy->setBroadenOffset(kOperationRowHitMargin);
    }
}

void TextCardOperationCell::drawRect(const CGRect& rect) {
    UITableViewCell::drawRect(rect);
    detail::OperationBarStyle::setBarShadow(*layer());
}

// Both branches set the height, the top and the hidden flag, because a reused row may still be in
// the other state. With a collector the tag line starts at 30 + 15 + 30 = 75; without one both
// constants are 0 and it starts at 30, right under the creator line. A collector with an empty uid
// counts as none.
void TextCardOperationCell::fillDataWithTextCard(const TextCard& card) {
    const auto& collector = card.feed_collection_user;
    auto top = collectInfoViewTopCons.lock();
    auto height = collectInfoViewHeightCons.lock();
    auto info = collectInfoView.lock();
    if (collector && !collector->uid.empty()) {
        if (height) height->setConstant(kLineHeight);
        if (top) top->setConstant(15);
        if (info) info->setHidden(false);
        detail::CardAvatar::show(c_avatarImageView.lock(), collector.get());
        if (auto l = c_userNameLabel.lock()) l->setText(collector->userName + " 收藏到");
        // A missing book leaves the corner brackets in place with nothing between them; the
        // creator's line below does the same.
        if (auto l = c_bookNameLabel.lock())
            l->setText(
                "「" +
                (card.feed_collection_book ? card.feed_collection_book->bookName : std::string()) +
                "」");
    } else {
        if (height) height->setConstant(0);
        if (top) top->setConstant(0);
        if (info) info->setHidden(true);
    }
    if (auto l = tagLabel.lock()) l->setText(card.getTagStrings());
    detail::CardAvatar::show(avatarImageView.lock(), card.creator.get());
    if (auto l = userNameLabel.lock())
        l->setText((card.creator ? card.creator->userName : std::string()) + " 创建于");
    if (auto l = bookNameLabel.lock())
        l->setText("「" + (card.originBook ? card.originBook->bookName : std::string()) + "」");
    if (auto l = collectLabel.lock()) l->setText(detail::OperationBarStyle::collectText(card));
    if (auto l = commentLabel.lock()) l->setText(detail::OperationBarStyle::commentText(card));
    setNeedsLayout();
}

// Each line is laid out from left to right: the name is sized to its text and set at 46, then the
// book starts where the name ends. A name 17 points high gets y = (30 - 17) / 2 = 6.5. In the
// collector line the book is centred by its own height; in the creator line it takes the name's
// top.
void TextCardOperationCell::adjustLabelPosition() {
    auto placeLine = [](UILabel* name, UILabel* book, bool bookOwnY) {
        if (!name || !book) return;
        name->sizeToFit();
        CGRect n = name->frame();
        n.origin = CGPoint{kOperationRowNameX, (kLineHeight - n.size.height) / 2};
        name->setFrame(n);
        book->sizeToFit();
        CGRect k = book->frame();
        k.origin = CGPoint{n.maxX(), bookOwnY ? (kLineHeight - k.size.height) / 2 : n.origin.y};
        book->setFrame(k);
    };
    // A hidden collector line has height 0 and its labels may hold texts from an earlier card, so
    // it is skipped.
    if (auto info = collectInfoView.lock(); info && !info->isHidden())
        placeLine(c_userNameLabel.lock().get(), c_bookNameLabel.lock().get(), true);
    placeLine(userNameLabel.lock().get(), bookNameLabel.lock().get(), false);
    if (auto l = userNameLabel.lock()) QVLog::logCGRect(l->frame());
}

// Like the handlers after it, this looks the delegate up at the moment of the tap; if it is gone
// or was never set, the tap has no effect.
void TextCardOperationCell::onTapCollect() {
    if (auto d = delegate_.lock()) d->onTapCollectTextCard();
}
void TextCardOperationCell::onTapComment() {
    if (auto d = delegate_.lock()) d->onTapComment();
}
void TextCardOperationCell::onTapLike() {
    if (auto d = delegate_.lock()) d->onTapLike();
}
void TextCardOperationCell::onTapShare() {
    if (auto d = delegate_.lock()) d->onTapShare();
}
// Reached from both the creator's avatar and the creator's name.
void TextCardOperationCell::onTapCreator() {
    if (auto d = delegate_.lock()) d->onTapCreator();
}
void TextCardOperationCell::onTapOriginBook() {
    if (auto d = delegate_.lock()) d->onTapOriginBook();
}
void TextCardOperationCell::onTapCollector() {
    if (auto d = delegate_.lock()) d->onTapCollector();
}
// Concerns the book in the collector line, not the origin book that onTapOriginBook reports.
void TextCardOperationCell::onTapCollectedBook() {
    if (auto d = delegate_.lock()) d->onTapCollectedBook();
}
void TextCardOperationCell::onTapBack() {
    if (auto d = delegate_.lock()) d->onTapBack();
}
void TextCardOperationCell::onTapMore() {
    if (auto d = delegate_.lock()) d->onTapMore();
}
