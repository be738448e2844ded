/*
 * Keeps the drawing settings of a vector shape in one struct, s_, and paints them with cairo.
 * Setters and key paths write into s_ through the change handling inherited from CALayer, while a
 * presentation copy receives the whole struct at once. drawShape reads s_ to fill the full path
 * first and then stroke it, calling trimPath in between when just a part of the length is to be
 * stroked.
 */
#include "platform/uikit/CAShapeLayer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

void setSource(cairo_t* cr, const CGColor& color) {
    const auto c = color.rgba();
    cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]);
}

// Replaces the current path of cr by the part from fraction a to fraction b of its
// length (flattened: lines only).
void trimPath(cairo_t* cr, double a, double b) {
    // Flattening leaves straight segments, whose lengths can be summed and cut by simple
    // interpolation.
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    struct Segment {
        double x0, y0, x1, y1, length;
        bool startsSubpath;
    };
    std::vector<Segment> segments;
    double total = 0, cx = 0, cy = 0, sx = 0, sy = 0;
    bool newSubpath = true;
    // An element is a header followed by its points, and header.length counts both, so it is the
    // step to the next header; d[1] is the first point.
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t* d = &flat->data[i];
        switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                cx = sx = d[1].point.x;
                cy = sy = d[1].point.y;
                newSubpath = true;
                break;
            case CAIRO_PATH_LINE_TO:
            case CAIRO_PATH_CLOSE_PATH: {
                // Closing a subpath counts as a segment back to its starting point, so the closing
                // edge has length and can be trimmed like the others.
                const double nx = d->header.type == CAIRO_PATH_LINE_TO ? d[1].point.x : sx;
                const double ny = d->header.type == CAIRO_PATH_LINE_TO ? d[1].point.y : sy;
                const double len = std::hypot(nx - cx, ny - cy);
                segments.push_back({cx, cy, nx, ny, len, newSubpath});
                total += len;
                newSubpath = false;
                cx = nx, cy = ny;
                break;
            }
            default:
                break;
        }
    }
    // The segments hold copies of the coordinates, so the flat path can go before they are used.
    cairo_path_destroy(flat);
    cairo_new_path(cr);
    // The current path is already empty here, so a path without length strokes nothing.
    if (total <= 0) return;
    // Fractions run over all subpaths together. For a line of 100 followed by one of 50, a = 0.5
    // and b = 1 give from = 75 and to = 150: the first is cut at t0 = 0.75, the second is kept
    // whole.
    const double from = a * total, to = b * total;
    double at = 0;
    bool drawing = false;
    for (const Segment& s : segments) {
        const double s0 = at, s1 = at + s.length;
        at = s1;
        // Without this, a subpath drawn to its end would be joined to the next one by a stray
        // line.
        if (s.startsSubpath) drawing = false;
        // The length test also guards the divisions below.
        if (s1 < from || s0 > to || s.length <= 0) {
            drawing = false;
            continue;
        }
        const double t0 = std::max(0.0, (from - s0) / s.length);
        const double t1 = std::min(1.0, (to - s0) / s.length);
        const double x0 = s.x0 + (s.x1 - s.x0) * t0, y0 = s.y0 + (s.y1 - s.y0) * t0;
        const double x1 = s.x0 + (s.x1 - s.x0) * t1, y1 = s.y0 + (s.y1 - s.y0) * t1;
        // A move starts a new piece; when the previous segment was drawn to its end, the line just
        // continues, so the stroke gets a join there and not two caps.
        if (!drawing || t0 > 0) cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        drawing = t1 >= 1;
    }
}

}  // namespace

// The other defaults are initializers in ShapeProperties; strokeColor stays null, so a new layer
// fills but does not stroke.
CAShapeLayer::CAShapeLayer() { s_.fillColor = CGColor::createGenericGray(0, 1); }

void CAShapeLayer::setPath(const std::shared_ptr<const CGPath>& path) {
    // Compares the contents after the pointers, so an equal path in another object does not count
    // as a change.
    if (s_.path == path || (s_.path && path && *s_.path == *path)) return;
    // Must come before the assignment; its result is handed on to didChange afterwards.
    auto change = willChange("path");
    s_.path = path ? path->copy() : nullptr;
    didChange("path", change);
}

void CAShapeLayer::setFillColor(std::shared_ptr<CGColor> color) {
    setProperty(s_.fillColor, std::move(color), "fillColor", sameColor);
}

void CAShapeLayer::setStrokeColor(std::shared_ptr<CGColor> color) {
    setProperty(s_.strokeColor, std::move(color), "strokeColor", sameColor);
}

