/*
 * Gives a form panel its touch handling, its entry and exit, and the round trip to the photo
 * picker. setUpPanel stores the name field and tint and connects the controls to the handlers; it
 * must run before the panel enters a window, since didMoveToWindow reads both. A close tap then
 * leads to the fade and removal, while a picture tap hands the screen to the picker, whose
 * delegate calls bring the panel back. Outlets and name field are held weakly and looked up at
 * each use, so a missing one skips its step.
 */
#include "ui/QVBlurredFormPanel.h"

#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVBackdropTapGestureRecognizer.h"
#include "ui/QVKeyboardAvoider.h"
#include "ui/QVScreenShootKit.h"
#include "ui/QVTextNotificationView.h"
#include "ui/UIImage+ImageEffects.h"

QVBlurredFormPanel::QVBlurredFormPanel(const CGRect& frame) : UIView(frame) {}

QVBlurredFormPanel::~QVBlurredFormPanel() = default;

void QVBlurredFormPanel::setUpPanel(Form form) {
    nameField_ = form.nameField;
    blurTint_ = std::move(form.blurTint);
    // A tap beside the controls closes the panel; one on the name field focuses it.
    auto tap = std::make_shared<QVBackdropTapGestureRecognizer>();
    // The handlers capture this reference instead of the bare pointer and ask it for the panel on
    // each call; when it yields null they do nothing.
    ResponderRef<QVBlurredFormPanel> self(this);
    tap->addTarget([self](UIGestureRecognizer&) {
        if (QVBlurredFormPanel* panel = self.get()) panel->onTapClose();
    });
    addGestureRecognizer(tap);
    if (auto close = button_close.lock())
        close->addTarget(
            [self](UIControl&, const UIEvent*) {
                if (QVBlurredFormPanel* panel = self.get()) panel->onTapClose();
            },
            UIControlEventTouchUpInside);
    if (form.nameField)
        form.nameField->addTarget(
            [self](UIControl&, const UIEvent*) {
                if (QVBlurredFormPanel* panel = self.get()) panel->onDone();
            },
            UIControlEventEditingDidEndOnExit);
    for (const std::shared_ptr<UIView>& view : form.pictureViews) {
        if (!view) continue;
        view->setUserInteractionEnabled(true);
        auto choose = std::make_shared<UITapGestureRecognizer>();
        choose->addTarget([self](UIGestureRecognizer&) {
            if (QVBlurredFormPanel* panel = self.get()) panel->onTapChooseImage();
        });
        view->addGestureRecognizer(choose);
        // A tap on the picture chooses another; it does not also close the panel.
        tap->requireGestureRecognizerToFail(choose);
    }
    if (form.shadowedPicture) {
        CALayer& layer = *form.shadowedPicture->layer();
        layer.setShadowPath(CGPath::createWithRect(layer.bounds()));
        layer.setShadowOffset(CGSize{0, 0});
        layer.setShadowColor(UIColor::blackColor()->CGColor());
        layer.setShadowOpacity(0.4f);
    }
    if (auto content = formView.lock()) {
        auto close = button_close.lock();
        // The close button's lower edge is the highest the form may rise; without the button the
        // limit is 0.
        keyboardAvoider_ =
            std::make_unique<QVKeyboardAvoider>(content, close ? close->frame().maxY() : 0);
        keyboardAvoider_->addForm(form.aboveKeyboard);
    }
}

void QVBlurredFormPanel::didMoveToWindow() {
    auto backdrop = backgroundImageView.lock();
    auto window = this->window();
    // The missing backdrop image marks a first entry: leaving the window, or entering again with
    // an image set, skips the block. If the capture gives nothing, the panel still fades in, and a
    // later entry tries again.
    if (backdrop && window && !backdrop->image()) {
        // Invisible while the window is captured, so the panel is not in its own backdrop.
        setAlpha(0);
        if (auto shot = QVScreenShootKit::cropScreenImageForBlurInWindow_iOS7(*window))
            backdrop->setImage(
                applyBlurWithRadius(*shot, kBlurRadius, blurTint_, kBlurSaturation, nullptr));
        backdrop->setUserInteractionEnabled(true);
        ResponderRef<QVBlurredFormPanel> self(this);
        UIView::animateWithDuration(kFadeInDuration, 0, UIViewAnimationOptionCurveEaseOut,
                                    [self] {
                                        if (QVBlurredFormPanel* panel = self.get())
                                            panel->setAlpha(1);
                                    },
                                    {});
        if (auto field = nameField_.lock(); field && isEditable()) field->becomeFirstResponder();
        if (isEditable() && pickerHost()) UIImagePickerController::prepareFirstScreenAhead();
    }
    UIView::didMoveToWindow();
}

void QVBlurredFormPanel::onTapClose() { fadeOutAndRemove(); }

void QVBlurredFormPanel::onTapChooseImage() {
    if (!isEditable()) return;
    if (auto field = nameField_.lock()) field->resignFirstResponder();
    auto host = pickerHost();
    if (!host) return;  // nobody to show the picker: the panel stays where it is
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setDelegate(this);
    picker->setAllowsEditing(true);
    picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
    host->presentViewController(picker, true);
    // The panel sits in the window beside other views, so it has to go behind them to leave the
    // picker in sight.
    if (auto window = this->window()) window->sendSubviewToBack(this);
}

void QVBlurredFormPanel::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController& picker, const UIImagePickerMediaInfo& info) {
    // The picture is handed over while the panel is still at the back, so the panel can already
    // show it when it comes to the front.
    didPickPicture(info);
    if (auto window = this->window()) window->bringSubviewToFront(this);
    picker.dismissViewControllerAnimated(true);
    if (auto field = nameField_.lock()) field->becomeFirstResponder();
}

void QVBlurredFormPanel::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    if (auto window = this->window()) window->bringSubviewToFront(this);
    picker.dismissViewControllerAnimated(true);
    // Here the hook follows the dismissal call, unlike didPickPicture; the field still takes the
    // focus last, after whatever the hook does.
    didCancelPicking();
    if (auto field = nameField_.lock()) field->becomeFirstResponder();
}

void QVBlurredFormPanel::showFormToast(const std::string& message, NSTimeInterval duration) {
    auto toast = QVTextNotificationView::initWithMessage(message, 0, 0, true);
    auto window = this->window();
    auto field = nameField_.lock();
    auto close = button_close.lock();
    if (!window || !field || !close) return toast->showInWindow(window, duration);
    // Both edges are converted to window coordinates, so they follow the form when the keyboard
    // has moved it. With the close button ending at 80 and the field starting at 300, the toast
    // gets the band from 80 down to 300 less kGap.
    const CGFloat top = close->convertRectToView(close->bounds(), nullptr).maxY();
    const CGFloat bottom =
        field->convertRectToView(field->bounds(), nullptr).minY() - QVKeyboardAvoider::kGap;
    toast->showInWindow(window, duration,
                        CGRect::make(0, top, window->bounds().size.width, bottom - top));
}

void QVBlurredFormPanel::fadeOutAndRemove() {
    ResponderRef<QVBlurredFormPanel> self(this);
    UIView::animateWithDuration(
        kFadeOutDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [self] {
            if (QVBlurredFormPanel* panel = self.get()) panel->setAlpha(0);
        },
        [self](bool) {
            // Removal waits for the fade to end, as the window is what keeps the panel alive. The
            // flag is ignored, so a fade cut short removes the panel too.
            if (QVBlurredFormPanel* panel = self.get()) panel->removeFromSuperview();
        });
}
