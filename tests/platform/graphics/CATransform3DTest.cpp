// Groups: agreement with the 2D transform; order of concatenation; inversion;
// affine conversion and the identity test.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/graphics/CATransform3D.h"

namespace {
// Builds transforms from known angles, offsets and scales and compares them by field, by mapped
// point or as whole matrices. Whole-matrix checks come through this helper, which reads sixteen
// consecutive CGFloats from m11, so the type must keep its elements adjacent with m11 first. A
// mismatch reports its zero-based index and the loop goes on. The tests share no state.
void expectNear(const CATransform3D& a, const CATransform3D& b) {
    const CGFloat* x = &a.m11;
    const CGFloat* y = &b.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(x[i], y[i], 1e-9) << "element " << i;
}
}  // namespace

TEST(CATransform3DTest, ZRotationMatchesTheAffineRotation) {
    const CATransform3D r = CATransform3D::makeRotation(std::numbers::pi / 2, 0, 0, 1);
    // The cosine of a quarter turn comes out near 6e-17 in doubles, hence the tolerance. Points
    // are row vectors: (1, 0) maps to (m11, m12), which is (0, 1).
    EXPECT_NEAR(r.m11, 0, 1e-12);
    EXPECT_NEAR(r.m12, 1, 1e-12);
    EXPECT_NEAR(r.m21, -1, 1e-12);
    EXPECT_TRUE(r.isAffine());
    const CGAffineTransform a = r.affineTransform();
    const CGPoint p = a.apply(CGPoint{1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    // A non-unit axis is normalised; a zero axis gives the identity.
    expectNear(CATransform3D::makeRotation(0.3, 0, 0, 5),
               CATransform3D::makeRotation(0.3, 0, 0, 1));
    EXPECT_TRUE(CATransform3D::makeRotation(1, 0, 0, 0).isIdentity());
    // Turning about x mixes y with z, which a 2D transform cannot hold.
    EXPECT_FALSE(CATransform3D::makeRotation(0.5, 1, 0, 0).isAffine());
}

TEST(CATransform3DTest, ConcatAndStepsFollowThePlatformOrder) {
    const auto t = CATransform3D::makeTranslation(10, 20, 0);
    const auto s = CATransform3D::makeScale(2, 2, 1);
    // Translation first, then scale: the translation is scaled too.
    const CGPoint p = t.concat(s).apply(CGPoint{1, 1});
    // (1 + 10) * 2 = 22 and (1 + 20) * 2 = 42; scaling first would give (12, 22).
    EXPECT_DOUBLE_EQ(p.x, 22);
    EXPECT_DOUBLE_EQ(p.y, 42);
    // scale() on a translated transform scales before translating.
    expectNear(t.scale(2, 2, 1), s.concat(t));
    // The same steps agree with the 2D transform.
    const CGAffineTransform a = CGAffineTransformIdentity.translate(3, 4).rotate(0.4).scale(2, 0.5);
    expectNear(CATransform3DIdentity.translate(3, 4, 0).rotate(0.4, 0, 0, 1).scale(2, 0.5, 1),
               CATransform3D::makeAffineTransform(a));
}

TEST(CATransform3DTest, InvertRoundTripsAndSingularComesBackUnchanged) {
    const CATransform3D cases[] = {
        CATransform3D::makeTranslation(1, -2, 3),
        CATransform3D::makeRotation(0.8, 1, 1, 0).scale(2, 3, 4),
        [] {
            CATransform3D p = CATransform3DIdentity;
            // The later rotation goes in front of the perspective and spreads it into m14 too, so
            // this case needs a full 4x4 inverse.
            p.m34 = -1.0 / 500;  // perspective
            return p.rotate(0.5, 0, 1, 0);
        }(),
    };
    for (const auto& t : cases) {
        // This check is needed beside the next one: an invert() that merely returned its input
        // would pass the double inversion.
        expectNear(t.concat(t.invert()), CATransform3DIdentity);
        expectNear(t.invert().invert(), t);
    }
    const auto flat = CATransform3D::makeScale(1, 0, 1);
    EXPECT_EQ(flat.determinant(), 0);
    EXPECT_EQ(flat.invert(), flat);
}

TEST(CATransform3DTest, AffineConversionKeepsTheTwoDimensionalPart) {
    const CGAffineTransform a = CGAffineTransform::make(1, 2, 3, 4, 5, 6);
    const CATransform3D t = CATransform3D::makeAffineTransform(a);
    EXPECT_TRUE(t.isAffine());
    EXPECT_EQ(t.affineTransform(), a);
    EXPECT_EQ(t.m41, 5);
    EXPECT_EQ(t.m42, 6);
    EXPECT_TRUE(CATransform3DIdentity.isIdentity());
    EXPECT_FALSE(t.isIdentity());
}
