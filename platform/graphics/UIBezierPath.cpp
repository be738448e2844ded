/*
 * Builds outlines in a path object and replays them into the current graphics context to fill,
 * stroke or clip. The factories start from an empty path and append to it. The four painting
 * methods share paint(), which brackets its settings with a save and restore of the context's
 * state, while addClip() leaves its effect in place. With no current context, painting and
 * clipping do nothing.
 */
#include "platform/graphics/UIBezierPath.h"

#include <algorithm>
#include <numbers>

#include "platform/graphics/UIGraphics.h"

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPath() {
    return std::make_shared<UIBezierPath>();
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRect(const CGRect& rect) {
    auto path = bezierPath();
    path->path_->addRect(rect);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithOvalInRect(const CGRect& rect) {
    auto path = bezierPath();
    path->path_->addEllipseInRect(rect);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(const CGRect& rect,
                                                                      CGFloat cornerRadius) {
    return bezierPathWithRoundedRect(rect, UIRectCornerAllCorners, {cornerRadius, cornerRadius});
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(const CGRect& rect,
                                                                      unsigned corners,
                                                                      CGSize radii) {
    auto path = bezierPath();
    const CGRect r = rect.standardize();
    if (r.isNull()) return path;
    // Half the shorter side keeps two corners on one edge from overlapping: a 100 by 40 rectangle
    // with radius 30 gets 20. Standardizing first makes the sides non-negative, as the clamp
    // needs.
    const CGFloat limit = std::min(r.width(), r.height()) / 2;
    const CGFloat rx = std::clamp(radii.width, 0.0, limit);
    // A height of zero or less takes the width, so {8, 0} gives 8 by 8 corners; a zero width still
    // gives a plain rectangle.
    const CGFloat ry = std::clamp(radii.height > 0 ? radii.height : radii.width, 0.0, limit);
    if (rx == 0 || ry == 0 || (corners & UIRectCornerAllCorners) == 0) {
        path->path_->addRect(r);
        return path;
    }
    const CGFloat x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    const CGFloat pi = std::numbers::pi;
    // Each rounded corner is a quarter ellipse scaled from a unit-circle arc.
    auto corner = [&](bool round, CGPoint sharp, CGPoint center, CGFloat start) {
        if (!round) return path->path_->addLineToPoint(sharp);
        const CGAffineTransform m = CGAffineTransform::makeScale(rx, ry).concat(
            CGAffineTransform::makeTranslation(center.x, center.y));
        // Angles grow clockwise with y down, so false here turns the way the outline runs. For the
        // top right corner the arc starts at -pi/2, which maps to (x1 - rx, y0), and ends at (x1,
        // y0 + ry); the straight edge before it comes from the line that joins the current point
        // to the arc's start.
        path->path_->addArc({0, 0}, 1, start, start + pi / 2, false, &m);
    };
    // Starts past the top left corner, where that corner's arc, drawn last, ends.
    path->path_->moveToPoint({x0 + ((corners & UIRectCornerTopLeft) ? rx : 0), y0});
    corner(corners & UIRectCornerTopRight, {x1, y0}, {x1 - rx, y0 + ry}, -pi / 2);
    corner(corners & UIRectCornerBottomRight, {x1, y1}, {x1 - rx, y1 - ry}, 0);
    corner(corners & UIRectCornerBottomLeft, {x0, y1}, {x0 + rx, y1 - ry}, pi / 2);
    corner(corners & UIRectCornerTopLeft, {x0, y0}, {x0 + rx, y0 + ry}, pi);
    path->path_->closeSubpath();
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithArcCenter(CGPoint center, CGFloat radius,
                                                                    CGFloat startAngle,
                                                                    CGFloat endAngle,
                                                                    bool clockwise) {
    auto path = bezierPath();
    path->addArcWithCenter(center, radius, startAngle, endAngle, clockwise);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithCGPath(const ::CGPath& cgPath) {
    auto path = bezierPath();
    path->path_->addPath(cgPath);
    return path;
}

void UIBezierPath::applyTransform(const CGAffineTransform& transform) {
    // Puts a new path in place of the old, so a pointer taken earlier from CGPath() keeps the
    // untransformed outline.
    path_ = path_->createCopyByTransformingPath(transform);
}

void UIBezierPath::paint(bool stroke, const CGBlendMode* mode, CGFloat alpha) const {
    auto context = UIGraphics::getCurrentContext();
    if (!context) return;
    context->saveGState();
    // Without a mode, the context's own blend mode and alpha stay in force.
    if (mode) {
        context->setBlendMode(*mode);
        context->setAlpha(alpha);
    }
    context->beginPath();
    context->addPath(*path_);
    if (stroke) {
        context->setLineWidth(lineWidth);
        context->setLineCap(lineCapStyle);
        context->setLineJoin(lineJoinStyle);
        context->setMiterLimit(miterLimit);
        context->setLineDash(dashPhase_, dash_);
        context->strokePath();
    } else if (usesEvenOddFillRule) {
        context->eoFillPath();
    } else {
        context->fillPath();
    }
    context->restoreGState();
}

void UIBezierPath::fill() const { paint(false, nullptr, 1); }
void UIBezierPath::fillWithBlendMode(CGBlendMode mode, CGFloat alpha) const {
    paint(false, &mode, alpha);
}
void UIBezierPath::stroke() const { paint(true, nullptr, 1); }
void UIBezierPath::strokeWithBlendMode(CGBlendMode mode, CGFloat alpha) const {
    paint(true, &mode, alpha);
}

void UIBezierPath::addClip() const {
    auto context = UIGraphics::getCurrentContext();
    if (!context) return;
    // No state is saved here: the clip lasts until the caller restores a state saved before the
    // call.
    context->beginPath();
    context->addPath(*path_);
    if (usesEvenOddFillRule) {
        context->eoClip();
    } else {
        context->clip();
    }
}
