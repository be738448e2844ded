#pragma once

#include <memory>

#include "platform/uikit/UIView.h"

class UIActivityIndicatorView;
class UIImageView;
class UILabel;

// The box of the progress display: a spinning indicator or a result icon above one
// centred white text, over a dark rounded background picture stretched about its
// centre. Main thread only.
class VZSDKProgressHUDView : public UIView {
public:
    explicit VZSDKProgressHUDView(const CGRect& frame = CGRectZero);
    ~VZSDKProgressHUDView() override;

    // 152 x 112 points.
    static CGSize defaultSize() { return {152, 112}; }

    const std::shared_ptr<UIActivityIndicatorView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UIImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<UILabel>& textLabel() const { return textLabel_; }
    // Whether the indicator shows when there is no icon (yes from creation).
    bool needsActivityIndicator() const { return needsActivityIndicator_; }
    void setNeedsActivityIndicator(bool needs) { needsActivityIndicator_ = needs; }
    // The large white indicator, else the small one.
    bool useLargeProgressIndicator() const;
    void setUseLargeProgressIndicator(bool large);

    // The height the label's text takes at the box width less 20 (up to 2000 points).
    CGFloat textHeight() const;
    // 152 wide; 112 high (72 without indicator), plus the text height, less 18.
    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;

private:
    bool needsActivityIndicator_ = true;
    std::shared_ptr<UIActivityIndicatorView> indicatorView_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIImageView> backgroundImageView_;
    std::shared_ptr<UILabel> textLabel_;
};
