#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UIView.h"

class UIButton;
class UIImageView;
class UILabel;

// The dark rounded square the feedback screen shows in its middle while the user holds
// the record button: a microphone picture with the hint to swipe up to cancel, a cancel
// picture while the finger is outside the button, a big countdown in the last ten
// seconds, and a "Too short!" warning that hides the overlay 0.8 s later. It keeps no
// state beyond what it shows; the screen drives it. Texts are keys of the table
// "FDFeedbackLocalizable".
//
// The three buttons are never made; layoutSubviews gives them frames when they exist.
// Thread: main thread only.
class FDRadialView : public UIView {
public:
    explicit FDRadialView(const CGRect& frame = CGRectZero);

    const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UILabel>& infoLabel();
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UILabel>& countLabel() const { return countLabel_; }
    const std::shared_ptr<UIButton>& sendButton() const { return sendButton_; }
    const std::shared_ptr<UIButton>& playPauseButton() const { return playPauseButton_; }

    void showRecordInfo();
    void showCancelInfo();
    // "Too short!", then dismiss() after 0.8 s.
    void showWarningView();
    // The number n in place of the picture, with the countdown hint.
    void showCountSecondInfo(long n);
    void dismiss();

    void layoutSubviews() override;
    // A system button with the image, corner radius 17, on white.
    static std::shared_ptr<UIButton> buttonWithImageName(const std::string& name);

private:
    std::shared_ptr<UIButton> closeButton_, sendButton_, playPauseButton_;
    std::shared_ptr<UILabel> infoLabel_, countLabel_;
    std::shared_ptr<UIImageView> imageView_;
};
