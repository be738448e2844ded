#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITextField.h"

class QVKeyboardAvoider;
class UIColor;
class UIViewController;

// A full-screen panel over a window holding one small form: a picture the user may replace
// from the photo library and a name field. What every such panel does lives here; what it
// sends and shows lives in the panel made from it.
//
//  - Entering a window the first time, it takes a blurred copy of the window behind it as its
//    backdrop (being invisible while the window is captured, so it is not in its own
//    backdrop), fades in over kFadeInDuration and, when editable, focuses the name field
//    and, when a host can present the photo picker, readies the picker's first screen
//    (UIImagePickerController::prepareFirstScreenAhead()).
//  - A tap beside the controls (on the backdrop) or on the close button fades it out over
//    kFadeOutDuration and takes it off the window; a tap in the name field only focuses it.
//    The name field's return key calls onDone().
//  - A tap on a picture view (when editable and a host presents it) opens the kit's photo
//    picker, editing allowed, and sends the panel behind it; picking or cancelling brings the
//    panel back on top, dismisses the picker, tells the panel (didPickPicture,
//    didCancelPicking) and focuses the name field again. Without a host the panel stays
//    where it is and opens nothing.
//  - While the keyboard is up the form moves up so that the name field and what completes
//    it show above the keyboard and below the close button (QVKeyboardAvoider);
//    showFormToast places a short message between the close button and the name field.
//
// A panel calls setUpPanel from its awakeFromNib, once its outlets are filled.
// Life: the window keeps the panel until it removes itself. Thread: main thread only; time
// from the kit's clock.
class QVBlurredFormPanel : public UIView,
                           public UIImagePickerControllerDelegate,
                           public UINavigationControllerDelegate {
public:
    static constexpr NSTimeInterval kFadeInDuration = 0.3;
    static constexpr NSTimeInterval kFadeOutDuration = 0.25;
    static constexpr double kBlurRadius = 20;
    static constexpr double kBlurSaturation = 0.45;

    explicit QVBlurredFormPanel(const CGRect& frame = CGRectZero);
    ~QVBlurredFormPanel() override;

    // The first time the panel enters a window: the blurred backdrop, the fade in, and the
    // name field ready for typing when editable.
    void didMoveToWindow() override;

    // Fades the panel out and takes it off its window, sending nothing.
    void onTapClose();
    // Opens the photo picker through pickerHost() and moves the panel behind it; nothing when
    // the panel is not editable or has no host.
    void onTapChooseImage();
    // The name field's return key: the panel checks its form and sends it.
    virtual void onDone() = 0;

    void imagePickerControllerDidFinishPickingMediaWithInfo(
        UIImagePickerController& picker, const UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;

    // Outlets, filled by the panel's layout file.
    std::weak_ptr<UIImageView> backgroundImageView;
    std::weak_ptr<UIButton> button_close;
    std::weak_ptr<UIView> formView;  // the form's views; it moves above the keyboard

protected:
    // What setUpPanel wires.
    struct Form {
        std::shared_ptr<UITextField> nameField;
        // Views a tap on which opens the photo picker.
        std::vector<std::shared_ptr<UIView>> pictureViews;
        // The picture that gets the panel's soft black shadow; may be null.
        std::shared_ptr<UIView> shadowedPicture;
        // The rows kept above the keyboard, the name field first, then what completes it.
        std::vector<std::shared_ptr<UIView>> aboveKeyboard;
        // The tint laid over the blurred backdrop; null for none.
        std::shared_ptr<UIColor> blurTint;
    };
    void setUpPanel(Form form);

    // The view controller that presents the photo picker; null: the panel opens none.
    virtual std::shared_ptr<UIViewController> pickerHost() const = 0;
    // false: no keyboard on entry and no picker (a panel that only shows).
    virtual bool isEditable() const { return true; }
    // The picker's answer, before the panel is back on top and the picker dismissed.
    virtual void didPickPicture(const UIImagePickerMediaInfo& info) = 0;
    // After the panel is back on top and the picker dismissed.
    virtual void didCancelPicking() {}

    // Shows message for duration in the window between the close button and the name field,
    // where the form is now: clear of the field, what follows it and the keyboard. Anywhere
    // the toast goes by itself when the panel is not in a window.
    void showFormToast(const std::string& message, NSTimeInterval duration);
    void fadeOutAndRemove();

private:
    std::weak_ptr<UITextField> nameField_;
    std::shared_ptr<UIColor> blurTint_;
    std::unique_ptr<QVKeyboardAvoider> keyboardAvoider_;
};
