#pragma once

#include <memory>

#include "platform/graphics/CGGeometry.h"

class UIView;

// UIView(QVLayoutKit): frame shortcuts and placing operations. "Frame" is the view's frame
// in its superview.
//
// The three placing operations that add a subview carry their whole selector in their
// names: inside a view's own members the view's addSubview would hide free functions of
// that name.
// Thread: main thread only.

// The frame's width, height, minimum x and minimum y; right is x + width, bottom y + height.
CGFloat jWidth(const UIView& view);
CGFloat jHeight(const UIView& view);
CGFloat left(const UIView& view);
CGFloat top(const UIView& view);
CGFloat right(const UIView& view);
CGFloat bottom(const UIView& view);

// Shifts the view back by x and y: the frame's origin becomes (x0 - x, y0 - y), its size
// kept. It does not place the origin at (x, y).
void moveToX(UIView& view, CGFloat x, CGFloat y);

// Centres the view left to right (top to bottom) in its superview's frame width (height),
// moved by offset; the rest of the frame kept. Without a superview nothing changes.
void setCenterXAlignment(UIView& view, CGFloat offset);
void setCenterYAlignment(UIView& view, CGFloat offset);

// Where sub goes inside view: x = (centreX ? (view width - sub width) / 2 : 0) + left,
// y = (centreY ? (view height - sub height) / 2 : 0) + top, with sub's own size (widths and
// heights of the frames).
CGRect frameOfSubview(const UIView& view, const UIView& sub, bool centerY, bool centerX,
                      CGFloat left, CGFloat top);
// addSubview:centerY:centerX:left:top: sets sub's frame to frameOfSubview of the same
// arguments and adds it to view.
void addSubviewCenterYCenterXLeftTop(UIView& view, std::shared_ptr<UIView> sub, bool centerY,
                                     bool centerX, CGFloat left, CGFloat top);
// addSubview:centerY:right:top: places sub `right` points from view's right edge, at
// y = (centreY ? (view height - sub height) / 2 : 0) + top, size kept, and adds it.
void addSubviewCenterYRightTop(UIView& view, std::shared_ptr<UIView> sub, bool centerY,
                               CGFloat right, CGFloat top);
// addSubview:centerY:atLeftOfSubview:margin: places sub so that it ends margin points left
// of other (x = other's x - margin - sub width), at y = centreY ? (view height - sub
// height) / 2 : 0, size kept, and adds it.
void addSubviewCenterYAtLeftOfSubviewMargin(UIView& view, std::shared_ptr<UIView> sub, bool centerY,
                                            const UIView& other, CGFloat margin);
