// The progress display's life: made hidden, shown (container faded in), hidden
// (box faded out after the delay) and removed in hudDidHide. viewHidden_ turns true
// the moment hiding starts, which is what makes a second hide a no-op.
#include "sdk/vozo/ui/VZSDKProgressHUD.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/device/UIDevice.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/vozo/ui/UIView+VZTSizes.h"

namespace {

int vzsdkSystemMajorVersion() {
    // atoi stops at the first dot, so "7.1.2" gives 7; text without a leading number gives 0,
    // which the callers treat as an old system.
    const std::string version = UIDevice::currentDevice()->systemVersion();
    return std::atoi(version.c_str());
}

std::shared_ptr<UIWindow> vzsdkDelegateWindow() {
    auto delegate = UIApplication::sharedApplication()->delegate();
    return delegate ? delegate->window() : nullptr;
}

// A message's own window: above everything, taking no touches and not the keyboard.
std::shared_ptr<UIWindow> vzsdkMessageWindow() {
    auto main = vzsdkDelegateWindow();
    auto window =
        std::make_shared<UIWindow>(main ? main->frame() : UIScreen::mainScreen()->bounds());
    window->setTag(VZSDKProgressHUD::kMessageWindowTag);
    window->setUserInteractionEnabled(false);
    window->setBackgroundColor(UIColor::clearColor());
    window->setWindowLevel(UIWindowLevelAlert);
    // makeKeyAndVisible takes key status, so the previous key window is remembered first and made
    // key again afterwards.
    std::shared_ptr<UIWindow> key = UIApplication::sharedApplication()->keyWindow();
    window->makeKeyAndVisible();
    if (key) key->makeKeyWindow();
    return window;
}

}  // namespace

VZSDKProgressHUD::VZSDKProgressHUD(const CGRect& frame) : UIView(frame) {
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    HUDView_ = std::make_shared<VZSDKProgressHUDView>(
        CGRect::make(0, 0, defaultSize().width, defaultSize().height));
    addSubview(HUDView_);
    // Added after the box, so the button lies above it and takes the hit wherever the two overlap.
    touchButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    addSubview(touchButton_);
}

// The observer is registered under this raw pointer, so it has to be removed before the object
// goes.
VZSDKProgressHUD::~VZSDKProgressHUD() { unregisterFromNotifications(); }

std::shared_ptr<VZSDKProgressHUD> VZSDKProgressHUD::initWithView(
    const std::shared_ptr<UIView>& view) {
    auto hud = std::make_shared<VZSDKProgressHUD>(view->bounds());
    // Registration needs shared_from_this, which works only once a shared_ptr owns the HUD, so it
    // cannot move into the constructor.
    hud->registerForNotifications();
    hud->targetView_ = view;
    hud->setAlpha(0);
    hud->layoutIfNeeded();
    const bool isWindow = dynamic_cast<UIWindow*>(view.get()) != nullptr;
    // Up to system 7 a window's coordinates do not turn with the interface, so the HUD rotates
    // itself. On a pad this applies just when the target is a window. There is no superview yet,
    // so the rotation starts from the bounds copied from the view.
    if ((!vzsdk_isUIUserInterfaceIdiomPad() || isWindow) && vzsdkSystemMajorVersion() <= 7) {
        hud->setTransformForCurrentOrientation(false);
    }
    return hud;
}

void VZSDKProgressHUD::registerForNotifications() {
    // A strong reference in the observer would keep the HUD alive, and the destructor that
    // unregisters it would not run.
    std::weak_ptr<VZSDKProgressHUD> weak =
        std::static_pointer_cast<VZSDKProgressHUD>(shared_from_this());
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [weak](const NSNotification& n) {
            if (auto self = weak.lock()) self->deviceOrientationDidChange(n);
        },
        UIDeviceOrientationDidChangeNotification);
}

void VZSDKProgressHUD::unregisterFromNotifications() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// ---- Class operations

std::shared_ptr<VZSDKProgressHUD> VZSDKProgressHUD::showHUDAddedTo(
    const std::shared_ptr<UIView>& view, bool animated) {
    auto hud = initWithView(view);
    hud->show(animated);
    return hud;
}

