// Groups: making vectors (no vector for no components); readings as structures; rounding,
// length and equality; the text form.
#include <gtest/gtest.h>

#include "anim/MOVector.h"

namespace {

using MO::Vector;
using MO::Vector4;
using MO::VectorRef;

// Checks a vector that holds animation values as a plain list of numbers. Vectors are made from a
// count, fixed components or a kit structure, then read back as other structures, so a vector
// keeps no record of what it was made from. The making functions return references that may be
// null, while rounding changes a vector in place.
TEST(MOVectorTest, NoComponentsMakeNoVector) {
    EXPECT_EQ(Vector::make(0), nullptr);
    EXPECT_EQ(Vector::from(Vector4<double>{{1, 2, 3, 4}}, 0), nullptr);
    EXPECT_EQ(Vector::copy(nullptr), nullptr);

    const VectorRef zeros = Vector::make(3);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(*zeros, Vector(std::vector<CGFloat>{0, 0, 0}));

    // From four fixed components: the first ones, then zeros past the fourth.
    const VectorRef six = Vector::from(Vector4<double>{{1, 2, 3, 4}}, 6);
    EXPECT_EQ(*six, Vector(std::vector<CGFloat>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(*Vector::from(Vector4<double>{{1, 2, 3, 4}}, 2), Vector(std::vector<CGFloat>{1, 2}));

    // A copy is deep.
    const VectorRef copy = Vector::copy(six);
    (*copy)[0] = 9;
    EXPECT_EQ((*six)[0], 1);
}

TEST(MOVectorTest, ReadingsTakeWhatTheStructureNeedsOrGiveZero) {
    const VectorRef one = Vector::from(5.0);
    const VectorRef two = Vector::from(CGPoint{1, 2});
    const VectorRef four = Vector::from(UIEdgeInsets{1, 2, 3, 4});
    EXPECT_EQ(one->cgPoint(), (CGPoint{5, 0}));
    EXPECT_EQ(two->cgSize(), (CGSize{1, 2}));
    EXPECT_EQ(four->cgPoint(), (CGPoint{1, 2}));
    // A rectangle or insets need four components; with two the whole result is zero, not half
    // filled.
    EXPECT_EQ(two->cgRect(), CGRectZero);
    EXPECT_EQ(four->cgRect(), CGRect::make(1, 2, 3, 4));
    EXPECT_EQ(two->uiEdgeInsets(), UIEdgeInsetsZero);
    EXPECT_EQ(four->uiEdgeInsets(), (UIEdgeInsets{1, 2, 3, 4}));
    EXPECT_EQ(two->cgColor(), nullptr);
    EXPECT_TRUE(four->cgColor()->isEqual(*CGColor::createGenericRGB(1, 2, 3, 4)));
    // Unlike the rectangle, this reading keeps the two components it has and fills the rest with
    // zeros.
    EXPECT_EQ(two->vector4(), (Vector4<double>{{1, 2, 0, 0}}));
    EXPECT_EQ(MO::vector4Of(nullptr), Vector4<double>{});
}

TEST(MOVectorTest, RoundsToAFactorMeasuresAndCompares) {
    Vector v(std::vector<CGFloat>{0.123456, -2.25, 2.25});
    // 0.123456 * 100 = 12.3456, rounded to 12 and divided again gives 0.12. The next rounding
    // starts from that result: 0.12 * 2 = 0.24 goes to 0, and -2.25 * 2 = -4.5 goes to -5, so
    // -2.5.
    v.roundToFactor(100);
    EXPECT_DOUBLE_EQ(v[0], 0.12);
    v.roundToFactor(2);  // steps of 0.5, halves away from zero
    EXPECT_EQ(v, Vector(std::vector<CGFloat>{0, -2.5, 2.5}));

    EXPECT_DOUBLE_EQ(Vector(std::vector<CGFloat>{3, 4}).norm(), 5);
    EXPECT_TRUE(MO::equal(nullptr, nullptr));
    EXPECT_FALSE(MO::equal(Vector::from(1.0), nullptr));
    EXPECT_TRUE(MO::equal(Vector::from(CGPoint{1, 2}), Vector::from(CGSize{1, 2})));
    EXPECT_FALSE(MO::equal(Vector::from(CGPoint{1, 0}), Vector::from(1.0)));  // counts differ
}

TEST(MOVectorTest, TextFormDependsOnTheCount) {
    struct Case {
        std::vector<CGFloat> values;
        const char* text;
    };
    // A single number stands bare with six decimals; longer vectors use three, and only a count of
    // three takes square brackets.
    const Case cases[] = {
        {{}, "()"},
        {{0.5}, "0.500000"},
        {{1, 2}, "(1.000, 2.000)"},
        {{1, 2, 3}, "[1.000, 2.000, 3.000]"},
        {{0.1, -0.25, 3, 1e6}, "[0.100, -0.250, 3.000, 1000000.000]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Vector(c.values).toString(), c.text);
    }
}

}  // namespace
