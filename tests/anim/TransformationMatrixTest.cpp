// Groups: matrix operations against the kit's own transforms; splitting into components
// (the identity, a mirror) and building back (a table of matrices, both ways of building
// the rotation); matrices that cannot be split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "anim/TransformationMatrix.h"

namespace {

using WebCore::DecomposedTransform;
using WebCore::TransformationMatrix;
using Rotation = TransformationMatrix::Rotation;

// Checks a 4 x 4 matrix class that can be split into scale, skew, rotation, translation and
// perspective and built again from them. The kit's own transforms supply the expected values for
// single operations. For splitting, a matrix goes through decompose into a set of components and
// through recompose into a second matrix, which must equal the first once that is divided by its
// m44. A failed split has to leave usable components too, namely those of the identity.
constexpr double kPi = std::numbers::pi;

// Rows and columns count from 1, as in the kit's field names, so a failure labelled m34 is the
// field m34. The tolerance is absolute, and all sixteen elements are checked even after one has
// failed.
void expectNear(const TransformationMatrix& a, const TransformationMatrix& b, double tolerance) {
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c) EXPECT_NEAR(a.m(r, c), b.m(r, c), tolerance) << "m" << r << c;
}

// A transform with the given elements changed from the identity.
CATransform3D withElements(
    std::initializer_list<std::pair<CGFloat CATransform3D::*, CGFloat>> changes) {
    CATransform3D t;
    // Each pair names a field through a member pointer, so a test lists only the elements that
    // differ from the identity.
    for (const auto& [field, value] : changes) t.*field = value;
    return t;
}

TEST(TransformationMatrixTest, OperationsMatchTheKitsTransforms) {
    const CATransform3D base = CATransform3D::makeScale(2, 3, 4).translate(5, 6, 7);
    TransformationMatrix m(base);
    // rotate3d takes the axis first and then degrees, while the kit takes radians first, hence 40
    // * kPi / 180. Each operation works on a fresh copy, so m still equals base for the checks
    // further down. Since base both scales and moves, an operation applied on the wrong side would
    // give other numbers.
    expectNear(TransformationMatrix(m).rotate3d(1, 2, 3, 40),
               TransformationMatrix(base.rotate(40 * kPi / 180, 1, 2, 3)), 1e-12);
    expectNear(TransformationMatrix(m).rotate3d(0, 0, 1, 30),
               TransformationMatrix(base.rotate(kPi / 6, 0, 0, 1)), 1e-12);
    expectNear(TransformationMatrix(m).translate3d(1, -2, 3),
               TransformationMatrix(base.translate(1, -2, 3)), 1e-12);
    expectNear(TransformationMatrix(m).scale3d(0.5, 2, -1),
               TransformationMatrix(base.scale(0.5, 2, -1)), 1e-12);
    EXPECT_EQ(TransformationMatrix(m).rotate3d(0, 0, 0, 90), m);  // no axis, no turn

    const CATransform3D other = CATransform3D::makeRotation(0.3, 1, 1, 0);
    // The operand of multiply goes in front: m.multiply(other) equals other.concat(base), not
    // base.concat(other).
    expectNear(TransformationMatrix(m).multiply(TransformationMatrix(other)),
               TransformationMatrix(other.concat(base)), 1e-12);

    // The scales give 2 * 3 * 4 = 24, and the translation does not change it.
    EXPECT_NEAR(m.determinant(), base.determinant(), 1e-9);
    TransformationMatrix inverse;
    ASSERT_TRUE(m.inverse(inverse));
    expectNear(inverse, TransformationMatrix(base.invert()), 1e-12);
    // Below 1e-8 the inverse is refused and the output left alone.
    TransformationMatrix tiny(CATransform3D::makeScale(1e-3, 1e-3, 1e-3));
    // The determinant of tiny is 1e-3 cubed, 1e-9, which is under the limit. The output starts as
    // a translation so that a reset to zeros or to the identity would be noticed.
    TransformationMatrix untouched(CATransform3D::makeTranslation(1, 2, 3));
    EXPECT_FALSE(tiny.inverse(untouched));
    EXPECT_EQ(untouched, TransformationMatrix(CATransform3D::makeTranslation(1, 2, 3)));

    EXPECT_TRUE(TransformationMatrix().isIdentity());
    EXPECT_FALSE(m.isIdentity());
    // Single-precision rounding on the way out.
    const CATransform3D out =
        TransformationMatrix(withElements({{&CATransform3D::m41, 0.1}})).toCATransform3D();
    // 0.1f widened to double is not the double 0.1, so the exact comparison holds only if the
    // value has passed through single precision.
    EXPECT_EQ(out.m41, static_cast<double>(0.1f));
}

