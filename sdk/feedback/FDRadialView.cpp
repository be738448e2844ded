/*
 * Draws the recording overlay: a picture or a number in one shared place, with a line of text
 * below. Each show method switches only the parts it needs, so what is visible can depend on the
 * call before it. None of them unhides the overlay itself; after dismiss the caller has to do
 * that.
 */
#include "sdk/feedback/FDRadialView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

namespace {

std::string radialText(const char* key) {
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "FDFeedbackLocalizable");
}

}  // namespace

FDRadialView::FDRadialView(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::colorWithWhite(100.0 / 255, 0.8));
    layer()->setCornerRadius(5);
    setClipsToBounds(true);
    const CGFloat w = frame.size.width;

    imageView_ = std::make_shared<UIImageView>(CGRect{{w / 2 - 32, 30}, {64, 64}});
    imageView_->setImage(UIImage::imageNamed("fedo_fb_audio_dialog_content"));
    addSubview(imageView_);

    // Same rectangle as the picture: showRecordInfo and showCountSecondInfo hide one and show the
    // other. Until then the label has no text and covers nothing.
    countLabel_ = std::make_shared<UILabel>(CGRect{{w / 2 - 32, 30}, {64, 64}});
    countLabel_->setFont(UIFont::systemFontOfSize(40));
    countLabel_->setTextColor(UIColor::whiteColor());
    countLabel_->setBackgroundColor(UIColor::clearColor());
    countLabel_->setTextAlignment(NSTextAlignment::Center);
    addSubview(countLabel_);

    // The accessor creates the label, so this call puts it in the view from the start.
    infoLabel()->setHidden(false);
}

const std::shared_ptr<UILabel>& FDRadialView::infoLabel() {
    if (!infoLabel_) {
        infoLabel_ =
            std::make_shared<UILabel>(CGRect{{bounds().size.width / 2 - 100, 110}, {200, 30}});
        infoLabel_->layer()->setCornerRadius(17);
        infoLabel_->setClipsToBounds(true);
        infoLabel_->setFont(UIFont::systemFontOfSize(15));
        infoLabel_->setTextColor(UIColor::whiteColor());
        infoLabel_->setBackgroundColor(UIColor::clearColor());
        infoLabel_->setText("00:00");
        infoLabel_->setTextAlignment(NSTextAlignment::Center);
        addSubview(infoLabel_);
    }
    return infoLabel_;
}

void FDRadialView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGFloat w = bounds().size.width;
    // These frames repeat the constructor's numbers for the current width; a change to one place
    // must be made in the other too.
    infoLabel()->setFrame(CGRect{{w / 2 - 100, 110}, {200, 30}});
    imageView_->setFrame(CGRect{{w / 2 - 32, 30}, {64, 64}});
    countLabel_->setFrame(CGRect{{w / 2 - 32, 30}, {64, 64}});
    if (closeButton_) closeButton_->setFrame(CGRect{{8, 88}, {34, 34}});
    if (sendButton_) sendButton_->setFrame(CGRect{{88, 8}, {34, 34}});
    if (playPauseButton_) playPauseButton_->setFrame(CGRect{{88, 88}, {34, 34}});
}

std::shared_ptr<UIButton> FDRadialView::buttonWithImageName(const std::string& name) {
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setImage(UIImage::imageNamed(name), UIControlStateNormal);
    // Half of the 34-point side that layoutSubviews gives the buttons, which makes them round.
    button->layer()->setCornerRadius(17);
    button->setBackgroundColor(UIColor::whiteColor());
    return button;
}

void FDRadialView::showRecordInfo() {
    // Undoes the countdown's switch, since the overlay is used again for the next recording.
    countLabel_->setHidden(true);
    imageView_->setHidden(false);
    imageView_->setImage(UIImage::imageNamed("fedo_fb_audio_dialog_content"));
    infoLabel()->setText(radialText("Swipe up to cancel"));
}

void FDRadialView::showCancelInfo() {
    // Visibility is left alone: if the countdown is showing, the number stays and only the hint
    // visibly changes.
    imageView_->setImage(UIImage::imageNamed("fedo_fb_audio_dialog_cancel"));
    infoLabel()->setText(radialText("Release to cancel"));
}

void FDRadialView::showWarningView() {
    infoLabel()->setText(radialText("Too short!"));
    // The weak reference lets the view go away during the delay, in which case the block does
    // nothing. sharedFromThis requires the view to be held by a shared pointer.
    std::weak_ptr<FDRadialView> weak = sharedFromThis<FDRadialView>();
    DispatchQueue::main()->after(0.8, [weak] {
        if (auto self = weak.lock()) self->dismiss();
    });
}

void FDRadialView::showCountSecondInfo(long n) {
    imageView_->setHidden(true);
    countLabel_->setHidden(false);
    countLabel_->setText(NSString::format("%ld", n));
    // The key doubles as the default value, so the hint has text even when the table has no entry
    // for it.
    infoLabel()->setText(NSBundle::mainBundle()->localizedStringForKey("限时倒数", "限时倒数",
                                                                       "FDFeedbackLocalizable"));
}

void FDRadialView::dismiss() { setHidden(true); }
