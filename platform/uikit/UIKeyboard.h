#pragma once

#include <memory>

#include "platform/foundation/NSDate.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIView.h"

class UIWindow;

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// User-info keys of the four: the frames as NSValue (CGRect, screen coordinates), the
// duration as a Value (double seconds) and the curve as a Value (UIViewAnimationCurve).
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* UIKeyboardAnimationCurveUserInfoKey =
    "UIKeyboardAnimationCurveUserInfoKey";

// The simulated phone's on-screen keyboard. A text input that becomes the first responder
// brings it up; when the first responder stops being a text input, it goes down.
//
// Look: a window of its own above the app's windows (never the key window), at the bottom
// of the screen: the input's accessory view (if any) over a kHeight-point key area. It
// slides in and out over kAnimationDuration seconds on the kit's clock. The keys are a
// phone's for the input's keyboard type, with its return key labelled as its return key
// type asks in the device's language ("完成", "发送", "下一项" ...); tapping them types as
// the keyboard driver does (detail/KeyboardKeys.h).
// Notifications (object: none): WillShow when it starts to come up, or when another input
// with another accessory height takes it over; DidShow when it is up; WillHide when it
// starts to go; DidHide when it is gone. Each carries the begin and end frames, the
// duration and the curve, so observers can move their views along with it.
// Typing: the keyboard driver (KeyboardDriver.h) types into input(); the window shell
// turns key presses into the same calls.
// State belongs to the running application: a new shared application starts with the
// keyboard down.
// Thread: main thread only.
class UIKeyboard {
public:
    static constexpr CGFloat kHeight = 216;
    static constexpr NSTimeInterval kAnimationDuration = 0.25;
    static constexpr UIViewAnimationCurve kAnimationCurve = UIViewAnimationCurveEaseInOut;

    // From WillShow until WillHide.
    static bool isVisible();
    // Where the keyboard is, or is going, in screen coordinates; zero when it is down.
    static CGRect frame();
    // The responder it types into, or nullptr.
    static UIResponder* input();
    // The keyboard's window while it shows (the accessory view is in it), or nullptr.
    static std::shared_ptr<UIWindow> window();

    // --- For text inputs
    // The input became the first responder: bring the keyboard up for it (or move it to
    // it), with the accessory view over the keys.
    static void attach(UIResponder& input, std::shared_ptr<UIView> accessoryView);
    // The input stopped being the first responder: the keyboard goes down, unless another
    // input takes it over within the current Handover.
    static void detach(UIResponder& input);
    // Held while focus moves between inputs (around becomeFirstResponder), so that the
    // keyboard stays up instead of going down and coming back.
    class Handover {
    public:
        Handover();
        ~Handover();
        Handover(const Handover&) = delete;
        Handover& operator=(const Handover&) = delete;
    };
};
