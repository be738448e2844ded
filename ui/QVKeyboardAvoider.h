#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/graphics/CGGeometry.h"

class UIView;
class UIResponder;

// Keeps the field the user types in, and what completes it, above the keyboard, as a phone's
// forms do. While the keyboard shows, the content view's bounds move down by lift(), so its
// subviews go up as in a scrolled list, just far enough; when the keyboard goes they come
// back. Every move follows the keyboard's duration and curve.
//
// A form is the list of its rows in the order the user goes through them: its fields, then
// the control that completes it (the button that sends it, or the hint that names the key
// that does). For the focused field the kept area is that field and the rows after it:
//  (1) the field down to the completing control, when that fits between the top limit and
//      the keyboard (kGap from each);
//  (2) else the field and as many of the rows right after it as fit whole (the return key
//      moves the focus on to them, and the content moves again then);
//  (3) the field itself stays whole below the top limit even when it alone does not fit;
//  (4) the content moves up no further than the kept area needs, and never down.
// A focused input in none of the forms, or no keyboard, leaves the content at rest.
//
// It follows the keyboard's will-show and will-hide notifications and the start of editing
// in a text field or text view: focus moving between fields while the keyboard stays up
// posts no will-show. The content's bounds origin is zero at rest.
// Life: owned by its screen; stops listening when destroyed; holds the content and the rows
// weakly. Thread: main thread only.
class QVKeyboardAvoider {
public:
    // Room kept between the kept area and the keyboard, and between it and the top limit.
    static constexpr CGFloat kGap = 8;

    // content: the view whose subviews move. topLimit: the highest the kept area may go, in
    // the window's coordinates (under a navigation bar, its bottom).
    QVKeyboardAvoider(const std::shared_ptr<UIView>& content, CGFloat topLimit);
    ~QVKeyboardAvoider();
    QVKeyboardAvoider(const QVKeyboardAvoider&) = delete;
    QVKeyboardAvoider& operator=(const QVKeyboardAvoider&) = delete;

    // Adds a form: its rows (views within the content), fields first, the completing control
    // last. A row is matched to the focused input when it is the input or holds it.
    void addForm(const std::vector<std::shared_ptr<UIView>>& rows);

    // How far the content is moved up now (where it goes, while it moves).
    CGFloat lift() const { return lift_; }

    // The lift the content takes with the keyboard at keyboard (screen coordinates; empty:
    // down) and input focused.
    CGFloat liftFor(const UIResponder* input, const CGRect& keyboard) const;

private:
    void follow(const UIResponder* input, const CGRect& keyboard, NSTimeInterval duration,
                unsigned curveOptions);
    void moveTo(CGFloat lift, NSTimeInterval duration, unsigned curveOptions);

    std::weak_ptr<UIView> content_;
    CGFloat topLimit_;
    std::vector<std::vector<std::weak_ptr<UIView>>> forms_;
    CGFloat lift_ = 0;
};
