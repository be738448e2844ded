// Groups: type codes of values (encodings, colours, what is refused); unboxing (the first
// value fixes type and count, later ones are checked by count); boxing (each type, forced,
// nothing); colour splitting.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "anim/MOColor.h"
#include "anim/MOValueTypes.h"
#include "platform/foundation/NSException.h"
#include "platform/graphics/CGPath.h"

namespace {

using MO::Vector;
using MO::VectorRef;

// Runs fn and answers the exception it raised; fails the test when it raised none.
NSException raisedBy(const std::function<void()>& fn) {
    // Catches NSException alone; an exception of another type passes through to the test
    // framework, which reports it.
    try {
        fn();
    } catch (const NSException& e) {
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function. FAIL() would not compile here
    // because it returns void, so a placeholder exception with empty name and reason follows, and
    // callers that compare those texts then fail as well.
    ADD_FAILURE() << "nothing raised";
    return NSException("", "");
}

// A null vector becomes an empty list, so a missing result shows up as a failed comparison instead
// of a null dereference.
std::vector<CGFloat> componentsOf(const VectorRef& v) {
    return v ? std::vector<CGFloat>(v->values().begin(), v->values().end())
             : std::vector<CGFloat>{};
}

TEST(MOValueTypesTest, EachEncodingGivesItsTypeCode) {
    struct Case {
        const char* name;
        NSValue value;
        MOValueType type;
    };
    // Width and sign make no difference to the code: 1 << 40, which needs more than 32 bits, gives
    // kMOValueInteger just as -3 does. A BOOL is a number too, yet it is expected to stay unknown,
    // as are a path and an empty value.
    const Case cases[] = {
        {"int", NSValue::numberWithInt(-3), kMOValueInteger},
        {"unsigned", NSValue::numberWithUnsignedInt(3), kMOValueInteger},
        {"short", NSValue::numberWithShort(-2), kMOValueInteger},
        {"unsigned short", NSValue::numberWithUnsignedShort(2), kMOValueInteger},
        {"long long", NSValue::numberWithLongLong(1LL << 40), kMOValueInteger},
        {"unsigned long long", NSValue::numberWithUnsignedLongLong(1ULL << 40), kMOValueInteger},
        {"NSInteger", NSValue::numberWithInteger(7), kMOValueInteger},
        {"float", NSValue::numberWithFloat(0.5f), kMOValueFloat},
        {"double", NSValue::numberWithDouble(0.25), kMOValueFloat},
        {"point", NSValue::valueWithCGPoint({1, 2}), kMOValuePoint},
        {"size", NSValue::valueWithCGSize({1, 2}), kMOValueSize},
        {"rect", NSValue::valueWithCGRect(CGRect::make(1, 2, 3, 4)), kMOValueRect},
        {"insets", NSValue::valueWithUIEdgeInsets({1, 2, 3, 4}), kMOValueEdgeInsets},
        {"affine", NSValue::valueWithCGAffineTransform(CGAffineTransform::makeScale(2, 2)),
         kMOValueAffineTransform},
        {"3D transform", NSValue::valueWithCATransform3D(CATransform3DIdentity), kMOValueTransform},
        {"NSRange", NSValue::valueWithRange(NSMakeRange(1, 2)), kMOValueRange},
        {"CFRange", NSValue(CFRangeMake(1, 2)), kMOValueRange},
        {"CGColor", NSValue(CGColor::createGenericRGB(1, 0, 0, 1)), kMOValueColor},
        {"UIColor", NSValue(UIColor::colorWithWhite(0.5, 1)), kMOValueColor},
        {"BOOL", NSValue::numberWithBool(true), kMOValueUnknown},
        {"path", NSValue(CGPath::create()), kMOValueUnknown},
        {"nothing", NSValue(), kMOValueUnknown},
    };
    // kMOValueColor is left out on purpose of this list: the CGColor and UIColor rows must still
    // come back as colours.
    const MOValueType everyCode[] = {
        kMOValueInteger,    kMOValueFloat,           kMOValuePoint,     kMOValueSize, kMOValueRect,
        kMOValueEdgeInsets, kMOValueAffineTransform, kMOValueTransform, kMOValueRange};
    for (const Case& c : cases) {
        // The EXPECT checks carry on after a failure, so the row's name is added to each message
        // to tell which case broke.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MOValueTypeOfObject(c.value, everyCode), c.type);
    }
    // Only the caller's codes are tried; colours do not depend on them.
    const MOValueType pointsOnly[] = {kMOValuePoint};
    // A size holds two numbers like a point, but here the kind must match and not just the number
    // of components, so the lookup finds nothing.
    EXPECT_EQ(MOValueTypeOfObject(NSValue::valueWithCGSize({1, 2}), pointsOnly), kMOValueUnknown);
    EXPECT_EQ(MOValueTypeOfObject(NSValue::valueWithCGPoint({1, 2}), {}), kMOValueUnknown);
    EXPECT_EQ(MOValueTypeOfObject(NSValue(UIColor::redColor()), {}), kMOValueColor);

    EXPECT_STREQ(MOValueTypeNameOf(kMOValueColor), "CGColorRef");
    EXPECT_STREQ(MOValueTypeNameOf(kMOValueSCNVector4), "SCNVector4");
    // A code without a name gives a null pointer, not an empty string, so a caller has to check
    // before printing it.
    EXPECT_EQ(MOValueTypeNameOf(13), nullptr);
}

TEST(MOValueTypesTest, UnboxingGivesTheComponentsOfEachAcceptedKind) {
    struct Case {
        const char* name;
        NSValue value;
        MOValueType type;
        std::vector<CGFloat> components;
    };
    const Case cases[] = {
        {"int", NSValue::numberWithInt(-3), kMOValueInteger, {-3}},
        {"double", 0.25, kMOValueFloat, {0.25}},
        {"point", CGPoint{1, 2}, kMOValuePoint, {1, 2}},
        {"size", CGSize{3, 4}, kMOValueSize, {3, 4}},
        {"rect", CGRect::make(1, 2, 3, 4), kMOValueRect, {1, 2, 3, 4}},
        {"insets", UIEdgeInsets{1, 2, 3, 4}, kMOValueEdgeInsets, {1, 2, 3, 4}},
        {"RGB CGColor",
         NSValue(CGColor::createGenericRGB(0.2, 0.4, 0.6, 0.8)),
         kMOValueColor,
         {0.2, 0.4, 0.6, 0.8}},
        {"equal UIColor",
         NSValue(UIColor::colorWithRed(0.2, 0.4, 0.6, 0.8)),
         kMOValueColor,
         {0.2, 0.4, 0.6, 0.8}},
        {"grey UIColor",
         NSValue(UIColor::colorWithWhite(0.5, 1)),
         kMOValueColor,
         {0.5, 0.5, 0.5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start afresh in each row because MOUnboxObject fixes them only while count is 0.
        // Carried over from the point row, a count of 2 would let the size through with the type
        // still kMOValuePoint, and would make the four-component rect raise.
        MOValueType type = kMOValueUnknown;
        size_t count = 0;
        const VectorRef v = MOUnboxObject(c.value, type, count, true);
        // Compared without a tolerance, so a component that is rounded on the way fails. Grey 0.5
        // with alpha 1 has to spread to {0.5, 0.5, 0.5, 1}.
        EXPECT_EQ(componentsOf(v), c.components);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(count, c.components.size());
    }
}

TEST(MOValueTypesTest, UnsupportedKindsRaiseAndLeaveTheTypeAlone) {
    struct Case {
        const char* name;
        NSValue value;
        const char* reason;
    };
    // Affine transforms and ranges have type codes of their own in MOValueTypeOfObject, but
    // unboxing still refuses them; having a code does not mean a value can be animated. The reason
    // names the class of the value, so a BOOL is reported as NSNumber and a range as NSValue.
    const Case cases[] = {
        {"BOOL", NSValue::numberWithBool(false), "Animating NSNumber values is not supported"},
        {"affine", NSValue::valueWithCGAffineTransform({}),
         "Animating NSValue values is not supported"},
        {"range", NSValue::valueWithRange({}), "Animating NSValue values is not supported"},
        {"path", NSValue(CGPath::create()), "Animating CGPath values is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset as if a point had been unboxed before, so that any write by the failing call
        // would show. It also proves the order of the checks: an unsupported kind is reported as
        // such, not as a mismatch with the two components expected.
        MOValueType type = kMOValuePoint;
        size_t count = 2;
        const NSException e = raisedBy([&] { MOUnboxObject(c.value, type, count, true); });
        EXPECT_EQ(e.name(), "Unsuported value");
        EXPECT_EQ(e.reason(), c.reason);
        EXPECT_EQ(type, kMOValuePoint);
        EXPECT_EQ(count, 2u);
    }
}

TEST(MOValueTypesTest, LaterValuesAreCheckedByComponentCountOnly) {
    // These two variables carry state from call to call through the whole test, so the order of
    // the steps below matters.
    MOValueType type = kMOValueUnknown;
    size_t count = 0;
    MOUnboxObject(CGPoint{1, 2}, type, count, true);
    ASSERT_EQ(type, kMOValuePoint);

    // A size has as many components as the point: it passes, and the type stays.
    EXPECT_EQ(componentsOf(MOUnboxObject(CGSize{3, 4}, type, count, true)),
              (std::vector<CGFloat>{3, 4}));
    EXPECT_EQ(type, kMOValuePoint);

    // Four components against the fixed two raise. The reason is put together from the description
    // of the refused value and the name of the type fixed earlier.
    const NSException e =
        raisedBy([&] { MOUnboxObject(CGRect::make(0, 0, 10, 20), type, count, true); });
    EXPECT_EQ(e.name(), "Invalid value");
    EXPECT_EQ(e.reason(), "NSRect: {{0, 0}, {10, 20}} should be of type CGPoint");
    EXPECT_EQ(count, 2u);

    // Without validation the other count goes through as it is.
    EXPECT_EQ(MOUnboxObject(CGRect::make(0, 0, 10, 20), type, count, false)->count(), 4u);
    // Skipping validation also leaves the stored count alone: the vector has four components while
    // count still says 2.
    EXPECT_EQ(count, 2u);

    // Nothing clears the count, so the next value fixes it anew; the type it keeps is
    // replaced then too.
    EXPECT_EQ(MOUnboxObject(NSValue(), type, count, true), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(type, kMOValuePoint);
    MOUnboxObject(CGRect::make(0, 0, 10, 20), type, count, true);
    EXPECT_EQ(type, kMOValueRect);
    EXPECT_EQ(count, 4u);
}

TEST(MOValueTypesTest, BoxingReadsTheVectorAsTheType) {
    // One component against four: the rows below use the pair to show what happens when a type
    // needs more components than the vector has.
    const VectorRef one = Vector::from(7.0);
    const VectorRef four = Vector::from(CGRect::make(0.1, 0.2, 0.3, 0.4));
    struct Case {
        const char* name;
        VectorRef vector;
        MOValueType type;
        bool force;
        NSValue expected;
    };
    // A point or size fills its missing second component with 0, so 7 becomes {7, 0}. A rect or
    // insets from one component is all zero, not {7, 0, 0, 0}, and a colour is nothing at all.
    // With force, a type that cannot be boxed falls back to a point of the first two components;
    // without a vector even force gives nothing.
    const Case cases[] = {
        {"number", one, kMOValueInteger, false, 7.0},
        {"one as point", one, kMOValuePoint, false, CGPoint{7, 0}},
        {"one as size", one, kMOValueSize, false, CGSize{7, 0}},
        {"one as rect", one, kMOValueRect, false, CGRectZero},
        {"one as insets", one, kMOValueEdgeInsets, false, UIEdgeInsetsZero},
        {"one as colour", one, kMOValueColor, false, NSValue()},
        {"four as rect", four, kMOValueRect, false, CGRect::make(0.1, 0.2, 0.3, 0.4)},
        {"four as insets", four, kMOValueEdgeInsets, false, UIEdgeInsets{0.1, 0.2, 0.3, 0.4}},
        {"four as colour", four, kMOValueColor, false,
         NSValue(CGColor::createGenericRGB(0.1, 0.2, 0.3, 0.4))},
        {"transform", four, kMOValueTransform, false, NSValue()},
        {"forced transform", four, kMOValueTransform, true, CGPoint{0.1, 0.2}},
        {"forced unknown", one, kMOValueUnknown, true, CGPoint{7, 0}},
        {"no vector", nullptr, kMOValueInteger, true, NSValue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NSValue boxed = MOBoxVector(c.vector, c.type, c.force);
        EXPECT_EQ(boxed, c.expected) << boxed.description();
    }
    // Numbers come back as doubles, whatever they were made from.
    EXPECT_STREQ(MOBoxVector(one, kMOValueInteger, false).objCType(), "d");
}

TEST(MOValueTypesTest, ColoursSplitIntoRedGreenBlueAlpha) {
    struct Case {
        const char* name;
        std::shared_ptr<CGColor> color;
        std::array<CGFloat, 4> rgba;
    };
    const Case cases[] = {
        {"grey", CGColor::createGenericGray(0.25, 0.5), {0.25, 0.25, 0.25, 0.5}},
        {"RGB", CGColor::createGenericRGB(0.1, 0.2, 0.3, 0.4), {0.1, 0.2, 0.3, 0.4}},
        // Out of range stays as it is: spring overshoot must come back unchanged.
        {"RGB beyond 1", CGColor::createGenericRGB(1.2, -0.1, 0, 1), {1.2, -0.1, 0, 1}},
        {"none is clear", nullptr, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MOColorGetRGBA(c.color), c.rgba);
        // No UIColor is made from a null colour, so the last row hands a null pointer to
        // MOUIColorGetRGBA, which must answer clear black just as MOColorGetRGBA does.
        const auto ui = c.color ? UIColor::colorWithCGColor(c.color) : nullptr;
        EXPECT_EQ(MOUIColorGetRGBA(ui.get()), c.rgba);
    }
    const CGFloat values[] = {0.1, 0.2, 0.3, 0.4};
    const auto made = MOUIColorCreateRGBA(values);
    EXPECT_EQ(made->CGColor()->colorSpace()->model(), CGColorSpaceModel::RGB);
    EXPECT_EQ(MOUIColorGetRGBA(made.get()), (std::array<CGFloat, 4>{0.1, 0.2, 0.3, 0.4}));
    // This compares pointers, so the UIColor has to hand out its own CGColor object; an equal copy
    // would fail.
    EXPECT_EQ(MOColorFromObject(NSValue(made)), made->CGColor());
    // A value that is no colour gives null and does not raise, unlike unboxing an unsupported
    // kind.
    EXPECT_EQ(MOColorFromObject(NSValue(CGPoint{1, 2})), nullptr);
}

}  // namespace
