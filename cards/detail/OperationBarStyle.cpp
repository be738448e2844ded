/*
 * Turns a card's counts and liked flag into labels and icons, and gives buttons and layers a
 * common look. Nothing is remembered between calls, so a changed count or flag shows only after
 * the caller asks again.
 */
#include "cards/detail/OperationBarStyle.h"

#include "app/TextCard.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CALayer.h"
#include "ui/QVEasyTouchButton.h"

namespace detail {

std::string OperationBarStyle::collectText(const TextCard& card) {
    return "收藏(" + std::to_string(card.collectCount) + ")";
}

std::string OperationBarStyle::commentText(const TextCard& card) {
    return "感悟(" + std::to_string(card.commentCount) + ")";
}

std::shared_ptr<UIImage> OperationBarStyle::heart(bool liked) {
    return UIImage::imageNamed(liked ? "icon-heart-fill-50-gray" : "icon-heart-line-gray-50");
}

std::shared_ptr<QVEasyTouchButton> OperationBarStyle::imageButton(const std::string& imageName) {
    auto button = std::make_shared<QVEasyTouchButton>();
    button->setImage(UIImage::imageNamed(imageName), UIControlStateNormal);
    return button;
}

void OperationBarStyle::setBarShadow(CALayer& layer) {
    const double grey = 74 / 255.0;
    // The path is a snapshot of the current bounds, so a resized layer needs another call.
    layer.setShadowPath(CGPath::createWithRect(layer.bounds()));
    layer.setShadowColor(UIColor::colorWithRed(grey, grey, grey, 0.8)->CGColor());
    layer.setShadowOffset(CGSize{0, 0});
    layer.setShadowRadius(3.0);
    // Opacity multiplies the colour's alpha: 0.8 × 0.5 gives a peak strength of 0.4.
    layer.setShadowOpacity(0.5f);
}

}  // namespace detail
