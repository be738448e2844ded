/*
 * Draws a check box whose ground and ring follow one flag. Construction, waking from a layout
 * file, taps and code all change that flag through setIsChecked, which repaints the box.
 */
#include "ui/QVCheckBox.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "ui/QVAnimationManager.h"

std::shared_ptr<UIColor> QVCheckBox::accentBlue() {
    return UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1);
}

QVCheckBox::QVCheckBox(const CGRect& frame) : QVCheckBox(frame, accentBlue(), false) {}

QVCheckBox::QVCheckBox(const CGRect& frame, std::shared_ptr<UIColor> selectedColor, bool checked)
    : UIButton(frame) {
    commonInitWithColor(std::move(selectedColor), checked);
    // The tap target is added once here: a box woken from a layout file was made by this
    // constructor too.
    addTarget(this, &QVCheckBox::onTapButton, UIControlEventTouchUpInside);
}

void QVCheckBox::awakeFromNib() {
    UIButton::awakeFromNib();
    // Waking puts the box back to unchecked and accent blue, whatever colour or state it had
    // before.
    commonInitWithColor(accentBlue(), false);
}

void QVCheckBox::commonInitWithColor(std::shared_ptr<UIColor> color, bool checked) {
    setImage(UIImage::imageNamed("checkmark-line-60-white"), UIControlStateNormal);
    setBackgroundColor(nullptr);
    selectedColor_ = color ? std::move(color) : accentBlue();
    setIsChecked(checked);
    // Half the width rounds a square frame to a disc: 60 points wide gives radius 30.
    layer()->setCornerRadius(frame().size.width / 2);
}

void QVCheckBox::onTapButton() { setIsChecked(!isChecked_); }

void QVCheckBox::setIsChecked(bool checked) {
    // There is no early return for an unchanged flag: a new box is already false and still needs
    // its unchecked look painted here.
    isChecked_ = checked;
    if (checked) {
        setBackgroundColor(selectedColor_);
        layer()->setBorderWidth(0);
        QVAnimationManager::bouncingView(*this, 0.6);
    } else {
        setBackgroundColor(UIColor::colorWithWhite(0, 0.1));
        layer()->setBorderColor(UIColor::whiteColor()->CGColor());
        layer()->setBorderWidth(1);
    }
}
