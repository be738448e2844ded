/*
 * Builds a toast from a layout made in code, places its box in a window and schedules its removal.
 * The layout builder fills the toast's weak outlets, and initWithMessage then sets text and style
 * through them. Both ways of showing reduce the wanted place to one number, the box centre's
 * offset from the window's middle, and hand it to showWithCentre, which adds the toast, lifts it
 * clear of the keyboard and starts the delay that ends in remove.
 */
#include "ui/QVTextNotificationView.h"

#include <vector>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSThread.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIWindow.h"
#include "ui/detail/TextMessageBox.h"
#include "ui/detail/WidgetActions.h"

namespace {

constexpr const char* kTextNotificationLayoutName = "QVTextNotificationView";
// The box: at least 30 points from each side of the window, the label 14 points in from its
// sides and 9 from its top and bottom in the 14-point system font; theme 0 is the grey box.
constexpr detail::TextBoxFigures kToastFigures{.sideMargin = 30,
                                               .labelSideInset = 14,
                                               .labelEndInset = 9,
                                               .fontSize = 14,
                                               .greyBoxTheme = 0,
                                               .whiteBoxTheme = 1};

// The layout file: a clear root that lets touches through, holding the box of kToastFigures.
std::vector<std::shared_ptr<UIView>> buildTextNotificationLayout(UINibBuilder& b, UIResponder*) {
    // A provisional size: showWithCentre replaces it with the window's bounds.
    auto root = b.make<QVTextNotificationView>(CGRect::make(0, 0, 320, 568));
    root->setBackgroundColor(UIColor::clearColor());
    root->setUserInteractionEnabled(false);

    const detail::TextBoxParts parts = detail::buildTextBox(b, *root, kToastFigures);
    // These outlets are weak, so the returned root must hold the view tree that keeps them valid.
    root->outterView = parts.outer;
    root->innerView = parts.box;
    root->messageLabel = parts.label;
    root->centerYCons = parts.centerY;
    return {root};
}

}  // namespace

QVTextNotificationView::QVTextNotificationView(const CGRect& frame) : UIView(frame) {}

std::shared_ptr<QVTextNotificationView> QVTextNotificationView::initWithMessage(
    const std::string& message, int64_t theme, int64_t position, bool withShadow) {
    // Registered on first use; a layout already registered under this name is kept and loaded
    // instead.
    if (!UINib::hasLayout(kTextNotificationLayoutName))
        UINib::registerLayout(kTextNotificationLayoutName, buildTextNotificationLayout);
    const auto topLevel = UINib::loadNibNamed(kTextNotificationLayoutName, nullptr);
    auto toast = topLevel.empty()
                     ? nullptr
                     : std::dynamic_pointer_cast<QVTextNotificationView>(topLevel.front());
    // Reached when the layout yields no views or its first view is of another type. The bare toast
    // gets neither message nor position, and its empty outlets are skipped when it is shown.
    if (!toast) {
        NSLog("QVTextNotificationView: the layout file does not start with a toast");
        return std::make_shared<QVTextNotificationView>();
    }

    toast->position = position;
    auto label = toast->messageLabel.lock();
    if (label) label->setText(message);
    detail::styleTextBox(toast->outterView.lock().get(), toast->innerView.lock().get(), label.get(),
                         kToastFigures, theme, withShadow);
    return toast;
}

void QVTextNotificationView::showInWindow(const std::shared_ptr<UIWindow>& window,
                                          NSTimeInterval duration) {
    if (!window) return;
    const CGFloat half = window->bounds().size.height / 2;
    CGFloat constant = 0;
    if (auto constraint = centerYCons.lock()) constant = constraint->constant();
    // In a window 568 points high, half is 284: position 2 gives 284 - 200 = 84, a centre at 368,
    // and position 1 gives 100 - 284 = -184, a centre at 100. Other positions keep the constant
    // the constraint already has.
    if (position == 2)
        constant = half - kBottomPositionOffset;
    else if (position == 1)
        constant = kTopPositionOffset - half;
    showWithCentre(window, duration, constant);
}

void QVTextNotificationView::showInWindow(const std::shared_ptr<UIWindow>& window,
                                          NSTimeInterval duration, const CGRect& area) {
    if (!window) return;
    // The position field plays no part here. An area from y 64 to 264 in a 568-point window gives
    // 164 - 284 = -120, so the centre lands at 164.
    showWithCentre(window, duration, area.midY() - window->bounds().midY());
}

void QVTextNotificationView::showWithCentre(const std::shared_ptr<UIWindow>& window,
                                            NSTimeInterval duration, CGFloat constant) {
    // The root takes the window's size first, since the box is placed relative to the root's
    // centre.
    setFrame(window->bounds());
    auto constraint = centerYCons.lock();
    if (constraint) constraint->setConstant(constant);
    window->addSubview(sharedFromThis<QVTextNotificationView>());
    window->bringSubviewToFront(this);
    // A changed constant reaches the frames only in a layout pass, so the layout is forced before
    // the box's bottom is read and again after the correction. This is measured once, at the time
    // of showing.
    if (constraint && UIKeyboard::isVisible()) {
        // The keyboard's top in the window; the box's bottom stays kKeyboardGap above it.
        layoutIfNeeded();
        // Subtracting the window's origin turns the keyboard's top into a window coordinate,
        // comparable with the box's frame because the root fills the window.
        const CGFloat keyboardTop = UIKeyboard::frame().minY() - window->frame().origin.y;
        if (auto outer = outterView.lock()) {
            // With the box's bottom at 390 and the keyboard's top at 352, over is 390 + 8 - 352 =
            // 46, and a constant of 84 becomes 38. At zero or below the box already has its gap
            // and is not moved.
            const CGFloat over = outer->frame().maxY() + kKeyboardGap - keyboardTop;
            if (over > 0) {
                constraint->setConstant(constant - over);
                layoutIfNeeded();
            }
        }
    }
    // The request holds the toast, so it lives until it has been asked to go.
    auto self = sharedFromThis<QVTextNotificationView>();
    // The fade comes on top of the duration: a toast shown for 2 seconds is gone after about 2.25.
    performSelectorAfterDelay(
        this, [self] { self->remove(); }, duration);
}

void QVTextNotificationView::remove() { detail::fadeOutAndRemove(*this, kFadeDuration); }
