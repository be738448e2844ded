// Groups: arc direction in y-up paths and in the toolkit's y-down paths; tangent
// arcs; bounding boxes; hit testing with both fill rules.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIBezierPath.h"

namespace {
constexpr CGFloat kPi = std::numbers::pi;

void expectRectNear(const CGRect& a, const CGRect& b) {
    EXPECT_NEAR(a.minX(), b.minX(), 1e-6);
    EXPECT_NEAR(a.minY(), b.minY(), 1e-6);
    EXPECT_NEAR(a.width(), b.width(), 1e-6);
    EXPECT_NEAR(a.height(), b.height(), 1e-6);
}
}  // namespace

TEST(CGPathTest, ArcsTurnByDirection) {
    const struct {
        const char* name;
        bool clockwise;
        CGRect bounds;
    } cases[] = {
        {"counter-clockwise: the short quarter", false, CGRect::make(0, 0, 10, 10)},
        {"clockwise: the long way round", true, CGRect::make(-10, -10, 20, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGPath path;
        path.addArc({0, 0}, 10, 0, kPi / 2, c.clockwise);
        expectRectNear(path.pathBoundingBox(), c.bounds);
        EXPECT_NEAR(path.currentPoint()->x, 0, 1e-9);
        EXPECT_NEAR(path.currentPoint()->y, 10, 1e-9);
    }
    // In the toolkit's y-down space, clockwise from 0 to pi/2 is the short quarter.
    auto arc = UIBezierPath::bezierPathWithArcCenter({0, 0}, 10, 0, kPi / 2, true);
    expectRectNear(arc->bounds(), CGRect::make(0, 0, 10, 10));
    // A full turn and more is one circle.
    CGPath circle;
    circle.addArc({5, 5}, 5, 0, 7 * kPi, false);
    expectRectNear(circle.pathBoundingBox(), CGRect::make(0, 0, 10, 10));
}

TEST(CGPathTest, TangentArcMeetsBothLines) {
    CGPath path;
    path.moveToPoint({0, 0});
    path.addArcToPoint({10, 0}, {10, 10}, 5);
    ASSERT_GE(path.elements().size(), 3u);
    EXPECT_EQ(path.elements()[1].type, kCGPathElementAddLineToPoint);
    EXPECT_NEAR(path.elements()[1].points[0].x, 5, 1e-9);  // first tangent point
    EXPECT_NEAR(path.currentPoint()->x, 10, 1e-9);         // second tangent point
    EXPECT_NEAR(path.currentPoint()->y, 5, 1e-9);
    // Collinear points give a plain line to the corner.
    CGPath straight;
    straight.moveToPoint({0, 0});
    straight.addArcToPoint({5, 0}, {10, 0}, 3);
    EXPECT_EQ(straight.elements().back().type, kCGPathElementAddLineToPoint);
    EXPECT_EQ(*straight.currentPoint(), (CGPoint{5, 0}));
}

TEST(CGPathTest, BoundingBoxesWithAndWithoutControlPoints) {
    CGPath path;
    path.moveToPoint({0, 0});
    path.addCurveToPoint({0, 20}, {10, 20}, {10, 0});
    expectRectNear(path.boundingBox(), CGRect::make(0, 0, 10, 20));
    expectRectNear(path.pathBoundingBox(), CGRect::make(0, 0, 10, 15));  // peak at 3/4 of 20
    EXPECT_TRUE(CGPath().boundingBox().isNull());
    const CGAffineTransform shift = CGAffineTransform::makeTranslation(100, 0);
    expectRectNear(
        CGPath::createWithEllipseInRect(CGRect::make(0, 0, 4, 2), &shift)->pathBoundingBox(),
        CGRect::make(100, 0, 4, 2));
}

TEST(CGPathTest, ContainsPointByFillRule) {
    CGPath nested;
    nested.addRect(CGRect::make(0, 0, 30, 30));
    nested.addRect(CGRect::make(10, 10, 10, 10));  // same direction
    EXPECT_TRUE(nested.containsPoint({15, 15}, false));
    EXPECT_FALSE(nested.containsPoint({15, 15}, true));
    EXPECT_TRUE(nested.containsPoint({5, 5}, true));
    EXPECT_FALSE(nested.containsPoint({35, 5}, false));

    auto rounded = UIBezierPath::bezierPathWithRoundedRect(CGRect::make(0, 0, 40, 40), 10);
    EXPECT_TRUE(rounded->containsPoint({20, 1}));
    EXPECT_FALSE(rounded->containsPoint({1, 1}));  // corner cut away
    auto corners = UIBezierPath::bezierPathWithRoundedRect(CGRect::make(0, 0, 40, 40),
                                                           UIRectCornerTopLeft, {10, 10});
    EXPECT_FALSE(corners->containsPoint({1, 1}));
    EXPECT_TRUE(corners->containsPoint({39, 39}));  // square corner kept
}
