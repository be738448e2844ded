/*
 * Builds a user row, fills it from a user and reports taps on it. The layout registered by nib()
 * sets the outlets, awakeFromNib then finishes the avatar and adds the recognizer, and fillData
 * replaces picture and name for each user shown.
 */
#include "cards/FollowerCell.h"

#include "app/User.h"
#include "cards/detail/CardAvatar.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CellLayout.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The layout file "FollowerCell" (375 x 50): the 30-point avatar and the name.
std::vector<std::shared_ptr<UIView>> buildFollowerCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<FollowerCell>(CGRect::make(0, 0, 375, 50));
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 30);
    auto name = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*name, 15);
    cell->contentView()->addSubview(avatar);
    cell->contentView()->addSubview(name);
    // The avatar spans x 15 to 45 and the name x 55 to 360 of the 375 points; both run from y 10
    // to 40, centred in the 50-point row.
    detail::CellLayout::constrain(
        *cell->contentView(), {{"avatar", avatar.get()}, {"name", name.get()}},
        {"H:|-15-[avatar(30)]-10-[name]-15-|", "V:|-10-[avatar(30)]", "V:|-10-[name(30)]"});
    cell->avatarImageView = avatar;
    cell->userNameLabel = name;
    return {cell};
}

}  // namespace

FollowerCell::~FollowerCell() = default;

std::shared_ptr<UINib> FollowerCell::nib() {
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildFollowerCellLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void FollowerCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    if (auto avatar = avatarImageView.lock()) {
        // 15 is half the avatar's 30 points, which makes it a circle; without the clipping below,
        // the picture would still show its square corners.
        avatar->layer()->setCornerRadius(15);
        avatar->setClipsToBounds(true);
    }
    // One recognizer on the cell itself also covers its subviews, so a tap on the picture or the
    // name counts as a tap on the row.
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(this, &FollowerCell::onTapCell);
    addGestureRecognizer(tap);
}

void FollowerCell::fillData(const User& user) {
    detail::CardAvatar::show(avatarImageView.lock(), &user);
    if (auto label = userNameLabel.lock()) label->setText(user.userName);
}

void FollowerCell::onTapCell(UIGestureRecognizer&) {
    if (auto delegate = delegate_.lock()) delegate->onTapCell(*this);
}
