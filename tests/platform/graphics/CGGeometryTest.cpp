// Groups: rectangle algebra (standardize, inset, union, intersection, integral);
// containment edges; insets and text forms.
#include <gtest/gtest.h>

#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/CGPointFromString.h"

// Compares rectangle, inset and text operations with results worked out by hand, mostly in tables
// whose rows name the case. Rectangles with negative sizes are normalised before the algebra, and
// a null rectangle means no result, which differs from one that merely has no area. The text tests
// cover both printing and parsing, and end by sending a point through both.
TEST(CGGeometryTest, RectangleAlgebraWorksOnStandardizedRects) {
    const CGRect flipped = CGRect::make(10, 10, -4, -6);  // spans (6, 4) to (10, 10)
    const struct {
        const char* name;
        // Computed while the table is built, so the trace in the loop covers only the comparison.
        // Edges, not sizes, decide integral(): x from -0.5 to 0.5 grows to -1 to 1, a width of 2,
        // though the width was already whole.
        CGRect result;
        CGRect expected;
    } cases[] = {
        {"standardize negative size", flipped.standardize(), CGRect::make(6, 4, 4, 6)},
        {"inset shrinks both sides", CGRect::make(0, 0, 10, 8).inset(2, 1),
         CGRect::make(2, 1, 6, 6)},
        {"negative inset grows", CGRect::make(0, 0, 10, 8).inset(-1, -1),
         CGRect::make(-1, -1, 12, 10)},
        {"inset past the middle is null", CGRect::make(0, 0, 4, 4).inset(3, 0), CGRect::null()},
        {"inset of flipped rect", flipped.inset(1, 1), CGRect::make(7, 5, 2, 4)},
        {"union", CGRect::make(0, 0, 2, 2).unionRect(CGRect::make(5, -1, 1, 1)),
         CGRect::make(0, -1, 6, 3)},
        {"union ignores null", CGRect::null().unionRect(flipped), CGRect::make(6, 4, 4, 6)},
        {"intersection", CGRect::make(0, 0, 10, 10).intersection(CGRect::make(5, 5, 10, 10)),
         CGRect::make(5, 5, 5, 5)},
        {"touching edges give a line",
         CGRect::make(0, 0, 5, 5).intersection(CGRect::make(5, 0, 5, 5)), CGRect::make(5, 0, 0, 5)},
        {"apart is null", CGRect::make(0, 0, 1, 1).intersection(CGRect::make(3, 3, 1, 1)),
         CGRect::null()},
        {"intersection with flipped", flipped.intersection(CGRect::make(0, 0, 8, 8)),
         CGRect::make(6, 4, 2, 4)},
        {"integral grows outwards", CGRect::make(0.5, 1.2, 2.1, 0.7).integral(),
         CGRect::make(0, 1, 3, 1)},
        {"integral of negative origin", CGRect::make(-0.5, -1.5, 1, 1).integral(),
         CGRect::make(-1, -2, 2, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected) << NSStringFromCGRect(c.result);
    }
}

TEST(CGGeometryTest, ContainsTreatsMaximumEdgesAsOutside) {
    const CGRect r = CGRect::make(0, 0, 10, 10);
    // Minimum edges belong to the rectangle and maximum edges do not, so a point on the border of
    // two adjoining rectangles lies in just one.
    EXPECT_TRUE(r.contains(CGPoint{0, 0}));
    EXPECT_TRUE(r.contains(CGPoint{9.999, 5}));
    EXPECT_FALSE(r.contains(CGPoint{10, 5}));
    EXPECT_FALSE(r.contains(CGPoint{5, 10}));
    EXPECT_TRUE(CGRect::make(10, 10, -10, -10).contains(CGPoint{5, 5}));
    // Rectangle containment compares extents, so equal maximum edges are allowed here, unlike for
    // points. The next one fails because its x range ends at 1 + 10 = 11.
    EXPECT_TRUE(r.contains(CGRect::make(0, 0, 10, 10)));
    EXPECT_FALSE(r.contains(CGRect::make(1, 1, 10, 1)));
    EXPECT_FALSE(CGRect::null().contains(CGPoint{0, 0}));
    EXPECT_TRUE(CGRect::null().isEmpty());
    // Null counts as empty, but a zero rectangle is not null. Code that must know whether two
    // rectangles met has to test isNull(), since touching ones give an empty, non-null line.
    EXPECT_FALSE(CGRectZero.isNull());
    EXPECT_TRUE(r.intersects(CGRect::make(9, 9, 5, 5)));
}

TEST(CGGeometryTest, InsetsMoveEachEdgeAndPrintAsThePlatform) {
    const UIEdgeInsets insets = UIEdgeInsets::make(1, 2, 3, 4);
    // The order is top, left, bottom, right: the origin moves to (2, 1), the width is 20 - 2 - 4 =
    // 14 and the height 10 - 1 - 3 = 6.
    EXPECT_EQ(insets.insetRect(CGRect::make(0, 0, 20, 10)), CGRect::make(2, 1, 14, 6));
    EXPECT_EQ(NSStringFromCGRect(CGRect::make(1, 2.5, 3, 4)), "{{1, 2.5}, {3, 4}}");
    EXPECT_EQ(NSStringFromCGPoint(CGPoint{0.1, -2}), "{0.1, -2}");
    EXPECT_EQ(NSStringFromUIEdgeInsets(insets), "{1, 2, 3, 4}");
}

// Point strings of drawing files come from outside: only "{x, y}" with two finite numbers
// is a point.
TEST(CGGeometryTest, PointsFromTheirTextForm) {
    struct Case {
        const char* name;
        const char* text;
        // No value means the text must be rejected, which keeps a failure apart from a valid point
        // at the origin.
        std::optional<CGPoint> point;
    };
    const Case cases[] = {
        {.name = "the platform's form", .text = "{12, 30.5}", .point = CGPoint{12, 30.5}},
        {.name = "no blanks, signs, exponent", .text = "{-1.5,+2e1}", .point = CGPoint{-1.5, 20}},
        {.name = "blanks around", .text = " { 3 , 4 } ", .point = CGPoint{3, 4}},
        {.name = "one number", .text = "{12}", .point = std::nullopt},
        {.name = "three numbers", .text = "{1, 2, 3}", .point = std::nullopt},
        {.name = "no braces", .text = "1, 2", .point = std::nullopt},
        {.name = "words", .text = "{a, b}", .point = std::nullopt},
        {.name = "not finite", .text = "{inf, nan}", .point = std::nullopt},
        {.name = "trailing text", .text = "{1, 2}x", .point = std::nullopt},
        {.name = "empty", .text = "", .point = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CGPointFromStringIfValid(c.text), c.point);
        // This form has no way to report failure: rejected text gives (0, 0), the same as a valid
        // "{0, 0}". Callers that must tell them apart need the optional form above.
        EXPECT_EQ(CGPointFromString(c.text), c.point.value_or(CGPoint{}));
    }
    // The printed form must stay readable by the parser; 7.25 and -3 are exact in binary, so
    // equality can be strict.
    EXPECT_EQ(CGPointFromString(NSStringFromCGPoint({7.25, -3})), (CGPoint{7.25, -3}));
}
