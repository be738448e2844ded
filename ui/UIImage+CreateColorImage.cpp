/*
 * Paints one colour over a bitmap context and returns the picture; at scale 1.0 a size of 10 x 4
 * gives 10 x 4 pixels on any screen.
 */
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "ui/UIImage+CreateColorImage.h"

std::shared_ptr<UIImage> imageWithColor(const UIColor& color, CGSize size) {
    UIGraphics::beginImageContextWithOptions(size, false, 1.0);
    std::shared_ptr<UIImage> image;
    // Without a context, image stays null and is returned so.
    if (auto context = UIGraphics::getCurrentContext()) {
        context->setFillColorWithColor(color.CGColor());
        context->fillRect(CGRect::make(0, 0, size.width, size.height));
        image = UIGraphics::getImageFromCurrentImageContext();
    }
    UIGraphics::endImageContext();
    return image;
}
