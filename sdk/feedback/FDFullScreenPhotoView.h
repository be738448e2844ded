#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/UIView.h"

class UIImage;
class UIImageView;

// A photo shown full screen: it grows from its thumbnail's place over a black backdrop in
// 0.4 s, fitted to the screen, and a tap shrinks it back and removes the view (taps during
// the opening do nothing). Thread: main thread only.
class FDFullScreenPhotoView : public UIView {
public:
    static constexpr double kAnimationDuration = 0.4;

    explicit FDFullScreenPhotoView(const CGRect& frame = CGRectZero);

    // The image from the thumbnail's rectangle (in screen coordinates); the block runs
    // after the view has gone.
    void addImage(std::shared_ptr<UIImage> image, const CGRect& rect,
                  std::function<void()> dismissCallBack);
    void dismissView();
    void resetViewFrame();
    void loadColorView();
    void updateThumbRect();

    int64_t orientation() const { return orientation_; }
    void setOrientation(int64_t orientation) { orientation_ = orientation; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UIView>& colorView() const { return colorView_; }
    CGRect thumbRect() const { return thumbRect_; }
    bool animationFinish() const { return animationFinish_; }

private:
    CGRect thumbRect_{}, originalThumbRect_{};
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIView> colorView_;
    std::function<void()> callBack_;
    bool animationFinish_ = false;
    int64_t orientation_ = 1;
};
