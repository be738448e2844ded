/*
 * Grows one image from a thumbnail's rectangle to its full-screen place, then runs the same
 * animation backwards on a tap. addImage stores the rectangle and animates to the frame that
 * resetViewFrame works out; dismissView animates back to thumbRect_, removes the view and runs the
 * callback. The two share animationFinish_, which is true only between the end of the opening and
 * the start of the dismissal. A new orientation takes effect at the next addImage or
 * resetViewFrame, since both recompute thumbRect_.
 */
#include "sdk/feedback/FDFullScreenPhotoView.h"

#include <algorithm>

#include "platform/device/UIDevice.h"
#include "platform/foundation/BundleVersion.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"

FDFullScreenPhotoView::FDFullScreenPhotoView(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    loadColorView();
    // A constructor has no shared owner to draw on yet, so the tap handler holds a ResponderRef
    // and checks what get() returns at each tap.
    ResponderRef<FDFullScreenPhotoView> self(this);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget([self](UIGestureRecognizer&) {
        if (auto* view = self.get()) view->dismissView();
    });
    addGestureRecognizer(tap);
}

void FDFullScreenPhotoView::loadColorView() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    if (!colorView_) {
        colorView_ = std::make_shared<UIView>(screen);
        colorView_->setBackgroundColor(UIColor::blackColor());
        colorView_->setAlpha(0);
    }
    // Index 0 keeps the backdrop beneath the image. resetViewFrame comes here again, so an
    // attached backdrop is only resized and keeps its current alpha.
    if (!colorView_->superviewPointer()) insertSubviewAtIndex(colorView_, 0);
    colorView_->setFrame(screen);
}

void FDFullScreenPhotoView::updateThumbRect() {
    const bool before8 =
        BundleVersion::compareNumeric(UIDevice::currentDevice()->systemVersion(), "8.0") < 0;
    if (before8 && (orientation_ == 3 || orientation_ == 4)) {
        // Older systems report rectangles of a landscape screen in portrait coordinates.
        const CGRect r = originalThumbRect_;
        // With a width of 320, a rectangle at (100, 50) sized 80 x 60 moves to x = 320 - 50 - 60 =
        // 210, y = 100; its size is carried over as it is.
        const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
        thumbRect_ = CGRect{{width - r.origin.y - r.size.height, r.origin.x}, r.size};
    } else {
        thumbRect_ = originalThumbRect_;
    }
}

void FDFullScreenPhotoView::addImage(std::shared_ptr<UIImage> image, const CGRect& rect,
                                     std::function<void()> dismissCallBack) {
    // The rectangle is kept as given, so that each later updateThumbRect converts from the
    // original and never converts twice.
    originalThumbRect_ = rect;
    updateThumbRect();
    callBack_ = std::move(dismissCallBack);
    imageView_ = std::make_shared<UIImageView>(std::move(image));
    imageView_->setUserInteractionEnabled(false);
    imageView_->setFrame(thumbRect_);
    addSubview(imageView_);
    animationFinish_ = false;
    imageView_->setAlpha(0.1);
    ResponderRef<FDFullScreenPhotoView> self(this);
    UIView::animateWithDuration(
        kAnimationDuration,
        [self] {
            if (auto* view = self.get()) {
                view->colorView_->setAlpha(1);
                // Called inside the animation block so that the frame change itself is animated.
                view->resetViewFrame();
                view->imageView_->setAlpha(1);
            }
        },
        [self](bool) {
            if (auto* view = self.get()) view->animationFinish_ = true;
        });
}

void FDFullScreenPhotoView::resetViewFrame() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    setFrame(screen);
    loadColorView();
    updateThumbRect();
    if (!imageView_ || !imageView_->image()) return;
    const CGSize image = imageView_->image()->size();
    const CGFloat W = screen.size.width, H = screen.size.height;
    // An image that fits is centred at its own size: 200 x 100 on a 320 x 480 screen goes to (60,
    // 190).
    if (image.width <= W && image.height <= H) {
        imageView_->setFrame(CGRect{{(W - image.width) / 2, (H - image.height) / 2}, image});
        return;
    }
    const CGFloat tw = thumbRect_.size.width, th = thumbRect_.size.height;
    if (tw <= 0 || th <= 0) return;
    // Larger images take the thumbnail's proportions, not their own. An 80 x 60 thumbnail on 320 x
    // 480 gives k = min(8, 4) = 4, so the frame is 320 x 240 at y = 120. The test above keeps a
    // zero side out of the division.
    const CGFloat k = std::min(H / th, W / tw);
    const CGSize fitted{tw * k, th * k};
    if (fitted.width >= W)
        imageView_->setFrame(CGRect{{0, (H - fitted.height) / 2}, fitted});
    else
        imageView_->setFrame(CGRect{{(W - fitted.width) / 2, 0}, fitted});
}

void FDFullScreenPhotoView::dismissView() {
    if (!animationFinish_) return;
    animationFinish_ = false;  // one dismissal
    ResponderRef<FDFullScreenPhotoView> self(this);
    UIView::animateWithDuration(
        kAnimationDuration,
        [self] {
            if (auto* view = self.get()) {
                view->imageView_->setFrame(view->thumbRect_);
                view->colorView_->setAlpha(0);
                view->imageView_->setAlpha(0.1);
            }
        },
        [self](bool) {
            auto* view = self.get();
            if (!view) return;
            // Removal from the superview may drop the last owner, so this reference keeps the view
            // alive until the callback has returned.
            auto keep = view->sharedFromThis<FDFullScreenPhotoView>();
            auto callBack = view->callBack_;
            view->removeFromSuperview();
            if (callBack) callBack();
        });
}