std::shared_ptr<VZSDKProgressHUD> VZSDKProgressHUD::showSuccessWithText(const std::string& text,
                                                                        double duration) {
    auto window = vzsdkDelegateWindow();
    if (!window) return nullptr;  // no window to show it over
    auto hud = showHUDAddedTo(window, true);
    hud->setCoverOption(1);
    hud->setText(text);
    hud->setImage(UIImage::imageNamed("VozovAVA.bundle/images/alert_success_icon.png"));
    // The display time is passed as the delay of the fade, so hiding counts as begun now although
    // the box stays visible for that long.
    hud->hide(true, duration);
    return hud;
}

std::shared_ptr<VZSDKProgressHUD> VZSDKProgressHUD::showErrorWithText(const std::string& text,
                                                                      double duration) {
    // After this call the HUD's targetView_ keeps the new window alive, until hudDidHide releases
    // it.
    auto hud = showHUDAddedTo(vzsdkMessageWindow(), true);
    hud->setCoverOption(1);
    hud->setText(text);
    hud->setImage(UIImage::imageNamed("VozovAVA.bundle/images/alert_error_icon.png"));
    hud->hide(true, duration);
    return hud;
}

std::shared_ptr<VZSDKProgressHUD> VZSDKProgressHUD::showTipWithText(const std::string& text,
                                                                    double duration) {
    auto hud = showHUDAddedTo(vzsdkMessageWindow(), true);
    hud->setCoverOption(1);
    hud->setText(text);
    hud->hide(true, duration);
    // Allowed after hide, which schedules the fade but does not lock the content. Without an image
    // or indicator the tip is text alone.
    hud->setNeedsActivityIndicator(false);
    return hud;
}

bool VZSDKProgressHUD::hideHUDForView(const std::shared_ptr<UIView>& view, bool animated) {
    const auto& subviews = view->subviews();
    // Walks backwards to reach the topmost HUD first. The result tells that a HUD was found, not
    // that hiding began, since hide ignores one that is already hiding. Returning at once also
    // avoids using the iterator after a hide that may change this list.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto hud = std::dynamic_pointer_cast<VZSDKProgressHUD>(*it)) {
            hud->hide(animated);
            return true;
        }
    }
    return false;
}

bool VZSDKProgressHUD::vzsdk_isUIUserInterfaceIdiomPad() {
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIDevice::UIUserInterfaceIdiomPad;
}

// ---- Showing and hiding

void VZSDKProgressHUD::show(bool animated) {
    viewHidden_ = false;
    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    if (targetView_) targetView_->addSubview(self);
    // Hiding fades the box and not the container, so a HUD shown again needs its box made opaque
    // again.
    HUDView_->setAlpha(1);
    std::weak_ptr<UIView> weak = self;
    UIView::animateWithDuration(animated ? 0.4 : 0, [weak] {
        if (auto view = weak.lock()) view->setAlpha(1);
    });
}

void VZSDKProgressHUD::hide(bool animated, double afterDelay) {
    if (viewHidden_) return;
    viewHidden_ = true;
    // The box is held strongly for the fade, the HUD weakly for the completion: if the HUD is gone
    // by then, hudDidHide is skipped.
    auto box = HUDView_;
    std::weak_ptr<VZSDKProgressHUD> weak =
        std::static_pointer_cast<VZSDKProgressHUD>(shared_from_this());
    // The option keeps touches working during the delay and the fade, which UIKit otherwise blocks
    // on views being animated.
    UIView::animateWithDuration(
        animated ? 0.4 : 0, afterDelay, UIViewAnimationOptionAllowUserInteraction,
        [box] { box->setAlpha(0); },
        [weak](bool) {
            if (auto self = weak.lock()) self->hudDidHide();
        });
}

void VZSDKProgressHUD::hudDidHide() {
    auto self =
        std::static_pointer_cast<VZSDKProgressHUD>(shared_from_this());  // the superview held us
    removeFromSuperview();
    // The tag marks a window made for one message. It is hidden and released here, while an
    // ordinary target is left as it is.
    if (targetView_ && targetView_->tag() == kMessageWindowTag) {
        if (auto* window = dynamic_cast<UIWindow*>(targetView_.get())) window->setHidden(true);
        targetView_.reset();  // the message window goes with its last holder
    }
    // targetView_ is already empty for a message window, so the block runs just for HUDs over an
    // ordinary view. Calling a copy lets the block replace didHideBlock_ without destroying the
    // callable that is running.
    if (targetView_ && didHideBlock_) {
        DidHideBlock block = didHideBlock_;
        block(*self);
    }
}

// ---- Properties

