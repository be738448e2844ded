#pragma once

#include <memory>

#include "platform/uikit/UIButton.h"

// A round check box: a white check mark on a dim disc with a white ring while unchecked,
// on a full disc of selectedColor while checked. A tap toggles it; every time it becomes
// checked (by a tap or from code) it bounces from 0.6 of its size.
// Thread: main thread only.
class QVCheckBox : public UIButton {
public:
    // The accent blue RGB (105, 145, 172).
    static std::shared_ptr<UIColor> accentBlue();

    // Unchecked, filling with the accent blue.
    explicit QVCheckBox(const CGRect& frame = CGRectZero);
    // A null colour fills with the accent blue.
    QVCheckBox(const CGRect& frame, std::shared_ptr<UIColor> selectedColor, bool checked);

    bool isChecked() const { return isChecked_; }
    void setIsChecked(bool checked);
    const std::shared_ptr<UIColor>& selectedColor() const { return selectedColor_; }
    void setSelectedColor(std::shared_ptr<UIColor> color) { selectedColor_ = std::move(color); }

    void awakeFromNib() override;

private:
    void commonInitWithColor(std::shared_ptr<UIColor> color, bool checked);
    void onTapButton();

    bool isChecked_ = false;
    std::shared_ptr<UIColor> selectedColor_;
};
