/*
 * Builds vector paths as a flat list of move, line, curve and close elements, and answers
 * questions about the result. The adding methods apply the optional transform at once, so stored
 * points are already in final coordinates, and they keep the current point and the subpath start
 * in step with the list. Shapes and arcs are broken down into these basic calls, circles and
 * ellipses becoming cubic curves. The reading side walks the list to compute bounds, to flatten
 * curves for hit testing, or to replay everything into a cairo context.
 */
#include "platform/graphics/CGPath.h"

#include <cairo.h>

#include <algorithm>
#include <numbers>

namespace {
constexpr CGFloat kTwoPi = 2 * std::numbers::pi;
// Control-point distance of a cubic quarter circle of radius 1.
constexpr CGFloat kKappa = 0.5522847498307936;

CGPoint transformed(CGPoint p, const CGAffineTransform* m) { return m ? m->apply(p) : p; }

// Gives a at t = 0 and b at t = 1. Used with t = 2/3 to raise a quadratic curve to a cubic: each
// cubic control point lies two thirds of the way from an end point to the single quadratic
// control, which reproduces the same curve exactly.
CGPoint lerp(CGPoint a, CGPoint b, CGFloat t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

CGPoint cubicAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, CGFloat t) {
    const CGFloat u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
            u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
}

// Parameters in (0, 1) where one coordinate of a cubic has a zero derivative.
void cubicExtrema(CGFloat a0, CGFloat a1, CGFloat a2, CGFloat a3, std::vector<CGFloat>& out) {
    // Coefficients of a·t² + b·t + c, the derivative divided by 3, which has the same roots. For
    // the values 0, 1, 1, 0 they are a = 0, b = -2, c = 1, so the extremum is at t = 0.5, where
    // the cubic reaches 0.75.
    const CGFloat a = -a0 + 3 * a1 - 3 * a2 + a3;
    const CGFloat b = 2 * (a0 - 2 * a1 + a2);
    const CGFloat c = a1 - a0;
    // The ends t = 0 and t = 1 are left out because the caller adds the end points itself.
    auto keep = [&](CGFloat t) {
        if (t > 0 && t < 1) out.push_back(t);
    };
    // With a near zero the quadratic formula would divide by almost nothing, so the linear
    // equation is solved instead. If b is near zero too, the derivative is constant and there is
    // no single turning point to report.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) keep(-c / b);
        return;
    }
    const CGFloat disc = b * b - 4 * a * c;
    // No real root means this coordinate runs one way along the whole curve. A zero discriminant
    // yields the same t twice, which does no harm to a bounding box.
    if (disc < 0) return;
    const CGFloat root = std::sqrt(disc);
    keep((-b + root) / (2 * a));
    keep((-b - root) / (2 * a));
}
}  // namespace

bool CGPathElement::operator==(const CGPathElement& other) const {
    if (type != other.type) return false;
    // Only the points the element type uses are compared, so the contents of the unused slots
    // cannot make two equal elements differ.
    const int n = type == kCGPathElementCloseSubpath          ? 0
                  : type == kCGPathElementAddQuadCurveToPoint ? 2
                  : type == kCGPathElementAddCurveToPoint     ? 3
                                                              : 1;
    for (int i = 0; i < n; ++i)
        if (!(points[i] == other.points[i])) return false;
    return true;
}

std::shared_ptr<CGPath> CGPath::createWithRect(const CGRect& rect, const CGAffineTransform* m) {
    auto path = create();
    path->addRect(rect, m);
    return path;
}

std::shared_ptr<CGPath> CGPath::createWithEllipseInRect(const CGRect& rect,
                                                        const CGAffineTransform* m) {
    auto path = create();
    path->addEllipseInRect(rect, m);
    return path;
}

std::shared_ptr<CGPath> CGPath::createWithRoundedRect(const CGRect& rect, CGFloat cornerWidth,
                                                      CGFloat cornerHeight,
                                                      const CGAffineTransform* m) {
    auto path = create();
    path->addRoundedRect(rect, cornerWidth, cornerHeight, m);
    return path;
}

// The transform is baked into the points of a new path; this path stays as it is.
std::shared_ptr<CGPath> CGPath::createCopyByTransformingPath(const CGAffineTransform& m) const {
    auto path = create();
    path->addPath(*this, &m);
    return path;
}

