/*
 * Blends, adds, subtracts and scales boxed layer values for animations. Each of the four public
 * functions switches on the value's type, unboxes the operands, works on their components and
 * boxes the result again. Colours are first brought to red, green, blue and alpha, so a grey and
 * an RGB colour can be mixed. Nothing is kept between calls, and kinds without arithmetic come
 * back as one of the operands, unchanged.
 */
#include "platform/uikit/detail/ValueMath.h"

#include "platform/uikit/detail/TransformMath.h"

namespace detail {

namespace {

// The fraction is not clamped, so a curve that overshoots carries on past b: from 10 to 20, a
// fraction of 1.2 gives 22.
double lerpValue(double a, double b, double t) { return a + (b - a) * t; }

std::shared_ptr<CGColor> rgbColor(const std::array<CGFloat, 4>& c) {
    return CGColor::createGenericRGB(c[0], c[1], c[2], c[3]);
}

// Colours by unclamped components (grey spread over three), so sums may leave 0...1
// while an animation runs; drawing clamps.
std::array<CGFloat, 4> components(const CGColor& color) {
    const auto& v = color.components();
    // Two components are a grey and its alpha: grey 0.5 at alpha 1 becomes 0.5, 0.5, 0.5, 1.
    if (v.size() == 2) return {v[0], v[0], v[0], v[1]};
    if (v.size() >= 4) return {v[0], v[1], v[2], v[3]};
    return color.rgba();
}

// Needs paths that passed sameShape: the loop runs over a's elements and indexes b's with the same
// i, so a shorter b would be read past its end.
std::shared_ptr<const CGPath> interpolatePaths(const CGPath& a, const CGPath& b, double t) {
    const auto& ea = a.elements();
    const auto& eb = b.elements();
    auto path = CGPath::create();
    for (size_t i = 0; i < ea.size(); ++i) {
        CGPoint p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = {lerpValue(ea[i].points[k].x, eb[i].points[k].x, t),
                    lerpValue(ea[i].points[k].y, eb[i].points[k].y, t)};
        }
        // The type picks how many of the three blended points count: one for a move or a line, two
        // for a quadratic curve, three for a cubic one, none for a close. The others are computed
        // and dropped.
        switch (ea[i].type) {
            case kCGPathElementMoveToPoint:
                path->moveToPoint(p[0]);
                break;
            case kCGPathElementAddLineToPoint:
                path->addLineToPoint(p[0]);
                break;
            case kCGPathElementAddQuadCurveToPoint:
                path->addQuadCurveToPoint(p[0], p[1]);
                break;
            case kCGPathElementAddCurveToPoint:
                path->addCurveToPoint(p[0], p[1], p[2]);
                break;
            case kCGPathElementCloseSubpath:
                path->closeSubpath();
                break;
        }
    }
    return path;
}

// Compares the number of elements and their types in order, not the coordinates. Two triangles of
// move, line, line, close match wherever they lie; a triangle and a square do not.
bool sameShape(const CGPath& a, const CGPath& b) {
    if (a.elements().size() != b.elements().size()) return false;
    for (size_t i = 0; i < a.elements().size(); ++i) {
        if (a.elements()[i].type != b.elements()[i].type) return false;
    }
    return true;
}

}  // namespace

NSValue interpolate(const NSValue& a, const NSValue& b, double t) {
    // Unlike kinds have no value in between, so the result jumps: a up to but not including 0.5, b
    // from 0.5 on.
    if (a.type() != b.type()) return t < 0.5 ? a : b;
    switch (a.type()) {
        case NSValue::Type::None:
            return a;
        case NSValue::Type::Number:
            return lerpValue(a.doubleValue(), b.doubleValue(), t);
        case NSValue::Type::Point: {
            const CGPoint p = a.CGPointValue(), q = b.CGPointValue();
            return CGPoint{lerpValue(p.x, q.x, t), lerpValue(p.y, q.y, t)};
        }
        case NSValue::Type::Size: {
            const CGSize p = a.CGSizeValue(), q = b.CGSizeValue();
            return CGSize{lerpValue(p.width, q.width, t), lerpValue(p.height, q.height, t)};
        }
        case NSValue::Type::Rect: {
            const CGRect p = a.CGRectValue(), q = b.CGRectValue();
            return CGRect::make(lerpValue(p.origin.x, q.origin.x, t),
                                lerpValue(p.origin.y, q.origin.y, t),
                                lerpValue(p.size.width, q.size.width, t),
                                lerpValue(p.size.height, q.size.height, t));
        }
        case NSValue::Type::Transform:
            // The operands are unboxed transforms, which convert to NSValue implicitly, so a
            // transform overload must be visible here. Without one the call would box them again
            // and recurse into this function without end.
            return detail::interpolate(a.CATransform3DValue(), b.CATransform3DValue(), t);
        case NSValue::Type::Color: {
            const auto p = components(*a.colorValue()), q = components(*b.colorValue());
            return rgbColor({lerpValue(p[0], q[0], t), lerpValue(p[1], q[1], t),
                             lerpValue(p[2], q[2], t), lerpValue(p[3], q[3], t)});
        }
        case NSValue::Type::Path:
            // The shape test has to come first, since interpolatePaths relies on matching
            // elements.
            if (sameShape(*a.pathValue(), *b.pathValue()))
                return interpolatePaths(*a.pathValue(), *b.pathValue(), t);
            return t < 0.5 ? a : b;
        case NSValue::Type::Image:
        case NSValue::Type::EdgeInsets:
        case NSValue::Type::Range:
            return t < 0.5 ? a : b;
    }
    return a;
}

