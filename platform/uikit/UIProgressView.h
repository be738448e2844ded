#pragma once

#include <memory>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"

enum UIProgressViewStyle { UIProgressViewStyleDefault, UIProgressViewStyleBar };

// A bar that fills from the left as work goes on (the platform's UIProgressView): a track
// over the whole bounds and a fill of progress() times the width. setProgress with
// animation moves the fill over kAnimationDuration seconds on the kit's clock; progress()
// is the new value at once. Progress is held within 0...1 (not a number counts as 0).
// Thread: main thread only.
class UIProgressView : public UIView {
public:
    static constexpr CGFloat kHeight = 2;
    static constexpr NSTimeInterval kAnimationDuration = 0.25;

    explicit UIProgressView(UIProgressViewStyle style = UIProgressViewStyleDefault);
    explicit UIProgressView(const CGRect& frame);
    ~UIProgressView() override;

    UIProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(UIProgressViewStyle style) { style_ = style; }
    float progress() const { return progress_; }
    void setProgress(float progress, bool animated = false);
    // The fill's colour (default: the tint colour) and the track's (default light grey).
    std::shared_ptr<UIColor> progressTintColor() const;
    void setProgressTintColor(std::shared_ptr<UIColor> color);
    std::shared_ptr<UIColor> trackTintColor() const;
    void setTrackTintColor(std::shared_ptr<UIColor> color);
    // Pictures that take the place of the colours, stretched over the parts.
    const std::shared_ptr<UIImage>& progressImage() const { return progressImage_; }
    void setProgressImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIImage>& trackImage() const { return trackImage_; }
    void setTrackImage(std::shared_ptr<UIImage> image);

    // The fill's frame for the current progress in the current bounds.
    CGRect fillFrame() const;

    void layoutSubviews() override;
    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;
    void tintColorDidChange() override;

private:
    void applyColors();

    UIProgressViewStyle style_ = UIProgressViewStyleDefault;
    float progress_ = 0;
    std::shared_ptr<UIColor> progressTint_;
    std::shared_ptr<UIColor> trackTint_;
    std::shared_ptr<UIImage> progressImage_;
    std::shared_ptr<UIImage> trackImage_;
    std::shared_ptr<UIImageView> track_;
    std::shared_ptr<UIImageView> fill_;
};
