#pragma once

#include <string_view>

// Presses keys of the simulated keyboard (UIKeyboard.h), as a finger on its keys would:
// tests type with it, and the window shell turns key presses into the same calls. Keys go to
// the input the keyboard is up for, through UIKeyInput, one character at a time, so the
// input's delegate hears every change.
// Thread: main thread.
class KeyboardDriver {
public:
    // Types the text character by character; "\n" presses the return key. Stops, answering
    // false, when the keyboard is not up for an input (before or while typing: a return may
    // end the editing).
    static bool typeText(std::string_view text);
    // The return key; false when the keyboard is not up, or when the input asks for text
    // before it enables the return key (enablesReturnKeyAutomatically) and has none.
    static bool pressReturn();
    // The delete key, times times; false when the keyboard is not up.
    static bool pressDelete(int times = 1);
};
