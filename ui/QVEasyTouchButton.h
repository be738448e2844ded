#pragma once

#include "platform/uikit/UIButton.h"

// A button whose touch area reaches broadenOffset points beyond each side of its frame
// (small buttons get 10).
// Thread: main thread only.
class QVEasyTouchButton : public UIButton {
public:
    using UIButton::UIButton;

    double broadenOffset() const { return broadenOffset_; }
    void setBroadenOffset(double offset) { broadenOffset_ = offset; }

    // Inside the frame's size grown by broadenOffset on every side, in the button's own
    // coordinates; nothing else counts.
    bool pointInside(CGPoint point, const UIEvent* event) const override;

private:
    double broadenOffset_ = 0;
};
