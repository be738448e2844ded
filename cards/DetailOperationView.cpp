/*
 * Builds the bar's views in code, registers that code as a named layout, and turns touches into
 * delegate calls. Construction has a fixed order: loading the layout with the bar as owner fills
 * the weak outlets, and only then can the constructor wire taps to them. Card data enters through
 * fillDataWithTextCard, which writes the labels and then sets the heart. An outlet whose view is
 * missing is skipped wherever it is used, so a bar without its layout stays empty.
 */
#include "cards/DetailOperationView.h"

#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "cards/detail/CardAvatar.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "cards/detail/OperationBarStyle.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// Handed to setBroadenOffset on the five buttons; collect and comment are only 24 points wide in
// the layout.
constexpr double kOperationHitMargin = 10;

// The layout file "DetailOperationView" (375 x 44, white): the back arrow at the left,
// the round avatar with the creator line over the book line, and at the right the collect
// and comment buttons with their counts, the heart and the more button.
std::vector<std::shared_ptr<UIView>> buildOperationViewLayout(UINibBuilder& b, UIResponder* owner) {
    auto main = b.make<UIView>(CGRect::make(0, 0, 375, 44));
    main->setBackgroundColor(UIColor::whiteColor());
    auto back = detail::OperationBarStyle::imageButton("icon-arrow-left-60-gray");
    b.adopt(back);
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 30);
    // Image views ignore touches by default, and tapTo switches interaction on only for labels, so
    // without this the avatar's tap would never arrive.
    avatar->setUserInteractionEnabled(true);
    auto name = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*name, 11);
    auto book = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*book, 11);
    book->setTextColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1));
    auto collect = detail::OperationBarStyle::imageButton("icon-collect-line-50-gray");
    auto collectCount = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*collectCount, 11);
    auto comment = detail::OperationBarStyle::imageButton("icon-comment-line-50-gray");
    auto commentCount = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*commentCount, 11);
    auto like = detail::OperationBarStyle::imageButton("icon-heart-line-gray-50");
    auto more = detail::OperationBarStyle::imageButton("icon-more-50-gray");
    for (const auto& v :
         {std::static_pointer_cast<UIView>(collect), std::static_pointer_cast<UIView>(comment),
          std::static_pointer_cast<UIView>(like), std::static_pointer_cast<UIView>(more)})
        b.adopt(v);
    const std::map<std::string, UIView*> views{
        {"back", back.get()},       {"avatar", avatar.get()},
        {"name", name.get()},       {"book", book.get()},
        {"collect", collect.get()}, {"collectCount", collectCount.get()},
        {"comment", comment.get()}, {"commentCount", commentCount.get()},
        {"like", like.get()},       {"more", more.get()}};
    // The map yields its keys alphabetically, so subviews are added in that order; their places
    // come from the constraints alone. Once added, main holds the views, which keeps the bar's
    // weak outlets alive after this function returns.
    for (const auto& [key, view] : views) main->addSubview(view->sharedFromThis<UIView>());
    // The fixed widths and gaps of the first row add up to 214, so at 375 points 161 are left for
    // the name and the two counts. The book has a rule of its own, from the avatar to the collect
    // button, because it shares the name's span one line lower. Vertically the avatar is centred:
    // 7 + 30 + 7 = 44.
    detail::CellLayout::constrain(
        *main, views,
        {"H:|[back(36)][avatar(30)]-6-[name]-(>=4)-[collect(24)]-2-[collectCount]-10-[comment(24)]-"
         "2-[commentCount]-8-[like(32)][more(32)]-4-|",
         "H:[avatar]-6-[book]-(>=4)-[collect]", "V:|[back]|", "V:|-7-[avatar(30)]",
         "V:|-4-[name(18)][book(18)]", "V:|[collect]|", "V:|[collectCount]|", "V:|[comment]|",
         "V:|[commentCount]|", "V:|[like]|", "V:|[more]|"});
    // On a narrow screen the creator's name and book give way (cut short with an ellipsis),
    // never the counts.
    for (UILabel* label : {name.get(), book.get()})
        label->setContentCompressionResistancePriority(UILayoutPriorityDefaultLow,
                                                       UILayoutConstraintAxisHorizontal);
    // Any other owner still gets the finished views, but no outlets are set.
    if (auto* bar = dynamic_cast<DetailOperationView*>(owner)) {
        bar->likeButton = like;
        bar->creatorAvatar = avatar;
        bar->creatorName = name;
        bar->creatorBookLabel = book;
        bar->collectLabel = collectCount;
        bar->commentLabel = commentCount;
        bar->collectButton = collect;
        bar->commentButton = comment;
        bar->moreButton = more;
        bar->backButton = back;
    }
    return {main};
}

}  // namespace