// Both the current point and the subpath start are kept transformed, so later calls may pass a
// different transform without disturbing them.
void CGPath::moveToPoint(CGPoint p, const CGAffineTransform* m) {
    p = transformed(p, m);
    elements_.push_back({kCGPathElementMoveToPoint, {p}});
    current_ = p;
    subpathStart_ = p;
}

void CGPath::addLineToPoint(CGPoint p, const CGAffineTransform* m) {
    // Without a current point the line becomes a move. p must still be untransformed here, since
    // moveToPoint applies m itself; transforming earlier would apply it twice.
    if (!current_) return moveToPoint(p, m);
    p = transformed(p, m);
    elements_.push_back({kCGPathElementAddLineToPoint, {p}});
    current_ = p;
}

void CGPath::addQuadCurveToPoint(CGPoint control, CGPoint end, const CGAffineTransform* m) {
    // A curve needs a starting point, so an empty path starts at the control point. This has to
    // come before control is transformed, as moveToPoint does that on its own copy.
    if (!current_) moveToPoint(control, m);
    control = transformed(control, m);
    end = transformed(end, m);
    elements_.push_back({kCGPathElementAddQuadCurveToPoint, {control, end}});
    current_ = end;
}

void CGPath::addCurveToPoint(CGPoint control1, CGPoint control2, CGPoint end,
                             const CGAffineTransform* m) {
    if (!current_) moveToPoint(control1, m);
    control1 = transformed(control1, m);
    control2 = transformed(control2, m);
    end = transformed(end, m);
    elements_.push_back({kCGPathElementAddCurveToPoint, {control1, control2, end}});
    current_ = end;
}

void CGPath::closeSubpath() {
    if (!current_) return;
    elements_.push_back({kCGPathElementCloseSubpath, {}});
    // Drawing goes on from where the closed subpath began, so a line added next needs no new move.
    current_ = subpathStart_;
}

// A null rect adds nothing. Negative sizes are not normalised: the corners are taken as given, so
// a negative width or height reverses the direction of travel, which matters for the winding rule.
void CGPath::addRect(const CGRect& r, const CGAffineTransform* m) {
    if (r.isNull()) return;
    moveToPoint({r.origin.x, r.origin.y}, m);
    addLineToPoint({r.origin.x + r.size.width, r.origin.y}, m);
    addLineToPoint({r.origin.x + r.size.width, r.origin.y + r.size.height}, m);
    addLineToPoint({r.origin.x, r.origin.y + r.size.height}, m);
    closeSubpath();
}

void CGPath::addEllipseInRect(const CGRect& rect, const CGAffineTransform* m) {
    if (rect.isNull()) return;
    const CGRect r = rect.standardize();
    const CGFloat cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    // Each quarter is one cubic whose control points lie kKappa times the radius along the
    // tangents. The walk starts at the greatest x and heads towards greater y.
    const CGFloat kx = rx * kKappa, ky = ry * kKappa;
    moveToPoint({cx + rx, cy}, m);
    addCurveToPoint({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}, m);
    addCurveToPoint({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}, m);
    addCurveToPoint({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}, m);
    addCurveToPoint({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}, m);
    closeSubpath();
}

void CGPath::addRoundedRect(const CGRect& rect, CGFloat cw, CGFloat ch,
                            const CGAffineTransform* m) {
    if (rect.isNull()) return;
    const CGRect r = rect.standardize();
    // Corners can take up at most half of each side: a corner width of 30 in a rect 40 wide
    // becomes 20, and the straight top and bottom edges shrink to zero length. The rect must be
    // standardised first, because clamp needs an upper bound that is not below 0.
    cw = std::clamp(cw, 0.0, r.width() / 2);
    ch = std::clamp(ch, 0.0, r.height() / 2);
    if (cw == 0 || ch == 0) return addRect(r, m);
    const CGFloat x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    // Distance of the control points from the rect's corner, not from the start of the curve,
    // hence 1 - kKappa. A corner width of 10 gives about 4.48.
    const CGFloat kx = cw * (1 - kKappa), ky = ch * (1 - kKappa);
    moveToPoint({x0 + cw, y0}, m);
    addLineToPoint({x1 - cw, y0}, m);
    addCurveToPoint({x1 - kx, y0}, {x1, y0 + ky}, {x1, y0 + ch}, m);
    addLineToPoint({x1, y1 - ch}, m);
    addCurveToPoint({x1, y1 - ky}, {x1 - kx, y1}, {x1 - cw, y1}, m);
    addLineToPoint({x0 + cw, y1}, m);
    addCurveToPoint({x0 + kx, y1}, {x0, y1 - ky}, {x0, y1 - ch}, m);
    addLineToPoint({x0, y0 + ch}, m);
    addCurveToPoint({x0, y0 + ky}, {x0 + kx, y0}, {x0 + cw, y0}, m);
    closeSubpath();
}

