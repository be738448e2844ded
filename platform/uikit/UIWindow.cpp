/*
 * Tracks the windows of the process and takes them through their hidden, visible and key states. A
 * window enters a shared registry when it is constructed, hidden at first; setHidden and
 * makeKeyWindow then update that registry and tell the root controller, the virtual hooks and the
 * notification centre. Those callouts may release the window, so the methods that make them hold a
 * shared reference to it meanwhile. Drawing runs pending screen updates, then layout, then the
 * layer renderer.
 */
#include "platform/uikit/UIWindow.h"

#include <algorithm>

#include "platform/foundation/MainThreadFrame.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/detail/GestureArena.h"
#include "platform/uikit/detail/LayerRenderer.h"
#include "platform/uikit/detail/ScreenUpdates.h"

namespace {

struct Registry {
    // Raw pointers, since no shared pointer to a window exists yet while its constructor runs; the
    // destructor takes the entry out again.
    std::vector<UIWindow*> all;                      // every window, oldest first
    std::vector<std::shared_ptr<UIWindow>> visible;  // what the screen keeps alive
    ResponderRef<UIWindow> key;
    bool handlerInstalled = false;
};

Registry& windowRegistry() {
    // Allocated once and not destroyed, so a window that dies during process exit still finds the
    // registry in its destructor.
    static auto* r = new Registry;
    return *r;
}

void postWindowNotification(const char* name, UIWindow* window) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, NotificationObject(window->sharedFromThis<UIWindow>()));
}

}  // namespace

UIWindow::UIWindow(const CGRect& frame) : UIView(frame) {
    assertMainThread();
    Registry& r = windowRegistry();
    r.all.push_back(this);
    // The base version is named on purpose: the override would post a notification and change the
    // registry for a window that has no shared owner yet.
    UIView::setHidden(true);
    if (!r.handlerInstalled) {
        r.handlerInstalled = true;
        // One handler serves all windows, because it asks for the list afresh at each call. The
        // list holds shared references, so layout code may create or release windows during the
        // loop.
        detail::ScreenUpdates::setLayoutHandler([] {
            for (const auto& window : allWindows()) {
                if (!window->isHidden()) window->layoutIfNeeded();
            }
        });
    }
}

UIWindow::~UIWindow() {
    Registry& r = windowRegistry();
    r.all.erase(std::remove(r.all.begin(), r.all.end(), this), r.all.end());
}

std::vector<std::shared_ptr<UIWindow>> UIWindow::allWindows() {
    std::vector<std::shared_ptr<UIWindow>> result;
    for (UIWindow* w : windowRegistry().all) {
        // A window without a shared owner, such as one still under construction, gives null here
        // and is left out.
        if (auto shared = w->sharedFromThis<UIWindow>()) result.push_back(std::move(shared));
    }
    return result;
}

std::shared_ptr<UIWindow> UIWindow::keyWindow() { return windowRegistry().key.lock(); }

bool UIWindow::isKeyWindow() const { return windowRegistry().key.get() == this; }

void UIWindow::makeKeyWindow() {
    assertMainThread();
    Registry& r = windowRegistry();
    UIWindow* old = r.key.get();
    if (old == this) return;
    // The callouts below may drop the last outside reference to this window.
    auto keep = sharedFromThis<UIWindow>();
    // Switched before anyone is told, so keyWindow() already answers the new window inside the old
    // one's resignKeyWindow.
    r.key = ResponderRef<UIWindow>(this);
    if (old) {
        old->resignKeyWindow();
        postWindowNotification(UIWindowDidResignKeyNotification, old);
    }
    becomeKeyWindow();
    postWindowNotification(UIWindowDidBecomeKeyNotification, this);
}

void UIWindow::makeKeyAndVisible() {
    // Key status comes first, so the did-become-key notification arrives while a new window is
    // still hidden.
    makeKeyWindow();
    setHidden(false);
}

