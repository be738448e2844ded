#pragma once

#include <vector>

#include "platform/uikit/CALayer.h"

inline constexpr const char* kCAFillRuleNonZero = "non-zero";
inline constexpr const char* kCAFillRuleEvenOdd = "even-odd";
inline constexpr const char* kCALineCapButt = "butt";
inline constexpr const char* kCALineCapRound = "round";
inline constexpr const char* kCALineCapSquare = "square";
inline constexpr const char* kCALineJoinMiter = "miter";
inline constexpr const char* kCALineJoinRound = "round";
inline constexpr const char* kCALineJoinBevel = "bevel";

// A layer that draws a path (the platform's CAShapeLayer): filled with fillColor (default
// opaque black, none when null) by fillRule, then stroked with strokeColor (default none)
// at lineWidth. strokeStart and strokeEnd (0...1 of the path's length, default 0 and 1)
// choose the part of the path that is stroked, so animating strokeEnd draws the line out.
// The path is in the layer's bounds coordinates and may extend beyond them. It is drawn
// above the background and contents and below the sublayers; it is drawn as vectors at
// whatever scale the layer is shown.
//
// Keys (besides CALayer's): "path", "fillColor", "strokeColor", "lineWidth", "strokeStart",
// "strokeEnd", "miterLimit", "lineDashPhase"; all animatable.
class CAShapeLayer : public CALayer {
public:
    static std::shared_ptr<CAShapeLayer> layer() { return std::make_shared<CAShapeLayer>(); }
    CAShapeLayer();

    // The layer keeps its own copy.
    const std::shared_ptr<const CGPath>& path() const { return s_.path; }
    void setPath(const std::shared_ptr<const CGPath>& path);
    const std::shared_ptr<CGColor>& fillColor() const { return s_.fillColor; }
    void setFillColor(std::shared_ptr<CGColor> color);
    const std::string& fillRule() const { return s_.fillRule; }
    void setFillRule(std::string rule);
    const std::shared_ptr<CGColor>& strokeColor() const { return s_.strokeColor; }
    void setStrokeColor(std::shared_ptr<CGColor> color);
    CGFloat lineWidth() const { return s_.lineWidth; }
    void setLineWidth(CGFloat width);
    const std::string& lineCap() const { return s_.lineCap; }
    void setLineCap(std::string cap);
    const std::string& lineJoin() const { return s_.lineJoin; }
    void setLineJoin(std::string join);
    CGFloat miterLimit() const { return s_.miterLimit; }
    void setMiterLimit(CGFloat limit);
    CGFloat lineDashPhase() const { return s_.lineDashPhase; }
    void setLineDashPhase(CGFloat phase);
    const std::vector<CGFloat>& lineDashPattern() const { return s_.lineDashPattern; }
    void setLineDashPattern(std::vector<CGFloat> pattern);
    CGFloat strokeStart() const { return s_.strokeStart; }
    void setStrokeStart(CGFloat start);
    CGFloat strokeEnd() const { return s_.strokeEnd; }
    void setStrokeEnd(CGFloat end);

    NSValue valueForKeyPath(std::string_view keyPath) const override;
    bool setValueForKeyPath(std::string_view keyPath, const NSValue& value) override;

    // Draws the fill and stroke into cr's current space (the layer's bounds coordinates).
    // Used by the renderer.
    void drawShape(cairo_t* cr) const;

protected:
    std::shared_ptr<CALayer> makePresentationCopy() const override;
    void copyPresentationValues(CALayer& target) const override;
    bool drawsContent() const override;

private:
    struct ShapeProperties {
        std::shared_ptr<const CGPath> path;
        std::shared_ptr<CGColor> fillColor;
        std::string fillRule = kCAFillRuleNonZero;
        std::shared_ptr<CGColor> strokeColor;
        CGFloat lineWidth = 1;
        std::string lineCap = kCALineCapButt;
        std::string lineJoin = kCALineJoinMiter;
        CGFloat miterLimit = 10;
        CGFloat lineDashPhase = 0;
        std::vector<CGFloat> lineDashPattern;
        CGFloat strokeStart = 0;
        CGFloat strokeEnd = 1;
    };
    ShapeProperties s_;
};
