#pragma once

#include <memory>

#include "platform/uikit/UIView.h"

// The circle of a count badge. Its background colour changes only through its hub: a
// colour is applied while isUserChangingBackgroundColor is set (the flag then drops), and
// any other setBackgroundColor is ignored, so a screen restyling its subviews cannot
// recolour the badge.
// Thread: main thread only.
class BadgeCircleView : public UIView {
public:
    using UIView::UIView;

    bool isUserChangingBackgroundColor = false;

    void setBackgroundColor(std::shared_ptr<UIColor> color) override;
};
