#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIView.h"

class NSTimer;

// Shows an image (the platform's UIImageView), fitted to the bounds by the content mode.
//
// Images: image(), or highlightedImage() while highlighted (when it has one). An image
// with cap insets is drawn resizable (its caps kept); an upright plain image goes to the
// layer's contents, as the platform does.
// Animation: startAnimating shows the animation images (or, while highlighted, the
// highlighted ones when there are any) one after another, animationDuration seconds per
// cycle (default: 1/30 s per image), animationRepeatCount cycles (0: until stopped) on the
// kit's clock; when the cycles are done or stopAnimating is called, the view shows its
// image again. An animated image (UIImage::animatedImageWithImages) set as the image plays
// its frames over its duration for as long as it is the image.
// intrinsicContentSize is the image's size in points.
// An image view starts without user interaction.
// Thread: main thread only.
class UIImageView : public UIView {
public:
    explicit UIImageView(const CGRect& frame = CGRectZero);
    // A view of the image's size at the origin.
    explicit UIImageView(std::shared_ptr<UIImage> image,
                         std::shared_ptr<UIImage> highlightedImage = nullptr);
    ~UIImageView() override;

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIImage>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<UIImage> image);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    const std::vector<std::shared_ptr<UIImage>>& animationImages() const {
        return animationImages_;
    }
    void setAnimationImages(std::vector<std::shared_ptr<UIImage>> images);
    const std::vector<std::shared_ptr<UIImage>>& highlightedAnimationImages() const {
        return highlightedAnimationImages_;
    }
    void setHighlightedAnimationImages(std::vector<std::shared_ptr<UIImage>> images);
    // Seconds per cycle; 0 or less: 1/30 s per image.
    NSTimeInterval animationDuration() const { return animationDuration_; }
    void setAnimationDuration(NSTimeInterval duration) { animationDuration_ = duration; }
    int64_t animationRepeatCount() const { return repeatCount_; }
    void setAnimationRepeatCount(int64_t count) { repeatCount_ = count < 0 ? 0 : count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    // The image shown now (a frame of a running animation, the highlighted image or the
    // image), or nullptr.
    std::shared_ptr<UIImage> displayedImage() const;

    void drawRect(const CGRect& rect) override;
    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;

private:
    const std::vector<std::shared_ptr<UIImage>>& currentFrames() const;
    void showFrameAt(NSTimeInterval now);
    void startImageAnimation();
    void stopTimer();
    void updateDisplay();

    std::shared_ptr<UIImage> image_;
    std::shared_ptr<UIImage> highlightedImage_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<UIImage>> animationImages_;
    std::vector<std::shared_ptr<UIImage>> highlightedAnimationImages_;
    NSTimeInterval animationDuration_ = 0;
    int64_t repeatCount_ = 0;
    bool animating_ = false;  // startAnimating's animation runs
    NSTimeInterval animationStart_ = 0;
    std::shared_ptr<UIImage> frame_;  // the frame of a running animation
    std::shared_ptr<NSTimer> timer_;
    bool drawsImage_ = false;  // the shown image goes through drawRect, not the contents
};
