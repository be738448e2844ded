#pragma once

#include "platform/graphics/CGGeometry.h"

class CALayer;
class UILabel;

namespace detail {

// The look the card cells share.
class CardCellStyle {
public:
    // A one-line caption: the sans-serif CJK face at size, the dark grey 74/255, centred.
    static void styleSmallLine(UILabel& label, CGFloat size);
    // The card shadow under layer: the rectangle of its bounds, black, offset 0.
    static void setShadow(CALayer& layer, float opacity, CGFloat radius);
};

}  // namespace detail
