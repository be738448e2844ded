/*
 * Moves the view in step with the keyboard by changing only its frame's y. The constructor
 * subscribes to the show and hide notifications, whose handlers read the duration and curve from
 * the notification and animate to a target frame. The destructor unsubscribes under the same
 * observer key, this.
 */
#include "ui/KeyBoardUpperView.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIKeyboard.h"

namespace {

// The keyboard's duration and curve as view animation options.
unsigned keyboardCurveOptions(const NSNotification& notification) {
    // UIKit keeps the curve in the animation options from bit 16 up, so curve 2 becomes 131072. A
    // missing curve counts as 0.
    const auto curve = static_cast<unsigned>(
        notification.userInfoValue(UIKeyboardAnimationCurveUserInfoKey).intValue(0));
    return curve << 16;
}

double keyboardDuration(const NSNotification& notification) {
    return notification.userInfoValue(UIKeyboardAnimationDurationUserInfoKey).doubleValue(0);
}

}  // namespace

KeyBoardUpperView::KeyBoardUpperView(const CGRect& frame) : UIView(frame) {
    ResponderRef<KeyBoardUpperView> self(this);
    const auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        this,
        [self](const NSNotification& n) {
            if (auto* view = self.get()) view->keyBoardWillShow(n);
        },
        UIKeyboardWillShowNotification);
    center->addObserver(
        this,
        [self](const NSNotification& n) {
            if (auto* view = self.get()) view->keyBoardWillHide(n);
        },
        UIKeyboardWillHideNotification);
}

KeyBoardUpperView::~KeyBoardUpperView() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void KeyBoardUpperView::setShouldHide(bool hide) {
    shouldHide_ = hide;
    setHidden(hide);
}

void KeyBoardUpperView::keyBoardWillShow(const NSNotification& notification) {
    setHidden(false);
    const NSValue* end = notification.userInfoObject<NSValue>(UIKeyboardFrameEndUserInfoKey);
    // Without an end frame the view is already visible but keeps its place.
    if (!end) return;
    const CGRect keyboard = end->CGRectValue();
    CGRect target = frame();
    // A keyboard top at 500 puts a view 50 high at y = 450.
    target.origin.y = keyboard.origin.y - target.size.height;
    // Starting from the current state lets a second show notification during a slide continue from
    // where the view is on screen.
    UIView::animateWithDuration(
        keyboardDuration(notification), 0,
        keyboardCurveOptions(notification) | UIViewAnimationOptionBeginFromCurrentState,
        [this, target] { setFrame(target); }, {});
}

void KeyBoardUpperView::keyBoardWillHide(const NSNotification& notification) {
    const auto parent = superview();
    CGRect target = frame();
    // The superview's height serves as its bottom edge in its own coordinates: 800 gives y = 750
    // for a height of 50. With no superview the frame stays unchanged.
    if (parent) target.origin.y = parent->frame().size.height - target.size.height;
    UIView::animateWithDuration(keyboardDuration(notification), 0,
                                keyboardCurveOptions(notification),
                                [this, target] { setFrame(target); }, {});
    if (shouldHide_) setHidden(true);
}
