#pragma once

#include <memory>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIView.h"

// A 40-point bar across the bottom of the screen with a down-arrow button at its right end,
// used as the keyboard's accessory view to dismiss the keyboard.
// Thread: main thread only.
class KeyBoardArrowView : public UIView {
public:
    using UIView::UIView;

    // grey: the grey arrow, else the blue one; the button calls action on touch-up inside.
    static std::shared_ptr<KeyBoardArrowView> keyboardArrowViewWithColor(bool grey,
                                                                         UIControl::Action action);
    template <class T>
    static std::shared_ptr<KeyBoardArrowView> keyboardArrowViewWithColor(
        bool grey, const std::shared_ptr<T>& target, void (T::*selector)()) {
        std::weak_ptr<T> weak = target;
        return keyboardArrowViewWithColor(grey, [weak, selector](UIControl&, const UIEvent*) {
            if (auto t = weak.lock()) ((*t).*selector)();
        });
    }
};
