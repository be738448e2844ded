#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/uikit/UIButton.h"

class UIImage;
class UIImageView;
class UILabel;

// A picture-and-caption button of the grid panel's family: a 44-point picture and a
// 16-point caption line (centred, "HelveticaNeue-Light" 12), 10 points apart, centred
// together in the button's frame; alpha 0.7 while pressed.
// Thread: main thread only.
class QVGridPanelItem : public UIButton {
public:
    static constexpr CGFloat kImageSide = 44;
    static constexpr CGFloat kCaptionHeight = 16;
    static constexpr CGFloat kGap = 10;

    // Every way of making an item runs the common set-up (black title, the pressed alpha).
    explicit QVGridPanelItem(const CGRect& frame = CGRectZero);

    // initWithImage:title:target:action:: the picture and caption views are made but only
    // added by the first setFrame; the target's method (or the block) runs on touch-up inside.
    template <class Target, class Method>
    static std::shared_ptr<QVGridPanelItem> initWithImage(std::shared_ptr<UIImage> image,
                                                          const std::string& title, Target&& target,
                                                          Method action) {
        auto item = std::make_shared<QVGridPanelItem>();
        item->makeParts(std::move(image), title);
        item->addTarget(std::forward<Target>(target), action, UIControlEventTouchUpInside);
        return item;
    }
    static std::shared_ptr<QVGridPanelItem> initWithImage(std::shared_ptr<UIImage> image,
                                                          const std::string& title,
                                                          std::function<void()> action);

    // Applies the frame (w x h) and places the picture at ((w - 44) / 2, y) and the caption
    // at (0, y + 54, w, 16), y = (h - 70) / 2; the first call adds them (picture, then
    // caption) as subviews. (layoutSubviews places them again, without adding.)
    void setFrame(const CGRect& frame);
    void layoutSubviews() override;

    // The caption's colour.
    void setItemTitleColor(std::shared_ptr<UIColor> color);
    void onTouchDown();  // alpha 0.7
    void onTouchUp();    // alpha 1.0

    std::shared_ptr<UIImageView> mainImageView;
    std::shared_ptr<UILabel> mainLabel;

private:
    void commonInit();
    void makeParts(std::shared_ptr<UIImage> image, const std::string& title);
    void placeParts();
};