// Adds an arc as cubics of at most a quarter turn each. The sign of sweep gives the direction, and
// c and r are in the caller's space: m is applied to the finished points, so a circle may come out
// as an ellipse.
void CGPath::arcSegments(CGPoint c, CGFloat r, CGFloat start, CGFloat sweep,
                         const CGAffineTransform* m) {
    const CGPoint first{c.x + r * std::cos(start), c.y + r * std::sin(start)};
    // An open path is joined to the arc by a straight line, while an empty one starts at the arc.
    if (current_) {
        addLineToPoint(first, m);
    } else {
        moveToPoint(first, m);
    }
    if (sweep == 0 || r == 0) return;
    // The small subtraction keeps rounding from adding a needless piece: a full turn divides to 4,
    // and a result a hair above it would otherwise round up to 5.
    const int count =
        std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const CGFloat step = sweep / count;
    // Control distance for a unit arc of angle step. A quarter turn gives 4/3·tan(π/8), about
    // 0.5523, the same as kKappa. A negative step makes k negative, which turns the tangents round
    // for the other direction.
    const CGFloat k = 4.0 / 3.0 * std::tan(step / 4);
    CGFloat a0 = start;
    for (int i = 0; i < count; ++i) {
        const CGFloat a1 = a0 + step;
        const CGFloat c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        addCurveToPoint({c.x + r * (c0 - k * s0), c.y + r * (s0 + k * c0)},
                        {c.x + r * (c1 + k * s1), c.y + r * (s1 - k * c1)},
                        {c.x + r * c1, c.y + r * s1}, m);
        a0 = a1;
    }
}

void CGPath::addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                    bool clockwise, const CGAffineTransform* m) {
    if (!std::isfinite(startAngle) || !std::isfinite(endAngle) || radius < 0) return;
    CGFloat sweep = clockwise ? startAngle - endAngle : endAngle - startAngle;
    // Wraps an end angle that lies behind the start into a positive turn. From 0 to -π/2 with
    // clockwise false, the sweep goes from -π/2 to 3π/2. Sweeps already positive are not wrapped
    // but cut to one full turn below.
    if (sweep < 0) sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
    sweep = std::min(sweep, kTwoPi);
    arcSegments(center, radius, startAngle, clockwise ? -sweep : sweep, m);
}

void CGPath::addRelativeArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat delta,
                            const CGAffineTransform* m) {
    if (!std::isfinite(startAngle) || !std::isfinite(delta) || radius < 0) return;
    // Unlike addArc, the sign of delta alone sets the direction and nothing is wrapped: a delta of
    // 3π is cut to 2π, one full circle.
    arcSegments(center, radius, startAngle, std::clamp(delta, -kTwoPi, kTwoPi), m);
}

