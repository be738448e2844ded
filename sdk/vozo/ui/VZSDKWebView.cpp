// The bar's timetable. A load that starts resets the bar and shows it, then runs two
// chained animations (to 0.8 in 1 s, then to 0.9 in 10 s); finish and failure end it.
//  (1) From the second animation on, every animation begins from where the bar is shown
//      (VZSDKWebViewProgressView), so a finish during the creep moves on from there.
//  (2) The creep follows only a first step that ran to its end: a step cut short by a
//      finish or a failure must not start a creep over the bar's end.
//  (3) A hide scheduled after a finish is dropped when another load has started since.
#include "sdk/vozo/ui/VZSDKWebView.h"

#include <algorithm>

#include "platform/device/UIDevice.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "sdk/vozo/ui/VZSDKWebViewErrorView.h"
#include "sdk/vozo/ui/VZSDKWebViewProgressView.h"

namespace {

// Reads the leading number only, so "7.1.2" gives 7; text without one gives 0 and counts as before
// 7.
bool webViewSystemFrom7() {
    return std::atoi(UIDevice::currentDevice()->systemVersion().c_str()) >= 7;
}

}  // namespace

VZSDKWebView::VZSDKWebView(const CGRect& frame) : UIView(frame) {
    const unsigned flexible = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

    // The first layout judges by the view's own shape, not by the device: a view wider than high
    // starts with the landscape offset. The next orientation notice replaces this with the answer
    // of isLandscapeNow.
    const bool landscape = bounds().size.width > bounds().size.height;
    internalWebView_ = std::make_shared<UIWebView>(frame);
    internalWebView_->setFrame(pageFrame(progressTopOffset(landscape)));
    internalWebView_->setAutoresizingMask(flexible);
    internalWebView_->setHidden(false);
    internalWebView_->setAlpha(1.0);
    internalWebView_->setDelegate(this);

    errorView_ = std::make_shared<VZSDKWebViewErrorView>(bounds());
    errorView_->setAutoresizingMask(flexible);
    errorView_->setHidden(true);
    errorView_->retryButton()->addTarget(
        [this](UIControl& sender, const UIEvent*) {
            errorViewRetryButtonPressed(static_cast<UIButton&>(sender));
        },
        UIControlEventTouchUpInside);

    const CGFloat width = bounds().size.width;
    progressView_ = std::make_shared<VZSDKWebViewProgressView>(
        CGRect::make(0, progressTopOffset(landscape), width, kProgressHeight));
    progressView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                       UIViewAutoresizingFlexibleBottomMargin);
    progressView_->setHidden(false);
    progressView_->setAlpha(1.0);
    progressView_->setBorderWidth(0);
    progressView_->setContainerColor(UIColor::clearColor());
    progressView_->setCornerRadius(0);
    progressView_->setProgressColor(
        UIColor::colorWithRed(77 / 255.0, 144 / 255.0, 254 / 255.0, 1.0));

    addSubview(internalWebView_);
    addSubview(errorView_);
    addSubview(progressView_);  // on top

    // The owner is this view: the destructor removes the handler before it can dangle.
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification& n) { deviceOrientationDidChange(n); },
        UIDeviceOrientationDidChangeNotification);
    setOpaque(false);
}

VZSDKWebView::~VZSDKWebView() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // The delegate goes before the blank page is loaded. That load could otherwise call back into
    // this view, whose handlers take a shared pointer to it, and none can be had once destruction
    // has begun.
    internalWebView_->setDelegate(std::weak_ptr<UIWebViewDelegate>());
    // Stops whatever the page was loading.
    if (auto blank = NSURL::URLWithString("about:blank"))
        internalWebView_->loadRequest(NSURLRequest(*blank));
}

CGFloat VZSDKWebView::progressTopOffset(bool landscape) {
    if (!webViewSystemFrom7()) return 0;
    return landscape ? 32.0 : 64.0;
}

bool VZSDKWebView::isLandscapeNow() {
    switch (UIDevice::currentDevice()->orientation()) {
        case UIDevice::UIDeviceOrientationLandscapeLeft:
        case UIDevice::UIDeviceOrientationLandscapeRight:
            return true;
        case UIDevice::UIDeviceOrientationPortrait:
        case UIDevice::UIDeviceOrientationPortraitUpsideDown:
            return false;
        default: {
            const UIInterfaceOrientation bar =
                UIApplication::sharedApplication()->statusBarOrientation();
            return bar == UIInterfaceOrientationLandscapeLeft ||
                   bar == UIInterfaceOrientationLandscapeRight;
        }
    }
}

