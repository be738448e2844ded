#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIView.h"

class NSLayoutConstraint;
class UILabel;
class UIWindow;

// The application's toast: a short line of text in a small rounded box over the whole
// window, shown for as long as its caller says and then faded out in 0.25 s.
//
// A toast comes from the layout file "QVTextNotificationView": a root view as large as the
// window (the toast itself, letting touches through to the screen beneath), an outer view
// centred in it that carries the shadow, the rounded box inside it, and the message label
// in the box. The box's centre is the first item of centerYCons, so a positive constant
// moves the box down.
//
// Callers make one toast per message, show it and forget it: the window keeps it while it
// is shown and the delayed removal keeps it until it has faded. Two toasts shown at once
// overlap, the later on top; a removed toast is not shown again.
// Thread: main thread only; time from the kit's clock.
class QVTextNotificationView : public UIView {
public:
    static constexpr NSTimeInterval kFadeDuration = 0.25;
    // Box offsets of the two placed positions: its centre this far below the window's top
    // (position 1), or above the window's bottom (position 2).
    static constexpr CGFloat kTopPositionOffset = 100;
    static constexpr CGFloat kBottomPositionOffset = 200;
    // The least room between the box and the keyboard's top while the keyboard is up.
    static constexpr CGFloat kKeyboardGap = 8;

    // A bare toast without outlets; the layout file makes the real ones.
    explicit QVTextNotificationView(const CGRect& frame = CGRectZero);

    // Loads the layout file and readies its toast: the position and the message are kept,
    // the box gets corner radius 3 and clips, theme 0 makes it 74/255 grey with white text
    // and theme 1 white with 74/255 grey text (any other theme keeps the layout's colours),
    // and withShadow gives the outer view a black shadow (offset 0, opacity 0.5, radius 3).
    // Never null: without a usable layout file the toast is bare and shows nothing.
    static std::shared_ptr<QVTextNotificationView> initWithMessage(const std::string& message,
                                                                   int64_t theme, int64_t position,
                                                                   bool withShadow);

    // Covers the window (frame := its bounds), places the box by position (1: centre at
    // kTopPositionOffset from the top, 2: kBottomPositionOffset above the bottom, any other:
    // as the layout has it, centred), adds the toast on top of the window and calls remove
    // after duration seconds (a delayed perform on the main run loop). A null window shows
    // nothing. While the keyboard is up the box stays kKeyboardGap above it, so no toast
    // hides behind the keys.
    void showInWindow(const std::shared_ptr<UIWindow>& window, NSTimeInterval duration);
    // The same, with the box centred in area (the window's coordinates) instead: the free
    // part of a screen the caller names, so that the toast covers none of its form.
    void showInWindow(const std::shared_ptr<UIWindow>& window, NSTimeInterval duration,
                      const CGRect& area);

    // Fades the toast out in kFadeDuration seconds and then takes it off its superview.
    void remove();

    // Outlets, filled by the layout file (not owned: the view tree holds them).
    std::weak_ptr<UIView> outterView;
    std::weak_ptr<UIView> innerView;
    std::weak_ptr<UILabel> messageLabel;
    std::weak_ptr<NSLayoutConstraint> centerYCons;  // box centre Y = root centre Y + constant
    // 0 centred, 1 near the top, 2 near the bottom (see showInWindow).
    int64_t position = 0;

private:
    // Shows the toast with the box's centre at constant from the window's middle, raised
    // above the keyboard where it would reach it.
    void showWithCentre(const std::shared_ptr<UIWindow>& window, NSTimeInterval duration,
                        CGFloat constant);
};
