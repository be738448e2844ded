#include "screens/EditMyInfoView.h"

#include "app/AccountManager.h"
#include "app/GlobalToDo.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/QVImageKit.h"
#include "app/User.h"
#include "images/UIImageView+WebCache.h"
#include "net/HNMultipartFormData.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVBackdropTapGestureRecognizer.h"
#include "ui/QVKeyboardAvoider.h"
#include "ui/QVScreenShootKit.h"
#include "ui/QVTextNotificationView.h"
#include "ui/UIImage+ImageEffects.h"

namespace {

constexpr unsigned kEditInfoCentred =
    UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;

std::shared_ptr<UIColor> editInfoGrey(int level) { return UIColor::colorWithWhite(level / 255.0, 1); }

// The layout file "EditMyInfoView" (375 x 667): the backdrop over the whole panel; the form,
// a clear view as large as the panel holding the 100-point avatar on a light ground, the name
// field on its underline and a hint under it; the close button in the top left corner, over
// the form.
std::vector<std::shared_ptr<UIView>> buildEditMyInfoLayout(UINibBuilder& b, UIResponder*) {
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
    for (const std::shared_ptr<UIView>& v :
         std::initializer_list<std::shared_ptr<UIView>>{backdrop, form, close})
        panel->addSubview(v);
    panel->backgroundImageView = backdrop;
    panel->formView = form;
    panel->hintLabel = hint;
    panel->button_close = close;
    panel->topImageView = avatar;
    panel->tfield_userName = field;
    return {panel};
}

}  // namespace

EditMyInfoView::EditMyInfoView(const CGRect& frame) : UIView(frame) {}

EditMyInfoView::~EditMyInfoView() = default;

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
    // A tap beside the controls closes the panel; one on the name field focuses it.
    auto tap = std::make_shared<QVBackdropTapGestureRecognizer>();
    ResponderRef<EditMyInfoView> self(this);
    tap->addTarget([self](UIGestureRecognizer&) {
        if (EditMyInfoView* panel = self.get()) panel->onTapClose();
    });
    addGestureRecognizer(tap);
    if (auto close = button_close.lock())
        close->addTarget(
            [self](UIControl&, const UIEvent*) {
                if (EditMyInfoView* panel = self.get()) panel->onTapClose();
            },
            UIControlEventTouchUpInside);
    if (auto field = tfield_userName.lock())
        field->addTarget(
            [self](UIControl&, const UIEvent*) {
                if (EditMyInfoView* panel = self.get()) panel->onDone();
            },
            UIControlEventEditingDidEndOnExit);
    if (auto avatar = topImageView.lock()) {
        avatar->setUserInteractionEnabled(true);
        auto choose = std::make_shared<UITapGestureRecognizer>();
        choose->addTarget([self](UIGestureRecognizer&) {
            if (EditMyInfoView* panel = self.get()) panel->onTapChooseImage();
        });
        avatar->addGestureRecognizer(choose);
        // A tap on the avatar chooses a picture; it does not also close the panel.
        tap->requireGestureRecognizerToFail(choose);
        CALayer& layer = *avatar->layer();
        layer.setShadowPath(CGPath::createWithRect(layer.bounds()));
        layer.setShadowOffset(CGSize{0, 0});
        layer.setShadowColor(UIColor::blackColor()->CGColor());
        layer.setShadowOpacity(0.4f);
    }
    // The name field and the hint naming the key that saves stay above the keyboard, below
    // the close button.
    if (auto form = formView.lock()) {
        auto close = button_close.lock();
        keyboardAvoider_ =
            std::make_unique<QVKeyboardAvoider>(form, close ? close->frame().maxY() : 0);
        keyboardAvoider_->addForm({tfield_userName.lock(), hintLabel.lock()});
    }
}

