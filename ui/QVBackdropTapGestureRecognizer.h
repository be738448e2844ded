#pragma once

#include "platform/uikit/UITapGestureRecognizer.h"

// The tap that closes a full-screen panel (the new-book and profile panels) when the user
// taps beside its controls. It is a plain single tap, except that it fails at once for a
// touch that lands on a control of its view or inside one (a text field, a button, and any
// view within them), so such a tap reaches the control: a tap in a text field focuses it
// instead of closing the panel and throwing its input away.
// Thread: main thread only.
class QVBackdropTapGestureRecognizer : public UITapGestureRecognizer {
public:
    ~QVBackdropTapGestureRecognizer() override;

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

    // Whether the touch landed on a control, or within one, below the recognizer's view.
    bool landsOnControl(const UITouch& touch) const;
};
