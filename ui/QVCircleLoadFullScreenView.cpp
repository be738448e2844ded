/*
 * Keeps one busy overlay in a static slot and moves it between containers. Both show calls run the
 * once-only builder first and then share showIn, which sets the darkness, puts the overlay in
 * front and starts the disc. hide undoes the last two steps, while the slot keeps the overlay
 * alive for the next show.
 */
#include "ui/QVCircleLoadFullScreenView.h"

#include "platform/foundation/DispatchOnce.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVCircleLoadingView.h"

namespace {

constexpr CGFloat kOverlayDiscGrey = 74.0 / 255.0;

std::shared_ptr<QVCircleLoadFullScreenView>& sharedOverlaySlot() {
    static std::shared_ptr<QVCircleLoadFullScreenView> overlay;
    return overlay;
}

}  // namespace

QVCircleLoadFullScreenView::QVCircleLoadFullScreenView(const CGRect& frame) : UIView(frame) {}

void QVCircleLoadFullScreenView::initSharedView() {
    static DispatchOnce once;
    // The slot is filled as the last step, so sharedView answers nullptr until the overlay is
    // complete. The 0.5 ground set here is a starting value that showIn replaces.
    once.perform([] {
        auto overlay =
            std::make_shared<QVCircleLoadFullScreenView>(UIScreen::mainScreen()->bounds());
        overlay->setUserInteractionEnabled(true);
        overlay->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
        auto disc = std::make_shared<QVCircleLoadingView>(CGRect::make(0, 0, 28, 28));
        disc->setBackgroundColor(
            UIColor::colorWithRed(kOverlayDiscGrey, kOverlayDiscGrey, kOverlayDiscGrey, 1));
        disc->setAlpha(1);
        overlay->addSubview(disc);
        const CGRect frame = overlay->frame();
        // The centre is in the overlay's own coordinates; the frame serves because the screen's
        // bounds start at (0, 0). For a 320 x 480 screen it is (160, 240).
        disc->setCenter(CGPoint{frame.midX(), frame.midY()});  // the overlay's centre
        overlay->loadingView_ = disc;
        sharedOverlaySlot() = overlay;
    });
}

std::shared_ptr<QVCircleLoadFullScreenView> QVCircleLoadFullScreenView::sharedView() {
    return sharedOverlaySlot();
}

// Needs a filled slot, since the overlay is used without a check; both callers run initSharedView
// first.
void QVCircleLoadFullScreenView::showIn(UIView& container, CGFloat opacity) {
    const auto& overlay = sharedOverlaySlot();
    overlay->setBackgroundColor(UIColor::colorWithWhite(0, opacity));
    container.addSubview(overlay);
    container.bringSubviewToFront(overlay.get());
    if (overlay->loadingView_) overlay->loadingView_->startAnimation();
}

void QVCircleLoadFullScreenView::showInWindow(const std::shared_ptr<UIWindow>& window,
                                              CGFloat opacity) {
    initSharedView();
    // A null window shows nothing, but the overlay has been made by then.
    if (window) showIn(*window, opacity);
}

void QVCircleLoadFullScreenView::showInView(const std::shared_ptr<UIView>& view, CGFloat opacity) {
    initSharedView();
    if (!view) return;
    sharedOverlaySlot()->setFrame(view->bounds());
    showIn(*view, opacity);
}

void QVCircleLoadFullScreenView::hide() {
    const auto& overlay = sharedOverlaySlot();
    // The slot is empty before the first show, and a hidden overlay has no superview; both cases
    // end here, so a spare hide does no harm.
    if (!overlay || !overlay->superviewPointer()) return;
    if (overlay->loadingView_) overlay->loadingView_->stopAnimation();
    overlay->removeFromSuperview();
}