void EditMyInfoView::fillOwnUser() {
    const std::shared_ptr<User>& me = AccountManager::sharedAccountManager()->mySelf();
    if (!me) return;
    if (auto avatar = topImageView.lock(); avatar && !me->smallAvatarPath.empty())
        wi_setImageWithURL(avatar, NSURL::URLWithString(me->smallAvatarPath));
    if (auto field = tfield_userName.lock()) field->setText(me->userName);
}

void EditMyInfoView::didMoveToWindow() {
    auto backdrop = backgroundImageView.lock();
    auto window = this->window();
    if (backdrop && window && !backdrop->image()) {
        // Invisible while the window is captured, so the panel is not in its own backdrop.
        setAlpha(0);
        if (auto shot = QVScreenShootKit::cropScreenImageForBlurInWindow_iOS7(*window))
            backdrop->setImage(applyBlurWithRadius(*shot, kBlurRadius, nullptr, kBlurSaturation,
                                                   nullptr));
        backdrop->setUserInteractionEnabled(true);
        ResponderRef<EditMyInfoView> self(this);
        UIView::animateWithDuration(kFadeInDuration, 0, UIViewAnimationOptionCurveEaseOut,
                                    [self] {
                                        if (EditMyInfoView* panel = self.get()) panel->setAlpha(1);
                                    },
                                    {});
        if (auto field = tfield_userName.lock()) field->becomeFirstResponder();
    }
    UIView::didMoveToWindow();
}

void EditMyInfoView::onTapClose() { fadeOutAndRemove(); }

void EditMyInfoView::onTapChooseImage() {
    if (auto field = tfield_userName.lock()) field->resignFirstResponder();
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setDelegate(this);
    picker->setAllowsEditing(true);
    picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
    auto host = delegate_.lock();
    if (auto* controller = dynamic_cast<UIViewController*>(host.get()))
        controller->presentViewController(picker, true);
    if (auto window = this->window()) window->sendSubviewToBack(this);
}

void EditMyInfoView::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController& picker, const UIImagePickerMediaInfo& info) {
    // Only a picture actually chosen changes the avatar: one picked without a picture leaves
    // it as it was, like a cancel.
    auto avatar = topImageView.lock();
    if (auto picture = info.image(UIImagePickerControllerEditedImage); avatar && picture) {
        wi_cancelCurrentImageLoad(*avatar);
        avatar->setImage(std::move(picture));
        hasChangedAvatar_ = true;
    }
    if (auto window = this->window()) window->bringSubviewToFront(this);
    picker.dismissViewControllerAnimated(true);
    if (auto field = tfield_userName.lock()) field->becomeFirstResponder();
}

void EditMyInfoView::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    // The avatar stays as it was, still loading if it was: cancelling chooses nothing.
    if (auto window = this->window()) window->bringSubviewToFront(this);
    picker.dismissViewControllerAnimated(true);
    if (auto field = tfield_userName.lock()) field->becomeFirstResponder();
}

