#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ui/QVActioinSheetItem.h"

class UIImage;
class UIImageView;
class UILabel;

// A picture button of the action sheet's grids (QVActionSheetGroupItem): a round 50-point
// picture 10 points below the button's top, centred, and a one-line caption
// ("HelveticaNeue-Light" 12, black, 15 high) whose top lies 25 points above the button's
// bottom, as wide as its text and centred. Its action is its own: the sheet adds no
// dismissal to it, so the handler hides the sheet (QVActionSheet::hide).
// Thread: main thread only.
class QVActioinSheetImageItem : public QVActioinSheetItem {
public:
    static constexpr CGFloat kImageSide = 50;
    static constexpr CGFloat kImageTop = 10;
    static constexpr CGFloat kCaptionHeight = 15;
    static constexpr CGFloat kCaptionBottomMargin = 10;  // below the caption's line

    explicit QVActioinSheetImageItem(const CGRect& frame = CGRectZero);

    // initWithImage:title:target:action:: a row without title or top margin that shows the
    // picture and the caption; the target's method (or the block) runs on touch-up inside.
    template <class Target, class Method>
    static std::shared_ptr<QVActioinSheetImageItem> initWithImage(std::shared_ptr<UIImage> image,
                                                                  const std::string& title,
                                                                  Target&& target, Method action) {
        auto item = std::make_shared<QVActioinSheetImageItem>();
        item->addTarget(std::forward<Target>(target), action, UIControlEventTouchUpInside);
        item->setUpPicture(std::move(image), title);
        return item;
    }
    static std::shared_ptr<QVActioinSheetImageItem> initWithImage(std::shared_ptr<UIImage> image,
                                                                  const std::string& title,
                                                                  std::function<void()> action);

    // Applies the frame and places the picture and the caption in it. (Also done by
    // layoutSubviews, for frames set through a plain UIView.)
    void setFrame(const CGRect& frame);
    void layoutSubviews() override;

    std::shared_ptr<UIImageView> mainImageView;
    std::shared_ptr<UILabel> mainLabel;

private:
    void setUpPicture(std::shared_ptr<UIImage> image, const std::string& title);
    void placeParts();
};
