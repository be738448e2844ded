/*
 * Holds the 2D transform operations too long for the header: rotation, product, inverse and the
 * box around a transformed rectangle, which rests on the point form of apply().
 */
#include "platform/graphics/CGAffineTransform.h"

#include <algorithm>

CGAffineTransform CGAffineTransform::makeRotation(CGFloat angle) {
    const CGFloat s = std::sin(angle);
    const CGFloat co = std::cos(angle);
    return {co, s, -s, co, 0, 0};
}

CGAffineTransform CGAffineTransform::concat(const CGAffineTransform& u) const {
    return {a * u.a + b * u.c, a * u.b + b * u.d,          c * u.a + d * u.c,
            c * u.b + d * u.d, tx * u.a + ty * u.c + u.tx, tx * u.b + ty * u.d + u.ty};
}

CGAffineTransform CGAffineTransform::invert() const {
    const CGFloat det = a * d - b * c;
    if (det == 0) return *this;
    // The 2x2 part is inverted first; the translation is then sent through it and negated, as it
    // has to be undone before that part.
    const CGFloat ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

CGRect CGAffineTransform::apply(const CGRect& r) const {
    if (r.isNull()) return r;
    const CGRect s = r.standardize();
    const CGPoint corners[4] = {
        apply(CGPoint{s.minX(), s.minY()}), apply(CGPoint{s.maxX(), s.minY()}),
        apply(CGPoint{s.minX(), s.maxY()}), apply(CGPoint{s.maxX(), s.maxY()})};
    // Turning can make any corner the outermost: a quarter turn takes (0, 0, 2, 1) to (-1, 0, 1,
    // 2).
    CGFloat x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const CGPoint& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return CGRect::make(x0, y0, x1 - x0, y1 - y0);
}
