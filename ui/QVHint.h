#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/uikit/UIView.h"

class UIButton;
class UILabel;
class UIWindow;

// A full-screen coaching overlay: black at alpha 0.6 over the window, a few lines of white
// text in a square as wide as the overlay and centred in it, and a small "知道了" button
// 60 points above the bottom that fades the overlay away. Touches elsewhere on the overlay
// do nothing. The screens decide themselves whether a hint was already shown.
//
// One shared overlay serves every hint: made on the first showInWindow with the main
// screen's bounds and kept for the rest of the process. States: hidden -> fading in ->
// shown -> fading out (isDoHiding) -> hidden. A show during the fade-out cuts it short and
// clears isDoHiding, so the overlay can always be dismissed again; a fade-out whose show has
// not been followed by a newer one always ends with the overlay off screen.
// Thread: main thread only; time from the kit's clock.
class QVHint : public UIView {
public:
    static constexpr NSTimeInterval kFadeDuration = 0.25;
    static constexpr CGFloat kButtonWidth = 72;
    static constexpr CGFloat kButtonHeight = 32;
    static constexpr CGFloat kButtonBottomMargin = 60;

    // Builds the overlay for the frame: the label at (0, (H - W) / 2, W, W) and the button
    // at ((W - 72) / 2, H - 92, 72, 32).
    explicit QVHint(const CGRect& frame);

    // Shows the shared overlay with the text in the window: it is moved there (never
    // duplicated), starts at alpha 0 and fades in over kFadeDuration. Answers the overlay.
    static std::shared_ptr<QVHint> showInWindow(const std::shared_ptr<UIWindow>& window,
                                                const std::string& text);

    // Fades the overlay out over kFadeDuration and takes it off its superview; ignored while
    // a fade-out runs.
    void hide();
    bool isDoHiding() const { return isDoHiding_; }

    std::shared_ptr<UILabel> centerLabel;
    std::shared_ptr<UIButton> knowButton;

private:
    void show(const std::shared_ptr<UIWindow>& window, const std::string& text);

    bool isDoHiding_ = false;
    uint64_t showings_ = 0;  // counts shows, so a fade-out knows whether a newer show came
};
