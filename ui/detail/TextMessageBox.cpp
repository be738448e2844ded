/*
 * Builds and styles a message box of three nested views. buildTextBox makes and nests the views,
 * then constrains them; styleTextBox works on the same views later and leaves the constraints
 * alone. No height or fixed width is set, so the box takes its size from the label's text plus the
 * insets, up to a width cap. Rounding and shadow sit on different views because a layer that masks
 * to its bounds cuts off its own shadow.
 */
#include "ui/detail/TextMessageBox.h"

#include <map>
#include <string>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"

namespace detail {

TextBoxParts buildTextBox(UINibBuilder& b, UIView& root, const TextBoxFigures& figures) {
    auto outer = b.make<UIView>();
    // Left on, the autoresizing mask would add constraints of its own that conflict with those
    // below.
    outer->setTranslatesAutoresizingMaskIntoConstraints(false);
    outer->setBackgroundColor(UIColor::clearColor());
    auto box = b.make<UIView>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->setBackgroundColor(
        UIColor::colorWithWhite(figures.layoutBoxWhite, figures.layoutBoxAlpha));
    auto label = b.make<UILabel>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(UIFont::systemFontOfSize(figures.fontSize));
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(NSTextAlignment::Center);
    // 0 lifts the line limit, so a long text wraps at the width cap and the box grows taller.
    label->setNumberOfLines(0);
    // Nesting comes before the constraints, because a constraint can only be added to a view that
    // is an ancestor of the items it joins, or one of them.
    root.addSubview(outer);
    outer->addSubview(box);
    box->addSubview(label);

    const std::map<std::string, UIView*> views{{"box", box.get()}, {"label", label.get()}};
    for (const char* format : {"H:|[box]|", "V:|[box]|"})
        outer->addConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    const std::map<std::string, CGFloat> insets{{"side", figures.labelSideInset},
                                                {"end", figures.labelEndInset}};
    // With a side inset of 12 and an end inset of 8, a 100 x 20 label makes a 124 x 36 box.
    for (const char* format : {"H:|-side-[label]-side-|", "V:|-end-[label]-end-|"})
        box->addConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, 0, insets, views));
    // Held in a variable, unlike the constraints after it, because it is returned for the caller
    // to adjust.
    auto centerY = NSLayoutConstraint::constraintWithItem(outer.get(), NSLayoutAttributeCenterY,
                                                          NSLayoutRelationEqual, &root,
                                                          NSLayoutAttributeCenterY, 1, 0);
    root.addConstraint(centerY);
    root.addConstraint(NSLayoutConstraint::constraintWithItem(outer.get(), NSLayoutAttributeCenterX,
                                                              NSLayoutRelationEqual, &root,
                                                              NSLayoutAttributeCenterX, 1, 0));
    // A cap, not a width: in a root 320 wide with a side margin of 40 the outer view is at most
    // 240 wide, and a short text leaves it narrower.
    root.addConstraint(NSLayoutConstraint::constraintWithItem(
        outer.get(), NSLayoutAttributeWidth, NSLayoutRelationLessThanOrEqual, &root,
        NSLayoutAttributeWidth, 1, -2 * figures.sideMargin));
    return {.outer = outer, .box = box, .label = label, .centerY = centerY};
}

void styleTextBox(UIView* outer, UIView* box, UILabel* label, const TextBoxFigures& figures,
                  int64_t theme, bool withShadow) {
    if (box) {
        box->layer()->setCornerRadius(figures.cornerRadius);
        box->layer()->setMasksToBounds(true);
    }
    const CGFloat grey = figures.themeGrey;
    // Any other theme skips the colouring, so colours set by an earlier call stay too. Box and
    // text swap the same two colours between the themes.
    const bool greyBox = theme == figures.greyBoxTheme;
    if (greyBox || theme == figures.whiteBoxTheme) {
        auto greyColour = UIColor::colorWithRed(grey, grey, grey, 1.0);
        auto whiteColour = UIColor::colorWithRed(1.0, 1.0, 1.0, 1.0);
        if (box) box->setBackgroundColor(greyBox ? greyColour : whiteColour);
        if (label) label->setTextColor(greyBox ? whiteColour : greyColour);
    }
    // The outer view's own background is clear, so its shadow follows the box inside it.
    if (withShadow && outer) {
        const auto& layer = outer->layer();
        layer->setShadowColor(UIColor::blackColor()->CGColor());
        layer->setShadowOffset(CGSize{0, 0});
        layer->setShadowOpacity(figures.shadowOpacity);
        layer->setShadowRadius(figures.shadowRadius);
    }
}

}  // namespace detail
