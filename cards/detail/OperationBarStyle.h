#pragma once

#include <memory>
#include <string>

class CALayer;
class QVEasyTouchButton;
class TextCard;
class UIImage;

namespace detail {

// What the card detail page's bars share.
class OperationBarStyle {
public:
    // "收藏(%d)" and "感悟(%d)".
    static std::string collectText(const TextCard& card);
    static std::string commentText(const TextCard& card);
    // The heart images: "icon-heart-fill-50-gray" when liked, else "icon-heart-line-gray-50".
    static std::shared_ptr<UIImage> heart(bool liked);
    // A button with a picture of the bundle, centred.
    static std::shared_ptr<QVEasyTouchButton> imageButton(const std::string& imageName);
    // The bars' shadow: the rectangle of the layer's bounds, grey 74/255 at alpha 0.8,
    // offset 0, radius 3, opacity 0.5.
    static void setBarShadow(CALayer& layer);
};

}  // namespace detail
