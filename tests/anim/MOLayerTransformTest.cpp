// Groups: one component changes and the others stay (scale, translation, rotation, the
// sublayer transform); the zero guards of the scale setters; layers whose matrix cannot be
// split.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "anim/MOLayerTransform.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// Half a turn in radians, so kHalfTurn / 2 is the quarter turn used below.
constexpr double kHalfTurn = std::numbers::pi;

// GoogleTest builds a new fixture for each test, so no matrix leaks from one test to the next. The
// quarter-turn test relies on a new layer starting with the identity.
class MOLayerTransformTest : public UIKitTest {
protected:
    std::shared_ptr<CALayer> layer_ = CALayer::layer();
};

TEST_F(MOLayerTransformTest, ScalingKeepsTheTranslation) {
    layer_->setTransform(CATransform3D::makeTranslation(10, 20, 0));
    MOLayerSetScaleX(layer_.get(), 2);
    // Scale comes first in the product, so the offset is not scaled with it: m41 stays 10. With
    // the factors swapped it would be 2 * 10 = 20.
    EXPECT_EQ(layer_->transform(),
              CATransform3D::makeScale(2, 1, 1).concat(CATransform3D::makeTranslation(10, 20, 0)));
    EXPECT_EQ(MOLayerGetScaleX(layer_.get()), 2);
    EXPECT_EQ(MOLayerGetTranslationXY(layer_.get()), (CGPoint{10, 20}));
}

TEST_F(MOLayerTransformTest, RotatingAboutZTurnsTheIdentityAQuarter) {
    MOLayerSetRotationZ(layer_.get(), kHalfTurn / 2);
    const CATransform3D& t = layer_->transform();
    // A float holds pi/2 with an error of about 4.4e-8, and the cosine there is off by as much,
    // hence the tolerance of 1e-7. The sine is flat at its peak, so m12 and m21 can be compared
    // exactly.
    EXPECT_NEAR(t.m11, 0, 1e-7);
    EXPECT_EQ(t.m12, 1);
    EXPECT_EQ(t.m21, -1);
    EXPECT_NEAR(t.m22, 0, 1e-7);
    EXPECT_NEAR(MOLayerGetRotationZ(layer_.get()), kHalfTurn / 2, 1e-7);
}

// Each setter changes only its own component; values come back through single precision.
TEST_F(MOLayerTransformTest, EachComponentChangesAloneOnAMixedTransform) {
    // The three scales differ, two axes are turned and no offset is zero, so a setter that resets
    // or mixes up a component shows in some reader.
    const CATransform3D start = CATransform3D::makeScale(1.5, 0.5, 2)
                                    .concat(CATransform3D::makeRotation(0.3, 0, 0, 1))
                                    .concat(CATransform3D::makeRotation(0.2, 1, 0, 0))
                                    .concat(CATransform3D::makeTranslation(4, -6, 8));
    struct Case {
        const char* name;
        std::function<void(CALayer*)> set;
        std::function<double(const CALayer*)> get;
        double value;
    };
    // The order is tied to readers below: cases[i] must set the component that readers[i] reads. A
    // component added to one array needs its partner at the same index in the other.
    const Case cases[] = {
        {"scale x", [](CALayer* l) { MOLayerSetScaleX(l, 3); }, MOLayerGetScaleX, 3},
        {"scale y", [](CALayer* l) { MOLayerSetScaleY(l, 0.25); }, MOLayerGetScaleY, 0.25},
        {"translation x", [](CALayer* l) { MOLayerSetTranslationX(l, -7); }, MOLayerGetTranslationX,
         -7},
        {"translation y", [](CALayer* l) { MOLayerSetTranslationY(l, 9); }, MOLayerGetTranslationY,
         9},
        {"translation z", [](CALayer* l) { MOLayerSetTranslationZ(l, 1); }, MOLayerGetTranslationZ,
         1},
        {"rotation x", [](CALayer* l) { MOLayerSetRotationX(l, -0.5); }, MOLayerGetRotationX, -0.5},
        {"rotation y", [](CALayer* l) { MOLayerSetRotationY(l, 0.4); }, MOLayerGetRotationY, 0.4},
        {"rotation z", [](CALayer* l) { MOLayerSetRotationZ(l, 1.2); }, MOLayerGetRotationZ, 1.2},
    };
    const std::function<double(const CALayer*)> readers[] = {
        MOLayerGetScaleX,       MOLayerGetScaleY,    MOLayerGetTranslationX, MOLayerGetTranslationY,
        MOLayerGetTranslationZ, MOLayerGetRotationX, MOLayerGetRotationY,    MOLayerGetRotationZ,
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Each case starts from the same matrix; otherwise the change made by one case would carry
        // over into the next.
        layer_->setTransform(start);
        double before[std::size(readers)];
        // The other components are expected to keep what the getters report for start, not the
        // numbers it was built from, as a matrix can split into other angles than those that made
        // it.
        for (size_t r = 0; r < std::size(readers); ++r) before[r] = readers[r](layer_.get());
        cases[i].set(layer_.get());
        for (size_t r = 0; r < std::size(readers); ++r) {
            // With i = 0, reader 0 must give the new 3, while reader 1 must still give its earlier
            // reading of about 0.5.
            const double expected = r == i ? cases[i].value : before[r];
            EXPECT_NEAR(readers[r](layer_.get()), expected, 1e-5) << "reader " << r;
        }
    }
}