DetailOperationView::DetailOperationView(const CGRect& frame) : UIView(frame) {
    // The layout function finds the outlets by a dynamic_cast of this owner. That works here
    // because the object already counts as a DetailOperationView inside its own constructor body.
    auto top = nib()->instantiateWithOwner(this);
    if (!top.empty()) {
        mainView = top.front();
        addSubview(mainView);
        sendSubviewToBack(mainView.get());
    }
    // The shadow falls outside the bar's bounds, so clipping on the view or its layer would cut it
    // away.
    setClipsToBounds(false);
    layer()->setMasksToBounds(false);

    tapTo(creatorAvatar.lock().get(), &DetailOperationView::onTapCreator);
    tapTo(creatorName.lock().get(), &DetailOperationView::onTapCreator);
    tapTo(creatorBookLabel.lock().get(), &DetailOperationView::onTapOriginBook);
    // The count labels repeat the actions of the buttons beside them, so a tap on either the
    // number or the icon sends the same operation.
    tapTo(collectLabel.lock().get(), &DetailOperationView::onTapCollect);
    tapTo(commentLabel.lock().get(), &DetailOperationView::onTapComment);
    struct Wire {
        std::shared_ptr<QVEasyTouchButton> button;
        void (DetailOperationView::*action)();
    };
    for (const Wire& w : {Wire{collectButton.lock(), &DetailOperationView::onTapCollect},
                          Wire{commentButton.lock(), &DetailOperationView::onTapComment},
                          Wire{likeButton.lock(), &DetailOperationView::onTapLike},
                          Wire{moreButton.lock(), &DetailOperationView::onTapMore},
                          Wire{backButton.lock(), &DetailOperationView::onTapBack}}) {
        if (!w.button) continue;
        w.button->addTarget(this, w.action, UIControlEventTouchUpInside);
        w.button->setBroadenOffset(kOperationHitMargin);
    }
    // The default of 1 keeps the heart when the switch has no value. Hiding does not remove the
    // constraints, so the heart's 32 points stay reserved and the other controls do not move.
    if (CMDManager::sharedManager()->integerValueForCMD("CMD_ShowLikeButton", 1) == 0)
        if (auto like = likeButton.lock()) like->setHidden(true);
}

DetailOperationView::~DetailOperationView() = default;

// The layout is registered on the first call only; later bars find it by name.
std::shared_ptr<UINib> DetailOperationView::nib() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildOperationViewLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

// Adds a tap recognizer that calls the given method on this bar; a null view, as from an expired
// outlet, is ignored.
void DetailOperationView::tapTo(UIView* view, void (DetailOperationView::*action)()) {
    if (!view) return;
    if (dynamic_cast<UILabel*>(view)) view->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    // The recognizer belongs to the view and may outlive the bar, so it holds a reference that
    // yields null once the bar is gone, and the tap then does nothing.
    ResponderRef<DetailOperationView> self(this);
    tap->addTarget([self, action](UIGestureRecognizer&) {
        if (DetailOperationView* bar = self.get()) (bar->*action)();
    });
    view->addGestureRecognizer(tap);
}

void DetailOperationView::layoutSubviews() {
    UIView::layoutSubviews();
    // No constraint ties mainView to the bar, so its frame is copied on each layout pass and its
    // inner constraints are solved for the bar's real width.
    if (mainView) mainView->setFrame(bounds());
}

