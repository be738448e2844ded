#pragma once

#include <memory>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIView.h"

// One straight segment of a line drawing, as the line-art refresh controls show it: every
// bar has the frame of the whole drawing and draws its segment there; the controls then
// move, turn, shrink and fade each bar separately through its transform and alpha. The bar
// knows only its segment, its pivot (the segment's middle, once setupWithFrame has run)
// and its own random sideways offset.
//
// Thread: main thread only.
class BarItem : public UIView {
public:
    // A bar of the drawing area frame with the segment from start to end (in the area's
    // coordinates), stroked in colour lineWidth points wide; its background is clear.
    BarItem(const CGRect& frame, CGPoint startPoint, CGPoint endPoint,
            std::shared_ptr<UIColor> color, CGFloat lineWidth);

    CGPoint startPoint() const { return startPoint_; }
    void setStartPoint(CGPoint point) { startPoint_ = point; }
    CGPoint endPoint() const { return endPoint_; }
    void setEndPoint(CGPoint point) { endPoint_ = point; }
    // The segment's middle, fixed when the bar is made.
    CGPoint middlePoint() const { return middlePoint_; }
    void setMiddlePoint(CGPoint point) { middlePoint_ = point; }
    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat width) { lineWidth_ = width; }
    const std::shared_ptr<UIColor>& color() const { return color_; }
    void setColor(std::shared_ptr<UIColor> color) { color_ = std::move(color); }
    // The sideways scatter offset; 0 until the first scatter.
    CGFloat translationX() const { return translationX_; }
    void setTranslationX(CGFloat x) { translationX_ = x; }

    // Makes the segment's middle the point every later transform turns and scales about,
    // leaving the drawing where it is. The rectangle is not used (the controls pass their
    // frame). An area of zero width (height) takes the middle of that axis.
    void setupWithFrame(const CGRect& rect);
    // Draws a new sideways offset (an even number from -randomness to randomness - 2, or 0
    // for a randomness below 1) and replaces the whole transform by the translation
    // (offset, -dropHeight): the segment hangs dropHeight above its place.
    void setHorizontalRandomness(int randomness, CGFloat dropHeight);

    void drawRect(const CGRect& rect) override;

private:
    CGPoint startPoint_;
    CGPoint endPoint_;
    CGPoint middlePoint_;
    CGFloat lineWidth_;
    std::shared_ptr<UIColor> color_;
    CGFloat translationX_ = 0;
};
