/*
 * Sets fonts, greys, corners and shadows on the views that cells pass in, keeping no state of its
 * own.
 */
#include "cards/detail/CardCellStyle.h"

#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

namespace detail {

void CardCellStyle::styleSmallLine(UILabel& label, CGFloat size) {
    label.setFont(UIFont::fontWithName("FZZXHJW--GB1-0", size));
    label.setTextColor(UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, 1));
    label.setTextAlignment(NSTextAlignment::Center);
}

void CardCellStyle::styleRowText(UILabel& label, CGFloat size, bool secondary) {
    label.setFont(UIFont::fontWithName("FZZXHJW--GB1-0", size));
    // The higher value is the lighter one: about 0.59 for secondary texts against 0.29.
    const double grey = secondary ? 150 / 255.0 : 74 / 255.0;
    label.setTextColor(UIColor::colorWithRed(grey, grey, grey, 1));
    label.setTextAlignment(NSTextAlignment::Left);
}

void CardCellStyle::styleAvatar(UIImageView& view, CGFloat side) {
    view.setContentMode(UIViewContentModeScaleAspectFill);
    view.setBackgroundColor(UIColor::colorWithWhite(230 / 255.0, 1));
    // Half the side gives a circle only if the view is a square of that side, such as radius 20
    // for 40 points. Clipping then cuts the image to it.
    view.layer()->setCornerRadius(side / 2);
    view.setClipsToBounds(true);
}

void CardCellStyle::setShadow(CALayer& layer, float opacity, CGFloat radius) {
    // The path is a snapshot of the bounds, so call this after the layer has its size and again
    // when the size changes.
    layer.setShadowPath(CGPath::createWithRect(layer.bounds()));
    layer.setShadowOffset(CGSize{0, 0});
    layer.setShadowColor(UIColor::blackColor()->CGColor());
    layer.setShadowOpacity(opacity);
    layer.setShadowRadius(radius);
}

}  // namespace detail
