#pragma once

#include <cstdint>
#include <memory>

class UIImage;
class UIView;

namespace detail {

// The share picture of the detail card views.
class CardShareImage {
public:
    // The view's bounds, opaque, at the screen's scale, with the watermark "「Vesk」APP"
    // (the Kaiti face at 12 points, grey) 5 points in from the bottom left (position 0) or
    // bottom right (1) corner.
    static std::shared_ptr<UIImage> render(UIView& view, int64_t position);
};

}  // namespace detail
