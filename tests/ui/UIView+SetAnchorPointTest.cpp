/*
 * Checks that moving a view's anchor point leaves its frame where it was, with or without a
 * transform, and that later transforms then work about the new anchor. The first test moves the
 * anchor to a corner and back to the middle.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/UIView.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/UIView+SetAnchorPoint.h"

namespace {

class UIViewSetAnchorPointTest : public UIKitTest {};

// Rotation brings in sines and cosines, so frames are compared within a tiny tolerance instead of
// exactly.
void expectRectNear(const CGRect& a, const CGRect& b) {
    EXPECT_NEAR(a.origin.x, b.origin.x, 1e-9);
    EXPECT_NEAR(a.origin.y, b.origin.y, 1e-9);
    EXPECT_NEAR(a.size.width, b.size.width, 1e-9);
    EXPECT_NEAR(a.size.height, b.size.height, 1e-9);
}

}  // namespace

TEST_F(UIViewSetAnchorPointTest, MovesTheAnchorWithoutMovingTheView) {
    struct Case {
        const char* name;
        CGAffineTransform transform;
    };
    const Case cases[] = {
        {"untransformed", CGAffineTransformIdentity},
        {"scaled", CGAffineTransform::makeScale(2, 0.5)},
        {"turned", CGAffineTransform::makeRotation(M_PI / 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_shared<UIView>(CGRect::make(0, 0, 320, 480));
        auto view = std::make_shared<UIView>(CGRect::make(40, 60, 100, 50));
        parent->addSubview(view);
        view->setTransform(c.transform);
        // Taken after the transform, so it is the transformed frame that both anchor changes must
        // preserve.
        const CGRect frame = view->frame();

        setAnchorPoint({0, 0}, *view);
        EXPECT_EQ(view->layer()->anchorPoint(), (CGPoint{0, 0}));
        expectRectNear(view->frame(), frame);

        setViewAnchorPointToDefault(*view);
        EXPECT_EQ(view->layer()->anchorPoint(), (CGPoint{0.5, 0.5}));
        expectRectNear(view->frame(), frame);
    }
}

TEST_F(UIViewSetAnchorPointTest, AnchorAtTheCornerTurnsTheViewAboutIt) {
    auto view = std::make_shared<UIView>(CGRect::make(40, 60, 100, 50));
    setAnchorPoint({0, 0}, *view);
    EXPECT_EQ(view->center(), (CGPoint{40, 60}));
    // Growth now goes right and down only, from (40, 60). About the default middle anchor, the
    // same scale would put the origin at (-10, 35).
    view->setTransform(CGAffineTransform::makeScale(2, 2));
    expectRectNear(view->frame(), CGRect::make(40, 60, 200, 100));
}