NSValue add(const NSValue& a, const NSValue& b) {
    if (a.type() != b.type()) return a;
    switch (a.type()) {
        case NSValue::Type::Number:
            return a.doubleValue() + b.doubleValue();
        case NSValue::Type::Point: {
            const CGPoint p = a.CGPointValue(), q = b.CGPointValue();
            return CGPoint{p.x + q.x, p.y + q.y};
        }
        case NSValue::Type::Size: {
            const CGSize p = a.CGSizeValue(), q = b.CGSizeValue();
            return CGSize{p.width + q.width, p.height + q.height};
        }
        // Origin and size are summed separately; this is no union. (0, 0, 10, 10) and (5, 5, 20,
        // 20) give (5, 5, 30, 30).
        case NSValue::Type::Rect: {
            const CGRect p = a.CGRectValue(), q = b.CGRectValue();
            return CGRect::make(p.origin.x + q.origin.x, p.origin.y + q.origin.y,
                                p.size.width + q.size.width, p.size.height + q.size.height);
        }
        case NSValue::Type::Transform:
            return a.CATransform3DValue().concat(b.CATransform3DValue());
        case NSValue::Type::Color: {
            // Alpha is summed like the other components, so two opaque colours give alpha 2, and a
            // colour meant as an offset should carry the alpha change, not an alpha of 1.
            const auto p = components(*a.colorValue()), q = components(*b.colorValue());
            return rgbColor({p[0] + q[0], p[1] + q[1], p[2] + q[2], p[3] + q[3]});
        }
        default:
            return a;
    }
}

NSValue subtract(const NSValue& a, const NSValue& b) {
    if (a.type() != b.type()) return a;
    switch (a.type()) {
        case NSValue::Type::Transform:
            // Concatenating with the inverse undoes b when b is added again: a, then the inverse
            // of b, then b gives a. Transforms need this case of their own because multiply by -1
            // does not invert them.
            return a.CATransform3DValue().concat(b.CATransform3DValue().invert());
        case NSValue::Type::Number:
        case NSValue::Type::Point:
        case NSValue::Type::Size:
        case NSValue::Type::Rect:
        case NSValue::Type::Color:
            // These kinds subtract by adding the negated b: 5 - 3 is 5 + (3 x -1) = 2. Two opaque
            // colours leave alpha 0, which is right for a difference that is added back later.
            return add(a, multiply(b, -1));
        default:
            return a;
    }
}

NSValue multiply(const NSValue& a, double count) {
    switch (a.type()) {
        case NSValue::Type::Number:
            return a.doubleValue() * count;
        case NSValue::Type::Point: {
            const CGPoint p = a.CGPointValue();
            return CGPoint{p.x * count, p.y * count};
        }
        case NSValue::Type::Size: {
            const CGSize s = a.CGSizeValue();
            return CGSize{s.width * count, s.height * count};
        }
        case NSValue::Type::Rect: {
            const CGRect r = a.CGRectValue();
            return CGRect::make(r.origin.x * count, r.origin.y * count, r.size.width * count,
                                r.size.height * count);
        }
        case NSValue::Type::Color: {
            const auto c = components(*a.colorValue());
            return rgbColor({c[0] * count, c[1] * count, c[2] * count, c[3] * count});
        }
        case NSValue::Type::Transform: {
            // Repeating a transform count times; whole counts only.
            CATransform3D r;
            const CATransform3D t = a.CATransform3DValue();
            // The cast drops the fraction, so a count of 2.7 applies t twice. With a count below 1
            // the loop does not run and r is answered as constructed.
            for (int i = 0; i < static_cast<int>(count); ++i) r = r.concat(t);
            return r;
        }
        default:
            return a;
    }
}

}  // namespace detail