void DetailOperationView::drawRect(const CGRect& rect) {
    UIView::drawRect(rect);
    // The shadow follows the layer's bounds, so it is set again at each drawing, when the size is
    // known.
    detail::OperationBarStyle::setBarShadow(*layer());
}

// A card without a creator or book still gets the fixed wording: the name line becomes " 创建于" and
// the book line "「」", which also clears what an earlier card left there.
void DetailOperationView::fillDataWithTextCard(const TextCard& card) {
    detail::CardAvatar::show(creatorAvatar.lock(), card.creator.get());
    if (auto l = creatorName.lock())
        l->setText((card.creator ? card.creator->userName : std::string()) + " 创建于");
    if (auto l = creatorBookLabel.lock())
        l->setText("「" + (card.originBook ? card.originBook->bookName : std::string()) + "」");
    refreshCountText(card);
    // A loaded status bounces the heart even when the card is not liked. An unknown status shows
    // the outline, so a previous card's filled heart does not remain.
    if (card.hasLoadLikeStatus)
        doLikeAnimation(card.hasLiked);
    else
        doLike(false);
    setNeedsLayout();
}

void DetailOperationView::refreshCountText(const TextCard& card) {
    if (auto l = collectLabel.lock()) l->setText(detail::OperationBarStyle::collectText(card));
    if (auto l = commentLabel.lock()) l->setText(detail::OperationBarStyle::commentText(card));
}

void DetailOperationView::doLike(bool liked) {
    if (auto like = likeButton.lock())
        like->setImage(detail::OperationBarStyle::heart(liked), UIControlStateNormal);
}

void DetailOperationView::doLikeAnimation(bool liked) {
    auto like = likeButton.lock();
    if (!like) return;
    ResponderRef<DetailOperationView> self(this);
    // The completion holds the button weakly, so the pending second half does not by itself keep a
    // removed button alive.
    std::weak_ptr<QVEasyTouchButton> weakLike = like;
    UIView::animateWithDuration(
        kBounceDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [self, like, liked] {
            if (DetailOperationView* bar = self.get()) bar->doLike(liked);
            like->setTransform(CGAffineTransform::makeScale(1.2, 1.2));
        },
        [weakLike](bool) {
            // The finished flag is ignored: the shrink must follow even an interrupted growth, or
            // the heart would stay at 1.2. A full bounce takes 0.25 + 0.25 = 0.5 s.
            auto button = weakLike.lock();
            if (!button) return;
            UIView::animateWithDuration(kBounceDuration, 0, UIViewAnimationOptionCurveEaseOut,
                                        [button] { button->setTransform(CGAffineTransform{}); },
                                        {});
        });
}

// This and the following handlers lock the delegate for the length of the call, so it cannot be
// destroyed midway; with no delegate the tap is dropped.
void DetailOperationView::onTapCollect() {
    if (auto d = delegate_.lock()) d->onTapCollectTextCard();
}
void DetailOperationView::onTapComment() {
    if (auto d = delegate_.lock()) d->onTapComment();
}
void DetailOperationView::onTapLike() {
    if (auto d = delegate_.lock()) d->onTapLike();
}
void DetailOperationView::onTapShare() {
    if (auto d = delegate_.lock()) d->onTapShare();
}
void DetailOperationView::onTapCreator() {
    if (auto d = delegate_.lock()) d->onTapCreator();
}
void DetailOperationView::onTapOriginBook() {
    if (auto d = delegate_.lock()) d->onTapOriginBook();
}
void DetailOperationView::onTapCollector() {
    if (auto d = delegate_.lock()) d->onTapCollector();
}
void DetailOperationView::onTapCollectedBook() {
    if (auto d = delegate_.lock()) d->onTapCollectedBook();
}
void DetailOperationView::onTapBack() {
    if (auto d = delegate_.lock()) d->onTapBack();
}
void DetailOperationView::onTapMore() {
    if (auto d = delegate_.lock()) d->onTapMore();
}
