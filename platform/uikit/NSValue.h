#pragma once

#include <memory>
#include <variant>

#include "platform/graphics/CATransform3D.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGPath.h"

// A boxed value of a layer property, as layer key paths and animations exchange them (the
// platform's NSNumber and NSValue, and the CGColor, CGPath and CGImage objects that stand
// in the same places): a number, a point, a size, a rectangle, a 3D transform, a colour, a
// path or an image, or nothing. A plain value; the objects it holds are immutable.
class NSValue {
public:
    enum class Type { None, Number, Point, Size, Rect, Transform, Color, Path, Image };

    NSValue() = default;
    NSValue(double number) : v_(number) {}
    NSValue(int number) : v_(static_cast<double>(number)) {}
    NSValue(CGPoint point) : v_(point) {}
    NSValue(CGSize size) : v_(size) {}
    NSValue(const CGRect& rect) : v_(rect) {}
    NSValue(const CATransform3D& transform) : v_(transform) {}
    NSValue(std::shared_ptr<CGColor> color);
    NSValue(std::shared_ptr<const CGPath> path);
    NSValue(const std::shared_ptr<CGPath>& path) : NSValue(std::shared_ptr<const CGPath>(path)) {}
    NSValue(std::shared_ptr<CGImage> image);

    static NSValue numberWithDouble(double number) { return NSValue(number); }
    static NSValue valueWithCGPoint(CGPoint point) { return NSValue(point); }
    static NSValue valueWithCGSize(CGSize size) { return NSValue(size); }
    static NSValue valueWithCGRect(const CGRect& rect) { return NSValue(rect); }
    static NSValue valueWithCATransform3D(const CATransform3D& t) { return NSValue(t); }
    static NSValue valueWithCGAffineTransform(const CGAffineTransform& t) {
        return NSValue(CATransform3D::makeAffineTransform(t));
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::None; }

    // Each reading answers the zero value of its kind when the box holds another kind.
    double doubleValue() const;
    CGPoint CGPointValue() const;
    CGSize CGSizeValue() const;
    CGRect CGRectValue() const;
    CATransform3D CATransform3DValue() const;
    CGAffineTransform CGAffineTransformValue() const {
        return CATransform3DValue().affineTransform();
    }
    const std::shared_ptr<CGColor>& colorValue() const;
    const std::shared_ptr<const CGPath>& pathValue() const;
    const std::shared_ptr<CGImage>& imageValue() const;

    // Same kind and equal contents (colours by components, paths by elements, images by
    // identity).
    bool operator==(const NSValue& other) const;

private:
    std::variant<std::monostate, double, CGPoint, CGSize, CGRect, CATransform3D,
                 std::shared_ptr<CGColor>, std::shared_ptr<const CGPath>, std::shared_ptr<CGImage>>
        v_;
};
