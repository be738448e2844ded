/*
 * Builds the follower notice row, fills it from a notice and reports taps. nib() registers the
 * layout, awakeFromNib attaches the recognizers to the finished cell, and fillData can then be
 * called for one notice after another. Taps end in onTapAvatar, which needs a living delegate to
 * have an effect.
 */
#include "cards/FollowNoticeCell.h"

#include "app/Notice.h"
#include "app/User.h"
#include "cards/detail/CardAvatar.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The layout file "FollowNoticeCell" (375 x 50): a 30-point avatar and the sentence.
std::vector<std::shared_ptr<UIView>> buildFollowNoticeCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<FollowNoticeCell>(CGRect::make(0, 0, 375, 50));
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 30);
    auto name = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*name, 14);
    cell->contentView()->addSubview(avatar);
    cell->contentView()->addSubview(name);
    // The avatar spans x 15 to 45 and the name x 53 to 360 of the 375 points; both run from y 10
    // to 40, centred in the 50-point row.
    detail::CellLayout::constrain(
        *cell->contentView(), {{"avatar", avatar.get()}, {"name", name.get()}},
        {"H:|-15-[avatar(30)]-8-[name]-15-|", "V:|-10-[avatar(30)]", "V:|-10-[name(30)]"});
    cell->avatarImageView = avatar;
    cell->userNameLabel = name;
    return {cell};
}

}  // namespace

FollowNoticeCell::~FollowNoticeCell() = default;

std::shared_ptr<UINib> FollowNoticeCell::nib() {
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildFollowNoticeCellLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void FollowNoticeCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Avatar and cell each get a recognizer of their own with the same target. If the avatar is
    // missing it is skipped, and the cell still takes taps.
    for (UIView* view :
         {static_cast<UIView*>(avatarImageView.lock().get()), static_cast<UIView*>(this)}) {
        if (!view) continue;
        view->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &FollowNoticeCell::onTapAvatar);
        view->addGestureRecognizer(tap);
    }
}

void FollowNoticeCell::fillData(const Notice& notice) {
    // A notice without a creator passes null for the avatar and leaves just " 关注了你" as the text.
    detail::CardAvatar::show(avatarImageView.lock(), notice.creator.get());
    if (auto label = userNameLabel.lock())
        label->setText((notice.creator ? notice.creator->userName : std::string()) + " 关注了你");
}

void FollowNoticeCell::onTapAvatar(UIGestureRecognizer&) {
    // The cell passes itself, so that one delegate can serve many rows and tell them apart.
    if (auto delegate = delegate_.lock()) delegate->onTapAvatar(*this);
}
