#pragma once

#include "platform/uikit/UITableView.h"

// A table turned a quarter turn anticlockwise, so that its rows run from left to right
// (the card pager shows one card per page this way, with paging on). setRotatedFrame
// places it over a wanted on-screen rectangle; call it once, while the transform is still
// the identity. The three stored settings are for the owner; the table does not read them.
// Thread: main thread only.
class RotatedTableView : public UITableView {
public:
    using UITableView::UITableView;

    // Frames the table with width and height exchanged about the rectangle's centre, then
    // turns it by -pi/2: the turned table covers the rectangle, its first row at the left.
    void setRotatedFrame(const CGRect& frame);

    bool ios8hasRotated() const { return ios8hasRotated_; }
    void setIos8hasRotated(bool rotated) { ios8hasRotated_ = rotated; }
    bool isIos8() const { return isIos8_; }
    void setIsIos8(bool value) { isIos8_ = value; }
    const CGRect& defaultIos8RotatedFrame() const { return defaultIos8RotatedFrame_; }
    void setDefaultIos8RotatedFrame(const CGRect& frame) { defaultIos8RotatedFrame_ = frame; }

private:
    bool ios8hasRotated_ = false;
    bool isIos8_ = false;
    CGRect defaultIos8RotatedFrame_{};
};
