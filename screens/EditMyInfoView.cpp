/*
 * Lets the signed-in user change name and avatar in a form laid over the screen. The layout is
 * built in code and registered under the nib name; loading it yields a panel whose outlets are
 * wired, which is then filled from the account's user. Finishing the form checks the name, then
 * either closes, refuses with a message or sends one of two update requests. The name sent and the
 * avatar flags stay in the panel until the reply, because the success handler uses them to update
 * the shared user before telling the delegate.
 */
#include "screens/EditMyInfoView.h"

#include "app/AccountManager.h"
#include "app/GlobalToDo.h"
#include "app/ServerFailureToast.h"
#include "app/User.h"
#include "images/UIImageView+WebCache.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVTextNotificationView.h"

namespace {

// With both side margins flexible and the width fixed, a view centred in the layout stays centred
// at other panel widths: 57.5 + 260 + 57.5 = 375.
constexpr unsigned kEditInfoCentred =
    UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;

// Takes a level from 0 to 255; dividing by 255.0 keeps the fraction, so 74 gives about 0.29, where
// an integer division would give 0.
std::shared_ptr<UIColor> editInfoGrey(int level) {
    return UIColor::colorWithWhite(level / 255.0, 1);
}

// The layout file "EditMyInfoView" (375 x 667): the backdrop over the whole panel; the form,
// a clear view as large as the panel holding the 100-point avatar on a light ground, the name
// field on its underline and a hint under it; the close button in the top left corner, over
// the form.
std::vector<std::shared_ptr<UIView>> buildEditMyInfoLayout(UINibBuilder& b, UIResponder*) {
    // Only the design size: initWithFrame sets the real frame afterwards. The backdrop and the
    // form then stretch with the panel, while the close button, having no mask, keeps its place at
    // the top left.
    const CGRect whole = CGRect::make(0, 0, 375, 667);
    auto panel = b.make<EditMyInfoView>(whole);
    auto backdrop = b.make<UIImageView>(whole);
    backdrop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleHeight);

    auto close = UIButton::buttonWithType(UIButtonTypeCustom);
    b.adopt(close);
    close->setFrame(CGRect::make(8, 22, 44, 44));
    close->setTitle("×", UIControlStateNormal);
    close->setTitleColor(editInfoGrey(74), UIControlStateNormal);
    close->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue-Light", 34));

    auto avatar = b.make<UIImageView>(CGRect::make(137.5, 110, 100, 100));
    avatar->setContentMode(UIViewContentModeScaleAspectFill);
    avatar->setClipsToBounds(false);
    avatar->setBackgroundColor(editInfoGrey(236));
    avatar->setAutoresizingMask(kEditInfoCentred);

    auto field = b.make<UITextField>(CGRect::make(57.5, 240, 260, 40));
    field->setFont(UIFont::fontWithName("FZZXHJW--GB1-0", 18));
    field->setTextColor(editInfoGrey(74));
    field->setTextAlignment(NSTextAlignment::Center);
    field->setPlaceholder("用户名");
    field->setReturnKeyType(UIReturnKeyDone);
    field->setAutoresizingMask(kEditInfoCentred);
    auto underline = b.make<UIView>(CGRect::make(57.5, 280, 260, 1));
    underline->setBackgroundColor(editInfoGrey(170));
    underline->setAutoresizingMask(kEditInfoCentred);

    auto hint = b.make<UILabel>(CGRect::make(57.5, 290, 260, 20));
    hint->setText("点击头像更换，按完成保存");
    hint->setFont(UIFont::systemFontOfSize(12));
    hint->setTextColor(editInfoGrey(130));
    hint->setTextAlignment(NSTextAlignment::Center);
    hint->setAutoresizingMask(kEditInfoCentred);

    auto form = b.make<UIView>(whole);
    form->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    for (const std::shared_ptr<UIView>& v :
         std::initializer_list<std::shared_ptr<UIView>>{avatar, field, underline, hint})
        form->addSubview(v);
    // Order matters: later subviews lie in front. The form covers the whole panel, so a close
    // button added before it would not get its taps.
    for (const std::shared_ptr<UIView>& v :
         std::initializer_list<std::shared_ptr<UIView>>{backdrop, form, close})
        panel->addSubview(v);
    // The outlets read with lock() elsewhere are weak, so it is the view tree built above that
    // keeps those views alive once the locals here are gone.
    panel->backgroundImageView = backdrop;
    panel->formView = form;
    panel->hintLabel = hint;
    panel->button_close = close;
    panel->topImageView = avatar;
    panel->tfield_userName = field;
    return {panel};
}

}  // namespace

EditMyInfoView::EditMyInfoView(const CGRect& frame) : QVBlurredFormPanel(frame) {}

EditMyInfoView::~EditMyInfoView() = default;

// Registers the layout only when none stands under the name, so repeated calls reuse it. Returns
// nullptr when the layout gives no top view or one of another type. The user is filled in last,
// since that needs the outlets.
std::shared_ptr<EditMyInfoView> EditMyInfoView::initWithFrame(const CGRect& frame) {
    if (!UINib::hasLayout(kNibName)) UINib::registerLayout(kNibName, buildEditMyInfoLayout);
    const auto top = UINib::loadNibNamed(kNibName, nullptr);
    auto panel = top.empty() ? nullptr : std::dynamic_pointer_cast<EditMyInfoView>(top.front());
    if (!panel) return nullptr;
    panel->setFrame(frame);
    panel->fillOwnUser();
    return panel;
}

