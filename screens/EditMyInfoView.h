#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "app/QVHttpJsonOperationManager.h"
#include "app/ServerAPI.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/DelegateRef.h"
#include "ui/QVBlurredFormPanel.h"

class UILabel;

// Told by the profile panel once the own name or avatar was saved.
class EditMyInfoViewDelegate {
public:
    virtual ~EditMyInfoViewDelegate() = default;
    virtual void didEditMyInfo() = 0;
};

// A full-screen panel over the key window in which the signed-in user changes their name and
// avatar. It shows a blurred copy of the window behind it, the own avatar (a tap opens the
// photo library through the kit's image picker, presented by the delegate when that is a view
// controller) and the own name in a field whose return key saves. A tap beside the controls
// closes it without saving; a tap in the name field focuses the field. While the keyboard is
// up the form (formView: the avatar, the name field and its hint) moves up so that the field
// and the hint show above it and below the close button; a refused name's toast shows between
// the close button and the field.
//
// Saving: the name is trimmed of spaces and tabs at both ends. The unchanged name with the
// avatar untouched closes the panel without a request. An empty name ("用户名不能为空") or one
// longer than kMaxNameLength UTF-16 units ("用户名过长") is told in a toast for
// kInvalidToastDuration; beyond that the server decides. With a picture chosen the name and
// the picture go as the multipart POST "updateuserinfo" (file part "pic", "pic.jpg",
// "image/jpeg", no "v"); otherwise the form POST "updateuserinfo_np", which leaves the
// avatar on the server as it is. Cancelling the picker leaves the avatar as it was, so a
// save after it never removes the avatar. ("sin" = "1", which asks the server to remove it,
// goes only if a chosen picture were lost from the panel before the save.)
// The shared busy overlay covers the window meanwhile.
//
// Success: the own user takes the name and the reply's "smallavatar" / "largeavatar" (both
// cleared when the avatar was removed and the reply names none), is saved, the delegate hears
// didEditMyInfo, the flag GlobalToDo::kJustReloadUserImageAndUserName is left for the user
// page and the panel fades away. A failure shows the server's refusal (status 400 with
// "errormsg") or the default text for kFailureToastDuration near the top of the key window,
// and leaves the panel and the own user as they were.
//
// The backdrop (untinted), the fades, the close taps, the picker and the keyboard are those of
// every QVBlurredFormPanel.
//
// Life: made by initWithFrame, given a delegate and added to the key window by its host; the
// window keeps it until it removes itself after a close or a success. A running save keeps it
// until its reply is handled. The blur is taken once, when it first enters a window. The
// delegate is held weakly. Thread: main thread only; time from the kit's clock.
class EditMyInfoView : public QVBlurredFormPanel {
public:
    static constexpr const char* kNibName = "EditMyInfoView";
    static constexpr size_t kMaxNameLength = 80;  // UTF-16 units
    // The upload's cap on the avatar's JPEG (QVHttpJsonOperationManager::compressedPictureData).
    static constexpr int64_t kMaxAvatarDataLength =
        QVHttpJsonOperationManager::kMaxPictureDataLength;
    static constexpr NSTimeInterval kInvalidToastDuration = 1.0;
    static constexpr NSTimeInterval kFailureToastDuration = 2.0;
    static constexpr double kBusyOpacity = 0.5;
    static constexpr const char* kEmptyNameMessage = "用户名不能为空";
    static constexpr const char* kLongNameMessage = "用户名过长";

    explicit EditMyInfoView(const CGRect& frame = CGRectZero);
    ~EditMyInfoView() override;

    // The panel of the layout file "EditMyInfoView" at frame, showing the own user; nullptr
    // when the layout file gives none.
    static std::shared_ptr<EditMyInfoView> initWithFrame(const CGRect& frame);
    void awakeFromNib() override;

    // The photo picker (onTapChooseImage) is presented by the delegate when it is a view
    // controller; without such a delegate none opens and the panel stays on top.
    // Checks the name and saves (see the class comment).
    void onDone() override;
    void onSuccess(const Value& reply);
    void onFailInOperaton(const ServerAPI::Failure& failure);

    void setDelegate(std::weak_ptr<EditMyInfoViewDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<EditMyInfoViewDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<EditMyInfoViewDelegate> delegate() const { return delegate_.lock(); }

    bool hasChangedAvatar() const { return hasChangedAvatar_; }
    bool setImageNil() const { return setImageNil_; }
    const std::string& changedUserName() const { return changedUserName_; }

    // Outlets, filled by the layout file (with backgroundImageView, button_close and
    // formView, which holds the avatar, the name field and the hint).
    std::weak_ptr<UIImageView> topImageView;
    std::weak_ptr<UITextField> tfield_userName;
    std::weak_ptr<UILabel> hintLabel;  // "点击头像更换，按完成保存"

protected:
    std::shared_ptr<UIViewController> pickerHost() const override;
    // Shows the chosen (edited) picture; from here on a save uploads it. A pick without an
    // edited picture leaves the avatar as it was, like a cancel.
    void didPickPicture(const UIImagePickerMediaInfo& info) override;
    // Cancelling leaves the avatar as it was (a save does not touch it unless a picture was
    // chosen): the base's didCancelPicking does nothing.

private:
    void fillOwnUser();
    void showInvalid(const char* message);

    DelegateRef<EditMyInfoViewDelegate> delegate_;
    bool hasChangedAvatar_ = false;
    bool setImageNil_ = false;
    std::string changedUserName_;
};