std::string VZSDKProgressHUD::text() const { return HUDView_->textLabel()->text(); }

void VZSDKProgressHUD::setText(const std::string& text) {
    HUDView_->textLabel()->setText(text);
    // New text changes the size the box needs, so it is fitted before its own layout is requested.
    HUDView_->sizeToFit();
    HUDView_->setNeedsLayout();
}

std::shared_ptr<UIImage> VZSDKProgressHUD::image() const { return HUDView_->imageView()->image(); }

void VZSDKProgressHUD::setImage(std::shared_ptr<UIImage> image) {
    HUDView_->imageView()->setImage(std::move(image));
    HUDView_->setNeedsLayout();
}

double VZSDKProgressHUD::fontSize() const { return HUDView_->textLabel()->font()->pointSize(); }

void VZSDKProgressHUD::setFontSize(double size) {
    HUDView_->textLabel()->setFont(UIFont::boldSystemFontOfSize(size));
    // Lets the text shrink by one point at most: size 16 gives 15 / 16 = 0.9375, a smallest size
    // of 15.
    HUDView_->textLabel()->setMinimumScaleFactor((size - 1) / size);
}

void VZSDKProgressHUD::setNeedsActivityIndicator(bool needs) {
    HUDView_->setNeedsActivityIndicator(needs);
    HUDView_->sizeToFit();
    HUDView_->setNeedsLayout();
}

// These four work on the box, not the container; layoutSubviews calls sizeToFit on the box again,
// which can replace a size set here.
double VZSDKProgressHUD::viewWidth() const { return vzsdkWidth(*HUDView_); }
void VZSDKProgressHUD::setViewWidth(double width) { setWbsdkWidth(*HUDView_, width); }
double VZSDKProgressHUD::viewHeight() const { return vzsdkHeight(*HUDView_); }
void VZSDKProgressHUD::setViewHeight(double height) { setWbsdkHeight(*HUDView_, height); }

void VZSDKProgressHUD::setViewOffset(CGPoint offset) {
    viewOffset_ = offset;
    setNeedsLayout();
}

void VZSDKProgressHUD::setCoverOption(int option) {
    coverOption_ = option;
    setNeedsLayout();
}

void VZSDKProgressHUD::setCoverFrame(const CGRect& frame) {
    coverFrame_ = frame;
    // Option 3 is the one that reads coverFrame_, so giving a frame selects it over any earlier
    // option and requests the layout.
    setCoverOption(3);
}

// ---- Layout and touches

void VZSDKProgressHUD::layoutSubviews() {
    // Fitted first, because the centring below reads the box's width and height.
    HUDView_->sizeToFit();
    CGFloat x = 0, y = 0;
    if (centerOnScreen_ && targetView_) {
        // The target's origin within its window, subtracted below to turn a screen position into
        // one inside the target. For a 320 x 480 screen, a 120 x 100 box and a target at y 64, x
        // is 200 / 2 = 100 and y is 380 / 2 - 64 = 126.
        CGPoint o = targetView_->bounds().origin;
        if (auto window = targetView_->window()) {
            o = targetView_->convertRectToView(targetView_->bounds(), window.get()).origin;
        }
        CGSize screen = UIScreen::mainScreen()->bounds().size;
        if (vzsdkSystemMajorVersion() >= 8) {
            // From system 8 on the screen's bounds turn with the interface; putting the short side
            // first restores portrait order, so 568 x 320 becomes 320 x 568, as the swap below
            // expects.
            screen = {std::min(screen.width, screen.height), std::max(screen.width, screen.height)};
        }
        x = std::max<CGFloat>(0, (screen.width - vzsdkWidth(*HUDView_)) / 2 - o.x);
        y = std::max<CGFloat>(0, (screen.height - vzsdkHeight(*HUDView_)) / 2 - o.y);
    }
    // Added after the clamp to zero, so an offset can still move the box past the target's top or
    // left edge.
    x += viewOffset_.x;
    y += viewOffset_.y;
    const UIInterfaceOrientation orientation =
        UIApplication::sharedApplication()->statusBarOrientation();
    const bool portrait = orientation == UIInterfaceOrientationPortrait ||
                          orientation == UIInterfaceOrientationPortraitUpsideDown;
    // The position was worked out in portrait order, so landscape swaps it: a 100 x 100 box on 320
    // x 568 gets (110, 234) in portrait and (234, 110) in landscape.
    setWbsdkOrigin(*HUDView_, portrait ? CGPoint{x, y} : CGPoint{y, x});
    // Whole points keep text and images from being drawn on fractional positions.
    HUDView_->setFrame(HUDView_->frame().integral());
    // The button's frame decides which touches the HUD catches: the whole container, none, the
    // box, or a given frame. Any other option leaves the previous frame in place.
    switch (coverOption_) {
        case 0:
            touchButton_->setFrame(bounds());
            break;
        case 1:
            touchButton_->setFrame(CGRectZero);
            break;
        case 2:
            touchButton_->setFrame(HUDView_->frame());
            break;
        case 3:
            touchButton_->setFrame(coverFrame_);
            break;
        default:
            break;
    }
}

