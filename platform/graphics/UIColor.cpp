/*
 * Wraps a Core Graphics style colour, made either as grey (white, alpha) or as RGB (red, green,
 * blue, alpha), and reads it back. The number of components tells the two apart, so the choice of
 * factory decides what getWhite() answers later. The named colours build a new object at each
 * call.
 */
#include "platform/graphics/UIColor.h"

std::shared_ptr<UIColor> UIColor::colorWithRed(CGFloat red, CGFloat green, CGFloat blue,
                                               CGFloat alpha) {
    return std::make_shared<UIColor>(::CGColor::createGenericRGB(red, green, blue, alpha));
}

std::shared_ptr<UIColor> UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
    return std::make_shared<UIColor>(::CGColor::createGenericGray(white, alpha));
}

std::shared_ptr<UIColor> UIColor::colorWithCGColor(std::shared_ptr<::CGColor> color) {
    if (!color) return nullptr;
    return std::make_shared<UIColor>(std::move(color));
}

std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhite(0, 1); }
std::shared_ptr<UIColor> UIColor::darkGrayColor() { return colorWithWhite(1.0 / 3, 1); }
std::shared_ptr<UIColor> UIColor::lightGrayColor() { return colorWithWhite(2.0 / 3, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhite(1, 1); }
std::shared_ptr<UIColor> UIColor::grayColor() { return colorWithWhite(0.5, 1); }
std::shared_ptr<UIColor> UIColor::redColor() { return colorWithRed(1, 0, 0, 1); }
std::shared_ptr<UIColor> UIColor::greenColor() { return colorWithRed(0, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::blueColor() { return colorWithRed(0, 0, 1, 1); }
std::shared_ptr<UIColor> UIColor::cyanColor() { return colorWithRed(0, 1, 1, 1); }
std::shared_ptr<UIColor> UIColor::yellowColor() { return colorWithRed(1, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::magentaColor() { return colorWithRed(1, 0, 1, 1); }
std::shared_ptr<UIColor> UIColor::orangeColor() { return colorWithRed(1, 0.5, 0, 1); }
std::shared_ptr<UIColor> UIColor::purpleColor() { return colorWithRed(0.5, 0, 0.5, 1); }
std::shared_ptr<UIColor> UIColor::brownColor() { return colorWithRed(0.6, 0.4, 0.2, 1); }
// Transparent black in grey form, so getWhite() succeeds on it.
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhite(0, 0); }

bool UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
    const auto& c = color_->components();
    // Two components mean white and alpha; otherwise the first three are read as red, green and
    // blue. Grey repeats its white, so darkGrayColor() gives 1/3 three times and alpha 1.
    const bool grey = c.size() == 2;
    if (red) *red = c[0];
    if (green) *green = grey ? c[0] : c[1];
    if (blue) *blue = grey ? c[0] : c[2];
    if (alpha) *alpha = c.back();
    return true;
}

bool UIColor::getWhite(CGFloat* white, CGFloat* alpha) const {
    const auto& c = color_->components();
    // Goes by the form, not the shade: colorWithRed(0.5, 0.5, 0.5, 1) fails here though it looks
    // grey, and the outputs are left untouched.
    if (c.size() != 2) return false;
    if (white) *white = c[0];
    if (alpha) *alpha = c[1];
    return true;
}

std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(CGFloat alpha) const {
    // This colour stays as it was; the new alpha goes to a copy.
    return std::make_shared<UIColor>(color_->createCopyWithAlpha(alpha));
}