void EditMyInfoView::awakeFromNib() {
    // The name field and the hint naming the key that saves stay above the keyboard, below
    // the close button.
    setUpPanel({.nameField = tfield_userName.lock(),
                .pictureViews = {topImageView.lock()},
                .shadowedPicture = topImageView.lock(),
                .aboveKeyboard = {tfield_userName.lock(), hintLabel.lock()},
                .blurTint = nullptr});
}

// Without a signed-in user the form stays blank; an empty avatar path leaves the grey ground
// showing. Showing the stored avatar does not set hasChangedAvatar_, so it never counts as an
// edit.
void EditMyInfoView::fillOwnUser() {
    const std::shared_ptr<User>& me = AccountManager::sharedAccountManager()->mySelf();
    if (!me) return;
    if (auto avatar = topImageView.lock(); avatar && !me->smallAvatarPath.empty())
        wi_setImageWithURL(avatar, NSURL::URLWithString(me->smallAvatarPath));
    if (auto field = tfield_userName.lock()) field->setText(me->userName);
}

// Gives nullptr when the delegate is gone or is not itself a view controller.
std::shared_ptr<UIViewController> EditMyInfoView::pickerHost() const {
    return std::dynamic_pointer_cast<UIViewController>(delegate_.lock());
}

void EditMyInfoView::didPickPicture(const UIImagePickerMediaInfo& info) {
    // Only a picture actually chosen changes the avatar: one picked without a picture leaves
    // it as it was, like a cancel.
    auto avatar = topImageView.lock();
    if (auto picture = info.image(UIImagePickerControllerEditedImage); avatar && picture) {
        // The stored avatar may still be loading; if it arrived later, it would replace the
        // picture just chosen.
        wi_cancelCurrentImageLoad(*avatar);
        avatar->setImage(std::move(picture));
        hasChangedAvatar_ = true;
    }
}

// The checks run before the keyboard goes down and the busy overlay appears, so a refused name
// leaves the form ready for typing.
void EditMyInfoView::onDone() {
    auto field = tfield_userName.lock();
    changedUserName_ = field ? NSString::stringByTrimmingCharactersInSet(
                                   field->text(), NSCharacterSet::whitespaceCharacterSet())
                             : std::string();
    const std::shared_ptr<User>& me = AccountManager::sharedAccountManager()->mySelf();
    // Compares the trimmed name, so "Ann " for a stored "Ann" closes without a request. Standing
    // before the empty check, it also lets an untouched empty name close.
    if (me && changedUserName_ == me->userName && !hasChangedAvatar_) return onTapClose();
    if (changedUserName_.empty()) return showInvalid(kEmptyNameMessage);
    if (NSString::length(changedUserName_) > kMaxNameLength) return showInvalid(kLongNameMessage);

    if (field) field->resignFirstResponder();
    if (auto window = this->window())
        QVCircleLoadFullScreenView::showInWindow(window, kBusyOpacity);

    // The blocks keep the panel until the reply is handled.
    auto self = sharedFromThis<EditMyInfoView>();
    auto success = [self](const Value& reply) { self->onSuccess(reply); };
    auto failure = [self](const ServerAPI::Failure& why) { self->onFailInOperaton(why); };
    auto avatar = topImageView.lock();
    // A changed avatar with a picture goes out with the name; otherwise the second request carries
    // the name and only the flag saying whether the avatar changed.
    if (hasChangedAvatar_ && avatar && avatar->image()) {
        ServerAPI::updateuserinfo(changedUserName_, *avatar->image(), std::move(success),
                                  std::move(failure));
        // Must return here: both blocks have been moved into the request above.
        return;
    }
    // Remembered for onSuccess, which then clears each avatar path the reply does not supply.
    if (hasChangedAvatar_) setImageNil_ = true;
    ServerAPI::updateuserinfo_np(changedUserName_, hasChangedAvatar_, std::move(success),
                                 std::move(failure));
}

// Stores the name that was sent, not the field's present text. If no user is signed in by now, the
// account part is skipped, but the delegate is still told and the panel still closes.
void EditMyInfoView::onSuccess(const Value& reply) {
    QVCircleLoadFullScreenView::hide();
    auto accounts = AccountManager::sharedAccountManager();
    if (const std::shared_ptr<User>& me = accounts->mySelf()) {
        me->userName = changedUserName_;
        // A string in the reply replaces the path, even an empty one. A missing or non-string
        // value keeps the old path unless setImageNil_ is set: a reply with only "smallavatar"
        // changes that path and leaves the large one.
        auto take = [&](const char* key, std::string& path) {
            const Value* value = reply.isDictionary() ? reply.find(key) : nullptr;
            if (value && value->isString())
                path = value->stringValue();
            else if (setImageNil_)
                path.clear();
        };
        take("smallavatar", me->smallAvatarPath);
        take("largeavatar", me->largeAvatarPath);
        // Saved after both paths are taken, so the stored user holds the new name and avatars
        // together.
        accounts->saveMyself();
    }
    if (auto d = delegate_.lock()) d->didEditMyInfo();
    fadeOutAndRemove();
    GlobalToDo::addToDo(GlobalToDo::kJustReloadUserImageAndUserName, Value(1));
}

// The panel stays open with its name, picture and hasChangedAvatar_ intact, so finishing again
// repeats the request with the same edits.
void EditMyInfoView::onFailInOperaton(const ServerAPI::Failure& failure) {
    QVCircleLoadFullScreenView::hide();
    ServerFailureToast::show(failure, UIApplication::sharedApplication()->keyWindow(),
                             kFailureToastDuration);
}

void EditMyInfoView::showInvalid(const char* message) {
    showFormToast(message, kInvalidToastDuration);
}