TEST_F(MOLayerTransformTest, XYComponentsAndTheSublayerTransform) {
    layer_->setTransform(CATransform3D::makeRotation(0.5, 0, 0, 1));
    MOLayerSetScaleXY(layer_.get(), {2, 3});
    MOLayerSetTranslationXY(layer_.get(), {-4, 5});
    // Scale and offset are set on a layer that is already turned by 0.5, and all three must read
    // back unmixed: the offset is not rotated and the angle is not bent by the uneven scale.
    EXPECT_NEAR(MOLayerGetScaleXY(layer_.get()).y, 3, 1e-6);
    EXPECT_NEAR(MOLayerGetTranslationXY(layer_.get()).x, -4, 1e-6);
    EXPECT_NEAR(MOLayerGetRotationZ(layer_.get()), 0.5, 1e-6);

    // A copy by value, so that it keeps the old matrix for the comparison at the end of the test.
    const CATransform3D transform = layer_->transform();
    MOLayerSetSubScaleXY(layer_.get(), {0.5, 0.25});
    MOLayerSetSubTranslationXY(layer_.get(), {7, 8});
    MOLayerSetSubTranslationZ(layer_.get(), 9);
    // Exact comparison works here: no rotation is involved, and 0.5, 0.25, 7, 8 and 9 all have
    // exact single-precision forms.
    EXPECT_EQ(
        layer_->sublayerTransform(),
        CATransform3D::makeScale(0.5, 0.25, 1).concat(CATransform3D::makeTranslation(7, 8, 9)));
    EXPECT_EQ(MOLayerGetSubScaleXY(layer_.get()), (CGPoint{0.5, 0.25}));
    EXPECT_EQ(MOLayerGetSubTranslationXY(layer_.get()), (CGPoint{7, 8}));
    MOLayerSetSubTranslationX(layer_.get(), 1);
    MOLayerSetSubTranslationY(layer_.get(), 2);
    EXPECT_EQ(MOLayerGetSubTranslationXY(layer_.get()), (CGPoint{1, 2}));
    EXPECT_EQ(MOLayerGetSubTranslationZ(layer_.get()), 9);
    EXPECT_EQ(layer_->transform(), transform);  // untouched by the sublayer setters
}

TEST_F(MOLayerTransformTest, ScaleSettersNeverStoreAZeroScaleThatWouldStickForGood) {
    // The float nearest to 0.000001 is a slightly different number once widened to double, so
    // comparing with the plain double literal would fail.
    constexpr double kTiny = static_cast<float>(0.000001);  // after single precision
    struct Case {
        const char* name;
        std::function<void(CALayer*)> set;
        double scaleX, scaleY;
    };
    // A lone 0 and the pair {0, 0} come out as kTiny. The pair {0, 1} goes into the matrix as
    // given, so m11 is 0 there.
    const Case cases[] = {
        {"x alone", [](CALayer* l) { MOLayerSetScaleX(l, 0); }, kTiny, 1},
        {"y alone", [](CALayer* l) { MOLayerSetScaleY(l, 0); }, 1, kTiny},
        {"x and y both zero",
         [](CALayer* l) {
             MOLayerSetScaleXY(l, {0, 0});
         },
         kTiny, kTiny},
        {"x zero, y one is stored",
         [](CALayer* l) {
             MOLayerSetScaleXY(l, {0, 1});
         },
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed before each case: a matrix with a zero scale cannot be split, and setters leave
        // such a matrix as it is.
        layer_->setTransform(CATransform3DIdentity);
        c.set(layer_.get());
        EXPECT_EQ(layer_->transform().m11, c.scaleX);
        EXPECT_EQ(layer_->transform().m22, c.scaleY);
    }
    // Sublayer scales are guarded alike.
    MOLayerSetSubScaleXY(layer_.get(), {0, 0});
    EXPECT_EQ(layer_->sublayerTransform().m11, kTiny);
    // A tiny scale still splits, so the next write finds the rest of the transform.
    layer_->setTransform(CATransform3D::makeTranslation(3, 4, 0));
    // m11 and m22 go from 1 to kTiny and back to 1, with the offset of 3 and 4 intact.
    MOLayerSetScaleXY(layer_.get(), {0, 0});
    MOLayerSetScaleXY(layer_.get(), {1, 1});
    EXPECT_EQ(layer_->transform(), CATransform3D::makeTranslation(3, 4, 0));
}

TEST_F(MOLayerTransformTest, AMatrixThatCannotBeSplitReadsAsIdentityAndIsNotWritten) {
    // A zero x scale makes the determinant 0, yet the matrix still holds an offset, so identity
    // readings differ from its real content: 1 instead of 0 for the scale, 0 instead of 5 for the
    // offset.
    const CATransform3D flat =
        CATransform3D::makeScale(0, 1, 1).concat(CATransform3D::makeTranslation(5, 6, 0));
    layer_->setTransform(flat);
    EXPECT_EQ(MOLayerGetScaleX(layer_.get()), 1);
    EXPECT_EQ(MOLayerGetTranslationX(layer_.get()), 0);
    // Writing on top of the identity readings would replace the matrix and lose the 5 and 6, so
    // both setters must leave it alone.
    MOLayerSetTranslationX(layer_.get(), 50);
    MOLayerSetRotationZ(layer_.get(), 1);
    EXPECT_EQ(layer_->transform(), flat);

    // No layer at all: the same answers, and nothing to write.
    EXPECT_EQ(MOLayerGetScaleXY(nullptr), (CGPoint{1, 1}));
    EXPECT_EQ(MOLayerGetRotationY(nullptr), 0);
    // Nothing to compare afterwards; the check is that the call returns.
    MOLayerSetScaleX(nullptr, 2);
}

}  // namespace
