/*
 * Packs numbers, points, sizes, rectangles, insets and colours into flat component arrays and
 * unpacks them. The typed makers lay out the fields in a fixed order and go through make(), and
 * the readings take them back in that same order, so both sides must change together. Readings
 * check the count first, so a short vector yields zeros or no colour.
 */
#include "anim/MOVector.h"

#include <algorithm>
#include <cstdio>

#include "anim/MOColor.h"

namespace MO {

VectorRef Vector::make(size_t count, const CGFloat* values) {
    if (count == 0) return nullptr;
    if (!values) return std::make_shared<Vector>(count);
    return std::make_shared<Vector>(std::span<const CGFloat>(values, count));
}

VectorRef Vector::copy(const VectorRef& other) {
    return other ? std::make_shared<Vector>(*other) : nullptr;
}

VectorRef Vector::from(const Vector4<double>& v, size_t count) {
    VectorRef vector = make(count);
    // make() has zeroed the vector, so a count of 6 copies four components and leaves the last two
    // 0. The min also keeps a count of 2 from writing past the end.
    if (vector) std::copy_n(v.v.begin(), std::min<size_t>(count, 4), vector->data());
    return vector;
}

VectorRef Vector::from(CGFloat value) { return make(1, &value); }

VectorRef Vector::from(CGPoint point) {
    const CGFloat values[] = {point.x, point.y};
    return make(2, values);
}

VectorRef Vector::from(CGSize size) {
    const CGFloat values[] = {size.width, size.height};
    return make(2, values);
}

VectorRef Vector::from(const CGRect& rect) {
    const CGFloat values[] = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
    return make(4, values);
}

VectorRef Vector::from(const UIEdgeInsets& insets) {
    const CGFloat values[] = {insets.top, insets.left, insets.bottom, insets.right};
    return make(4, values);
}

VectorRef Vector::from(const std::shared_ptr<CGColor>& color) {
    const std::array<CGFloat, 4> rgba = MOColorGetRGBA(color);
    return make(4, rgba.data());
}

CGPoint Vector::cgPoint() const {
    return {count() > 0 ? values_[0] : 0, count() > 1 ? values_[1] : 0};
}

CGSize Vector::cgSize() const {
    const CGPoint p = cgPoint();
    return {p.x, p.y};
}

CGRect Vector::cgRect() const {
    if (count() < 4) return CGRectZero;
    return CGRect::make(values_[0], values_[1], values_[2], values_[3]);
}

UIEdgeInsets Vector::uiEdgeInsets() const {
    if (count() < 4) return UIEdgeInsetsZero;
    return UIEdgeInsets::make(values_[0], values_[1], values_[2], values_[3]);
}

std::shared_ptr<CGColor> Vector::cgColor() const {
    if (count() < 4) return nullptr;
    // The span has a fixed length of 4, which the check above guarantees; further components are
    // ignored.
    return MOColorCreateRGBA(std::span<const CGFloat, 4>(values_.data(), 4));
}

Vector4<double> Vector::vector4() const {
    Vector4<double> v;
    // v starts as zeros, so components this vector lacks stay 0.
    std::copy_n(values_.begin(), std::min<size_t>(count(), 4), v.v.begin());
    return v;
}

void Vector::roundToFactor(double factor) {
    // A factor of 2 rounds to halves: 1.3 becomes 2.6, then 3, then 1.5. The factor must not be 0,
    // as 0 / 0 is NaN.
    for (CGFloat& c : values_) c = std::round(c * factor) / factor;
}

CGFloat Vector::norm() const {
    CGFloat sum = 0;
    for (CGFloat c : values_) sum += c * c;
    return std::sqrt(sum);
}

std::string Vector::toString() const {
    char buffer[512];  // room for any double in %f
    if (values_.empty()) return "()";
    if (count() == 1) {
        std::snprintf(buffer, sizeof buffer, "%f", values_[0]);
        return buffer;
    }
    if (count() == 2) {
        std::snprintf(buffer, sizeof buffer, "(%.3f, %.3f)", values_[0], values_[1]);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "[%.3f", values_[0]);
    // The text is copied out because buffer is reused for each further component.
    std::string text = buffer;
    // Stops before the last component, which is written with the closing bracket: 1, 2, 3 gives
    // "[1.000, 2.000, 3.000]".
    for (size_t i = 1; i + 1 < count(); ++i) {
        std::snprintf(buffer, sizeof buffer, ", %.3f", values_[i]);
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, ", %.3f]", values_.back());
    return text + buffer;
}

}  // namespace MO