// Rounds the corner at p1 between the lines to the current point and to p2. For a current point
// (0,0), p1 (10,0), p2 (10,10) and radius 5, the tangent points are (5,0) and (10,5), the centre
// is (5,5), and the arc turns from -π/2 to 0.
void CGPath::addArcToPoint(CGPoint p1, CGPoint p2, CGFloat radius, const CGAffineTransform* m) {
    if (!current_) return moveToPoint(p1, m);
    // The current point is stored transformed; work in the caller's space.
    const CGPoint p0 = m && m->isInvertible() ? m->invert().apply(*current_) : *current_;
    const CGFloat v1x = p0.x - p1.x, v1y = p0.y - p1.y, v2x = p2.x - p1.x, v2y = p2.y - p1.y;
    const CGFloat l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    const CGFloat cross = v1x * v2y - v1y * v2x;
    // No circle fits when the points coincide or lie on one line, so a plain line to p1 is added.
    // The cross product is compared relative to both lengths, which makes this a test on the sine
    // of the angle, independent of scale. It also guards the divisions that follow.
    if (radius <= 0 || l1 == 0 || l2 == 0 || std::fabs(cross) < 1e-12 * l1 * l2)
        return addLineToPoint(p1, m);
    const CGFloat ux = v1x / l1, uy = v1y / l1, wx = v2x / l2, wy = v2y / l2;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN.
    const CGFloat angle = std::acos(std::clamp(ux * wx + uy * wy, -1.0, 1.0));
    const CGFloat tangent = radius / std::tan(angle / 2);
    const CGPoint t1{p1.x + ux * tangent, p1.y + uy * tangent};
    const CGPoint t2{p1.x + wx * tangent, p1.y + wy * tangent};
    // The centre lies on the bisector of the two directions, at radius / sin(angle / 2) from p1.
    const CGFloat bx = ux + wx, by = uy + wy, bl = std::hypot(bx, by);
    const CGFloat distance = radius / std::sin(angle / 2);
    const CGPoint c{p1.x + bx / bl * distance, p1.y + by / bl * distance};
    const CGFloat a1 = std::atan2(t1.y - c.y, t1.x - c.x);
    const CGFloat a2 = std::atan2(t2.y - c.y, t2.x - c.x);
    // Brought into -π to π so that the arc takes the short way round, the side facing the corner.
    CGFloat sweep = a2 - a1;
    while (sweep > std::numbers::pi) sweep -= kTwoPi;
    while (sweep < -std::numbers::pi) sweep += kTwoPi;
    // The straight part from the current point to the first tangent point is added by arcSegments.
    // The path ends at the second tangent point, not at p2.
    arcSegments(c, radius, a1, sweep, m);
}

void CGPath::addPath(const CGPath& other, const CGAffineTransform* m) {
    const std::vector<CGPathElement> elements = other.elements_;  // other may be *this
    // Replaying through the adding methods, rather than appending the elements, keeps the current
    // point and subpath start right and applies m to each point.
    for (const CGPathElement& e : elements) {
        switch (e.type) {
            case kCGPathElementMoveToPoint:
                moveToPoint(e.points[0], m);
                break;
            case kCGPathElementAddLineToPoint:
                addLineToPoint(e.points[0], m);
                break;
            case kCGPathElementAddQuadCurveToPoint:
                addQuadCurveToPoint(e.points[0], e.points[1], m);
                break;
            case kCGPathElementAddCurveToPoint:
                addCurveToPoint(e.points[0], e.points[1], e.points[2], m);
                break;
            case kCGPathElementCloseSubpath:
                closeSubpath();
                break;
        }
    }
}

// Box of all stored points, control points included, so it can be larger than the drawn curve: a
// cubic with y values 0, 1, 1, 0 counts up to 1 here but 0.75 in pathBoundingBox. Without elements
// the result is the null rect.
CGRect CGPath::boundingBox() const {
    CGRect box = CGRect::null();
    for (const CGPathElement& e : elements_) {
        const int n = e.type == kCGPathElementCloseSubpath          ? 0
                      : e.type == kCGPathElementAddQuadCurveToPoint ? 2
                      : e.type == kCGPathElementAddCurveToPoint     ? 3
                                                                    : 1;
        for (int i = 0; i < n; ++i) box = box.unionRect(CGRect{e.points[i], {0, 0}});
    }
    return box;
}

CGRect CGPath::pathBoundingBox() const {
    CGRect box = CGRect::null();
    auto add = [&box](CGPoint p) { box = box.unionRect(CGRect{p, {0, 0}}); };
    CGPoint last{};
    for (const CGPathElement& e : elements_) {
        switch (e.type) {
            case kCGPathElementMoveToPoint:
            case kCGPathElementAddLineToPoint:
                add(e.points[0]);
                last = e.points[0];
                break;
            case kCGPathElementAddQuadCurveToPoint:
            case kCGPathElementAddCurveToPoint: {
                CGPoint c1 = e.points[0], c2 = e.points[1], end = e.points[2];
                if (e.type == kCGPathElementAddQuadCurveToPoint) {
                    end = e.points[1];
                    c1 = lerp(last, e.points[0], 2.0 / 3);
                    c2 = lerp(end, e.points[0], 2.0 / 3);
                }
                // A curve's box is set by its end points and the places where x or y turns back.
                // Parameters for both axes go into one list; a point found for one axis lies on
                // the curve, so it cannot enlarge the box wrongly.
                std::vector<CGFloat> ts;
                cubicExtrema(last.x, c1.x, c2.x, end.x, ts);
                cubicExtrema(last.y, c1.y, c2.y, end.y, ts);
                for (CGFloat t : ts) add(cubicAt(last, c1, c2, end, t));
                add(end);
                last = end;
                break;
            }
            case kCGPathElementCloseSubpath:
                break;
        }
    }
    return box;
}

