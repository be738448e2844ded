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
#include "ui/detail/WidgetActions.h"

namespace {

constexpr const char* kTextNotificationLayoutName = "QVTextNotificationView";
constexpr CGFloat kToastGrey = 74.0 / 255.0;

// The layout file: a clear root that lets touches through; the outer view centred in it,
// at most the root's width less 30 points on each side; the box filling the outer view; the
// label 14 points in from the box's sides and 9 from its top and bottom, as many lines as
// the text needs. The layout's own colours (kept by themes other than 0 and 1): a nearly
// black box with white text.
std::vector<std::shared_ptr<UIView>> buildTextNotificationLayout(UINibBuilder& b, UIResponder*) {
    auto root = b.make<QVTextNotificationView>(CGRect::make(0, 0, 320, 568));
    root->setBackgroundColor(UIColor::clearColor());
    root->setUserInteractionEnabled(false);

    auto outer = b.make<UIView>();
    outer->setTranslatesAutoresizingMaskIntoConstraints(false);
    outer->setBackgroundColor(UIColor::clearColor());
    auto inner = b.make<UIView>();
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    inner->setBackgroundColor(UIColor::colorWithWhite(0.1, 0.85));
    auto label = b.make<UILabel>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(NSTextAlignment::Center);
    label->setNumberOfLines(0);
    root->addSubview(outer);
    outer->addSubview(inner);
    inner->addSubview(label);

    const std::map<std::string, UIView*> views{{"inner", inner.get()}, {"label", label.get()}};
    for (const char* format : {"H:|[inner]|", "V:|[inner]|"})
        outer->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    for (const char* format : {"H:|-14-[label]-14-|", "V:|-9-[label]-9-|"})
        inner->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    auto centerY = NSLayoutConstraint::constraintWithItem(
        outer.get(), NSLayoutAttributeCenterY, NSLayoutRelationEqual, root.get(),
        NSLayoutAttributeCenterY, 1, 0);
    root->addConstraint(centerY);
    root->addConstraint(NSLayoutConstraint::constraintWithItem(
        outer.get(), NSLayoutAttributeCenterX, NSLayoutRelationEqual, root.get(),
        NSLayoutAttributeCenterX, 1, 0));
    root->addConstraint(NSLayoutConstraint::constraintWithItem(
        outer.get(), NSLayoutAttributeWidth, NSLayoutRelationLessThanOrEqual, root.get(),
        NSLayoutAttributeWidth, 1, -60));

    root->outterView = outer;
    root->innerView = inner;
    root->messageLabel = label;
    root->centerYCons = centerY;
    return {root};
}

}  // namespace

QVTextNotificationView::QVTextNotificationView(const CGRect& frame) : UIView(frame) {}

std::shared_ptr<QVTextNotificationView> QVTextNotificationView::initWithMessage(
    const std::string& message, int64_t theme, int64_t position, bool withShadow) {
    if (!UINib::hasLayout(kTextNotificationLayoutName))
        UINib::registerLayout(kTextNotificationLayoutName, buildTextNotificationLayout);
    const auto topLevel = UINib::loadNibNamed(kTextNotificationLayoutName, nullptr);
    auto toast = topLevel.empty()
                     ? nullptr
                     : std::dynamic_pointer_cast<QVTextNotificationView>(topLevel.front());
    if (!toast) {
        NSLog("QVTextNotificationView: the layout file does not start with a toast");
        return std::make_shared<QVTextNotificationView>();
    }

    toast->position = position;
    if (auto label = toast->messageLabel.lock()) label->setText(message);
    auto inner = toast->innerView.lock();
    if (inner) {
        inner->layer()->setMasksToBounds(true);
        inner->layer()->setCornerRadius(3.0);
    }
    auto grey = UIColor::colorWithRed(kToastGrey, kToastGrey, kToastGrey, 1.0);
    auto white = UIColor::colorWithRed(1.0, 1.0, 1.0, 1.0);
    if (theme == 0 || theme == 1) {
        if (inner) inner->setBackgroundColor(theme == 0 ? grey : white);
        if (auto label = toast->messageLabel.lock()) label->setTextColor(theme == 0 ? white : grey);
    }
    if (withShadow) {
        if (auto outer = toast->outterView.lock()) {
            const auto& layer = outer->layer();
            layer->setShadowColor(UIColor::blackColor()->CGColor());
            layer->setShadowOffset(CGSize{0, 0});
            layer->setShadowOpacity(0.5);
            layer->setShadowRadius(3.0);
        }
    }
    return toast;
}

void QVTextNotificationView::showInWindow(const std::shared_ptr<UIWindow>& window,
                                          NSTimeInterval duration) {
    if (!window) return;
    const CGFloat half = window->bounds().size.height / 2;
    CGFloat constant = 0;
    if (auto constraint = centerYCons.lock()) constant = constraint->constant();
    if (position == 2)
        constant = half - kBottomPositionOffset;
    else if (position == 1)
        constant = kTopPositionOffset - half;
    showWithCentre(window, duration, constant);
}

void QVTextNotificationView::showInWindow(const std::shared_ptr<UIWindow>& window,
                                          NSTimeInterval duration, const CGRect& area) {
    if (!window) return;
    showWithCentre(window, duration, area.midY() - window->bounds().midY());
}

void QVTextNotificationView::showWithCentre(const std::shared_ptr<UIWindow>& window,
                                            NSTimeInterval duration, CGFloat constant) {
    setFrame(window->bounds());
    auto constraint = centerYCons.lock();
    if (constraint) constraint->setConstant(constant);
    window->addSubview(sharedFromThis<QVTextNotificationView>());
    window->bringSubviewToFront(this);
    if (constraint && UIKeyboard::isVisible()) {
        // The keyboard's top in the window; the box's bottom stays kKeyboardGap above it.
        layoutIfNeeded();
        const CGFloat keyboardTop = UIKeyboard::frame().minY() - window->frame().origin.y;
        if (auto outer = outterView.lock()) {
            const CGFloat over = outer->frame().maxY() + kKeyboardGap - keyboardTop;
            if (over > 0) {
                constraint->setConstant(constant - over);
                layoutIfNeeded();
            }
        }
    }
    // The request holds the toast, so it lives until it has been asked to go.
    auto self = sharedFromThis<QVTextNotificationView>();
    performSelectorAfterDelay(this, [self] { self->remove(); }, duration);
}

void QVTextNotificationView::remove() {
    detail::fadeOutAndRemove(*this, kFadeDuration);
}
