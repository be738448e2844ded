/*
 * Turns text and key presses into UIKeyInput calls on the keyboard's current input. That input is
 * looked up anew for each key, because handling one key may end the editing or move it elsewhere.
 */
#include "platform/uikit/KeyboardDriver.h"

#include <algorithm>
#include <string>

#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UITextInput.h"

namespace {

UIKeyInput* target() { return dynamic_cast<UIKeyInput*>(UIKeyboard::input()); }

// Bytes of the UTF-8 sequence starting with lead (1 for a stray byte).
size_t sequenceLength(unsigned char lead) {
    // A lead byte of 0xC3 gives 2; continuation bytes and values from 0xF8 up give 1, so typing
    // always advances.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

bool KeyboardDriver::typeText(std::string_view text) {
    assertMainThread();
    size_t i = 0;
    while (i < text.size()) {
        const size_t n =
            std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view character = text.substr(i, n);
        i += n;
        if (character == "\n") {
            // A refused return stops the typing; characters before it stay inserted.
            if (!pressReturn()) return false;
            continue;
        }
        UIKeyInput* input = target();
        if (!input) return false;
        input->insertText(character);
    }
    return true;
}

bool KeyboardDriver::pressReturn() {
    assertMainThread();
    UIKeyInput* input = target();
    if (!input) return false;
    // Inputs without UITextInputTraits skip this check.
    if (auto* traits = dynamic_cast<UITextInputTraits*>(input);
        traits && traits->enablesReturnKeyAutomatically() && !input->hasText())
        return false;
    input->insertText("\n");
    return true;
}

bool KeyboardDriver::pressDelete(int times) {
    assertMainThread();
    // With times at 0 or below, no input is looked up and the answer is true.
    for (int k = 0; k < times; ++k) {
        UIKeyInput* input = target();
        if (!input) return false;
        input->deleteBackward();
    }
    return true;
}
