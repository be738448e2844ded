#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/CGAffineTransform.h"

typedef struct _cairo cairo_t;

enum CGPathElementType {
    kCGPathElementMoveToPoint,
    kCGPathElementAddLineToPoint,
    kCGPathElementAddQuadCurveToPoint,
    kCGPathElementAddCurveToPoint,
    kCGPathElementCloseSubpath,
};

// One step of a path; points holds 0 (close), 1 (move, line), 2 (quad: control,
// end) or 3 (cubic: control 1, control 2, end) points.
struct CGPathElement {
    CGPathElementType type;
    CGPoint points[3];
    bool operator==(const CGPathElement& other) const;
};

// A path of lines and curves. Arcs, ellipses and rounded rectangles are stored as
// cubic curves (at most a quarter turn each), so every reader sees the same four
// element kinds. Each add* takes an optional transform applied to its points.
//
// A path is a reference type (shared_ptr); it is mutable, so share a copy() when
// the receiver must not see later changes. Not thread-safe while being changed.
class CGPath {
public:
    static std::shared_ptr<CGPath> create() { return std::make_shared<CGPath>(); }
    static std::shared_ptr<CGPath> createWithRect(const CGRect& rect,
                                                  const CGAffineTransform* m = nullptr);
    static std::shared_ptr<CGPath> createWithEllipseInRect(const CGRect& rect,
                                                           const CGAffineTransform* m = nullptr);
    static std::shared_ptr<CGPath> createWithRoundedRect(const CGRect& rect, CGFloat cornerWidth,
                                                         CGFloat cornerHeight,
                                                         const CGAffineTransform* m = nullptr);
    std::shared_ptr<CGPath> copy() const { return std::make_shared<CGPath>(*this); }
    std::shared_ptr<CGPath> createCopyByTransformingPath(const CGAffineTransform& m) const;

    void moveToPoint(CGPoint p, const CGAffineTransform* m = nullptr);
    // A line needs a current point; without one the point starts a subpath.
    void addLineToPoint(CGPoint p, const CGAffineTransform* m = nullptr);
    void addQuadCurveToPoint(CGPoint control, CGPoint end, const CGAffineTransform* m = nullptr);
    void addCurveToPoint(CGPoint control1, CGPoint control2, CGPoint end,
                         const CGAffineTransform* m = nullptr);
    void closeSubpath();
    void addRect(const CGRect& rect, const CGAffineTransform* m = nullptr);
    void addEllipseInRect(const CGRect& rect, const CGAffineTransform* m = nullptr);
    // Corners are quarter ellipses of the given width and height, each clamped to half
    // the rectangle's side.
    void addRoundedRect(const CGRect& rect, CGFloat cornerWidth, CGFloat cornerHeight,
                        const CGAffineTransform* m = nullptr);
    // An arc around center from startAngle to endAngle (radians, measured from +x
    // towards +y). clockwise means decreasing angles, as in a y-up space. With a
    // current point a line joins it to the arc's start; otherwise the arc starts a
    // subpath. A sweep is at most one full turn.
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                bool clockwise, const CGAffineTransform* m = nullptr);
    // An arc of delta radians (negative turns towards decreasing angles).
    void addRelativeArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat delta,
                        const CGAffineTransform* m = nullptr);
    // The arc of the given radius tangent to the lines (current point -> p1) and
    // (p1 -> p2), joined to the current point by a line. Without a current point it
    // starts at p1; a zero radius or collinear points add a line to p1.
    void addArcToPoint(CGPoint p1, CGPoint p2, CGFloat radius,
                       const CGAffineTransform* m = nullptr);
    void addPath(const CGPath& other, const CGAffineTransform* m = nullptr);

    bool isEmpty() const { return elements_.empty(); }
    std::optional<CGPoint> currentPoint() const { return current_; }
    const std::vector<CGPathElement>& elements() const { return elements_; }
    // The box of every point, control points included; null for an empty path.
    CGRect boundingBox() const;
    // The tight box of the drawn outline (curve extrema, not control points).
    CGRect pathBoundingBox() const;
    // Whether p (transformed by m first) is inside the filled path, by the non-zero
    // winding rule or, with eoFill, the even-odd rule. Open subpaths count as closed.
    bool containsPoint(CGPoint p, bool eoFill = false, const CGAffineTransform* m = nullptr) const;

    // Appends the path to the cairo path of cr in cr's current user space. With
    // continueSubpath, a leading move is dropped so the first segment continues
    // from cr's current point.
    void appendToCairo(cairo_t* cr, bool continueSubpath = false) const;

    bool operator==(const CGPath& other) const { return elements_ == other.elements_; }

private:
    void arcSegments(CGPoint center, CGFloat radius, CGFloat start, CGFloat sweep,
                     const CGAffineTransform* m);
    // Flattened closed polygons, for hit testing.
    std::vector<std::vector<CGPoint>> polygons() const;

    std::vector<CGPathElement> elements_;
    std::optional<CGPoint> current_;
    CGPoint subpathStart_;
};
