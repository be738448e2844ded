/*
 * Builds a picture, a text and a retry button once, in the constructor, and afterwards only
 * resizes the picture and moves the three parts. showError sets the text and lays the parts out
 * before it reveals the view; hide conceals it with everything kept for the next showing. The
 * kit's layout pass runs the same layout, so a resize restacks the parts from the view's current
 * size.
 */
#include "sdk/vozo/ui/VZSDKWebViewErrorView.h"

#include "platform/device/UIDevice.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "sdk/vozo/ui/UIImage+VZSDKStretch.h"
#include "sdk/vozo/ui/UIView+VZTSizes.h"

namespace {

std::shared_ptr<UIColor> errorViewGrey(double level) {
    return UIColor::colorWithRed(level / 255.0, level / 255.0, level / 255.0, 1.0);
}

std::shared_ptr<UIImage> errorViewStretched(const char* name) {
    // A missing image gives nullptr, since the stretch helper takes a reference and can't be
    // called without one.
    auto image = UIImage::imageNamed(name);
    return image ? vzsdk_stretchableImageByCenter(*image) : nullptr;
}

}  // namespace

VZSDKWebViewErrorView::VZSDKWebViewErrorView(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(errorViewGrey(248));

    auto picture = UIImage::imageNamed("VozovAVA.bundle/images/empty_failed.png");
    imageView_ = std::make_shared<UIImageView>(picture);
    imageView_->setContentMode(UIViewContentModeScaleAspectFit);
    imageView_->setTag(kImageViewTag);
    addSubview(imageView_);

    descriptionLabel_ = std::make_shared<UILabel>(CGRect::make(0, 0, 260, 40));
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setFont(UIFont::systemFontOfSize(16));
    descriptionLabel_->setTextColor(errorViewGrey(189));
    descriptionLabel_->setShadowColor(UIColor::whiteColor());
    descriptionLabel_->setShadowOffset(CGSize{0, 1});
    descriptionLabel_->setBackgroundColor(UIColor::clearColor());
    descriptionLabel_->setTextAlignment(NSTextAlignment::Center);
    addSubview(descriptionLabel_);

    buttonsContainer_ = std::make_shared<UIView>(CGRect::make(0, 0, 260, 41));
    addSubview(buttonsContainer_);
    retryButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    // The button sits in the middle of its 260-point container: (260 - 120) / 2 = 70 on either
    // side.
    retryButton_->setFrame(CGRect::make((260 - 120) / 2.0, 0, 120, 41));
    retryButton_->setTitle("重新加载", UIControlStateNormal);
    retryButton_->setBackgroundImage(
        errorViewStretched("VozovAVA.bundle/images/common_button_white.png"), UIControlStateNormal);
    retryButton_->setBackgroundImage(
        errorViewStretched("VozovAVA.bundle/images/common_button_white_highlighted.png"),
        UIControlStateHighlighted);
    retryButton_->setTitleColor(errorViewGrey(93), UIControlStateNormal);
    retryButton_->setTitleColor(errorViewGrey(93), UIControlStateHighlighted);
    retryButton_->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    if (std::atoi(UIDevice::currentDevice()->systemVersion().c_str()) >= 7)
        retryButton_->titleLabel()->setShadowOffset(CGSize{0, 1});
    buttonsContainer_->addSubview(retryButton_);
}

void VZSDKWebViewErrorView::showError(const NSError&) {
    descriptionLabel_->setText(kDescription);
    layout();
    setHidden(false);
}

void VZSDKWebViewErrorView::hide() { setHidden(true); }

void VZSDKWebViewErrorView::layoutSubviews() {
    UIView::layoutSubviews();
    layout();
}

void VZSDKWebViewErrorView::layout() {
    const bool landscape = vzsdkWidth(*this) > vzsdkHeight(*this);
    const CGFloat gap = landscape ? 20 : 30;
    const CGFloat centerX = landscape ? 240 : 160;
    const auto& picture = imageView_->image();
    // Without a picture the size is zero, so the text starts one gap below the top of the stack.
    const CGFloat pictureHeight = picture ? picture->size().height : 0;
    const CGFloat pictureWidth = picture ? picture->size().width : 0;
    // In landscape only the height is halved; the aspect-fit mode set in the constructor keeps the
    // picture's proportions in the wider frame.
    setWbsdkSize(*imageView_, CGSize{pictureWidth, landscape ? pictureHeight / 2 : pictureHeight});

    for (UIView* part : {static_cast<UIView*>(imageView_.get()),
                         static_cast<UIView*>(descriptionLabel_.get()), buttonsContainer_.get()})
        setWbsdkCenterX(*part, centerX);
    setWbsdkTop(*imageView_, 0);
    setWbsdkTop(*descriptionLabel_, vzsdkBottom(*imageView_) + gap);
    setWbsdkTop(*buttonsContainer_, vzsdkBottom(*descriptionLabel_) + gap);

    // The stack is first built from y = 0, then moved as a whole. In a portrait view 480 high with
    // a 100-point picture, the text takes 130 to 170 and the button 200 to 241, so each part moves
    // down (480 - 241) / 2 = 119.5. A stack taller than the view gives a negative shift and
    // overflows equally at both ends.
    const CGFloat shift = (vzsdkHeight(*this) - vzsdkBottom(*buttonsContainer_)) / 2;
    for (UIView* part : {static_cast<UIView*>(imageView_.get()),
                         static_cast<UIView*>(descriptionLabel_.get()), buttonsContainer_.get()})
        setWbsdkTop(*part, vzsdkTop(*part) + shift);
}
