#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"

class UIColor;
class UIImage;

// One part of the progress bar: the track or its filled part.
class VZProgressComponentView : public UIImageView {
public:
    using UIImageView::UIImageView;
};

// The thin bar along the top of the library's web view: a track and, over it, a fill
// whose width is the progress. The progress is not measured: VZSDKWebView animates it on
// a fixed timetable. Changes animate with the kit's view animations, so they follow the
// kit's clock; once one has run, every later one starts from where the bar is shown.
// Main thread.
class VZSDKWebViewProgressView : public UIView {
public:
    using Completion = std::function<void(bool finished)>;
    static constexpr NSTimeInterval kDefaultAnimationDuration = 0.4;

    explicit VZSDKWebViewProgressView(const CGRect& frame = CGRectZero);

    // Always within 0 ... 1.
    double progress() const { return progress_; }
    // Animated over 0.4 s.
    void setProgress(double progress) { setProgress(progress, true); }
    void setProgress(double progress, bool animated, Completion completion = {});
    // Stores progress clamped to 0 ... 1 and moves the fill there over duration (0: at
    // once); completion hears whether the animation ran to its end.
    void setProgress(double progress, NSTimeInterval duration, Completion completion);
    // Back to 0 at once, with every running animation removed; the next animation starts
    // from the model again.
    void resetProgress();

    const std::shared_ptr<VZProgressComponentView>& container() const { return container_; }
    const std::shared_ptr<VZProgressComponentView>& fillView() const { return fillView_; }

    UIEdgeInsets progressEdgeInsets() const { return progressEdgeInsets_; }
    void setProgressEdgeInsets(const UIEdgeInsets& insets);
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat radius);
    bool autoSetCornerRadiusToHalfHeight() const { return autoSetCornerRadiusToHalfHeight_; }
    void setAutoSetCornerRadiusToHalfHeight(bool automatic);
    bool animateFromCurrentState() const { return animateFromCurrentState_; }
    void setAnimateFromCurrentState(bool fromCurrent) { animateFromCurrentState_ = fromCurrent; }

    // The fill's background colour and image, the track's, and the track's border.
    std::shared_ptr<UIColor> progressColor() const;
    void setProgressColor(std::shared_ptr<UIColor> color);
    std::shared_ptr<UIImage> progressImage() const;
    void setProgressImage(std::shared_ptr<UIImage> image);
    std::shared_ptr<UIColor> containerColor() const;
    void setContainerColor(std::shared_ptr<UIColor> color);
    std::shared_ptr<UIImage> containerImage() const;
    void setContainerImage(std::shared_ptr<UIImage> image);
    void setBorderColor(const std::shared_ptr<UIColor>& color);
    CGFloat borderWidth() const;
    void setBorderWidth(CGFloat width);

    void setProgressShadowColor(const std::shared_ptr<UIColor>& color, CGSize offset,
                                CGFloat radius, float opacity);
    void setContainerShadowColor(const std::shared_ptr<UIColor>& color, CGSize offset,
                                 CGFloat radius, float opacity);

    void layoutSubviews() override;

    // x = left inset, y = top inset, the height between the insets, the width between the
    // insets times the progress.
    CGRect fillFrame() const;

private:
    std::shared_ptr<VZProgressComponentView> container_;
    std::shared_ptr<VZProgressComponentView> fillView_;
    double progress_ = 0;
    UIEdgeInsets progressEdgeInsets_{};
    CGFloat cornerRadius_ = 0;
    bool autoSetCornerRadiusToHalfHeight_ = false;
    bool animateFromCurrentState_ = false;
};
