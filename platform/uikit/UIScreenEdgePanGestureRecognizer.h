#pragma once

#include "platform/uikit/UIGeometry.h"
#include "platform/uikit/UIPanGestureRecognizer.h"

// A pan that starts at an edge of the window (the back swipe): the touch must go down
// within kEdgeWidth points of one of the chosen edges, and the first movement past the
// hysteresis must lead away from that edge more than along it; otherwise it fails.
class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
public:
    static constexpr double kEdgeWidth = 20;

    unsigned edges() const { return edges_; }
    void setEdges(unsigned edges) { edges_ = edges; }

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

protected:
    Decision decideBegin(CGPoint translation) const override;

private:
    unsigned edges_ = UIRectEdgeNone;
    unsigned startEdges_ = UIRectEdgeNone;  // the chosen edges the touch began at
};