TEST(TransformationMatrixTest, IdentitySplitsIntoNeutralComponents) {
    DecomposedTransform d;
    d.scaleX = 7;  // overwritten
    ASSERT_TRUE(TransformationMatrix().decompose(d));
    using D = DecomposedTransform;
    const std::pair<const char*, double> fields[] = {
        {"scaleX", d.scaleX},
        {"scaleY", d.scaleY},
        {"scaleZ", d.scaleZ},
        {"skewXY", d.skewXY},
        {"skewXZ", d.skewXZ},
        {"skewYZ", d.skewYZ},
        {"rotationX", d.rotationX},
        {"rotationY", d.rotationY},
        {"rotationZ", d.rotationZ},
        {"quaternionX", d.quaternionX},
        {"quaternionY", d.quaternionY},
        {"quaternionZ", d.quaternionZ},
        {"quaternionW", d.quaternionW},
        {"translationX", d.translationX},
        {"translationY", d.translationY},
        {"translationZ", d.translationZ},
        {"perspectiveX", d.perspectiveX},
        {"perspectiveY", d.perspectiveY},
        {"perspectiveZ", d.perspectiveZ},
        {"perspectiveW", d.perspectiveW},
    };
    // Names of the components that are 1 when nothing is transformed; the table's other fields
    // must be exactly 0.
    const std::string ones[] = {"scaleX", "scaleY", "scaleZ", "quaternionW", "perspectiveW"};
    for (const auto& [name, value] : fields) {
        const bool one = std::find(std::begin(ones), std::end(ones), name) != std::end(ones);
        EXPECT_EQ(value, one ? 1 : 0) << name;
    }
    // The table above lists 20 doubles. A field added to the structure stops the build here, a
    // reminder to extend the table and the list of ones.
    static_assert(sizeof(D) == 20 * sizeof(double));
}

TEST(TransformationMatrixTest, MirrorSplitsWithThreeNegativeScales) {
    DecomposedTransform d;
    // The mirror makes the determinant negative, which no rotation can express, so the split turns
    // the signs of all three scales: 2, 1, 1 become -2, -1, -1. What remains is a half turn about
    // x, and the two together give back the single mirrored axis.
    ASSERT_TRUE(TransformationMatrix(CATransform3D::makeScale(-2, 1, 1)).decompose(d));
    EXPECT_DOUBLE_EQ(d.scaleX, -2);
    EXPECT_DOUBLE_EQ(d.scaleY, -1);
    EXPECT_DOUBLE_EQ(d.scaleZ, -1);
    TransformationMatrix rebuilt;
    rebuilt.recompose(d, Rotation::Quaternion);
    expectNear(rebuilt, TransformationMatrix(CATransform3D::makeScale(-2, 1, 1)), 1e-12);
}

