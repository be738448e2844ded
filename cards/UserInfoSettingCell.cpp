/*
 * Builds the settings row in code, fills it from the signed-in account and reports taps. `nib`
 * registers the layout builder, which makes the three views and sets the cell's weak outlets.
 * `awakeFromNib` wires both the button and the whole row to `onTap`, which tells the delegate.
 * `fillData` can run again whenever the account's name or avatar changes.
 */
#include "cards/UserInfoSettingCell.h"

#include "app/AccountManager.h"
#include "app/User.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CardPicture.h"
#include "cards/detail/CellLayout.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {

// The layout file "UserInfoSettingCell" (375 x 80): a 50-point round avatar, the name, and
// the "编辑" button at the right.
std::vector<std::shared_ptr<UIView>> buildUserInfoSettingLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<UserInfoSettingCell>(CGRect::make(0, 0, 375, 80));
    auto avatar = b.make<UIImageView>();
    detail::CardCellStyle::styleAvatar(*avatar, 50);
    auto name = b.make<UILabel>();
    detail::CardCellStyle::styleRowText(*name, 17);
    auto edit = UIButton::buttonWithType(UIButtonTypeCustom);
    b.adopt(edit);
    edit->setTitle("编辑", UIControlStateNormal);
    edit->titleLabel()->setFont(UIFont::fontWithName("FZZXHJW--GB1-0", 14));
    edit->setTitleColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1),
                        UIControlStateNormal);
    for (const auto& v :
         {std::static_pointer_cast<UIView>(avatar), std::static_pointer_cast<UIView>(name),
          std::static_pointer_cast<UIView>(edit)})
        cell->contentView()->addSubview(v);
    // In a row 375 wide the name gets at most 222 points: 375 less 15 + 50 + 12 before it and 8 +
    // 60 + 8 after it. The 15-point top and 50-point height leave 15 below in a row 80 high.
    detail::CellLayout::constrain(
        *cell->contentView(),
        {{"avatar", avatar.get()}, {"name", name.get()}, {"edit", edit.get()}},
        {"H:|-15-[avatar(50)]-12-[name]-(>=8)-[edit(60)]-8-|", "V:|-15-[avatar(50)]",
         "V:|-15-[name(50)]", "V:|-15-[edit(50)]"});
    // The outlets are weak, so the content view's hold on its subviews is what keeps these views
    // alive. `awakeFromNib` needs `editButton` set, or the button gets no target.
    cell->avatarImageView = avatar;
    cell->userNameLabel = name;
    cell->editButton = edit;
    return {cell};
}

}  // namespace

UserInfoSettingCell::~UserInfoSettingCell() = default;

std::shared_ptr<UINib> UserInfoSettingCell::nib() {
    // The builder is registered on the first call only; later calls go straight to the lookup by
    // name.
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildUserInfoSettingLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void UserInfoSettingCell::awakeFromNib() {
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    if (auto button = editButton.lock())
        button->addTarget(this, &UserInfoSettingCell::onTap, UIControlEventTouchUpInside);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    // The handler holds a reference to the cell that it checks at each tap, so a tap without a
    // cell behind it does nothing.
    ResponderRef<UserInfoSettingCell> self(this);
    tap->addTarget([self](UIGestureRecognizer&) {
        if (UserInfoSettingCell* cell = self.get()) cell->onTap();
    });
    addGestureRecognizer(tap);
}

void UserInfoSettingCell::fillData() {
    const auto& user = AccountManager::sharedAccountManager()->mySelf();
    if (!user) return;
    if (auto avatar = avatarImageView.lock(); avatar && !user->smallAvatarPath.empty())
        detail::CardPicture::load(avatar, user->smallAvatarPath);
    if (auto label = userNameLabel.lock()) label->setText(user->userName);
}

void UserInfoSettingCell::onTap() {
    if (auto d = delegate_.lock()) d->onTapSetUserInfo();
}
