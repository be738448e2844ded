#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UITextInput.h"
#include "platform/uikit/UIView.h"

namespace detail {

// One key of the simulated keyboard: a rounded key cap with its label, darker while a
// finger is on it; lifting the finger on it calls onPress. Its accessibility label is its
// label, so scripts find it by text like any view.
class KeyboardKeyView : public UIView {
public:
    enum class Look { Character, Function, Prominent };
    KeyboardKeyView(std::string label, Look look);

    const std::string& label() const { return label_; }
    void setLabel(std::string label);
    // A disabled key is drawn with a faded label and ignores touches.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::function<void()> onPress;

    void drawRect(const CGRect& rect) override;
    void touchesBegan(const UITouchSet& touches, const UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent* event) override;

private:
    void setPressed(bool pressed);

    std::string label_;
    Look look_;
    bool enabled_ = true;
    bool pressed_ = false;
};

// The key area of the simulated keyboard (UIKeyboard.h), laid out as a phone's for the
// input's keyboard type:
//  - letters: three rows of letter keys (shift makes the next letter a capital), delete,
//    then the space bar and the return key, labelled by the input's return key type in the
//    device's language ("换行", "完成", "发送", "下一项", "搜索" ...) and blue when it names
//    an action; the e-mail and URL keyboards add their "@" or "/" and "." beside the space;
//  - number, phone and decimal pads: digits in four rows with delete (and "+" or ".").
// Keys type through KeyboardDriver, as the window shell's keys do. While the input asks for
// text before it enables the return key and has none, the return key is off.
class KeyboardKeysView : public UIView {
public:
    KeyboardKeysView();

    // Lays the keys out anew for an input's keyboard type and return key type.
    void configure(UIKeyboardType type, UIReturnKeyType returnKey);
    // Turns the return key on or off as the input (the one the keys type into) now asks:
    // after configure, and after its text changed.
    void refreshReturnKey(UIResponder* input);
    // The return key's label for the type, in the device's language.
    static std::string returnKeyTitle(UIReturnKeyType type);

    // The keys, in rows from the top.
    const std::vector<std::vector<std::shared_ptr<KeyboardKeyView>>>& rows() const { return rows_; }
    const std::shared_ptr<KeyboardKeyView>& returnKey() const { return returnKey_; }

    void layoutSubviews() override;

private:
    void addRow(std::vector<std::shared_ptr<KeyboardKeyView>> row);
    std::shared_ptr<KeyboardKeyView> characterKey(const std::string& character);
    void shiftPressed();

    std::vector<std::vector<std::shared_ptr<KeyboardKeyView>>> rows_;
    std::shared_ptr<KeyboardKeyView> returnKey_;
    bool numberPad_ = false;
    bool shifted_ = false;
};

}  // namespace detail
