#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NSNotification.h"
#include "platform/uikit/UIView.h"
#include "sdk/vozo/ui/VZSDKProgressHUDView.h"

class UIButton;
class UIGestureRecognizer;
class UIImage;
class UITouch;

// The Vozo library's transient progress and result display: a transparent container
// as large as its target view, holding the box (VZSDKProgressHUDView) and a touch
// cover, faded in by show() and out by hide(), optionally after a delay, on the
// kit's clock. Main thread only. The target view's subviews keep a shown display
// alive; a message's own window lives as long as its display.
//
//   created (hidden) --show--> shown --hide(afterDelay)--> hiding --fade ends--> removed
// A hide while hidden (before show, or a second one) does nothing.
class VZSDKProgressHUD : public UIView {
public:
    using DidHideBlock = std::function<void(VZSDKProgressHUD& hud)>;
    using CoverHitTest = std::function<bool(VZSDKProgressHUD& hud, CGPoint point)>;

    // The tag of a message's own window.
    static constexpr int64_t kMessageWindowTag = 1111;

    explicit VZSDKProgressHUD(const CGRect& frame);
    ~VZSDKProgressHUD() override;
    // A display for view: its bounds, hidden, alpha 0, turned for the status bar up
    // to system 7 (not on a pad unless view is a window).
    static std::shared_ptr<VZSDKProgressHUD> initWithView(const std::shared_ptr<UIView>& view);

    // A display made for view and shown.
    static std::shared_ptr<VZSDKProgressHUD> showHUDAddedTo(const std::shared_ptr<UIView>& view,
                                                            bool animated);
    // Text with the success icon over the application delegate's window, hidden
    // after duration seconds.
    static std::shared_ptr<VZSDKProgressHUD> showSuccessWithText(const std::string& text,
                                                                 double duration);
    // Text with the error icon, or the text alone (a box 40 points lower), in a window
    // of its own at alert level that never takes the key window.
    static std::shared_ptr<VZSDKProgressHUD> showErrorWithText(const std::string& text,
                                                               double duration);
    static std::shared_ptr<VZSDKProgressHUD> showTipWithText(const std::string& text,
                                                             double duration);
    // Hides the last display among view's direct subviews; false when there is none.
    static bool hideHUDForView(const std::shared_ptr<UIView>& view, bool animated);
    static CGSize defaultSize() { return VZSDKProgressHUDView::defaultSize(); }
    static double standardHideDelay() { return 1.5; }

    void show(bool animated);
    void hide(bool animated) { hide(animated, 0); }
    void hide(bool animated, double afterDelay);
    // The end of hiding: leaves the target view; then, unless the target was a
    // message window (released here), runs didHideBlock.
    void hudDidHide();

    const std::shared_ptr<VZSDKProgressHUDView>& HUDView() const { return HUDView_; }
    const std::shared_ptr<VZSDKProgressHUDView>& view() const { return HUDView_; }
    const std::shared_ptr<UIButton>& touchButton() const { return touchButton_; }
    const std::shared_ptr<UIView>& targetView() const { return targetView_; }
    bool isHidden() const { return viewHidden_; }

    std::string text() const;
    void setText(const std::string& text);
    std::shared_ptr<UIImage> image() const;
    void setImage(std::shared_ptr<UIImage> image);
    double fontSize() const;
    // Bold system font of that size; the label may shrink by one point.
    void setFontSize(double size);
    bool needsActivityIndicator() const { return HUDView_->needsActivityIndicator(); }
    void setNeedsActivityIndicator(bool needs);
    bool useLargeProgressIndicator() const { return HUDView_->useLargeProgressIndicator(); }
    void setUseLargeProgressIndicator(bool large) { HUDView_->setUseLargeProgressIndicator(large); }
    // The box's width and height until the next layout pass sizes it to fit again.
    double viewWidth() const;
    void setViewWidth(double width);
    double viewHeight() const;
    void setViewHeight(double height);
    CGPoint viewOffset() const { return viewOffset_; }
    void setViewOffset(CGPoint offset);
    bool centerOnScreen() const { return centerOnScreen_; }
    void setCenterOnScreen(bool center) { centerOnScreen_ = center; }
    // 0 the whole target swallows touches, 1 none (default), 2 the box, 3 coverFrame.
    int coverOption() const { return coverOption_; }
    void setCoverOption(int option);
    CGRect coverFrame() const { return coverFrame_; }
    void setCoverFrame(const CGRect& frame);
    void setDidHideBlock(DidHideBlock block) { didHideBlock_ = std::move(block); }
    void setCoverHitTest(CoverHitTest hitTest) { coverHitTest_ = std::move(hitTest); }

    bool isAccessibilityElement() const { return true; }
    std::string accessibilityLabel() const override { return text(); }
    bool accessibilityViewIsModal() const { return coverOption_ == 0; }

    // Orientation: follows the status bar up to system 7 on a window; on another view
    // takes the superview's bounds.
    void registerForNotifications();
    void unregisterFromNotifications();
    void deviceOrientationDidChange(const NSNotification& notification);
    void setTransformForCurrentOrientation(bool animated);
    bool blockPanNavigationGesture(const UIGestureRecognizer& recognizer,
                                   const UITouch* touch) const;
    static bool vzsdk_isUIUserInterfaceIdiomPad();

    void layoutSubviews() override;
    // The touch cover, or nothing: touches elsewhere go to the views below.
    std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event) override;

private:
    std::shared_ptr<VZSDKProgressHUDView> HUDView_;
    std::shared_ptr<UIButton> touchButton_;
    std::shared_ptr<UIView> targetView_;
    DidHideBlock didHideBlock_;
    CoverHitTest coverHitTest_;
    CGPoint viewOffset_{0, 0};
    bool centerOnScreen_ = true;
    CGRect coverFrame_ = CGRectZero;
    int coverOption_ = 1;
    bool viewHidden_ = true;
};

// A display whose box is centred on the target view's window.
class VZSDKCenterProgressHUD : public VZSDKProgressHUD {
public:
    using VZSDKProgressHUD::VZSDKProgressHUD;
    void layoutSubviews() override;
};
