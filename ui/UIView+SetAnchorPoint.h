#pragma once

#include "platform/graphics/CGGeometry.h"

class UIView;

// UIView(SetAnchorPoint): moving a view's anchor point (the unit point of its bounds that
// its transform turns and scales about, and that its centre names) without moving the view.

// Sets the layer's anchor point, then moves the view's centre back by as much as its
// frame's origin moved, so that the frame stays where it was.
void setAnchorPoint(CGPoint anchor, UIView& view);
// The same with the default anchor, the middle (0.5, 0.5).
void setViewAnchorPointToDefault(UIView& view);
