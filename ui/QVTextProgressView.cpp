/*
 * Shows a message box with pulsing text over a window or view until remove is called. The box
 * comes from a layout made in code whose builder fills the weak outlets; setMessage writes text,
 * style and position through them and can be called again to reuse the same view. Both show
 * methods end in showIn, which fits the view to its container, attaches it and starts the pulse
 * that remove later stops. Callers of the shared instance work on one view, so the latest message
 * and position replace the earlier ones.
 */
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
#include "ui/detail/TextMessageBox.h"

namespace {

constexpr const char* kTextProgressLayoutName = "QVTextProgressView";
// The box: at least 40 points from each side of the container, the label 18 points in from
// its sides and 11 from its top and bottom in the 15-point system font; theme 1 is the grey
// box.
constexpr detail::TextBoxFigures kProgressFigures{.sideMargin = 40,
                                                  .labelSideInset = 18,
                                                  .labelEndInset = 11,
                                                  .fontSize = 15,
                                                  .greyBoxTheme = 1,
                                                  .whiteBoxTheme = 0};

// The layout file: a clear root holding the box of kProgressFigures.
std::vector<std::shared_ptr<UIView>> buildTextProgressLayout(UINibBuilder& b, UIResponder*) {
    // The size is provisional, as showIn sets the container's bounds. User interaction is not
    // switched off here, unlike in the toast, so the view does not let touches through to what it
    // covers.
    auto root = b.make<QVTextProgressView>(CGRect::make(0, 0, 320, 568));
    root->setBackgroundColor(UIColor::clearColor());

    const detail::TextBoxParts parts = detail::buildTextBox(b, *root, kProgressFigures);
    // The outlets do not own their views; the returned root keeps them alive through the view
    // tree.
    root->mainView = parts.outer;
    root->roundCornerView = parts.box;
    root->messageLabel = parts.label;
    root->centerYCons = parts.centerY;
    return {root};
}

}  // namespace

QVTextProgressView::QVTextProgressView(const CGRect& frame) : UIView(frame) {}

std::shared_ptr<QVTextProgressView> QVTextProgressView::sharedProgressView() {
    static DispatchOnce once;
    static std::shared_ptr<QVTextProgressView> shared;
    // The arguments are position, then theme, the reverse of the toast's initWithMessage, so
    // swapping calls between the two classes needs care. The static pointer keeps the view after
    // remove, ready to be shown again.
    once.perform([] { shared = initWithMessage("", 1, 1, true); });
    return shared;
}

std::shared_ptr<QVTextProgressView> QVTextProgressView::initWithMessage(const std::string& message,
                                                                        int64_t position,
                                                                        int64_t theme,
                                                                        bool withShadow) {
    if (!UINib::hasLayout(kTextProgressLayoutName))
        UINib::registerLayout(kTextProgressLayoutName, buildTextProgressLayout);
    const auto topLevel = UINib::loadNibNamed(kTextProgressLayoutName, nullptr);
    auto view = topLevel.empty() ? nullptr
                                 : std::dynamic_pointer_cast<QVTextProgressView>(topLevel.front());
    // An empty layout or a first view of another type leads to a bare view. It still passes
    // through setMessage, which records the position and finds the outlets empty.
    if (!view) {
        NSLog("QVTextProgressView: the layout file does not start with a progress view");
        view = std::make_shared<QVTextProgressView>();
    }
    view->setMessage(message, position, theme, withShadow);
    return view;
}

void QVTextProgressView::setMessage(const std::string& message, int64_t newPosition, int64_t theme,
                                    bool withShadow) {
    // Only recorded here: a view already on screen does not move until it is shown again.
    this->position = newPosition;
    auto label = messageLabel.lock();
    if (label) label->setText(message);
    detail::styleTextBox(mainView.lock().get(), roundCornerView.lock().get(), label.get(),
                         kProgressFigures, theme, withShadow);
}

void QVTextProgressView::showInWindow(const std::shared_ptr<UIWindow>& window) {
    // A window is itself a view, so both show methods share showIn; a null container shows
    // nothing.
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
    // Showing again in the same container skips the add, while a different container takes the
    // view over from the old one. Bringing it to the front is still needed in the first case, as
    // other subviews may have been added above it since.
    if (superviewPointer() != &container)
        container.addSubview(sharedFromThis<QVTextProgressView>());
    container.bringSubviewToFront(this);
    QVAnimationManager::breathingView(messageLabel.lock(), false, 0, 0, true, 0.2, 1.0, false,
                                      nullptr, nullptr, false);
}

void QVTextProgressView::remove() {
    // The pulse is stopped whether or not the view is attached, so this can also be called before
    // the first show.
    QVAnimationManager::stopBreathingView(messageLabel.lock());
    // Detaching comes last because the container may hold the last reference to a view that is not
    // the shared one.
    if (superviewPointer()) removeFromSuperview();
}
