#pragma once

#include <memory>
#include <string_view>

#include "platform/uikit/UITextField.h"

class UIColor;

// The platform text field with a placeholder in a colour of the caller's choice, centred
// vertically, and a switch that forbids the edit menu.
//
// Placeholder: without a colour (the default) the platform draws it. With one, the
// placeholder text is drawn in that colour in the field's font into the placeholder
// rectangle; from system 7 on its top is (rect height - text height) / 2 rounded up,
// taken as it is rather than added to the rectangle's y; before 7 it is the rectangle's
// top.
// Edit menu: with forbiddenCopy, every action question hides the shared menu (without
// animation) and answers false, so a long press shows no menu.
// Thread: main thread only.
class VZSDKTextField : public UITextField {
public:
    explicit VZSDKTextField(const CGRect& frame = CGRectZero) : UITextField(frame) {}

    const std::shared_ptr<UIColor>& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(std::shared_ptr<UIColor> color);
    bool forbiddenCopy() const { return forbiddenCopy_; }
    void setForbiddenCopy(bool forbidden) { forbiddenCopy_ = forbidden; }

    void drawPlaceholderInRect(const CGRect& rect) override;
    bool canPerformAction(std::string_view action, const void* sender) const override;

private:
    std::shared_ptr<UIColor> placeholderColor_;
    bool forbiddenCopy_ = false;
};
