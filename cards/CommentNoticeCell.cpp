/*
 * Builds and fills a row of variable height that serves two sources, notices and the user's own
 * comments. Both fill methods write the same three outlets and end by asking for layout, so either
 * can be used on a cell at any time. The height depends on wrapping: layoutSubviews copies the
 * laid-out label widths into the labels, and getWrappedHeight forces that pass before it measures.
 * A caller therefore fills the cell and sets its width first, then asks for the height.
 */
#include "cards/CommentNoticeCell.h"

#include <cmath>

#include "app/Notice.h"
#include "app/QVStringKit.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "app/VeskComment.h"
#include "cards/detail/CardAvatar.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// A missing user and a user with an empty name both give an empty string, so a caller can test for
// either with empty().
std::string commentNoticeName(const std::shared_ptr<User>& user) {
    return user ? user->userName : std::string();
}

// The layout file "CommentNoticeCell" (designed at 375 points wide): a 36-point avatar at
// the top left, the sentence right of it, and under the sentence the card's text (two
// lines at most) in a lighter grey; 12 points above and below.
std::vector<std::shared_ptr<UIView>> buildCommentNoticeCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<CommentNoticeCell>(CGRect::make(0, 0, 375, 90));
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 36);
    auto comment = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*comment, 15);
    // Zero means no line limit; the sentence sets the row's height.
    comment->setNumberOfLines(0);
    auto card = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*card, 13, true);
    card->setNumberOfLines(2);
    auto& content = *cell->contentView();
    content.addSubview(avatar);
    content.addSubview(comment);
    content.addSubview(card);
    // At 375 points the sentence gets 375 - 15 - 36 - 10 - 15 = 299. The chain of sentence and
    // card text fixes the height from top to bottom, while the avatar only demands at least 12 +
    // 36 + 12 = 60, so short texts still leave room for it.
    detail::CellLayout::constrain(
        content, {{"avatar", avatar.get()}, {"comment", comment.get()}, {"card", card.get()}},
        {"H:|-15-[avatar(36)]-10-[comment]-15-|", "H:[avatar]-10-[card]-15-|",
         "V:|-12-[avatar(36)]-(>=12)-|", "V:|-12-[comment]-8-[card]-12-|"});
    cell->avatarImageView = avatar;
    cell->commentLabel = comment;
    cell->cardContentLabel = card;
    return {cell};
}

}  // namespace

CommentNoticeCell::~CommentNoticeCell() = default;

std::shared_ptr<UINib> CommentNoticeCell::nib() {
    // Registers the builder only while no layout has this name.
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildCommentNoticeCellLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void CommentNoticeCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Holds the view by shared_ptr, so it stays alive while its recognizer is set up.
    struct Tap {
        std::shared_ptr<UIView> view;
        void (CommentNoticeCell::*action)(UIGestureRecognizer&);
    };
    for (const Tap& t : {Tap{avatarImageView.lock(), &CommentNoticeCell::onTapAvatar},
                         Tap{cardContentLabel.lock(), &CommentNoticeCell::onTapTextCard},
                         Tap{commentLabel.lock(), &CommentNoticeCell::onTapComment}}) {
        if (!t.view) continue;
        // Neither an image view nor a label takes touches until this is set.
        t.view->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, t.action);
        t.view->addGestureRecognizer(tap);
    }
}

void CommentNoticeCell::layoutSubviews() {
    // The base class lays out first; the widths read below are the result of that pass.
    UITableViewCell::layoutSubviews();
    if (auto label = commentLabel.lock())
        label->setPreferredMaxLayoutWidth(label->frame().size.width);
    if (auto label = cardContentLabel.lock())
        label->setPreferredMaxLayoutWidth(label->frame().size.width);
}

void CommentNoticeCell::fillDataWithNotice(const Notice& notice) {
    if (auto label = cardContentLabel.lock())
        label->setText(notice.textCard ? notice.textCard->content : "");
    detail::CardAvatar::show(avatarImageView.lock(), notice.creator.get());
    const std::string name = commentNoticeName(notice.creator);
    if (auto label = commentLabel.lock()) {
        // Type 6 has no text to quote, so notice.content is left out. A notice without a creator
        // gives an empty name, and the sentence then begins with the blank.
        switch (notice.notiType) {
            case 6:
                label->setText(name + " 同感了这篇。");
                break;
            case 7:
                label->setText(name + " 回复了你：\n" + notice.content);
                break;
            default:
                label->setText(name + " 说：\n" + notice.content);
                break;
        }
    }
    // New text can wrap differently, so the preferred widths are set again in the next layout.
    setNeedsLayout();
}

void CommentNoticeCell::fillContentWithComment(const VeskComment& comment) {
    if (auto label = cardContentLabel.lock())
        label->setText(comment.textCard
                           ? QVStringKit::replaceBreakLineAndTrim(comment.textCard->content)
                           : "");
    detail::CardAvatar::show(avatarImageView.lock(), comment.creator.get());
    if (auto label = commentLabel.lock()) {
        if (comment.commentType == 0) {
            const std::string receiver = commentNoticeName(comment.receiver);
            // For a receiver B and content "hi" the label reads "回复 B：" with "hi" on the line
            // below; with no receiver name it reads just "hi".
            label->setText(receiver.empty() ? comment.content
                                            : "回复 " + receiver + "：\n" + comment.content);
        } else if (comment.commentType == 1) {
            label->setText("同感了这篇。");
        }
    }
    setNeedsLayout();
}

double CommentNoticeCell::getWrappedHeight() {
    // Marks the layout as stale so that layoutIfNeeded really runs layoutSubviews; otherwise the
    // fitting could use wrap widths from an earlier row width.
    setNeedsLayout();
    layoutIfNeeded();
    // Rounding up keeps the last line from being cut by a fraction: 80.3 becomes 81.
    return std::ceil(
        contentView()->systemLayoutSizeFittingSize(UILayoutFittingCompressedSize).height);
}

void CommentNoticeCell::onTapAvatar(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapAvatar(*this);
}

void CommentNoticeCell::onTapTextCard(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapTextCard(*this);
}

void CommentNoticeCell::onTapComment(UIGestureRecognizer&) {
    // The sentence opens the card too.
    if (auto delegate = delegate_.lock()) delegate->onTapTextCard(*this);
}