TEST(TransformationMatrixTest, SplittingThenBuildingGivesTheMatrixBack) {
    const CATransform3D perspective = withElements({{&CATransform3D::m34, -1.0 / 500}});
    const CATransform3D skewed = withElements(
        {{&CATransform3D::m21, 0.5}, {&CATransform3D::m31, -0.25}, {&CATransform3D::m32, 0.3}});
    struct Case {
        const char* name;
        CATransform3D transform;
    };
    // The half turn is an edge case for quaternions: its w, the cosine of half the angle, is zero.
    // The turns about x, y and z together check that the angles are put back in the order in which
    // they were taken out.
    const Case cases[] = {
        {"translation", CATransform3D::makeTranslation(10, -20, 5)},
        {"rotation about z", CATransform3D::makeRotation(kPi / 6, 0, 0, 1)},
        {"rotation about x", CATransform3D::makeRotation(0.7, 1, 0, 0)},
        {"rotation about y", CATransform3D::makeRotation(-0.9, 0, 1, 0)},
        {"rotations about x, y and z",
         CATransform3D::makeRotation(0.4, 1, 0, 0).rotate(-0.3, 0, 1, 0).rotate(1.1, 0, 0, 1)},
        {"rotation about a slanted axis", CATransform3D::makeRotation(2.5, 1, -2, 0.5)},
        {"half turn", CATransform3D::makeRotation(kPi, 0, 0, 1)},
        {"scale", CATransform3D::makeScale(2, 0.5, 3)},
        {"skew", skewed},
        {"perspective", perspective},
        {"everything", CATransform3D::makeScale(1.5, 2, 1)
                           .concat(skewed)
                           .concat(CATransform3D::makeRotation(0.5, 1, 1, 0))
                           .concat(CATransform3D::makeTranslation(30, 40, -5))
                           .concat(perspective)},
    };
    for (const Case& c : cases) {
        // The split yields both a quaternion and three angles, and each must rebuild the matrix
        // without the other.
        for (Rotation rotation : {Rotation::Quaternion, Rotation::EulerAngles}) {
            SCOPED_TRACE(std::string(c.name) +
                         (rotation == Rotation::Quaternion ? ", quaternion" : ", angles"));
            const TransformationMatrix original(c.transform);
            DecomposedTransform d;
            ASSERT_TRUE(original.decompose(d));
            TransformationMatrix rebuilt;
            rebuilt.recompose(d, rotation);
            // The split works on the matrix divided by m44: the same transform.
            TransformationMatrix normalized = original;
            // This matters for the case "everything": moving by -5 in z before the perspective
            // gives m44 = 1 + (-5)(-1/500) = 1.01. In the other cases m44 is 1 and the division
            // changes nothing.
            for (int r = 1; r <= 4; ++r)
                for (int col = 1; col <= 4; ++col) normalized.m(r, col) /= original.m(4, 4);
            expectNear(rebuilt, normalized, 1e-6);
        }
    }
}

TEST(TransformationMatrixTest, MatricesThatCannotBeSplitGiveTheIdentitysComponents) {
    // All sixteen elements have to be given, because a default transform is the identity.
    const CATransform3D zero{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const CATransform3D tiny = CATransform3D::makeScale(1e-3, 1e-3, 1e-3);
    struct Case {
        const char* name;
        CATransform3D transform;
    };
    // The first has m44 = 0, so it cannot be divided by it. The second has a determinant of 0. The
    // third has m44 = 1, but its perspective calls for the inverse of a part with determinant
    // 1e-9, which inverse refuses.
    const Case cases[] = {
        {"all zero (no layer)", zero},
        {"flattened", CATransform3D::makeScale(1, 1, 0)},
        {"perspective over a part too small to invert",
         tiny.concat(withElements({{&CATransform3D::m34, 0.01}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecomposedTransform d;
        // Were the components left alone on failure, this 99 would show up as a translation in the
        // rebuilt matrix. That matrix starts as a translation as well, so recompose must replace
        // all of it.
        d.translationX = 99;
        EXPECT_FALSE(TransformationMatrix(c.transform).decompose(d));
        TransformationMatrix rebuilt(CATransform3D::makeTranslation(5, 5, 5));
        rebuilt.recompose(d, Rotation::Quaternion);
        EXPECT_TRUE(rebuilt.isIdentity());
    }
    // The same small part without a perspective needs no inverse and splits.
    DecomposedTransform d;
    EXPECT_TRUE(TransformationMatrix(tiny).decompose(d));
    EXPECT_NEAR(d.scaleX, 1e-3, 1e-15);
}

}  // namespace