void EditMyInfoView::onDone() {
    auto field = tfield_userName.lock();
    changedUserName_ = field ? NSString::stringByTrimmingCharactersInSet(
                                   field->text(), NSCharacterSet::whitespaceCharacterSet())
                             : std::string();
    const std::shared_ptr<User>& me = AccountManager::sharedAccountManager()->mySelf();
    if (me && changedUserName_ == me->userName && !hasChangedAvatar_) return onTapClose();
    if (changedUserName_.empty()) return showInvalid(kEmptyNameMessage);
    if (NSString::length(changedUserName_) > kMaxNameLength) return showInvalid(kLongNameMessage);

    if (field) field->resignFirstResponder();
    if (auto window = this->window()) QVCircleLoadFullScreenView::showInWindow(window, kBusyOpacity);

    Value parameters = Value::dictionary({{"username", changedUserName_}});
    // The blocks keep the panel until the reply is handled.
    auto self = sharedFromThis<EditMyInfoView>();
    auto success = [self](const std::shared_ptr<HNHTTPRequestOperation>&,
                          const HNResponseObject& reply) {
        const Value* object = reply.value();
        self->onSuccess(object ? *object : Value::emptyDictionary());
    };
    auto failure = [self](const std::shared_ptr<HNHTTPRequestOperation>& operation,
                          const NSError& error) { self->onFailInOperaton(operation, error); };
    auto client = QVHttpJsonOperationManager::sharedManager();
    auto avatar = topImageView.lock();
    if (hasChangedAvatar_ && avatar && avatar->image()) {
        std::optional<Data> jpeg =
            QVImageKit::getCompressedImageData(*avatar->image(), kMaxAvatarDataLength);
        if (!jpeg) {
            // A picture that cannot be encoded is not silently dropped: the user hears of it.
            onFailInOperaton(nullptr, NSError::withDescription(
                                          QVHttpJsonOperationManager::kErrorDomain,
                                          QVHttpJsonOperationManager::kPictureNotEncodedError,
                                          "The avatar could not be encoded as JPEG."));
            return;
        }
        client->POST(
            "updateuserinfo", parameters,
            [jpeg = std::move(*jpeg)](HNMultipartFormData& form) {
                form.appendPartWithFileData(jpeg, "pic", "pic.jpg", "image/jpeg");
            },
            success, failure);
        return;
    }
    if (hasChangedAvatar_) {
        parameters.set("sin", "1");
        setImageNil_ = true;
    }
    client->httpGetJsonFromUrlByPost("updateuserinfo_np", parameters, success, failure);
}

void EditMyInfoView::onSuccess(const Value& reply) {
    QVCircleLoadFullScreenView::hide();
    auto accounts = AccountManager::sharedAccountManager();
    if (const std::shared_ptr<User>& me = accounts->mySelf()) {
        me->userName = changedUserName_;
        auto take = [&](const char* key, std::string& path) {
            const Value* value = reply.isDictionary() ? reply.find(key) : nullptr;
            if (value && value->isString())
                path = value->stringValue();
            else if (setImageNil_)
                path.clear();
        };
        take("smallavatar", me->smallAvatarPath);
        take("largeavatar", me->largeAvatarPath);
        accounts->saveMyself();
    }
    if (auto d = delegate_.lock()) d->didEditMyInfo();
    fadeOutAndRemove();
    GlobalToDo::addToDo(GlobalToDo::kJustReloadUserImageAndUserName, Value(1));
}

void EditMyInfoView::onFailInOperaton(const std::shared_ptr<HNHTTPRequestOperation>& operation,
                                      const NSError& error) {
    QVCircleLoadFullScreenView::hide();
    const std::string message = QVHttpJsonOperationManager::getErrorStringFromOperation(
        operation, error, QVHttpJsonOperationManager::kDefaultErrorString);
    QVTextNotificationView::initWithMessage(message, 0, 1, true)
        ->showInWindow(UIApplication::sharedApplication()->keyWindow(), kFailureToastDuration);
}

void EditMyInfoView::showInvalid(const char* message) {
    auto toast = QVTextNotificationView::initWithMessage(message, 0, 0, true);
    auto window = this->window();
    auto field = tfield_userName.lock();
    auto close = button_close.lock();
    if (!window || !field || !close) return toast->showInWindow(window, kInvalidToastDuration);
    // Between the close button and the name field, where the form is now: over the avatar,
    // clear of the field, its hint and the keyboard.
    const CGFloat top = close->convertRectToView(close->bounds(), nullptr).maxY();
    const CGFloat bottom =
        field->convertRectToView(field->bounds(), nullptr).minY() - QVKeyboardAvoider::kGap;
    toast->showInWindow(window, kInvalidToastDuration,
                        CGRect::make(0, top, window->bounds().size.width, bottom - top));
}

void EditMyInfoView::fadeOutAndRemove() {
    ResponderRef<EditMyInfoView> self(this);
    UIView::animateWithDuration(
        kFadeOutDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [self] {
            if (EditMyInfoView* panel = self.get()) panel->setAlpha(0);
        },
        [self](bool) {
            if (EditMyInfoView* panel = self.get()) panel->removeFromSuperview();
        });
}