CGRect VZSDKWebView::pageFrame(CGFloat top) const {
    const CGSize size = bounds().size;
    // A view shorter than the offset gets a page of height 0 rather than a negative one; with the
    // default empty frame and a top of 64 the difference would be -64.
    return CGRect::make(0, top, size.width, std::max<CGFloat>(0, size.height - top));
}

void VZSDKWebView::deviceOrientationDidChange(const NSNotification&) {
    // The resizing masks follow a change of size but keep the distance from the top, so the move
    // between 64 and 32 has to be made here, for the bar and the page together.
    const CGFloat top = progressTopOffset(isLandscapeNow());
    progressView_->setFrame(CGRect::make(0, top, bounds().size.width, kProgressHeight));
    internalWebView_->setFrame(pageFrame(top));
}

void VZSDKWebView::errorViewRetryButtonPressed(UIButton& button) {
    // The delegate may drop the last outside reference to this view during the call; this one
    // keeps it alive until the method returns. The load callbacks below do the same.
    auto keep = sharedFromThis<VZSDKWebView>();
    if (auto delegate = delegate_.lock())
        delegate->vzsdk_webViewDidPressErrorViewReloadButton(*this, button);
}

bool VZSDKWebView::webViewShouldStartLoadWithRequest(UIWebView&, const NSURLRequest& request,
                                                     UIWebViewNavigationType type) {
    auto keep = sharedFromThis<VZSDKWebView>();
    auto delegate = delegate_.lock();
    return delegate ? delegate->vzsdk_webViewShouldStartLoadWithRequest(*this, request, type)
                    : true;
}

void VZSDKWebView::webViewDidStartLoad(UIWebView&) {
    auto keep = sharedFromThis<VZSDKWebView>();
    // Raised before anything else, so that hides still waiting from an earlier load find a
    // different number and do nothing.
    const uint64_t generation = ++loadGeneration_;
    errorView_->hide();
    std::weak_ptr<VZSDKWebView> weak = keep;
    // The bar is unhidden from the completion, once it has been emptied, so the full bar of the
    // previous load does not reappear.
    progressView_->setProgress(0.0, 0.0, [weak, generation](bool) {
        auto self = weak.lock();
        if (!self || self->loadGeneration_ != generation) return;
        self->progressView_->setHidden(false);
    });
    // The creep is chained to the completion because it continues from the 0.8 this step reaches.
    // It then covers 0.1 in 10 s, so a slow load still shows movement but stays short of full
    // until the page finishes.
    progressView_->setProgress(kStartProgress, kStartDuration, [weak](bool finished) {
        auto self = weak.lock();
        if (!self || !finished) return;  // (2)
        self->progressView_->setProgress(kCreepProgress, kCreepDuration, {});
    });
    if (auto delegate = delegate_.lock()) delegate->vzsdk_webViewDidStartLoad(*this);
}

void VZSDKWebView::webViewDidFinishLoad(UIWebView&) {
    auto keep = sharedFromThis<VZSDKWebView>();
    std::weak_ptr<VZSDKWebView> weak = keep;
    // Read, not raised: a finish belongs to the load started last. If that was number 5 and
    // another load starts before the hide is due, the count is 6 and the bar stays visible.
    const uint64_t generation = loadGeneration_;
    progressView_->setProgress(1.0, true, [weak, generation](bool) {
        // The delay begins when the bar has filled, so the full bar can be seen; with 0.4 s of
        // filling it goes about 0.7 s after the finish.
        DispatchQueue::main()->after(kHideDelay, [weak, generation] {
            auto self = weak.lock();
            if (self && self->loadGeneration_ == generation)  // (3)
                self->progressView_->setHidden(true);
        });
    });
    if (auto delegate = delegate_.lock()) delegate->vzsdk_webViewDidFinishLoad(*this);
}

void VZSDKWebView::webViewDidFailLoadWithError(UIWebView&, const NSError& error) {
    auto keep = sharedFromThis<VZSDKWebView>();
    std::weak_ptr<VZSDKWebView> weak = keep;
    const uint64_t generation = loadGeneration_;
    // Emptied without animation and hidden at once, with no delay as after a finish. The number is
    // checked here too, so a load started before the completion runs keeps its bar.
    progressView_->setProgress(0.0, 0.0, [weak, generation](bool) {
        auto self = weak.lock();
        if (self && self->loadGeneration_ == generation) self->progressView_->setHidden(true);
    });
    // The panel is shown before the delegate hears of the failure. If the delegate starts another
    // load at once, webViewDidStartLoad then hides the panel; in the reverse order the panel could
    // end up covering the new load.
    errorView_->showError(error);
    if (auto delegate = delegate_.lock()) delegate->vzsdk_webViewDidFailLoadWithError(*this, error);
}
