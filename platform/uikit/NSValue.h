#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/CATransform3D.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIColor.h"

// A boxed value, as layer key paths, notifications and animations exchange them (the
// platform's NSNumber and NSValue, and the CGColor, UIColor, CGPath and CGImage objects that
// stand in the same places): a number, a point, a size, a rectangle, edge insets, a range, a
// 3D or affine transform, a colour, a path or an image, or nothing. A plain value; the
// objects it holds are immutable.
//
// Numbers and structures carry the platform's type encoding (objCType): a number keeps the
// C type it was made from ("i" int, "I" unsigned, "s" short, "S" unsigned short, "q" long
// long and NSInteger, "Q" their unsigned forms, "f" float, "d" double, "c" BOOL), a
// structure its declaration ("{CGPoint=dd}", "{CGRect={CGPoint=dd}{CGSize=dd}}", ...).
// Colours, paths, images and nothing have no encoding (nullptr), as they are objects of
// their own on the platform. A UIColor stands wherever a colour does: colorValue() gives
// its CGColor.
class NSValue {
public:
    enum class Type {
        None,
        Number,
        Point,
        Size,
        Rect,
        Transform,
        Color,
        Path,
        Image,
        EdgeInsets,
        Range
    };

    NSValue() = default;
    NSValue(double number) : v_(number), objCType_("d") {}
    NSValue(int number) : v_(static_cast<long long>(number)), objCType_("i") {}
    NSValue(CGPoint point) : v_(point), objCType_("{CGPoint=dd}") {}
    NSValue(CGSize size) : v_(size), objCType_("{CGSize=dd}") {}
    NSValue(const CGRect& rect) : v_(rect), objCType_("{CGRect={CGPoint=dd}{CGSize=dd}}") {}
    NSValue(const UIEdgeInsets& insets) : v_(insets), objCType_("{UIEdgeInsets=dddd}") {}
    NSValue(NSRange range) : v_(range), objCType_("{_NSRange=QQ}") {}
    NSValue(CFRange range) : v_(range), objCType_("{?=qq}") {}
    NSValue(const CATransform3D& transform)
        : v_(transform), objCType_("{CATransform3D=dddddddddddddddd}") {}
    NSValue(std::shared_ptr<CGColor> color);
    NSValue(std::shared_ptr<UIColor> color);
    NSValue(std::shared_ptr<const CGPath> path);
    NSValue(const std::shared_ptr<CGPath>& path) : NSValue(std::shared_ptr<const CGPath>(path)) {}
    NSValue(std::shared_ptr<CGImage> image);

    // Numbers of each C type, keeping its encoding.
    static NSValue numberWithBool(bool value) { return {static_cast<long long>(value), "c"}; }
    static NSValue numberWithShort(short value) { return {static_cast<long long>(value), "s"}; }
    static NSValue numberWithUnsignedShort(unsigned short value) {
        return {static_cast<unsigned long long>(value), "S"};
    }
    static NSValue numberWithInt(int value) { return NSValue(value); }
    static NSValue numberWithUnsignedInt(unsigned value) {
        return {static_cast<unsigned long long>(value), "I"};
    }
    static NSValue numberWithLongLong(long long value) { return {value, "q"}; }
    static NSValue numberWithUnsignedLongLong(unsigned long long value) { return {value, "Q"}; }
    static NSValue numberWithInteger(NSInteger value) {
        return {static_cast<long long>(value), "q"};
    }
    static NSValue numberWithUnsignedInteger(NSUInteger value) {
        return {static_cast<unsigned long long>(value), "Q"};
    }
    static NSValue numberWithFloat(float value) { return {static_cast<double>(value), "f"}; }
    static NSValue numberWithDouble(double number) { return NSValue(number); }

    static NSValue valueWithCGPoint(CGPoint point) { return NSValue(point); }
    static NSValue valueWithCGSize(CGSize size) { return NSValue(size); }
    static NSValue valueWithCGRect(const CGRect& rect) { return NSValue(rect); }
    static NSValue valueWithUIEdgeInsets(const UIEdgeInsets& insets) { return NSValue(insets); }
    static NSValue valueWithRange(NSRange range) { return NSValue(range); }
    static NSValue valueWithCATransform3D(const CATransform3D& t) { return NSValue(t); }
    // Kept as the 3D transform it stands for, with the affine encoding.
    static NSValue valueWithCGAffineTransform(const CGAffineTransform& t) {
        NSValue value(CATransform3D::makeAffineTransform(t));
        value.objCType_ = "{CGAffineTransform=dddddd}";
        return value;
    }

    Type type() const;
    bool isNull() const { return type() == Type::None; }
    // The type encoding, or nullptr for a colour, a path, an image or nothing.
    const char* objCType() const { return objCType_; }
    // The platform class the value stands for: "NSNumber", "NSValue", "CGColor", "UIColor",
    // "CGPath", "CGImage"; "nil" for nothing.
    const char* className() const;
    // The platform's text of the value: a number in its shortest form ("0.5", "12"), a
    // structure as "NSPoint: {1, 2}", "NSRect: {{0, 0}, {10, 20}}", "UIEdgeInsets: {1, 2, 3,
    // 4}", a colour by its space and components ("UIDeviceRGBColorSpace 1 0 0 1").
    std::string description() const;

    // Each reading answers the zero value of its kind when the box holds another kind.
    double doubleValue() const;
    long long longLongValue() const;
    bool boolValue() const { return doubleValue() != 0; }
    CGPoint CGPointValue() const;
    CGSize CGSizeValue() const;
    CGRect CGRectValue() const;
    UIEdgeInsets UIEdgeInsetsValue() const;
    // A CFRange is read with its location and length as unsigned numbers.
    NSRange rangeValue() const;
    CATransform3D CATransform3DValue() const;
    CGAffineTransform CGAffineTransformValue() const {
        return CATransform3DValue().affineTransform();
    }
    // A CGColor box's colour, or a UIColor box's CGColor.
    const std::shared_ptr<CGColor>& colorValue() const;
    // A UIColor box's colour; nullptr for a CGColor box and every other kind.
    const std::shared_ptr<UIColor>& uiColorValue() const;
    const std::shared_ptr<const CGPath>& pathValue() const;
    const std::shared_ptr<CGImage>& imageValue() const;

    // Same kind and equal contents (numbers by value whatever their C type, colours by
    // components, paths by elements, images by identity).
    bool operator==(const NSValue& other) const;

private:
    NSValue(long long number, const char* objCType) : v_(number), objCType_(objCType) {}
    NSValue(unsigned long long number, const char* objCType) : v_(number), objCType_(objCType) {}
    NSValue(double number, const char* objCType) : v_(number), objCType_(objCType) {}

    std::variant<std::monostate, double, long long, unsigned long long, CGPoint, CGSize, CGRect,
                 UIEdgeInsets, NSRange, CFRange, CATransform3D, std::shared_ptr<CGColor>,
                 std::shared_ptr<UIColor>, std::shared_ptr<const CGPath>, std::shared_ptr<CGImage>>
        v_;
    const char* objCType_ = nullptr;  // a string literal
};
