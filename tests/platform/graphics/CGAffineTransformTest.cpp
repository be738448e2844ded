// Groups: order of concatenation and of the translate/scale/rotate steps;
// inversion (round trips, singular transforms); applying to rectangles.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/graphics/CGAffineTransform.h"

namespace {
// Checks 2D transforms mostly by where they send chosen points, compared through this helper
// within 1e-9 because rotations round. The points and factors are picked so that a wrong order of
// steps gives a different result. Exact comparison is kept for results without rotation.
void expectPointNear(CGPoint a, CGPoint b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}
}  // namespace

TEST(CGAffineTransformTest, ConcatAppliesTheReceiverFirst) {
    const auto translate = CGAffineTransform::makeTranslation(10, 0);
    const auto scale = CGAffineTransform::makeScale(2, 3);
    // (1, 1): translated then scaled -> (22, 3); scaled then translated -> (12, 3).
    expectPointNear(translate.concat(scale).apply(CGPoint{1, 1}), {22, 3});
    expectPointNear(scale.concat(translate).apply(CGPoint{1, 1}), {12, 3});
    // translate() puts the new step first: scale, then the translation applies after it.
    expectPointNear(translate.scale(2, 3).apply(CGPoint{1, 1}), {12, 3});
    // The rotation applies first: (1, 0) goes to (0, 1), then moves to (5, 6). The opposite order
    // would end at (-5, 6), so x tells them apart.
    expectPointNear(
        CGAffineTransformIdentity.translate(5, 5).rotate(std::numbers::pi / 2).apply(CGPoint{1, 0}),
        {5, 6});
    // A quarter turn takes +x to +y.
    expectPointNear(CGAffineTransform::makeRotation(std::numbers::pi / 2).apply(CGPoint{1, 0}),
                    {0, 1});
}

TEST(CGAffineTransformTest, InvertUndoesAndSingularComesBackUnchanged) {
    const struct {
        const char* name;
        CGAffineTransform t;
    } cases[] = {
        {"translation", CGAffineTransform::makeTranslation(-3, 7)},
        {"scale", CGAffineTransform::makeScale(0.5, 4)},
        {"rotation and shift", CGAffineTransform::makeRotation(0.7).translate(2, -9)},
        {"shear", CGAffineTransform::make(1, 0.3, -0.8, 1, 4, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An assertion, because invert() hands a singular transform back unchanged and the round
        // trips below would then mean nothing.
        ASSERT_TRUE(c.t.isInvertible());
        const CGPoint p{3.5, -1.25};
        expectPointNear(c.t.invert().apply(c.t.apply(p)), p);
        const CGAffineTransform round = c.t.concat(c.t.invert());
        EXPECT_NEAR(round.a, 1, 1e-12);
        EXPECT_NEAR(round.d, 1, 1e-12);
        EXPECT_NEAR(round.tx, 0, 1e-12);
    }
    // All x values collapse to 0, so no inverse exists. Callers must ask isInvertible(): getting
    // the same transform back is no proof of failure, as a mirror is its own inverse.
    const auto singular = CGAffineTransform::makeScale(0, 2);
    EXPECT_FALSE(singular.isInvertible());
    EXPECT_EQ(singular.invert(), singular);
    EXPECT_TRUE(CGAffineTransformIdentity.isIdentity());
}

TEST(CGAffineTransformTest, AppliedToRectGivesTheBoundingBox) {
    const CGRect r = CGRect::make(0, 0, 10, 20);
    // The x range 0 to 10 maps to 0 to -10; the result is given with a positive width from its new
    // minimum, -10.
    EXPECT_EQ(CGAffineTransform::makeScale(-1, 2).apply(r), CGRect::make(-10, 0, 10, 40));
    const CGRect turned = CGAffineTransform::makeRotation(std::numbers::pi / 2).apply(r);
    // The turn sends (x, y) to (-y, x), so the corner (10, 20) lands on (-20, 10) and width and
    // height change places.
    EXPECT_NEAR(turned.minX(), -20, 1e-9);
    EXPECT_NEAR(turned.width(), 20, 1e-9);
    EXPECT_NEAR(turned.height(), 10, 1e-9);
}
