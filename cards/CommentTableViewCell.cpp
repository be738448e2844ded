/*
 * Builds and fills a comment row whose height follows a single multi-line label. The nib's builder
 * creates the views and outlets, awakeFromNib adds one recognizer to the avatar and one to the
 * whole cell, and fillDataWithComment composes the sentence. For the height, a caller fills the
 * cell at its final width and then calls getWrappedHeight, which runs layoutSubviews so the label
 * knows where to wrap before it is measured.
 */
#include "cards/CommentTableViewCell.h"

#include "app/User.h"
#include "app/VeskComment.h"
#include "cards/detail/CardAvatar.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The layout file "CommentTableViewCell" (designed at 375 points wide): the 32-point avatar
// at the top left, the label right of it, 10 points above and below.
std::vector<std::shared_ptr<UIView>> buildCommentTableViewCellLayout(UINibBuilder& b,
                                                                     UIResponder*) {
    auto cell = b.make<CommentTableViewCell>(CGRect::make(0, 0, 375, 60));
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 32);
    auto label = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*label, 15);
    label->setNumberOfLines(0);
    cell->contentView()->addSubview(avatar);
    cell->contentView()->addSubview(label);
    // The label is 375 - 15 - 32 - 10 - 15 = 303 points wide at the design width. Its fixed
    // 10-point margins let the text drive the row's height, and the avatar's looser bottom margin
    // keeps the row at 10 + 32 + 10 = 52 or more.
    detail::CellLayout::constrain(*cell->contentView(),
                                  {{"avatar", avatar.get()}, {"label", label.get()}},
                                  {"H:|-15-[avatar(32)]-10-[label]-15-|",
                                   "V:|-10-[avatar(32)]-(>=10)-|", "V:|-10-[label]-10-|"});
    cell->avatarImageView = avatar;
    cell->contentLabel = label;
    return {cell};
}

}  // namespace

CommentTableViewCell::~CommentTableViewCell() = default;

std::shared_ptr<UINib> CommentTableViewCell::nib() {
    // Skips registration when the layout is already known under this name.
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildCommentTableViewCellLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void CommentTableViewCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleGray);
    if (auto avatar = avatarImageView.lock()) {
        // Half of 32, which together with clipping makes the square image round.
        avatar->layer()->setCornerRadius(16);
        avatar->setClipsToBounds(true);
        avatar->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &CommentTableViewCell::onTapAvatar);
        avatar->addGestureRecognizer(tap);
    }
    // The label is left without touch handling, so a tap on the text reaches this recognizer on
    // the cell.
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(this, &CommentTableViewCell::onTapCell);
    addGestureRecognizer(tap);
}

void CommentTableViewCell::layoutSubviews() {
    // Must come before the width is read, as it places the subviews.
    UITableViewCell::layoutSubviews();
    if (auto label = contentLabel.lock())
        label->setPreferredMaxLayoutWidth(label->frame().size.width);
}

void CommentTableViewCell::fillDataWithComment(const VeskComment& comment) {
    // Done before the label check, so the avatar is updated even when the label is gone.
    detail::CardAvatar::show(avatarImageView.lock(), comment.creator.get());
    auto label = contentLabel.lock();
    if (!label) return;
    const std::string name = comment.creator ? comment.creator->userName : std::string();
    if (comment.commentType == 0) {
        // A missing receiver and one with an empty name are treated alike. Author A, receiver B
        // and text "hi" give "A 回复 B：" and "hi" on the next line; without B's name the first line
        // is "A 说：".
        const std::string receiver = comment.receiver ? comment.receiver->userName : std::string();
        label->setText(receiver.empty() ? name + " 说：\n" + comment.content
                                        : name + " 回复 " + receiver + "：\n" + comment.content);
    } else if (comment.commentType == 1) {
        label->setText(name + " 同感了这篇。");
    }
    setNeedsLayout();
}

double CommentTableViewCell::getWrappedHeight() {
    // Forces a fresh layout pass even if nothing is pending, so the wrap width matches the current
    // row width when the fitting measures the text.
    setNeedsLayout();
    layoutIfNeeded();
    return contentView()->systemLayoutSizeFittingSize(UILayoutFittingCompressedSize).height;
}

void CommentTableViewCell::onTapAvatar(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapComentAvatar(*this);
}

void CommentTableViewCell::onTapCell(UIGestureRecognizer&) {
    // Passes the cell itself, so the delegate can tell which row was tapped; without a delegate
    // nothing happens.
    if (auto delegate = delegate_.lock()) delegate->onTapCommentContent(*this);
}
