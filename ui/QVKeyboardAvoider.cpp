/*
 * Turns keyboard and editing notifications into one number, the lift, and animates the content's
 * bounds origin to it. Showing and focus changes go through follow, which has liftFor compute the
 * target and moveTo apply it; hiding calls moveTo with 0. lift_ ties the two halves together:
 * moveTo records the target there, and liftFor uses it to undo the present shift when it measures
 * rows. addForm only stores rows, so a new form counts from the next notification on.
 */
#include "ui/QVKeyboardAvoider.h"

#include <algorithm>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

namespace {

NSTimeInterval keyboardDuration(const NSNotification& notification) {
    return notification.userInfoValue(UIKeyboardAnimationDurationUserInfoKey)
        .doubleValue(UIKeyboard::kAnimationDuration);
}

unsigned keyboardCurveOptions(const NSNotification& notification) {
    const auto curve = notification.userInfoValue(UIKeyboardAnimationCurveUserInfoKey)
                           .intValue(static_cast<int>(UIKeyboard::kAnimationCurve));
    // Animation options carry the curve from bit 16 up, so curve 1 becomes 65536 and can be
    // combined with the other option bits.
    return static_cast<unsigned>(curve) << 16;
}

// For moves started by a focus change, whose notification brings no keyboard curve.
constexpr unsigned kKeyboardCurveOptions = static_cast<unsigned>(UIKeyboard::kAnimationCurve) << 16;

}  // namespace

QVKeyboardAvoider::QVKeyboardAvoider(const std::shared_ptr<UIView>& content, CGFloat topLimit)
    : content_(content), topLimit_(topLimit) {
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        this,
        [this](const NSNotification& n) {
            // Without an end frame in the notification, the keyboard's own current frame is used.
            const NSValue* end = n.userInfoObject<NSValue>(UIKeyboardFrameEndUserInfoKey);
            follow(UIKeyboard::input(), end ? end->CGRectValue() : UIKeyboard::frame(),
                   keyboardDuration(n), keyboardCurveOptions(n));
        },
        UIKeyboardWillShowNotification);
    center->addObserver(
        this,
        [this](const NSNotification& n) {
            moveTo(0, keyboardDuration(n), keyboardCurveOptions(n));
        },
        UIKeyboardWillHideNotification);
    // Focus moving to another field under a keyboard that stays up: no will-show comes.
    for (const char* name :
         {UITextFieldTextDidBeginEditingNotification, UITextViewTextDidBeginEditingNotification})
        center->addObserver(
            this,
            [this](const NSNotification&) {
                if (!UIKeyboard::isVisible()) return;  // its will-show follows
                follow(UIResponder::currentFirstResponder(), UIKeyboard::frame(),
                       UIKeyboard::kAnimationDuration, kKeyboardCurveOptions);
            },
            name);
}

QVKeyboardAvoider::~QVKeyboardAvoider() {
    // The observer blocks capture this as a plain pointer, so they must be gone before the object
    // is.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void QVKeyboardAvoider::addForm(const std::vector<std::shared_ptr<UIView>>& rows) {
    forms_.emplace_back(rows.begin(), rows.end());
}

// Example with the window at 0, top limit 64 and keyboard top 400: top is 72, bottom 392, the room
// 320. A focused field at 350 to 390 and a button at 400 to 440 make an area 90 high, which fits,
// so the lift is 440 - 392 = 48.
CGFloat QVKeyboardAvoider::liftFor(const UIResponder* input, const CGRect& keyboard) const {
    auto content = content_.lock();
    const auto* inputView = dynamic_cast<const UIView*>(input);
    if (!content || !inputView || keyboard.isEmpty()) return 0;
    auto window = content->window();
    if (!window) return 0;
    // The focused row and those after it, at rest, in screen coordinates.
    std::vector<CGRect> kept;
    // The first form holding the input wins. Once its row is found, the rows after it are taken
    // without a test; rows that no longer exist are skipped.
    for (const auto& form : forms_) {
        for (const auto& weak : form) {
            auto row = weak.lock();
            if (!row) continue;
            if (kept.empty() &&
                !(row.get() == inputView || inputView->isDescendantOfView(row.get())))
                continue;
            const CGPoint at = window->frame().origin;
            // Converting to nullptr gives window coordinates, and the window's origin makes them
            // screen ones. Adding lift_ cancels the current move: a row showing at 300 under a
            // lift of 48 rests at 348. Without it, repeated calls would give different answers.
            kept.push_back(
                row->convertRectToView(row->bounds(), nullptr).offset(at.x, at.y + lift_));
        }
        if (!kept.empty()) break;
    }
    if (kept.empty()) return 0;
    const CGFloat top = window->frame().origin.y + topLimit_ + kGap;
    const CGFloat bottom = keyboard.minY() - kGap;
    // (1), (2): the longest run from the field on that fits the room.
    CGRect area = kept.front();
    for (size_t k = 1; k < kept.size(); ++k) {
        const CGRect longer = area.unionRect(kept[k]);
        // Stops at the first row that does not fit, even if a later one is shorter, so the run has
        // no holes.
        if (longer.size.height > bottom - top) break;
        area = longer;
    }
    // Only the focused row alone can still be too tall here, since longer runs were refused above.
    if (area.size.height > bottom - top) return std::max<CGFloat>(0, area.minY() - top);  // (3)
    return std::max<CGFloat>(0, area.maxY() - bottom);                                    // (4)
}

void QVKeyboardAvoider::follow(const UIResponder* input, const CGRect& keyboard,
                               NSTimeInterval duration, unsigned curveOptions) {
    moveTo(liftFor(input, keyboard), duration, curveOptions);
}

void QVKeyboardAvoider::moveTo(CGFloat lift, NSTimeInterval duration, unsigned curveOptions) {
    auto content = content_.lock();
    if (!content || lift == lift_) return;
    // Set before the animation, so that lift() and a liftFor call made during the move already see
    // the target.
    lift_ = lift;
    std::weak_ptr<UIView> weak = content;
    // Beginning from the current state lets a move that interrupts another start where the content
    // is on screen, without a jump.
    UIView::animateWithDuration(duration, 0,
                                curveOptions | UIViewAnimationOptionBeginFromCurrentState,
                                [weak, lift] {
                                    auto view = weak.lock();
                                    if (!view) return;
                                    CGRect bounds = view->bounds();
                                    bounds.origin.y = lift;
                                    view->setBounds(bounds);
                                },
                                {});
}
