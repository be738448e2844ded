#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGPath.h"

enum UIRectCorner : unsigned {
    UIRectCornerTopLeft = 1u << 0,
    UIRectCornerTopRight = 1u << 1,
    UIRectCornerBottomLeft = 1u << 2,
    UIRectCornerBottomRight = 1u << 3,
    UIRectCornerAllCorners = 0xFu,
};

// A path with its drawing attributes, drawn into the current context (UIGraphics).
// Coordinates are the toolkit's (y down): "top" is the minimum y and clockwise arcs
// turn clockwise on screen. A reference type (shared_ptr), changed in place.
class UIBezierPath {
public:
    static std::shared_ptr<UIBezierPath> bezierPath();
    static std::shared_ptr<UIBezierPath> bezierPathWithRect(const CGRect& rect);
    static std::shared_ptr<UIBezierPath> bezierPathWithOvalInRect(const CGRect& rect);
    // Circular corners; the radius is clamped to half the shorter side.
    static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRect(const CGRect& rect,
                                                                   CGFloat cornerRadius);
    static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRect(const CGRect& rect,
                                                                   unsigned corners,
                                                                   CGSize cornerRadii);
    static std::shared_ptr<UIBezierPath> bezierPathWithArcCenter(CGPoint center, CGFloat radius,
                                                                 CGFloat startAngle,
                                                                 CGFloat endAngle, bool clockwise);
    static std::shared_ptr<UIBezierPath> bezierPathWithCGPath(const ::CGPath& path);

    void moveToPoint(CGPoint point) { path_->moveToPoint(point); }
    void addLineToPoint(CGPoint point) { path_->addLineToPoint(point); }
    void addCurveToPoint(CGPoint end, CGPoint control1, CGPoint control2) {
        path_->addCurveToPoint(control1, control2, end);
    }
    void addQuadCurveToPoint(CGPoint end, CGPoint control) {
        path_->addQuadCurveToPoint(control, end);
    }
    void addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                          bool clockwise) {
        path_->addArc(center, radius, startAngle, endAngle, !clockwise);
    }
    void closePath() { path_->closeSubpath(); }
    void removeAllPoints() { path_ = ::CGPath::create(); }
    void appendPath(const UIBezierPath& other) { path_->addPath(*other.path_); }
    void applyTransform(const CGAffineTransform& transform);

    // The path itself (shared; later changes to this object replace or extend it).
    const std::shared_ptr<::CGPath>& CGPath() const { return path_; }
    bool isEmpty() const { return path_->isEmpty(); }
    CGPoint currentPoint() const { return path_->currentPoint().value_or(CGPointZero); }
    // The tight box of the outline.
    CGRect bounds() const { return path_->pathBoundingBox(); }
    bool containsPoint(CGPoint point) const {
        return path_->containsPoint(point, usesEvenOddFillRule);
    }

    CGFloat lineWidth = 1;
    CGLineCap lineCapStyle = kCGLineCapButt;
    CGLineJoin lineJoinStyle = kCGLineJoinMiter;
    CGFloat miterLimit = 10;
    bool usesEvenOddFillRule = false;
    void setLineDash(const std::vector<CGFloat>& pattern, CGFloat phase) {
        dash_ = pattern;
        dashPhase_ = phase;
    }

    // Painting with the context's current fill or stroke colour.
    void fill() const;
    void fillWithBlendMode(CGBlendMode mode, CGFloat alpha) const;
    void stroke() const;
    void strokeWithBlendMode(CGBlendMode mode, CGFloat alpha) const;
    // Intersects the current context's clip with the path.
    void addClip() const;

    UIBezierPath() : path_(::CGPath::create()) {}

private:
    void paint(bool stroke, const CGBlendMode* mode, CGFloat alpha) const;

    std::shared_ptr<::CGPath> path_;
    std::vector<CGFloat> dash_;
    CGFloat dashPhase_ = 0;
};
