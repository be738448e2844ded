#pragma once

#include "platform/uikit/UIView.h"

// A container that hands every touch inside it to its first subview, however small that
// subview is (itself when it has none).
// Thread: main thread only.
class HitAreaView : public UIView {
public:
    using UIView::UIView;

    // nullptr for a point outside; else the first subview, or the view itself.
    std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event) override;
};
