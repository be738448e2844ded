#include "ui/QVTextProgressView.h"

#include <map>
#include <vector>

#include "platform/foundation/DispatchOnce.h"
#include "platform/foundation/NSLog.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVAnimationManager.h"

namespace {

constexpr const char* kTextProgressLayoutName = "QVTextProgressView";
constexpr CGFloat kProgressGrey = 74.0 / 255.0;

// The layout file: a clear root; the outer view centred in it, at most the root's width
// less 40 points on each side; the box filling the outer view; the label 18 points in from
// the box's sides and 11 from its top and bottom.
std::vector<std::shared_ptr<UIView>> buildTextProgressLayout(UINibBuilder& b, UIResponder*) {
    auto root = b.make<QVTextProgressView>(CGRect::make(0, 0, 320, 568));
    root->setBackgroundColor(UIColor::clearColor());

    auto outer = b.make<UIView>();
    outer->setTranslatesAutoresizingMaskIntoConstraints(false);
    outer->setBackgroundColor(UIColor::clearColor());
    auto box = b.make<UIView>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->setBackgroundColor(UIColor::colorWithWhite(0.1, 0.85));
    auto label = b.make<UILabel>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(UIFont::systemFontOfSize(15));
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(NSTextAlignment::Center);
    label->setNumberOfLines(0);
    root->addSubview(outer);
    outer->addSubview(box);
    box->addSubview(label);

    const std::map<std::string, UIView*> views{{"box", box.get()}, {"label", label.get()}};
    for (const char* format : {"H:|[box]|", "V:|[box]|"})
        outer->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    for (const char* format : {"H:|-18-[label]-18-|", "V:|-11-[label]-11-|"})
        box->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    auto centerY = NSLayoutConstraint::constraintWithItem(
        outer.get(), NSLayoutAttributeCenterY, NSLayoutRelationEqual, root.get(),
        NSLayoutAttributeCenterY, 1, 0);
    root->addConstraint(centerY);
    root->addConstraint(NSLayoutConstraint::constraintWithItem(
        outer.get(), NSLayoutAttributeCenterX, NSLayoutRelationEqual, root.get(),
        NSLayoutAttributeCenterX, 1, 0));
    root->addConstraint(NSLayoutConstraint::constraintWithItem(
        outer.get(), NSLayoutAttributeWidth, NSLayoutRelationLessThanOrEqual, root.get(),
        NSLayoutAttributeWidth, 1, -80));

    root->mainView = outer;
    root->roundCornerView = box;
    root->messageLabel = label;
    root->centerYCons = centerY;
    return {root};
}

}  // namespace

QVTextProgressView::QVTextProgressView(const CGRect& frame) : UIView(frame) {}

std::shared_ptr<QVTextProgressView> QVTextProgressView::sharedProgressView() {
    static DispatchOnce once;
    static std::shared_ptr<QVTextProgressView> shared;
    once.perform([] { shared = initWithMessage("", 1, 1, true); });
    return shared;
}

std::shared_ptr<QVTextProgressView> QVTextProgressView::initWithMessage(
    const std::string& message, int64_t position, int64_t theme, bool withShadow) {
    if (!UINib::hasLayout(kTextProgressLayoutName))
        UINib::registerLayout(kTextProgressLayoutName, buildTextProgressLayout);
    const auto topLevel = UINib::loadNibNamed(kTextProgressLayoutName, nullptr);
    auto view = topLevel.empty() ? nullptr
                                 : std::dynamic_pointer_cast<QVTextProgressView>(topLevel.front());
    if (!view) {
        NSLog("QVTextProgressView: the layout file does not start with a progress view");
        view = std::make_shared<QVTextProgressView>();
    }
    view->setMessage(message, position, theme, withShadow);
    return view;
}

void QVTextProgressView::setMessage(const std::string& message, int64_t newPosition, int64_t theme,
                                    bool withShadow) {
    this->position = newPosition;
    auto box = roundCornerView.lock();
    auto label = messageLabel.lock();
    if (box) {
        box->layer()->setCornerRadius(3.0);
        box->layer()->setMasksToBounds(true);
    }
    if (label) label->setText(message);
    const auto grey = UIColor::colorWithRed(kProgressGrey, kProgressGrey, kProgressGrey, 1.0);
    const auto white = UIColor::colorWithRed(1.0, 1.0, 1.0, 1.0);
    if (theme == 0 || theme == 1) {
        if (box) box->setBackgroundColor(theme == 0 ? white : grey);
        if (label) label->setTextColor(theme == 0 ? grey : white);
    }
    if (withShadow) {
        if (auto outer = mainView.lock()) {
            const auto& layer = outer->layer();
            layer->setShadowColor(UIColor::blackColor()->CGColor());
            layer->setShadowOffset(CGSize{0, 0});
            layer->setShadowOpacity(0.5);
            layer->setShadowRadius(3.0);
        }
    }
}

void QVTextProgressView::showInWindow(const std::shared_ptr<UIWindow>& window) {
    if (window) showIn(*window);
}

void QVTextProgressView::showInView(const std::shared_ptr<UIView>& view) {
    if (view) showIn(*view);
}

void QVTextProgressView::showIn(UIView& container) {
    const CGRect bounds = container.bounds();
    setFrame(bounds);
    if (position == 1) {
        if (auto constraint = centerYCons.lock())
            constraint->setConstant(kTopPositionOffset - bounds.size.height / 2);
    }
    if (superviewPointer() != &container) container.addSubview(sharedFromThis<QVTextProgressView>());
    container.bringSubviewToFront(this);
    QVAnimationManager::breathingView(messageLabel.lock(), false, 0, 0, true, 0.2, 1.0, false,
                                      nullptr, nullptr, false);
}

void QVTextProgressView::remove() {
    QVAnimationManager::stopBreathingView(messageLabel.lock());
    if (superviewPointer()) removeFromSuperview();
}
