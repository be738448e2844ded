#include "platform/uikit/NSValue.h"

NSValue::NSValue(std::shared_ptr<CGColor> color) {
    if (color) v_ = std::move(color);
}

NSValue::NSValue(std::shared_ptr<const CGPath> path) {
    if (path) v_ = std::move(path);
}

NSValue::NSValue(std::shared_ptr<CGImage> image) {
    if (image) v_ = std::move(image);
}

double NSValue::doubleValue() const {
    const double* d = std::get_if<double>(&v_);
    return d ? *d : 0;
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

CATransform3D NSValue::CATransform3DValue() const {
    const CATransform3D* t = std::get_if<CATransform3D>(&v_);
    return t ? *t : CATransform3D{};
}

const std::shared_ptr<CGColor>& NSValue::colorValue() const {
    static const std::shared_ptr<CGColor> none;
    const auto* c = std::get_if<std::shared_ptr<CGColor>>(&v_);
    return c ? *c : none;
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

bool NSValue::operator==(const NSValue& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::None:
            return true;
        case Type::Number:
            return doubleValue() == other.doubleValue();
        case Type::Point:
            return CGPointValue() == other.CGPointValue();
        case Type::Size:
            return CGSizeValue() == other.CGSizeValue();
        case Type::Rect:
            return CGRectValue() == other.CGRectValue();
        case Type::Transform:
            return CATransform3DValue() == other.CATransform3DValue();
        case Type::Color:
            return colorValue()->isEqual(*other.colorValue());
        case Type::Path:
            return *pathValue() == *other.pathValue();
        case Type::Image:
            return imageValue() == other.imageValue();
    }
    return false;
}