// The string is stored unchecked; drawShape treats anything but kCAFillRuleEvenOdd as the winding
// rule.
void CAShapeLayer::setFillRule(std::string rule) {
    setProperty(s_.fillRule, std::move(rule), "fillRule");
}
void CAShapeLayer::setLineWidth(CGFloat width) {
    setProperty(s_.lineWidth, std::move(width), "lineWidth");
}
void CAShapeLayer::setLineCap(std::string cap) {
    setProperty(s_.lineCap, std::move(cap), "lineCap");
}
void CAShapeLayer::setLineJoin(std::string join) {
    setProperty(s_.lineJoin, std::move(join), "lineJoin");
}
void CAShapeLayer::setMiterLimit(CGFloat limit) {
    setProperty(s_.miterLimit, std::move(limit), "miterLimit");
}
void CAShapeLayer::setLineDashPhase(CGFloat phase) {
    setProperty(s_.lineDashPhase, std::move(phase), "lineDashPhase");
}
void CAShapeLayer::setLineDashPattern(std::vector<CGFloat> pattern) {
    setProperty(s_.lineDashPattern, std::move(pattern), "lineDashPattern");
}
// Stored as given, even outside 0...1; drawShape clamps it when it draws.
void CAShapeLayer::setStrokeStart(CGFloat start) {
    setProperty(s_.strokeStart, std::move(start), "strokeStart");
}
void CAShapeLayer::setStrokeEnd(CGFloat end) {
    setProperty(s_.strokeEnd, std::move(end), "strokeEnd");
}

// Answers the same eight keys that setValueForKeyPath accepts, so a key added to one belongs in
// the other as well. Other keys go to CALayer.
NSValue CAShapeLayer::valueForKeyPath(std::string_view k) const {
    if (k == "path") return s_.path;
    if (k == "fillColor") return s_.fillColor;
    if (k == "strokeColor") return s_.strokeColor;
    if (k == "lineWidth") return s_.lineWidth;
    if (k == "strokeStart") return s_.strokeStart;
    if (k == "strokeEnd") return s_.strokeEnd;
    if (k == "miterLimit") return s_.miterLimit;
    if (k == "lineDashPhase") return s_.lineDashPhase;
    return CALayer::valueForKeyPath(k);
}

bool CAShapeLayer::setValueForKeyPath(std::string_view k, const NSValue& v) {
    // The setters return void; the comma operator runs the setter and then yields true for a
    // handled key.
    if (k == "path") return setPath(v.pathValue()), true;
    if (k == "fillColor") return setFillColor(v.colorValue()), true;
    if (k == "strokeColor") return setStrokeColor(v.colorValue()), true;
    if (k == "lineWidth") return setLineWidth(v.doubleValue()), true;
    if (k == "strokeStart") return setStrokeStart(v.doubleValue()), true;
    if (k == "strokeEnd") return setStrokeEnd(v.doubleValue()), true;
    if (k == "miterLimit") return setMiterLimit(v.doubleValue()), true;
    if (k == "lineDashPhase") return setLineDashPhase(v.doubleValue()), true;
    return CALayer::setValueForKeyPath(k, v);
}

// The new layer has default values until copyPresentationValues fills it.
std::shared_ptr<CALayer> CAShapeLayer::makePresentationCopy() const {
    return std::make_shared<CAShapeLayer>();
}

void CAShapeLayer::copyPresentationValues(CALayer& target) const {
    CALayer::copyPresentationValues(target);
    // The cast requires target to be a CAShapeLayer, as makePresentationCopy creates. Assigning s_
    // directly bypasses the setters, so no change is reported; the path and color objects are
    // shared, not duplicated.
    static_cast<CAShapeLayer&>(target).s_ = s_;
}

bool CAShapeLayer::drawsContent() const {
    // The shape itself is drawn as vectors by the renderer; only a delegate or a subclass
    // draws more.
    return owningView() || delegate() || typeid(*this) != typeid(CAShapeLayer);
}

void CAShapeLayer::drawShape(cairo_t* cr) const {
    if (!s_.path || s_.path->isEmpty()) return;
    cairo_save(cr);
    // The path is not part of what cairo_save keeps, so it is cleared by hand here and again
    // before the restore.
    cairo_new_path(cr);
    s_.path->appendToCairo(cr);
    if (s_.fillColor && s_.fillColor->alpha() > 0) {
        setSource(cr, *s_.fillColor);
        cairo_set_fill_rule(cr, s_.fillRule == kCAFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                  : CAIRO_FILL_RULE_WINDING);
        // Preserves the path, because the stroke below uses it again.
        cairo_fill_preserve(cr);
    }
    const double start = std::clamp<double>(s_.strokeStart, 0, 1);
    const double end = std::clamp<double>(s_.strokeEnd, 0, 1);
    // A start at or past the end strokes nothing: 0.8 and 0.3 leave just the fill.
    if (s_.strokeColor && s_.strokeColor->alpha() > 0 && s_.lineWidth > 0 && end > start) {
        // The full range skips trimming and so keeps true curves and closed corners; a trimmed
        // path consists of open lines. This has to follow the fill, which needs the whole shape.
        if (start > 0 || end < 1) trimPath(cr, start, end);
        setSource(cr, *s_.strokeColor);
        cairo_set_line_width(cr, s_.lineWidth);
        cairo_set_line_cap(cr, s_.lineCap == kCALineCapRound    ? CAIRO_LINE_CAP_ROUND
                               : s_.lineCap == kCALineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, s_.lineJoin == kCALineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                : s_.lineJoin == kCALineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, s_.miterLimit);
        if (!s_.lineDashPattern.empty()) {
            std::vector<double> dashes(s_.lineDashPattern.begin(), s_.lineDashPattern.end());
            cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), s_.lineDashPhase);
        }
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}
