/*
 * Builds the box of the progress display and arranges it from its current state. The constructor
 * creates the subviews once; after that layoutSubviews reads the icon, the indicator switch and
 * the text to decide what shows and where. The switch is merely stored when set, so it takes
 * effect at the next layout pass. Layout takes the bounds as given, and sizeThatFits supplies the
 * size that suits the text. Both measure with the label's own font, so a font change moves size
 * and position together.
 */
#include "sdk/vozo/ui/VZSDKProgressHUDView.h"

#include <cmath>

#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "sdk/vozo/ui/UIImage+VZSDKStretch.h"
#include "sdk/vozo/ui/UIView+VZTSizes.h"

VZSDKProgressHUDView::VZSDKProgressHUDView(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    indicatorView_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
    indicatorView_->startAnimating();
    addSubview(indicatorView_);
    imageView_ = std::make_shared<UIImageView>();
    addSubview(imageView_);
    textLabel_ = std::make_shared<UILabel>();
    textLabel_->setTextColor(UIColor::whiteColor());
    textLabel_->setFont(UIFont::systemFontOfSize(14));
    // The factor is relative to the font: 14 * 13/14 = 13, so long text may shrink by one point.
    // Another font size needs its own ratio to keep that limit.
    textLabel_->setMinimumScaleFactor(13.0 / 14.0);
    textLabel_->setAdjustsFontSizeToFitWidth(true);
    textLabel_->setBackgroundColor(UIColor::clearColor());
    textLabel_->setNumberOfLines(9999);
    textLabel_->setTextAlignment(NSTextAlignment::Center);
    addSubview(textLabel_);
    backgroundImageView_ = std::make_shared<UIImageView>();
    if (auto background =
            UIImage::imageNamed("VozovAVA.bundle/images/progresshud_background.png")) {
        backgroundImageView_->setImage(vzsdk_stretchableImageByCenter(*background));
    }
    // Added last, so it lies in front of the text and icon until layoutSubviews sends it to the
    // back.
    addSubview(backgroundImageView_);
}

VZSDKProgressHUDView::~VZSDKProgressHUDView() { indicatorView_->stopAnimating(); }

bool VZSDKProgressHUDView::useLargeProgressIndicator() const {
    return indicatorView_->activityIndicatorViewStyle() == UIActivityIndicatorViewStyleWhiteLarge;
}

void VZSDKProgressHUDView::setUseLargeProgressIndicator(bool large) {
    indicatorView_->setActivityIndicatorViewStyle(large ? UIActivityIndicatorViewStyleWhiteLarge
                                                        : UIActivityIndicatorViewStyleWhite);
}

CGFloat VZSDKProgressHUDView::textHeight() const {
    const std::string text = textLabel_->text();
    if (text.empty()) return 0;
    const TextAttributes attributes{{NSFontAttributeName, textLabel_->font()}};
    // The 20 points are the label's side margins, 10 each; the width here must match the label
    // frame set in layoutSubviews, or lines would wrap differently from what was measured.
    const CGRect bounds = boundingRectWithSize(text, {vzsdkWidth(*this) - 20, 2000},
                                               NSStringDrawingUsesLineFragmentOrigin, attributes);
    return std::ceil(bounds.size.height);
}

CGSize VZSDKProgressHUDView::sizeThatFits(CGSize) const {
    const CGSize base = defaultSize();
    const CGFloat height = needsActivityIndicator_ ? base.height : base.height - 40;
    // Measured at the default width, whatever the box's width is now.
    const TextAttributes attributes{{NSFontAttributeName, textLabel_->font()}};
    const std::string text = textLabel_->text();
    const CGFloat measured =
        text.empty()
            ? 0
            : std::ceil(boundingRectWithSize(text, {base.width - 20, 2000},
                                             NSStringDrawingUsesLineFragmentOrigin, attributes)
                            .size.height);
    // With text 17 high the box is 112 + 17 - 18 = 111 high, or 72 + 17 - 18 = 71 without the
    // indicator.
    return {base.width, height + measured - 18};
}

void VZSDKProgressHUDView::layoutSubviews() {
    backgroundImageView_->setFrame(bounds());
    sendSubviewToBack(backgroundImageView_.get());
    const bool hasImage = imageView_->image() != nullptr;
    imageView_->setHidden(!hasImage);

    std::shared_ptr<UIView> top;
    // An icon wins over the indicator, even when the indicator is switched on.
    if (hasImage) {
        imageView_->setFrame(CGRect::make(0, 0, 40, 40));
        indicatorView_->setHidden(true);
        top = imageView_;
    } else if (needsActivityIndicator_) {
        indicatorView_->sizeToFit();
        indicatorView_->setHidden(false);
        top = indicatorView_;
    } else {
        indicatorView_->setHidden(true);
    }
    const CGFloat width = vzsdkWidth(*this), height = vzsdkHeight(*this);
    const CGFloat text = textHeight();
    CGFloat textTop = (height - text) * 0.5;
    if (top) {
        top->setCenter({width * 0.5, 42});
        // Leaves 22 points below the text. In a box 111 high with text 17 high the text starts at
        // 72, ten points under a 40-point icon centred at 42. Without icon or indicator the text
        // is centred vertically instead.
        textTop = height - text - 22;
    }
    textLabel_->setFrame(CGRect::make(10, textTop, width - 20, text));
}
