// Groups: frame setters; positions on screen through scrolled scroll views and up to
// a given view; expanded rectangles; tree walks; snapshots.
#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewController.h"
#include "sdk/vozo/ui/UIView+VZTSizes.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

class VZTSizesTest : public VirtualTimeTest {};

}  // namespace

TEST_F(VZTSizesTest, SettersKeepTheOtherFrameValues) {
    struct Case {
        const char* name;
        std::function<void(UIView&)> set;
        CGRect expected;
    };
    // Right and bottom move the view and keep its size: right 100 less width 30 gives x 70, bottom
    // 100 less height 40 gives y 60. A centre of 0 puts half the size on the negative side: x -15,
    // y -20.
    const Case cases[] = {
        {.name = "left",
         .set = [](UIView& v) { setWbsdkLeft(v, 1); },
         .expected = CGRect::make(1, 20, 30, 40)},
        {.name = "top",
         .set = [](UIView& v) { setWbsdkTop(v, 2); },
         .expected = CGRect::make(10, 2, 30, 40)},
        {.name = "right moves",
         .set = [](UIView& v) { setWbsdkRight(v, 100); },
         .expected = CGRect::make(70, 20, 30, 40)},
        {.name = "bottom moves",
         .set = [](UIView& v) { setWbsdkBottom(v, 100); },
         .expected = CGRect::make(10, 60, 30, 40)},
        {.name = "center x",
         .set = [](UIView& v) { setWbsdkCenterX(v, 0); },
         .expected = CGRect::make(-15, 20, 30, 40)},
        {.name = "center y",
         .set = [](UIView& v) { setWbsdkCenterY(v, 0); },
         .expected = CGRect::make(10, -20, 30, 40)},
        {.name = "width",
         .set = [](UIView& v) { setWbsdkWidth(v, 5); },
         .expected = CGRect::make(10, 20, 5, 40)},
        {.name = "height",
         .set = [](UIView& v) { setWbsdkHeight(v, 6); },
         .expected = CGRect::make(10, 20, 30, 6)},
        {.name = "origin",
         .set =
             [](UIView& v) {
                 setWbsdkOrigin(v, {7, 8});
             },
         .expected = CGRect::make(7, 8, 30, 40)},
        {.name = "size",
         .set =
             [](UIView& v) {
                 setWbsdkSize(v, {9, 9});
             },
         .expected = CGRect::make(10, 20, 9, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for every case, so that no setter sees what the case before it left behind.
        UIView view(CGRect::make(10, 20, 30, 40));
        c.set(view);
        EXPECT_EQ(view.frame(), c.expected);
    }
    UIView view(CGRect::make(10, 20, 30, 40));
    // The getters derive from origin and size: 10 + 30, 20 + 40, 10 + 30 / 2 and 20 + 40 / 2.
    EXPECT_EQ(vzsdkRight(view), 40);
    EXPECT_EQ(vzsdkBottom(view), 60);
    EXPECT_EQ(vzsdkCenterX(view), 25);
    EXPECT_EQ(vzsdkCenterY(view), 40);
}

TEST_F(VZTSizesTest, ScreenPositionsInAScrolledScrollView) {
    // The root's origin is not zero, so the sums below show whether a function counts it: x comes
    // to 25 with it and 20 without.
    auto root = std::make_shared<UIView>(CGRect::make(5, 10, 375, 667));
    auto scroll = std::make_shared<UIScrollView>(CGRect::make(0, 50, 375, 500));
    scroll->setContentSize({375, 2000});
    auto inner = std::make_shared<UIView>(CGRect::make(20, 300, 100, 40));
    root->addSubview(scroll);
    scroll->addSubview(inner);
    scroll->setContentOffset({0, 100});

    // 10 + 50 + 300: the frame origins up the chain added together, whatever the scroll offset.
    // The next function takes the offset off, 360 - 100 = 260.
    EXPECT_EQ(vzsdkTTScreenY(*inner), 360);
    EXPECT_EQ(vzsdkScreenViewY(*inner), 260);
    EXPECT_EQ(vzsdkScreenViewX(*inner), 25);
    EXPECT_EQ(vzsdkScreenFrame(*inner), CGRect::make(25, 260, 100, 40));
    // The walk stops at the given view and leaves out its origin: 50 + 300 = 350. Given the view
    // itself it adds nothing; given null it runs to the top and counts the root's origin too.
    EXPECT_EQ(vzsdk_offsetFromView(*inner, root.get()), (CGPoint{20, 350}));
    EXPECT_EQ(vzsdk_offsetFromView(*inner, inner.get()), (CGPoint{0, 0}));
    EXPECT_EQ(vzsdk_offsetFromView(*inner, nullptr), (CGPoint{25, 360}));
    // Converted through the scroll view's bounds: the offset counts.
    EXPECT_EQ(vzsdk_convertFrameToWindow(*inner, nullptr), CGRect::make(20, 250, 100, 40));
}

TEST_F(VZTSizesTest, ExpandedRectangles) {
    const CGRect r = CGRect::make(10, 10, 20, 20);
    // Each side moves out by 5, so the origin drops by 5 and the size grows by 10. The other two
    // functions do this on one axis and leave the other as it was.
    EXPECT_EQ(vzsdk_expandedFrameWithOffset(r, 5), CGRect::make(5, 5, 30, 30));
    EXPECT_EQ(vzsdk_expandedFrameWithVerticalOffset(r, 5), CGRect::make(10, 5, 20, 30));
    EXPECT_EQ(vzsdk_expandedFrameWithHorizontalOffset(r, 5), CGRect::make(5, 10, 30, 20));
    // A rectangle without area gives CGRectZero instead of a grown one: width 0 counts as empty
    // though the height is 20, and so does the null rectangle.
    for (const CGRect& empty : {CGRect::make(10, 10, 0, 20), CGRect::null()}) {
        EXPECT_EQ(vzsdk_expandedFrameWithOffset(empty, 5), CGRectZero);
        EXPECT_EQ(vzsdk_expandedFrameWithVerticalOffset(empty, 5), CGRectZero);
        EXPECT_EQ(vzsdk_expandedFrameWithHorizontalOffset(empty, 5), CGRectZero);
    }
}

TEST_F(VZTSizesTest, TreeWalks) {
    auto controller = std::make_shared<UIViewController>();
    const std::shared_ptr<UIView>& root = controller->view();
    auto box = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    auto label = std::make_shared<UILabel>(CGRect::make(0, 0, 50, 20));
    auto second = std::make_shared<UILabel>(CGRect::make(0, 30, 50, 20));
    // label lies two levels down but in the first branch, second one level down in the later
    // branch. A search by levels would meet second first, so this tree tells the two orders apart.
    root->addSubview(box);
    box->addSubview(label);
    root->addSubview(second);

    EXPECT_EQ(vzsdk_descendantOrSelfWithClass<UILabel>(root), label);  // depth first
    EXPECT_EQ(vzsdk_descendantOrSelfWithClass<UIScrollView>(root), nullptr);
    EXPECT_EQ(vzsdk_ancestorOrSelfWithClass<UILabel>(label), label);
    EXPECT_EQ(vzsdk_ancestorOrSelfWithClass<UIScrollView>(label), nullptr);
    EXPECT_EQ(vzsdk_viewController(*label), controller.get());
    EXPECT_EQ(vzsdk_viewController(*root), nullptr);  // walks from the superview
    EXPECT_EQ(vzsdk_viewForAnimation(*root), nullptr);
    // Removal must undo both directions of the link. box is still held by the local pointer, so
    // its superview can be asked afterwards.
    vzsdk_removeAllSubviews(*root);
    EXPECT_TRUE(root->subviews().empty());
    EXPECT_EQ(box->superview(), nullptr);
}

TEST_F(VZTSizesTest, SnapshotSizesAndScales) {
    UIView view(CGRect::make(0, 0, 40, 30));
    view.setBackgroundColor(UIColor::blackColor());
    // Covers the right half, x 20 to 40, in white over black, so that one pixel tells which part
    // of the view an image shows.
    auto sub = std::make_shared<UIView>(CGRect::make(20, 0, 20, 30));
    sub->setBackgroundColor(UIColor::whiteColor());
    view.addSubview(sub);

    const CGFloat screen = UIGraphics::mainScreenScale();
    auto full = vzsdk_imageFromView(view);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), (CGSize{40, 30}));
    EXPECT_EQ(full->scale(), screen);
    EXPECT_EQ(full->CGImage()->width(), static_cast<size_t>(40 * screen));
    auto low = vzsdk_imageFromViewWithLowResolution(view);
    // Half a pixel per point: width 40 gives 20 pixels, whatever the scale of the screen.
    EXPECT_EQ(low->scale(), 0.5);
    EXPECT_EQ(low->CGImage()->width(), 20u);
    // The right half alone: white, though it starts at x 20 in the view.
    auto part = vzsdk_imageFromViewInRect(view, CGRect::make(20, 0, 20, 30));
    EXPECT_EQ(part->size(), (CGSize{20, 30}));
    // The same image position (1, 1) lies beyond x 20 of the view here, and in the black left half
    // in the full picture.
    EXPECT_EQ(part->CGImage()->pixelAt(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(full->CGImage()->pixelAt(1, 1), 0xFF000000u);
    EXPECT_EQ(vzsdk_imageFromViewWithLowResolutionInRect(view, CGRect::make(0, 0, 20, 30))
                  ->CGImage()
                  ->width(),
              10u);

    // Width 0 leaves no pixels to draw, and the result is null rather than an empty image.
    UIView flat(CGRect::make(0, 0, 0, 30));
    EXPECT_EQ(vzsdk_imageFromView(flat), nullptr);
}
