#pragma once

#include <memory>

#include "platform/graphics/CGColor.h"

// A colour as the toolkit hands it around: a grey or RGB CGColor with alpha.
// Immutable and shared (hold it by shared_ptr); safe to use from any thread.
class UIColor {
public:
    static std::shared_ptr<UIColor> colorWithRed(CGFloat red, CGFloat green, CGFloat blue,
                                                 CGFloat alpha);
    static std::shared_ptr<UIColor> colorWithWhite(CGFloat white, CGFloat alpha);
    // nullptr for a null colour.
    static std::shared_ptr<UIColor> colorWithCGColor(std::shared_ptr<::CGColor> color);

    // Named colours with the platform's values: black, dark grey (1/3), light grey
    // (2/3), white, grey (1/2) and clear are grey colours; the rest are RGB.
    static std::shared_ptr<UIColor> blackColor();
    static std::shared_ptr<UIColor> darkGrayColor();
    static std::shared_ptr<UIColor> lightGrayColor();
    static std::shared_ptr<UIColor> whiteColor();
    static std::shared_ptr<UIColor> grayColor();
    static std::shared_ptr<UIColor> redColor();
    static std::shared_ptr<UIColor> greenColor();
    static std::shared_ptr<UIColor> blueColor();
    static std::shared_ptr<UIColor> cyanColor();
    static std::shared_ptr<UIColor> yellowColor();
    static std::shared_ptr<UIColor> magentaColor();
    static std::shared_ptr<UIColor> orangeColor();
    static std::shared_ptr<UIColor> purpleColor();
    static std::shared_ptr<UIColor> brownColor();
    static std::shared_ptr<UIColor> clearColor();

    const std::shared_ptr<::CGColor>& CGColor() const { return color_; }

    // Red, green, blue and alpha; grey colours give their grey in all three. Any
    // out-parameter may be null. Always succeeds for the colours this kit makes.
    bool getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
    // White and alpha; false (outputs untouched) for an RGB colour, as the platform
    // does not convert RGB to grey here.
    bool getWhite(CGFloat* white, CGFloat* alpha) const;
    std::shared_ptr<UIColor> colorWithAlphaComponent(CGFloat alpha) const;

    bool isEqual(const UIColor& other) const { return color_->isEqual(*other.color_); }

    explicit UIColor(std::shared_ptr<::CGColor> color) : color_(std::move(color)) {}

private:
    std::shared_ptr<::CGColor> color_;
};
