/*
 * Boxes a number, structure or graphics object in one variant and reads it back by kind. type()
 * folds the variant's alternatives into fewer kinds, and the class name, the text and equality all
 * branch on that kind before using the typed readers. A reader asked for another kind answers a
 * default value instead of failing. The encoding string travels beside the variant and matters to
 * the logic here in one place, telling an affine transform from a 3D one in the text.
 */
#include "platform/uikit/NSValue.h"

#include <charconv>
#include <string_view>

// A null pointer leaves the variant empty, so the box reports None rather than a colour without
// contents. The other object constructors do the same, which lets colorText() and operator==
// dereference what they get without a check.
NSValue::NSValue(std::shared_ptr<CGColor> color) {
    if (color) v_ = std::move(color);
}

// A UIColor that has no CGColor is boxed as nothing too, since colorValue() passes that CGColor on
// to code that dereferences it.
NSValue::NSValue(std::shared_ptr<UIColor> color) {
    if (color && color->CGColor()) v_ = std::move(color);
}

NSValue::NSValue(std::shared_ptr<const CGPath> path) {
    if (path) v_ = std::move(path);
}

NSValue::NSValue(std::shared_ptr<CGImage> image) {
    if (image) v_ = std::move(image);
}

NSValue::Type NSValue::type() const {
    // The visitor needs an overload for each alternative of the variant; the three number forms,
    // the two ranges and the two colour objects share a kind. A new alternative needs its own line
    // here, and a new kind also needs a case in description() and operator==.
    struct Kind {
        Type operator()(std::monostate) const { return Type::None; }
        Type operator()(double) const { return Type::Number; }
        Type operator()(long long) const { return Type::Number; }
        Type operator()(unsigned long long) const { return Type::Number; }
        Type operator()(CGPoint) const { return Type::Point; }
        Type operator()(CGSize) const { return Type::Size; }
        Type operator()(const CGRect&) const { return Type::Rect; }
        Type operator()(const UIEdgeInsets&) const { return Type::EdgeInsets; }
        Type operator()(NSRange) const { return Type::Range; }
        Type operator()(CFRange) const { return Type::Range; }
        Type operator()(const CATransform3D&) const { return Type::Transform; }
        Type operator()(const std::shared_ptr<CGColor>&) const { return Type::Color; }
        Type operator()(const std::shared_ptr<UIColor>&) const { return Type::Color; }
        Type operator()(const std::shared_ptr<const CGPath>&) const { return Type::Path; }
        Type operator()(const std::shared_ptr<CGImage>&) const { return Type::Image; }
    };
    return std::visit(Kind{}, v_);
}

const char* NSValue::className() const {
    switch (type()) {
        case Type::None:
            return "nil";
        case Type::Number:
            return "NSNumber";
        case Type::Color:
            // Both colour objects have the kind Color, so the name depends on whether a UIColor is
            // actually held.
            return uiColorValue() ? "UIColor" : "CGColor";
        case Type::Path:
            return "CGPath";
        case Type::Image:
            return "CGImage";
        default:
            return "NSValue";
    }
}