// Flattens the path into point lists, one per subpath, with 16 chords for each curve whatever its
// size. Open subpaths are returned without their start repeated. The back() calls rely on the
// adding methods having put a move before the first segment.
std::vector<std::vector<CGPoint>> CGPath::polygons() const {
    constexpr int kSteps = 16;
    std::vector<std::vector<CGPoint>> result;
    CGPoint last{};
    for (const CGPathElement& e : elements_) {
        switch (e.type) {
            case kCGPathElementMoveToPoint:
                result.push_back({e.points[0]});
                last = e.points[0];
                break;
            case kCGPathElementAddLineToPoint:
                result.back().push_back(e.points[0]);
                last = e.points[0];
                break;
            case kCGPathElementAddQuadCurveToPoint:
            case kCGPathElementAddCurveToPoint: {
                CGPoint c1 = e.points[0], c2 = e.points[1], end = e.points[2];
                if (e.type == kCGPathElementAddQuadCurveToPoint) {
                    end = e.points[1];
                    c1 = lerp(last, e.points[0], 2.0 / 3);
                    c2 = lerp(end, e.points[0], 2.0 / 3);
                }
                for (int i = 1; i <= kSteps; ++i)
                    result.back().push_back(cubicAt(last, c1, c2, end, CGFloat(i) / kSteps));
                last = end;
                break;
            }
            case kCGPathElementCloseSubpath:
                if (!result.empty()) {
                    last = result.back().front();
                    // When no segment follows, this leaves a list with a single point, which
                    // containsPoint skips.
                    result.push_back({last});  // a later segment continues from the start
                }
                break;
        }
    }
    return result;
}

bool CGPath::containsPoint(CGPoint p, bool eoFill, const CGAffineTransform* m) const {
    // m maps the point into the path's space; the path itself is not transformed.
    if (m) p = m->apply(p);
    int winding = 0;
    int crossings = 0;
    for (const auto& poly : polygons()) {
        const size_t n = poly.size();
        // Fewer than three points enclose no area.
        if (n < 3) continue;
        for (size_t i = 0; i < n; ++i) {
            // The modulo joins the last point to the first, so open subpaths are treated as closed
            // for filling.
            const CGPoint a = poly[i], b = poly[(i + 1) % n];
            // Counting y equal to p.y on one side only makes a vertex level with the point count
            // once where the outline passes through it. Horizontal edges never pass the test, so
            // the division below cannot be by zero.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const CGFloat x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
                // Only crossings to the right of the point count, as along a ray towards greater
                // x. For (5,5) in a square from 0 to 10, the edge at x = 10 counts and the one at
                // x = 0 does not.
                if (x > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    // The rules differ where outlines overlap: inside two nested squares drawn in the same
    // direction, winding is 2 and crossings is 2, so the point is inside by winding but outside by
    // even-odd.
    return eoFill ? (crossings % 2) != 0 : winding != 0;
}

// Adds to whatever path the context already holds. With continueSubpath, a leading move is dropped
// so that the next segment starts from cairo's own current point; later moves are still sent.
void CGPath::appendToCairo(cairo_t* cr, bool continueSubpath) const {
    CGPoint last{};
    bool first = true;
    for (const CGPathElement& e : elements_) {
        switch (e.type) {
            case kCGPathElementMoveToPoint:
                if (!(first && continueSubpath)) cairo_move_to(cr, e.points[0].x, e.points[0].y);
                last = e.points[0];
                break;
            case kCGPathElementAddLineToPoint:
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                last = e.points[0];
                break;
            case kCGPathElementAddQuadCurveToPoint: {
                // cairo has only cubic curves, so the quadratic is raised to one.
                const CGPoint c1 = lerp(last, e.points[0], 2.0 / 3);
                const CGPoint c2 = lerp(e.points[1], e.points[0], 2.0 / 3);
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, e.points[1].x, e.points[1].y);
                last = e.points[1];
                break;
            }
            case kCGPathElementAddCurveToPoint:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                               e.points[2].x, e.points[2].y);
                last = e.points[2];
                break;
            case kCGPathElementCloseSubpath:
                cairo_close_path(cr);
                break;
        }
        first = false;
    }
}
