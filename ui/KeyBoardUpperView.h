#pragma once

#include "platform/uikit/UIView.h"

struct NSNotification;

// A view (an input bar) that rides on top of the keyboard while it shows and drops back to
// the bottom of its superview when it goes, moving with the keyboard's own duration and
// curve. With shouldHide it is hidden while the keyboard is away. The keyboard's frame is
// taken in screen coordinates, so the superview should cover the screen from its top.
// It follows the keyboard notifications of every sender and stops when destroyed.
// Thread: main thread only.
class KeyBoardUpperView : public UIView {
public:
    explicit KeyBoardUpperView(const CGRect& frame = CGRectZero);
    ~KeyBoardUpperView() override;

    bool shouldHide() const { return shouldHide_; }
    // Stores the flag and hides or shows the view by it.
    void setShouldHide(bool hide);

    void keyBoardWillShow(const NSNotification& notification);
    void keyBoardWillHide(const NSNotification& notification);

private:
    bool shouldHide_ = false;
};