void UIWindow::setHidden(bool hidden) {
    assertMainThread();
    if (hidden == isHidden()) return;
    UIView::setHidden(hidden);
    layer()->setVisibleWindowRoot(!hidden);
    Registry& r = windowRegistry();
    // Also keeps the window alive until this method returns, even after its entry in visible is
    // erased.
    auto self = sharedFromThis<UIWindow>();
    if (!hidden) {
        if (self) r.visible.push_back(self);
        postWindowNotification(UIWindowDidBecomeVisibleNotification, this);
        detail::ScreenUpdates::schedule();
        // A local copy, since an appearance callout may replace root_. Begin and end follow each
        // other directly because nothing is animated.
        if (auto root = root_) {
            root->beginAppearanceTransition(true, false);
            root->endAppearanceTransition();
            root->setNeedsStatusBarAppearanceUpdate();
        }
    } else {
        if (auto root = root_) {
            root->beginAppearanceTransition(false, false);
            root->endAppearanceTransition();
        }
        if (r.key.get() == this) {
            // Cleared before the callouts, so keyWindow() answers null inside them. No other
            // window is made key in its place.
            r.key = nullptr;
            resignKeyWindow();
            postWindowNotification(UIWindowDidResignKeyNotification, this);
        }
        postWindowNotification(UIWindowDidBecomeHiddenNotification, this);
        // Let go last: this may be the last reference.
        auto it = std::find(r.visible.begin(), r.visible.end(), self);
        if (it != r.visible.end()) r.visible.erase(it);
    }
}

std::shared_ptr<UIScreen> UIWindow::screen() const { return UIScreen::mainScreen(); }

// The root controller's view fills the window. A visible window's old root hears that it
// disappears and the new one that it appears (without animation); a hidden window's root
// appears when the window is shown (setHidden).
void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    assertMainThread();
    if (controller == root_) return;
    auto keep = sharedFromThis<UIWindow>();
    // Read once, so that the begin and end calls below stay paired even if a callout shows or
    // hides the window.
    const bool visible = !isHidden();
    if (controller) controller->view();  // loaded before anything is called
    auto old = std::move(root_);
    // Both pointers are settled before the first callout, which therefore sees the new controller
    // as the root.
    root_ = std::move(controller);
    if (visible && old) old->beginAppearanceTransition(false, false);
    if (root_) {
        const auto& view = root_->view();
        // Sized before the appearance begins, so the controller's callouts meet the final bounds;
        // the mask keeps the view filling the window when it is resized later.
        view->setFrame(bounds());
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleHeight);
        if (visible) root_->beginAppearanceTransition(true, false);
    }
    if (old) {
        // viewIfLoaded avoids loading a view just to remove it, and the superview test leaves
        // alone a view that has since moved elsewhere.
        if (const auto& view = old->viewIfLoaded(); view && view->superviewPointer() == this)
            view->removeFromSuperview();
    }
    if (root_) addSubview(root_->view());
    if (!visible) return;
    if (old) old->endAppearanceTransition();
    if (root_) {
        root_->endAppearanceTransition();
        root_->setNeedsStatusBarAppearanceUpdate();
    }
}

void UIWindow::sendEvent(const UIEvent& event) {
    assertMainThread();
    auto keep = sharedFromThis<UIWindow>();
    detail::GestureArena::shared().dispatch(*this, event);
}

UIResponder* UIWindow::nextResponder() const {
    if (UIResponder* controller = viewControllerResponder()) return controller;
    return UIApplication::sharedApplication().get();
}

void UIWindow::renderInContext(CGContext& context) {
    assertMainThread();
    MainThreadFrame::Scope frame;
    detail::ScreenUpdates::run();
    layoutIfNeeded();
    detail::LayerRenderer::renderLayer(*layer(), context, true, false);
}

std::shared_ptr<UIImage> UIWindow::renderImage() {
    // A window whose opaque background fills its square bounds paints every pixel first;
    // asked once what the pass and layout change is done.
    MainThreadFrame::Scope frame;
    detail::ScreenUpdates::run();
    layoutIfNeeded();
    const CALayer& l = *layer();
    // Running animations rule this out, because the values shown may then differ from the ones
    // read here: a fade could make an opaque layer translucent. In that case the image starts
    // black instead.
    const bool covers = l.opacity() >= 1 && !l.mask() && l.cornerRadius() == 0 &&
                        l.backgroundColor() && l.backgroundColor()->alpha() >= 1 &&
                        l.animationKeys().empty();
    return UIGraphics::imageByDrawingOpaque(
        bounds().size, UIScreen::mainScreen()->scale(),
        [this](CGContext& context) { renderInContext(context); },
        covers ? UIGraphics::OpaqueStart::Covered : UIGraphics::OpaqueStart::Black);
}
