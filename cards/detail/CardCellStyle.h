#pragma once

#include "platform/graphics/CGGeometry.h"

class CALayer;
class UIImageView;
class UILabel;

namespace detail {

// The look the card cells share.
class CardCellStyle {
public:
    // A one-line caption: the sans-serif CJK face at size, the dark grey 74/255, centred.
    static void styleSmallLine(UILabel& label, CGFloat size);
    // A text of the notice and user rows: the sans-serif CJK face at size, left-aligned,
    // the dark grey 74/255 (or a lighter grey for secondary texts).
    static void styleRowText(UILabel& label, CGFloat size, bool secondary = false);
    // A round avatar of side points on a light grey ground.
    static void styleAvatar(UIImageView& view, CGFloat side);
    // The card shadow under layer: the rectangle of its bounds, black, offset 0.
    static void setShadow(CALayer& layer, float opacity, CGFloat radius);
};

}  // namespace detail
