// Groups: type encodings of numbers and structures; numbers keep their C type and value;
// text forms; UIColor boxes stand where colours do.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/uikit/CALayer.h"
#include "platform/uikit/NSValue.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// Pins what a boxed value remembers about its source: the C type, the exact number and, for
// colours, the object that was boxed. The encodings and the text forms are tables of literal rows
// that a loop checks, so a new kind of value needs one more row in each. The number and colour
// tests make their boxes one by one, because they compare boxes with each other. The fixture adds
// nothing to UIKitTest, and no test leaves state for another.
class NSValueTest : public UIKitTest {};

TEST_F(NSValueTest, EncodingsNameTheTypeTheValueWasMadeFrom) {
    struct Case {
        NSValue value;
        const char* encoding;  // nullptr: none
        const char* className;
    };
    const Case cases[] = {
        {NSValue::numberWithBool(true), "c", "NSNumber"},
        {NSValue::numberWithShort(-1), "s", "NSNumber"},
        {NSValue::numberWithUnsignedShort(1), "S", "NSNumber"},
        {NSValue(3), "i", "NSNumber"},
        {NSValue::numberWithUnsignedInt(3), "I", "NSNumber"},
        {NSValue::numberWithLongLong(3), "q", "NSNumber"},
        {NSValue::numberWithUnsignedInteger(3), "Q", "NSNumber"},
        {NSValue::numberWithFloat(0.5f), "f", "NSNumber"},
        {NSValue(0.5), "d", "NSNumber"},
        {CGPoint{1, 2}, "{CGPoint=dd}", "NSValue"},
        {CGSize{1, 2}, "{CGSize=dd}", "NSValue"},
        {CGRect{}, "{CGRect={CGPoint=dd}{CGSize=dd}}", "NSValue"},
        {UIEdgeInsets{}, "{UIEdgeInsets=dddd}", "NSValue"},
        {NSMakeRange(1, 2), "{_NSRange=QQ}", "NSValue"},
        {CFRangeMake(1, 2), "{?=qq}", "NSValue"},
        {NSValue::valueWithCGAffineTransform({}), "{CGAffineTransform=dddddd}", "NSValue"},
        {CATransform3DIdentity, "{CATransform3D=dddddddddddddddd}", "NSValue"},
        {CGColor::createGenericGray(0, 1), nullptr, "CGColor"},
        {UIColor::redColor(), nullptr, "UIColor"},
        {NSValue(), nullptr, "nil"},
    };
    for (const Case& c : cases) {
        // The conditional keeps a null encoding out of the string concatenation, where a null char
        // pointer is undefined behaviour.
        SCOPED_TRACE(c.className + std::string(" ") + (c.encoding ? c.encoding : "(none)"));
        // A null encoding is compared as a pointer, an encoding by its characters.
        if (c.encoding)
            EXPECT_STREQ(c.value.objCType(), c.encoding);
        else
            EXPECT_EQ(c.value.objCType(), nullptr);
        EXPECT_STREQ(c.value.className(), c.className);
    }
}

TEST_F(NSValueTest, NumbersKeepTheirValueAndCompareByIt) {
    // LLONG_MAX is 2^63 - 1, and a double holds 53 significant bits, so this number and the one
    // below it both round to 2^63. The inequality therefore holds only if integers are not
    // compared as doubles.
    const NSValue big = NSValue::numberWithLongLong(LLONG_MAX);
    EXPECT_EQ(big.longLongValue(), LLONG_MAX);
    EXPECT_NE(big, NSValue::numberWithLongLong(LLONG_MAX - 1));
    EXPECT_EQ(NSValue(1), NSValue(1.0));  // by value, whatever the C type
    // Widening 0.1f gives about 0.10000000149, not 0.1, so the expected value is widened the same
    // way.
    EXPECT_EQ(NSValue::numberWithFloat(0.1f).doubleValue(), static_cast<double>(0.1f));
    EXPECT_TRUE(NSValue::numberWithBool(true).boolValue());
    EXPECT_EQ(NSValue::numberWithShort(-7).doubleValue(), -7);
    // The affine box is the 3D transform it stands for.
    const auto scale = CGAffineTransform::makeScale(2, 3);
    // The type is the general Transform, although the box still reports the CGAffineTransform
    // encoding in the table above.
    EXPECT_EQ(NSValue::valueWithCGAffineTransform(scale).type(), NSValue::Type::Transform);
    EXPECT_EQ(NSValue::valueWithCGAffineTransform(scale).CGAffineTransformValue(), scale);
}

TEST_F(NSValueTest, DescriptionsInThePlatformsForm) {
    struct Case {
        NSValue value;
        const char* text;
    };
    // ULLONG_MAX is the row that catches a signed path: read as a long long it would print -1.
    const Case cases[] = {
        {0.5, "0.5"},
        {NSValue(12), "12"},
        {NSValue::numberWithUnsignedLongLong(ULLONG_MAX), "18446744073709551615"},
        {CGPoint{1, -2.5}, "NSPoint: {1, -2.5}"},
        {CGSize{3, 4}, "NSSize: {3, 4}"},
        {CGRect::make(0, 0, 10, 20), "NSRect: {{0, 0}, {10, 20}}"},
        {UIEdgeInsets{1, 2, 3, 4}, "UIEdgeInsets: {1, 2, 3, 4}"},
        {NSMakeRange(3, 4), "NSRange: {3, 4}"},
        {NSValue::valueWithCGAffineTransform(CGAffineTransform::makeTranslation(5, 6)),
         "CGAffineTransform: {{1, 0, 0, 1}, {5, 6}}"},
        {UIColor::colorWithRed(1, 0, 0.5, 1), "UIDeviceRGBColorSpace 1 0 0.5 1"},
        {UIColor::colorWithWhite(0.5, 1), "UIDeviceWhiteColorSpace 0.5 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.description(), c.text);
}

TEST_F(NSValueTest, AUIColorStandsWhereAColourDoes) {
    const auto color = UIColor::colorWithRed(0.2, 0.4, 0.6, 1);
    const NSValue boxed(color);
    EXPECT_EQ(boxed.type(), NSValue::Type::Color);
    EXPECT_EQ(boxed.colorValue(), color->CGColor());
    EXPECT_EQ(boxed.uiColorValue(), color);
    // Equality looks at the colour alone: the two boxes are equal although only the first can give
    // a UIColor back.
    EXPECT_EQ(boxed, NSValue(color->CGColor()));
    EXPECT_EQ(NSValue(color->CGColor()).uiColorValue(), nullptr);
    // An empty pointer makes a null value, not a colour box with nothing in it.
    EXPECT_TRUE(NSValue(std::shared_ptr<UIColor>()).isNull());

    auto layer = CALayer::layer();
    // The layer takes the UIColor box for a CGColor property and reads back the plain CGColor.
    EXPECT_TRUE(layer->setValueForKeyPath("backgroundColor", boxed));
    EXPECT_EQ(layer->backgroundColor(), color->CGColor());
}

}  // namespace
