#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/UIView.h"

class UIScreen;
class UIImage;
class UIViewController;

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

inline constexpr const char* UIWindowDidBecomeVisibleNotification =
    "UIWindowDidBecomeVisibleNotification";
inline constexpr const char* UIWindowDidBecomeHiddenNotification =
    "UIWindowDidBecomeHiddenNotification";
inline constexpr const char* UIWindowDidBecomeKeyNotification = "UIWindowDidBecomeKeyNotification";
inline constexpr const char* UIWindowDidResignKeyNotification = "UIWindowDidResignKeyNotification";

// The root of a view tree shown on the screen (the platform's UIWindow). A window starts
// hidden; makeKeyAndVisible shows it and makes it the key window (the one that takes typed
// text; one at a time). Visible windows are kept alive by the kit, as the platform keeps
// what is on screen; hiding a window lets it go.
//
// Touches: sendEvent hit-tests new touches and delivers them through the gesture
// recognizers to the views (UIGestureRecognizer.h). Its next responder is the
// application.
// Rendering: renderImage and renderInContext draw the window as it is on screen now
// (layout and pending drawing first, animations at the kit's clock).
// Thread: main thread only.
class UIWindow : public UIView {
public:
    explicit UIWindow(const CGRect& frame = CGRectZero);
    ~UIWindow() override;

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Called when the window gains and loses key status.
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}
    void setHidden(bool hidden) override;

    UIWindowLevel windowLevel() const { return level_; }
    void setWindowLevel(UIWindowLevel level) { level_ = level; }
    std::shared_ptr<UIScreen> screen() const;

    // The root view controller: its view fills the window, and it appears and disappears
    // with the window (UIViewController.h).
    const std::shared_ptr<UIViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // Delivers a touch event to this window's views.
    void sendEvent(const UIEvent& event);
    UIResponder* nextResponder() const override;

    // The window as shown now, at the screen's scale, its bounds size (transparent parts
    // black, as on a screen).
    std::shared_ptr<UIImage> renderImage();
    // Draws the window as shown now into the context's current space, its bounds at the
    // origin.
    void renderInContext(CGContext& context);

    // Every window that exists, oldest first.
    static std::vector<std::shared_ptr<UIWindow>> allWindows();
    // The key window, or nullptr.
    static std::shared_ptr<UIWindow> keyWindow();

private:
    UIWindowLevel level_ = UIWindowLevelNormal;
    std::shared_ptr<UIViewController> root_;
};
