/*
 * Lays a table on its side: a 100 x 300 rectangle at (0, 0) gives d = 100 and the frame (-100,
 * 100, 300, 100), which has the same centre, before the turn.
 */
#include "ui/RotatedTableView.h"

#include <numbers>

void RotatedTableView::setRotatedFrame(const CGRect& frame) {
    const CGFloat d = (frame.size.height - frame.size.width) / 2;
    setFrame(
        CGRect::make(frame.origin.x - d, frame.origin.y + d, frame.size.height, frame.size.width));
    setTransform(CGAffineTransform::makeRotation(-std::numbers::pi / 2));
}
