/*
 * Shows one tab icon and turns taps into select or reselect reports. state_ is 0 when normal and 1
 * when selected. An item with a selected image swaps pictures; one without keeps its picture and
 * changes alpha between 0.7 and 1. The item marks itself selected on a tap, but returning to
 * normal is left to a call from outside, which the tab bar makes.
 */
#include "ui/QVImageTabBarItem.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITapGestureRecognizer.h"

namespace {
constexpr CGFloat kTabIconDimmedAlpha = 0.7;
}  // namespace

QVImageTabBarItem::QVImageTabBarItem(std::shared_ptr<UIImage> normalImage,
                                     std::shared_ptr<UIImage> selectedImage)
    : UIView(CGRectZero),
      normalImage_(std::move(normalImage)),
      selectedImage_(std::move(selectedImage)) {
    setBackgroundColor(UIColor::clearColor());
    imageView_ = std::make_shared<UIImageView>(CGRectZero);
    imageView_->setImage(normalImage_);
    imageView_->setContentMode(UIViewContentModeScaleAspectFit);
    if (!selectedImage_) imageView_->setAlpha(kTabIconDimmedAlpha);
    addSubview(imageView_);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(this, &QVImageTabBarItem::onTapRecognized);
    addGestureRecognizer(tap);
    // White at alpha 0, so by default selection adds no visible ground.
    selectedBGColor_ = UIColor::colorWithWhite(1, 0);
}

void QVImageTabBarItem::reCalculateFrame() {
    const CGSize size = frame().size;
    // A centred square: in an 80 x 50 cell a side of 30 gives (25, 10, 30, 30). It must be called
    // again after the cell's size changes.
    imageView_->setFrame(CGRect::make((size.width - imageViewWidth_) / 2,
                                      (size.height - imageViewWidth_) / 2, imageViewWidth_,
                                      imageViewWidth_));
}

void QVImageTabBarItem::setNormalImage(std::shared_ptr<UIImage> image) {
    normalImage_ = std::move(image);
    imageView_->setImage(normalImage_);
}

void QVImageTabBarItem::setSelectedImage(std::shared_ptr<UIImage> image) {
    selectedImage_ = std::move(image);
    // A selected item keeps its full alpha here; it dims when it returns to normal.
    if (!selectedImage_ && state_ == 0) imageView_->setAlpha(kTabIconDimmedAlpha);
}

void QVImageTabBarItem::setSelected() {
    // Guards state_ too: a non-selectable item stays at 0, so each tap on it is reported as a
    // select, never as a reselect.
    if (!isSelectable_) return;
    state_ = 1;
    setBackgroundColor(selectedBGColor_);
    if (selectedImage_)
        imageView_->setImage(selectedImage_);
    else
        imageView_->setAlpha(1.0);
}

void QVImageTabBarItem::changeStateToNormal() {
    if (state_ == 0) return;
    // The state changes at once, while the look follows when the 0.2 s animation ends. A tap in
    // between therefore already counts as a new selection.
    state_ = 0;
    auto icon = imageView_;
    std::weak_ptr<QVImageTabBarItem> weak = sharedFromThis<QVImageTabBarItem>();
    // Scaling to 1 also brings back an icon still enlarged by the tap animation.
    UIView::animateWithDuration(
        0.2, 0, UIViewAnimationOptionCurveEaseOut,
        [icon] { icon->setTransform(CGAffineTransform::makeScale(1, 1)); },
        [weak](bool finished) {
            auto item = weak.lock();
            // An interrupted animation, or an item gone by then, leaves the look untouched.
            if (!finished || !item) return;
            item->setBackgroundColor(UIColor::clearColor());
            if (item->selectedImage_)
                item->imageView_->setImage(item->normalImage_);
            else
                item->imageView_->setAlpha(kTabIconDimmedAlpha);
        });
}

void QVImageTabBarItem::onTapRecognized(UIGestureRecognizer&) { onTap(); }

void QVImageTabBarItem::onTap() {
    if (state_ == 0) {
        if (isSelectable_) {
            // Done before the delegate is told, because the bar's handler resets the previous item
            // but does not give this one its selected look.
            setSelected();
            auto icon = imageView_;
            // The icon grows to 1.3 in 0.3 s and shrinks back in 0.2 s, half a second in all. The
            // second leg is started from the first one's completion, and is skipped if the first
            // was cut short.
            UIView::animateWithDuration(
                0.3, 0, UIViewAnimationOptionCurveEaseOut,
                [icon] { icon->setTransform(CGAffineTransform::makeScale(1.3, 1.3)); },
                [icon](bool finished) {
                    if (!finished) return;
                    UIView::animateWithDuration(
                        0.2, 0, UIViewAnimationOptionCurveEaseOut,
                        [icon] { icon->setTransform(CGAffineTransform::makeScale(1, 1)); }, {});
                });
        }
        // Reported without waiting for the animation, and for non-selectable items too, which can
        // thus act as plain buttons.
        if (delegate_) delegate_->didSelectQVItemAtIndex(index_);
    } else if (isSelectable_ && delegate_) {
        delegate_->didReSelectQVItemAtIndex(index_);
    }
}
