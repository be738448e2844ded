#pragma once

#include <cstdint>
#include <memory>

#include "platform/uikit/UIView.h"

class UIImage;
class UIImageView;

// Hears an item's taps (the bar).
class QVImageTabBarItemDelegate {
public:
    virtual ~QVImageTabBarItemDelegate() = default;
    virtual void didSelectQVItemAtIndex(int32_t index) = 0;
    virtual void didReSelectQVItemAtIndex(int32_t index) = 0;
};

// One cell of the image tab bar: a small square icon centred in the cell that swaps to its
// selected icon (or, without one, brightens from alpha 0.7 to 1.0) and pops when tapped
// into the selected state. A non-selectable item (the plus item) only reports its taps.
// Thread: main thread only.
class QVImageTabBarItem : public UIView {
public:
    QVImageTabBarItem(std::shared_ptr<UIImage> normalImage, std::shared_ptr<UIImage> selectedImage);

    // Centres the icon as a square of side imageViewWidth in the item.
    void reCalculateFrame();
    // Nothing for a non-selectable item; else the selected look at once.
    void setSelected();
    // Back to the normal look: the icon's scale returns to 1 in 0.2 s, then the background
    // and icon change. Nothing when already normal.
    void changeStateToNormal();

    bool isSelectable() const { return isSelectable_; }
    void setIsSelectable(bool selectable) { isSelectable_ = selectable; }
    int32_t index() const { return index_; }
    void setIndex(int32_t index) { index_ = index; }
    int32_t state() const { return state_; }  // 0 normal, 1 selected
    QVImageTabBarItemDelegate* delegate() const { return delegate_; }
    // Not owned: the bar, which holds the item.
    void setDelegate(QVImageTabBarItemDelegate* delegate) { delegate_ = delegate; }
    double imageViewWidth() const { return imageViewWidth_; }
    void setImageViewWidth(double width) { imageViewWidth_ = width; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UIImage>& normalImage() const { return normalImage_; }
    void setNormalImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIImage>& selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIColor>& selectedBGColor() const { return selectedBGColor_; }
    void setSelectedBGColor(std::shared_ptr<UIColor> color) { selectedBGColor_ = std::move(color); }

    // A tap: see the class comment.
    void onTap();

private:
    void onTapRecognized(UIGestureRecognizer& recognizer);

    bool isSelectable_ = true;
    int32_t index_ = 0;
    int32_t state_ = 0;
    QVImageTabBarItemDelegate* delegate_ = nullptr;
    double imageViewWidth_ = 19.0;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIImage> normalImage_;
    std::shared_ptr<UIImage> selectedImage_;
    std::shared_ptr<UIColor> selectedBGColor_;
};