std::shared_ptr<UIView> VZSDKProgressHUD::hitTest(CGPoint point, const UIEvent* event) {
    // A cover block replaces the frame rule entirely. Since UIView::hitTest is bypassed,
    // interaction and alpha are checked by hand, and a HUD that has begun hiding catches nothing
    // on this path.
    if (coverHitTest_) {
        if (isUserInteractionEnabled() && !viewHidden_ && alpha() > 0 &&
            coverHitTest_(*this, point)) {
            return touchButton_;
        }
        return nullptr;
    }
    std::shared_ptr<UIView> hit = UIView::hitTest(point, event);
    // A hit on the container or the box becomes null, so the touch passes on to whatever lies
    // beneath the HUD.
    return hit == touchButton_ ? hit : nullptr;
}

bool VZSDKProgressHUD::blockPanNavigationGesture(const UIGestureRecognizer& recognizer,
                                                 const UITouch*) const {
    // Blocks just the recognizers attached to the covered view itself, not those of its ancestors
    // or subviews.
    return recognizer.view() == targetView_.get();
}

// ---- Orientation

void VZSDKProgressHUD::deviceOrientationDidChange(const NSNotification&) {
    auto parent = superview();
    if (!parent) return;
    // Over a window the HUD turns itself on old systems and does nothing here on later ones;
    // inside an ordinary view it takes over the parent's new bounds.
    if (dynamic_cast<UIWindow*>(parent.get())) {
        if (vzsdkSystemMajorVersion() <= 7) setTransformForCurrentOrientation(true);
    } else {
        setBounds(parent->bounds());
        setNeedsLayout();
    }
}

void VZSDKProgressHUD::setTransformForCurrentOrientation(bool animated) {
    if (auto parent = superview()) {
        // Starting from the parent's bounds undoes the swap of an earlier landscape turn, which
        // would otherwise be swapped back by the next one.
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
    CGFloat angle = 0;
    switch (UIApplication::sharedApplication()->statusBarOrientation()) {
        case UIInterfaceOrientationLandscapeRight:
            angle = std::numbers::pi / 2;
            // Width and height are exchanged because the quarter turn exchanges them again: a 320
            // x 480 window gets 480 x 320 bounds that cover it once rotated.
            setBounds(CGRect::make(0, 0, bounds().size.height, bounds().size.width));
            break;
        case UIInterfaceOrientationLandscapeLeft:
            angle = -std::numbers::pi / 2;
            setBounds(CGRect::make(0, 0, bounds().size.height, bounds().size.width));
            break;
        case UIInterfaceOrientationPortraitUpsideDown:
            angle = std::numbers::pi;
            break;
        default:
            break;
    }
    if (animated) UIView::beginAnimations("", nullptr);
    // The angle is absolute and replaces the former transform, so returning to portrait sets 0 and
    // turns do not add up.
    setTransform(CGAffineTransform::makeRotation(angle));
    if (animated) UIView::commitAnimations();
}

// ---- Centred on the window

void VZSDKCenterProgressHUD::layoutSubviews() {
    // The base layout has to run first, as it sizes the box; after that just the centre is
    // replaced. Without a target or window the base position stands.
    VZSDKProgressHUD::layoutSubviews();
    const auto& target = targetView();
    if (!target) return;
    auto window = target->window();
    if (!window) return;
    const CGRect b = window->bounds();
    // The centre is taken in window coordinates and converted to the target's: a 320 x 480 window
    // gives (160, 240), which is (160, 176) inside a target that starts at y 64.
    HUDView()->setCenter(target->convertPointFromView(
        {b.minX() + b.width() / 2, b.minY() + b.height() / 2}, window.get()));
}