namespace {

// A number in its shortest form that reads back the same, as the platform prints them
// ("0.5", "12", "-0.25").
std::string shortestNumberText(double value) {
    // The longest shortest-form double takes 24 characters, as in "-2.2250738585072014e-308", so
    // 32 are enough and the result code needs no check. to_chars writes no terminator, hence the
    // string is built up to result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Joins with a comma and a space: {1, 2.5} gives "1, 2.5".
std::string numberList(std::initializer_list<double> values) {
    std::string text;
    for (double v : values) {
        if (!text.empty()) text += ", ";
        text += shortestNumberText(v);
    }
    return text;
}

// The colour must not be null. Any model other than RGB is labelled as white or gray.
std::string colorText(const std::shared_ptr<CGColor>& color, bool uiColor) {
    const bool rgb = color->colorSpace()->model() == CGColorSpaceModel::RGB;
    std::string text = uiColor ? (rgb ? "UIDeviceRGBColorSpace" : "UIDeviceWhiteColorSpace")
                               : (rgb ? "CGColor DeviceRGB" : "CGColor DeviceGray");
    for (CGFloat c : color->components()) text += " " + shortestNumberText(c);
    return text;
}

}  // namespace

std::string NSValue::description() const {
    // Integers are printed before the general number case because that one goes through double,
    // which would turn 9007199254740993 into 9007199254740992.
    if (const auto* s = std::get_if<long long>(&v_)) return std::to_string(*s);
    if (const auto* u = std::get_if<unsigned long long>(&v_)) return std::to_string(*u);
    switch (type()) {
        case Type::None:
            return "(null)";
        case Type::Number:
            return shortestNumberText(doubleValue());
        case Type::Point: {
            const CGPoint p = CGPointValue();
            return "NSPoint: {" + numberList({p.x, p.y}) + "}";
        }
        case Type::Size: {
            const CGSize s = CGSizeValue();
            return "NSSize: {" + numberList({s.width, s.height}) + "}";
        }
        case Type::Rect: {
            const CGRect r = CGRectValue();
            return "NSRect: {{" + numberList({r.origin.x, r.origin.y}) + "}, {" +
                   numberList({r.size.width, r.size.height}) + "}}";
        }
        case Type::EdgeInsets: {
            const UIEdgeInsets i = UIEdgeInsetsValue();
            return "UIEdgeInsets: {" + numberList({i.top, i.left, i.bottom, i.right}) + "}";
        }
        case Type::Range: {
            // A CFRange is printed from its own signed fields. Going through rangeValue() would
            // show a location of -1 as a huge unsigned number.
            if (const auto* r = std::get_if<CFRange>(&v_))
                return "CFRange: {" + std::to_string(r->location) + ", " +
                       std::to_string(r->length) + "}";
            const NSRange r = rangeValue();
            return "NSRange: {" + std::to_string(r.location) + ", " + std::to_string(r.length) +
                   "}";
        }
        case Type::Transform: {
            const CATransform3D t = CATransform3DValue();
            // Both transforms are stored as a CATransform3D, so the encoding alone tells them
            // apart. The affine a, b, c and d sit in m11, m12, m21 and m22, and the translation in
            // m41 and m42.
            if (objCType_ && std::string_view(objCType_).starts_with("{CGAffineTransform")) {
                return "CGAffineTransform: {{" + numberList({t.m11, t.m12, t.m21, t.m22}) + "}, {" +
                       numberList({t.m41, t.m42}) + "}}";
            }
            return "CATransform3D: {" +
                   numberList({t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24, t.m31, t.m32,
                               t.m33, t.m34, t.m41, t.m42, t.m43, t.m44}) +
                   "}";
        }
        case Type::Color:
            return colorText(colorValue(), uiColorValue() != nullptr);
        case Type::Path:
            return "<CGPath>";
        case Type::Image:
            return "<CGImage>";
    }
    return {};
}

double NSValue::doubleValue() const {
    if (const double* d = std::get_if<double>(&v_)) return *d;
    if (const auto* s = std::get_if<long long>(&v_)) return static_cast<double>(*s);
    if (const auto* u = std::get_if<unsigned long long>(&v_)) return static_cast<double>(*u);
    return 0;
}

// Integers are read directly, so large ones keep every digit. An unsigned value above the signed
// range wraps, the largest one giving -1, and a double loses its fraction towards zero: -2.7 gives
// -2.
long long NSValue::longLongValue() const {
    if (const auto* s = std::get_if<long long>(&v_)) return *s;
    if (const auto* u = std::get_if<unsigned long long>(&v_)) return static_cast<long long>(*u);
    if (const double* d = std::get_if<double>(&v_)) return static_cast<long long>(*d);
    return 0;
}

CGPoint NSValue::CGPointValue() const {
    const CGPoint* p = std::get_if<CGPoint>(&v_);
    return p ? *p : CGPoint{};
}

CGSize NSValue::CGSizeValue() const {
    const CGSize* s = std::get_if<CGSize>(&v_);
    return s ? *s : CGSize{};
}

CGRect NSValue::CGRectValue() const {
    const CGRect* r = std::get_if<CGRect>(&v_);
    return r ? *r : CGRect{};
}

UIEdgeInsets NSValue::UIEdgeInsetsValue() const {
    const UIEdgeInsets* i = std::get_if<UIEdgeInsets>(&v_);
    return i ? *i : UIEdgeInsets{};
}

NSRange NSValue::rangeValue() const {
    if (const NSRange* r = std::get_if<NSRange>(&v_)) return *r;
    if (const CFRange* r = std::get_if<CFRange>(&v_))
        return {static_cast<NSUInteger>(r->location), static_cast<NSUInteger>(r->length)};
    return {};
}

CATransform3D NSValue::CATransform3DValue() const {
    const CATransform3D* t = std::get_if<CATransform3D>(&v_);
    return t ? *t : CATransform3D{};
}

// The function returns a reference, so other kinds need an object that outlives the call: the
// static empty pointer. The remaining object readers use the same arrangement.
const std::shared_ptr<CGColor>& NSValue::colorValue() const {
    static const std::shared_ptr<CGColor> none;
    if (const auto* c = std::get_if<std::shared_ptr<CGColor>>(&v_)) return *c;
    if (const auto* u = std::get_if<std::shared_ptr<UIColor>>(&v_)) return (*u)->CGColor();
    return none;
}

const std::shared_ptr<UIColor>& NSValue::uiColorValue() const {
    static const std::shared_ptr<UIColor> none;
    const auto* u = std::get_if<std::shared_ptr<UIColor>>(&v_);
    return u ? *u : none;
}

const std::shared_ptr<const CGPath>& NSValue::pathValue() const {
    static const std::shared_ptr<const CGPath> none;
    const auto* p = std::get_if<std::shared_ptr<const CGPath>>(&v_);
    return p ? *p : none;
}

const std::shared_ptr<CGImage>& NSValue::imageValue() const {
    static const std::shared_ptr<CGImage> none;
    const auto* i = std::get_if<std::shared_ptr<CGImage>>(&v_);
    return i ? *i : none;
}

// Compares kinds first, so the number 0 never equals an empty box. The encoding is left out: a
// BOOL 1, an int 1 and a double 1.0 are all equal.
bool NSValue::operator==(const NSValue& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::None:
            return true;
        case Type::Number: {
            // Exact for two integers of the same signedness; through doubles otherwise.
            const auto* a = std::get_if<long long>(&v_);
            const auto* b = std::get_if<long long>(&other.v_);
            if (a && b) return *a == *b;
            const auto* ua = std::get_if<unsigned long long>(&v_);
            const auto* ub = std::get_if<unsigned long long>(&other.v_);
            if (ua && ub) return *ua == *ub;
            // Reached for a double on either side or for mixed signedness, such as a signed 5
            // against an unsigned 5, both compared as 5.0.
            return doubleValue() == other.doubleValue();
        }
        case Type::Point:
            return CGPointValue() == other.CGPointValue();
        case Type::Size:
            return CGSizeValue() == other.CGSizeValue();
        case Type::Rect:
            return CGRectValue() == other.CGRectValue();
        case Type::EdgeInsets:
            return UIEdgeInsetsValue() == other.UIEdgeInsetsValue();
        case Type::Range:
            // An NSRange and a CFRange with the same numbers are equal, because rangeValue()
            // converts the latter.
            return rangeValue() == other.rangeValue();
        case Type::Transform:
            // An affine transform equals a 3D one with the same matrix, although their texts
            // differ.
            return CATransform3DValue() == other.CATransform3DValue();
        case Type::Color:
            // Compares the underlying CGColors, so a UIColor box can equal a CGColor box.
            return colorValue()->isEqual(*other.colorValue());
        case Type::Path:
            return *pathValue() == *other.pathValue();
        case Type::Image:
            // Compares pointers: two separately created images with the same pixels are different.
            return imageValue() == other.imageValue();
    }
    return false;
}
