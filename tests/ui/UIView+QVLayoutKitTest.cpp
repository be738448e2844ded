// Groups: frame shortcuts; shifting back; centring in the superview; where subviews go
// (frameOfSubview and the three adding operations).
#include <gtest/gtest.h>

#include "platform/uikit/UIView.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/UIView+QVLayoutKit.h"

namespace {

std::shared_ptr<UIView> viewAt(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return std::make_shared<UIView>(CGRect::make(x, y, w, h));
}

class UIViewQVLayoutKitTest : public UIKitTest {};

}  // namespace

TEST_F(UIViewQVLayoutKitTest, FrameShortcutsReadTheFrame) {
    auto view = viewAt(10, 20, 30, 40);
    // The scale works about the centre, (25, 40): the width doubles to 60, so the left edge moves
    // to 25 - 30 = -5 and the right to 55, while the vertical edges stay.
    view->setTransform(CGAffineTransform::makeScale(2, 1));  // the frame, not the bounds
    EXPECT_EQ(jWidth(*view), 60);
    EXPECT_EQ(jHeight(*view), 40);
    EXPECT_EQ(left(*view), -5);
    EXPECT_EQ(top(*view), 20);
    EXPECT_EQ(right(*view), 55);
    EXPECT_EQ(bottom(*view), 60);
}

TEST_F(UIViewQVLayoutKitTest, MoveToXShiftsTheViewBack) {
    auto view = viewAt(100, 100, 30, 40);
    // The arguments are distances to subtract, not a target: 100 - 10 = 90 and 100 - 5 = 95. The
    // next call starts from that result, and its negative distance moves the view right again.
    moveToX(*view, 10, 5);
    EXPECT_EQ(view->frame(), CGRect::make(90, 95, 30, 40));
    moveToX(*view, -10, 0);
    EXPECT_EQ(view->frame(), CGRect::make(100, 95, 30, 40));
}

TEST_F(UIViewQVLayoutKitTest, CentresInTheSuperviewWithAnOffset) {
    auto parent = viewAt(7, 9, 200, 100);
    auto view = viewAt(3, 4, 50, 20);
    setCenterXAlignment(*view, 5);
    setCenterYAlignment(*view, 5);
    EXPECT_EQ(view->frame(), CGRect::make(3, 4, 50, 20)) << "no superview: nothing changes";
    parent->addSubview(view);
    // (200 - 50) / 2 + 5 = 80. The parent's own origin, (7, 9), does not enter, because the frame
    // is in the parent's coordinates; y stays as it was.
    setCenterXAlignment(*view, 5);
    EXPECT_EQ(view->frame(), CGRect::make(80, 4, 50, 20));
    // (100 - 20) / 2 - 3 = 37, with x kept from the call before.
    setCenterYAlignment(*view, -3);
    EXPECT_EQ(view->frame(), CGRect::make(80, 37, 50, 20));
}

TEST_F(UIViewQVLayoutKitTest, PlacesSubviews) {
    auto bar = viewAt(0, 100, 320, 40);
    struct Case {
        const char* name;
        bool centerY, centerX;
        CGFloat left, top;
        CGRect frame;
    };
    // On a centred axis, left or top is an offset from the centred position; otherwise it is the
    // position itself. So left 4 gives x 4, or (320 - 20) / 2 + 4 = 154 when centred, and top 6
    // gives y 6, or (40 - 10) / 2 + 6 = 21.
    const Case cases[] = {
        {.name = "neither",
         .centerY = false,
         .centerX = false,
         .left = 4,
         .top = 6,
         .frame = CGRect::make(4, 6, 20, 10)},
        {.name = "centre x",
         .centerY = false,
         .centerX = true,
         .left = 4,
         .top = 6,
         .frame = CGRect::make(154, 6, 20, 10)},
        {.name = "centre y",
         .centerY = true,
         .centerX = false,
         .left = 4,
         .top = 6,
         .frame = CGRect::make(4, 21, 20, 10)},
        {.name = "both",
         .centerY = true,
         .centerX = true,
         .left = 0,
         .top = 0,
         .frame = CGRect::make(150, 15, 20, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The odd starting origin shows that only the subview's size counts towards its place.
        auto sub = viewAt(99, 99, 20, 10);
        EXPECT_EQ(frameOfSubview(*bar, *sub, c.centerY, c.centerX, c.left, c.top), c.frame);
        EXPECT_EQ(sub->frame(), CGRect::make(99, 99, 20, 10)) << "asking places nothing";
        addSubviewCenterYCenterXLeftTop(*bar, sub, c.centerY, c.centerX, c.left, c.top);
        EXPECT_EQ(sub->frame(), c.frame);
        EXPECT_EQ(sub->superviewPointer(), bar.get());
    }

    // A 40-point button centred in the 40-point bar, 10 points from its right edge.
    auto button = viewAt(0, 0, 40, 40);
    // x is 320 - 40 - 10 = 270, measured from the bar's right edge.
    addSubviewCenterYRightTop(*bar, button, true, 10, 0);
    EXPECT_EQ(button->frame(), CGRect::make(270, 0, 40, 40));
    auto small = viewAt(0, 0, 20, 20);
    // Centred with a top of 3, y is (40 - 20) / 2 + 3 = 13.
    addSubviewCenterYRightTop(*bar, small, true, 0, 3);
    EXPECT_EQ(small->frame(), CGRect::make(300, 13, 20, 20));
    auto top = viewAt(0, 50, 20, 20);
    // Without centring, y is the top argument, 3, and the view's earlier 50 is dropped.
    addSubviewCenterYRightTop(*bar, top, false, 0, 3);
    EXPECT_EQ(top->frame(), CGRect::make(300, 3, 20, 20));

    // Left of the button, 5 points apart.
    auto label = viewAt(0, 0, 30, 16);
    // The button must already have its place, since x is counted from its left edge: 270 - 5 - 30
    // = 235. Centring gives y (40 - 16) / 2 = 12.
    addSubviewCenterYAtLeftOfSubviewMargin(*bar, label, true, *button, 5);
    EXPECT_EQ(label->frame(), CGRect::make(235, 12, 30, 16));
    auto unaligned = viewAt(0, 30, 30, 16);
    // Without centring the view goes to the bar's top edge, whatever its earlier y.
    addSubviewCenterYAtLeftOfSubviewMargin(*bar, unaligned, false, *button, 5);
    EXPECT_EQ(unaligned->frame(), CGRect::make(235, 0, 30, 16));
    // Four from the loop and five added after it.
    EXPECT_EQ(bar->subviews().size(), 9u);
}
