/*
 * Draws paths, images and gradients onto a Cairo image surface and makes the bitmaps that receive
 * them. Callers set transform, clip and colours, build a path and paint it. Fills, strokes,
 * images, gradients and finished layers go through performDrawing(), where the blend mode and mask
 * clips take effect. A transparency layer encloses the saves made inside it and is painted as one
 * picture when it ends. A bitmap wraps its memory through over(), can put off clearing it until
 * first use, and gives out copies with createImage().
 */
#include "platform/graphics/CGContext.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/detail/OpaquePixels.h"
#include "platform/graphics/detail/PixelMemory.h"

// How the context maps onto Cairo.
//  (1) Cairo holds the CTM, the path, the clip and the line style; GState holds what
//      Cairo has no room for (colours, alpha, blend mode, mask clips). saveGState()
//      pushes both together, so they always restore together.
//  (2) A singular CTM (a layer scaled to 0) would put cairo_t into a permanent error
//      state. The context keeps its own copy of the CTM (ctm, in Cairo's y-down pixel
//      space) and hands Cairo only invertible matrices; while the CTM is singular,
//      path building and painting do nothing, as nothing could show.
//  (3) Image-mask clips cannot be Cairo clips. They are kept as one device-space A8
//      coverage surface; painting then goes through a group that is composited
//      through that surface (performDrawing).
//  (4) Drawing an image, filling a gradient and clipping to a rectangle leave the
//      current path as it was (PathKeeper).

namespace {
// Cairo lists its fields as xx, yx, xy, yy, x0, y0 and computes x' = xx x + xy y + x0, so the six
// values drop in unchanged.
cairo_matrix_t toCairo(const CGAffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

bool finite(std::initializer_list<CGFloat> values) {
    return std::all_of(values.begin(), values.end(), [](CGFloat v) { return std::isfinite(v); });
}

// The switch has no default case, so a compiler can warn about a mode added to the enum; a value
// outside it ends up as OVER.
cairo_operator_t cairoOperator(CGBlendMode mode) {
    switch (mode) {
        case kCGBlendModeNormal:
            return CAIRO_OPERATOR_OVER;
        case kCGBlendModeMultiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case kCGBlendModeScreen:
            return CAIRO_OPERATOR_SCREEN;
        case kCGBlendModeOverlay:
            return CAIRO_OPERATOR_OVERLAY;
        case kCGBlendModeDarken:
            return CAIRO_OPERATOR_DARKEN;
        case kCGBlendModeLighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case kCGBlendModeColorDodge:
            return CAIRO_OPERATOR_COLOR_DODGE;
        case kCGBlendModeColorBurn:
            return CAIRO_OPERATOR_COLOR_BURN;
        case kCGBlendModeSoftLight:
            return CAIRO_OPERATOR_SOFT_LIGHT;
        case kCGBlendModeHardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        case kCGBlendModeDifference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case kCGBlendModeExclusion:
            return CAIRO_OPERATOR_EXCLUSION;
        case kCGBlendModeHue:
            return CAIRO_OPERATOR_HSL_HUE;
        case kCGBlendModeSaturation:
            return CAIRO_OPERATOR_HSL_SATURATION;
        case kCGBlendModeColor:
            return CAIRO_OPERATOR_HSL_COLOR;
        case kCGBlendModeLuminosity:
            return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case kCGBlendModeClear:
            return CAIRO_OPERATOR_CLEAR;
        case kCGBlendModeCopy:
            return CAIRO_OPERATOR_SOURCE;
        case kCGBlendModeSourceIn:
            return CAIRO_OPERATOR_IN;
        case kCGBlendModeSourceOut:
            return CAIRO_OPERATOR_OUT;
        case kCGBlendModeSourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case kCGBlendModeDestinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case kCGBlendModeDestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case kCGBlendModeDestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case kCGBlendModeDestinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case kCGBlendModeXOR:
            return CAIRO_OPERATOR_XOR;
        case kCGBlendModePlusLighter:
            return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

// Keeps the current path aside while a helper builds its own (4).
class PathKeeper {
public:
    // The copy is in user space and is turned back into device space on the way out, so the matrix
    // must be the same at both ends. A helper that changes it has to restore it before the keeper
    // goes out of scope.
    explicit PathKeeper(cairo_t* cr) : cr_(cr), path_(cairo_copy_path(cr)) { cairo_new_path(cr); }
    ~PathKeeper() {
        cairo_new_path(cr_);
        if (path_->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr_, path_);
        cairo_path_destroy(path_);
    }
    PathKeeper(const PathKeeper&) = delete;
    PathKeeper& operator=(const PathKeeper&) = delete;

private:
    cairo_t* cr_;
    cairo_path_t* path_;
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
}  // namespace

// Takes its own reference to surface; the caller still has to release the one it holds, as over()
// does. base maps user space to y-down pixels. Fill and stroke start as one shared opaque black,
// which works because a CGColor does not change.
CGContext::CGContext(cairo_surface_t* surface, const CGAffineTransform& base)
    : surface_(cairo_surface_reference(surface)),
      cr_(cairo_create(surface)),
      pixelWidth_(static_cast<size_t>(cairo_image_surface_get_width(surface))),
      pixelHeight_(static_cast<size_t>(cairo_image_surface_get_height(surface))) {
    state_.fill = CGColor::createGenericGray(0, 1);
    state_.stroke = state_.fill;
    state_.ctm = base;
    applyCTM();
    cairo_set_miter_limit(cr_, 10);
}

CGContext::~CGContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// Does the clearing that over() put off. Cairo asks for a flush before its memory is written
// directly and for mark_dirty afterwards. Memory that is already zero skips the memset but still
// has its pages brought in.
void CGContext::clearPendingPixels() const {
    cairo_surface_flush(surface_);
    // A bitmap's memory (detail::PixelMemory): its pages come in at once, not one by one as
    // the clearing or painting touches them.
    detail::PixelMemory::populate(unclearedPixels_, unclearedBytes_);
    if (!unclearedZero_) std::memset(unclearedPixels_, 0, unclearedBytes_);
    cairo_surface_mark_dirty(surface_);
    // Forgets the pending region, which must not be wiped again once something has been painted
    // there.
    unclearedPixels_ = nullptr;
}

void CGContext::applyCTM() {
    // The finite check is needed beside isInvertible(): a NaN determinant compares unequal to 0
    // and would pass as invertible.
    state_.degenerate =
        !state_.ctm.isInvertible() || !finite({state_.ctm.a, state_.ctm.b, state_.ctm.c,
                                               state_.ctm.d, state_.ctm.tx, state_.ctm.ty});
    if (state_.degenerate) return;  // (2): Cairo keeps the last invertible matrix
    const cairo_matrix_t m = toCairo(state_.ctm);
    cairo_set_matrix(cr_, &m);
}

// The copy includes ctm and degenerate, so a restore needs no applyCTM(): cairo_restore() brings
// back the matrix that went with them. The current path is in neither half and survives both
// calls.
void CGContext::saveGState() {
    cairo_save(cr_);
    stack_.push_back(state_);
}

void CGContext::restoreGState() {
    // Ignores a restore without a save, and one that would undo the save made by
    // beginTransparencyLayer(). After two outer saves that one makes the stack 3 deep and
    // layers_.back() 3, so restores stop there until the layer ends.
    if (stack_.empty() || (!layers_.empty() && stack_.size() <= layers_.back())) return;
    cairo_restore(cr_);
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

// Saves the outer state and sends painting into an empty group. The saved alpha and blend mode
// apply to the finished layer as a whole; if they stayed on inside, alpha 0.5 would count twice
// and leave a fill at 0.25.
void CGContext::beginTransparencyLayer() {
    saveGState();
    layers_.push_back(stack_.size());
    state_.alpha = 1;
    state_.blendMode = kCGBlendModeNormal;
    state_.mask.reset();  // applied once, when the layer is composited
    cairo_push_group(cr_);
}

void CGContext::endTransparencyLayer() {
    if (layers_.empty()) return;
    // Drop states saved inside the layer and not restored.
    while (stack_.size() > layers_.back()) restoreGState();
    // Lifts the floor first, or the restoreGState() below would refuse to undo the layer's own
    // save. The group is popped before that restore because Cairo's save, push, pop and restore
    // have to nest.
    layers_.pop_back();
    cairo_pattern_t* group = cairo_pop_group(cr_);
    restoreGState();
    // state_ is the outer state again here, so its alpha, blend mode and mask act on the layer
    // once. Under a singular outer CTM nothing is painted and the group is just released.
    performDrawing([&](cairo_t* cr) {
        cairo_set_source(cr, group);
        cairo_paint_with_alpha(cr, state_.alpha);
    });
    cairo_pattern_destroy(group);
}

void CGContext::translateCTM(CGFloat tx, CGFloat ty) {
    concatCTM(CGAffineTransform::makeTranslation(tx, ty));
}

void CGContext::scaleCTM(CGFloat sx, CGFloat sy) {
    concatCTM(CGAffineTransform::makeScale(sx, sy));
}

void CGContext::rotateCTM(CGFloat angle) { concatCTM(CGAffineTransform::makeRotation(angle)); }

// The new step goes before the existing transform. A bitmap 100 high starts with {1, 0, 0, -1, 0,
// 100}; translating by (10, 20) makes tx 10 and ty 20 * -1 + 100 = 80. The product starts from
// state_.ctm because Cairo's matrix may be an older one.
void CGContext::concatCTM(const CGAffineTransform& transform) {
    state_.ctm = transform.concat(state_.ctm);
    applyCTM();
}

CGAffineTransform CGContext::getCTM() const {
    // From Cairo's y-down pixels to the platform's y-up device space.
    const CGAffineTransform& m = state_.ctm;
    // The starting {1, 0, 0, -1, 0, 100} of a bitmap 100 high comes out as the identity.
    return {m.a, -m.b, m.c, -m.d, m.tx, static_cast<CGFloat>(pixelHeight_) - m.ty};
}

void CGContext::beginPath() { cairo_new_path(cr_); }

void CGContext::moveToPoint(CGFloat x, CGFloat y) {
    // Cairo turns points into device space as they arrive, so a later change of the CTM leaves the
    // path built so far in place.
    if (state_.degenerate || !finite({x, y})) return;
    cairo_move_to(cr_, x, y);
}

void CGContext::addLineToPoint(CGFloat x, CGFloat y) {
    if (state_.degenerate || !finite({x, y})) return;
    cairo_line_to(cr_, x, y);
}

void CGContext::addCurveToPoint(CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                                CGFloat y) {
    if (state_.degenerate || !finite({cp1x, cp1y, cp2x, cp2y, x, y})) return;
    // A curve with nothing before it starts at its first control point.
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, cp1x, cp1y);
    cairo_curve_to(cr_, cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContext::addQuadCurveToPoint(CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    if (state_.degenerate || !finite({cpx, cpy, x, y})) return;
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, cpx, cpy);
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    // The quadratic curve as a cubic: each control point lies two thirds of the way from an end to
    // the quadratic one. From (0, 0) by (30, 60) to (60, 0) they are (20, 40) and (40, 40).
    cairo_curve_to(cr_, x0 + (cpx - x0) * 2 / 3, y0 + (cpy - y0) * 2 / 3, x + (cpx - x) * 2 / 3,
                   y + (cpy - y) * 2 / 3, x, y);
}

void CGContext::closePath() {
    if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}

void CGContext::addRect(const CGRect& r) {
    if (state_.degenerate || r.isNull() ||
        !finite({r.origin.x, r.origin.y, r.size.width, r.size.height}))
        return;
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void CGContext::addEllipseInRect(const CGRect& rect) {
    if (state_.degenerate) return;
    CGPath path;
    path.addEllipseInRect(rect);
    path.appendToCairo(cr_);
}

void CGContext::addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                       bool clockwise) {
    if (state_.degenerate || !finite({x, y, radius, startAngle, endAngle}) || radius < 0) return;
    CGPath path;
    // The arc is built in a separate CGPath that begins at Cairo's current point, so addArc()
    // knows where to join from. The flag given to appendToCairo() is true just when the path was
    // given that start.
    if (cairo_has_current_point(cr_)) {
        double cx, cy;
        cairo_get_current_point(cr_, &cx, &cy);
        path.moveToPoint({cx, cy});
    }
    path.addArc({x, y}, radius, startAngle, endAngle, clockwise);
    path.appendToCairo(cr_, cairo_has_current_point(cr_));
}

void CGContext::addArcToPoint(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    if (state_.degenerate || !finite({x1, y1, x2, y2, radius})) return;
    // Without a point to come from there is no corner to round, so (x1, y1) becomes the current
    // point and no arc is added.
    if (!cairo_has_current_point(cr_)) return moveToPoint(x1, y1);
    double cx, cy;
    cairo_get_current_point(cr_, &cx, &cy);
    CGPath path;
    path.moveToPoint({cx, cy});
    path.addArcToPoint({x1, y1}, {x2, y2}, radius);
    path.appendToCairo(cr_, true);
}

void CGContext::addPath(const CGPath& path) {
    if (state_.degenerate) return;
    path.appendToCairo(cr_);
}

std::shared_ptr<CGPath> CGContext::copyPath() const {
    auto result = CGPath::create();
    cairo_path_t* path = cairo_copy_path(cr_);
    // An element is a header followed by its points, and header.length counts both: 2 for a line,
    // 4 for a curve. A failed copy leaves the result empty. Points are in user space under the
    // matrix Cairo holds now.
    for (int i = 0; path->status == CAIRO_STATUS_SUCCESS && i < path->num_data;
         i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                result->moveToPoint({d[1].point.x, d[1].point.y});
                break;
            case CAIRO_PATH_LINE_TO:
                result->addLineToPoint({d[1].point.x, d[1].point.y});
                break;
            case CAIRO_PATH_CURVE_TO:
                result->addCurveToPoint({d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y},
                                        {d[3].point.x, d[3].point.y});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                result->closeSubpath();
                break;
        }
    }
    cairo_path_destroy(path);
    return result;
}

bool CGContext::isPathEmpty() const { return !cairo_has_current_point(cr_); }

CGPoint CGContext::getPathCurrentPoint() const {
    double x = 0, y = 0;
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x, &y);
    return {x, y};
}

CGRect CGContext::getPathBoundingBox() const {
    // Cairo reports zeros for an empty path, which would look like a point at the origin; the null
    // rectangle keeps the two apart.
    if (isPathEmpty()) return CGRect::null();
    double x1, y1, x2, y2;
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    return CGRect::make(x1, y1, x2 - x1, y2 - y1);
}

void CGContext::setSourceColor(const CGColor& color) {
    const auto c = color.rgba();
    // Both alphas multiply: a colour at 0.5 in a context at 0.5 paints at 0.25.
    cairo_set_source_rgba(cr_, c[0], c[1], c[2], c[3] * state_.alpha);
}

// draw may change Cairo's clip, operator and fill rule, which are put back afterwards. The path is
// not, so draw has to preserve it or the caller has to hold a PathKeeper. draw also applies the
// context alpha itself.
void CGContext::performDrawing(const std::function<void(cairo_t*)>& draw) {
    if (state_.degenerate) return;
    // Comes before painting, since a bitmap whose clearing was put off would otherwise lose what
    // is drawn.
    markPainted();
    const cairo_operator_t op = cairoOperator(state_.blendMode);
    if (!state_.mask) {
        cairo_save(cr_);
        cairo_set_operator(cr_, op);
        draw(cr_);
        cairo_restore(cr_);
        return;
    }
    // (3): paint into a group, then composite it through the mask coverage.
    cairo_push_group(cr_);
    // The group starts transparent, so a mode such as multiply would find no backdrop in it.
    // Shapes are collected with OVER, and the real mode meets the real backdrop once, in
    // cairo_mask_surface() below.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    draw(cr_);
    cairo_pop_group_to_source(cr_);
    cairo_save(cr_);
    // The mask holds one coverage value per device pixel, so it is laid at (0, 0) without a
    // transform. The group stays in place, because Cairo ties a source to the matrix in force when
    // it was set.
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, op);
    cairo_mask_surface(cr_, state_.mask.get(), 0, 0);
    cairo_restore(cr_);
}

void CGContext::fillCurrentPath(bool evenOdd, bool preserve) {
    if (state_.degenerate) {
        // The path is used up as in an ordinary fill, so that the next one does not start with
        // leftovers.
        if (!preserve) cairo_new_path(cr_);
        return;
    }
    performDrawing([&](cairo_t* cr) {
        setSourceColor(*state_.fill);
        // Set inside draw so that it is undone afterwards; clipToRects() relies on finding the
        // winding rule.
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill_preserve(cr);
    });
    if (!preserve) cairo_new_path(cr_);
}

void CGContext::strokeCurrentPath(bool preserve) {
    if (state_.degenerate) {
        if (!preserve) cairo_new_path(cr_);
        return;
    }
    // Cairo measures line width and dashes under the CTM in force now, not the one the path was
    // built with.
    performDrawing([&](cairo_t* cr) {
        setSourceColor(*state_.stroke);
        cairo_stroke_preserve(cr);
    });
    if (!preserve) cairo_new_path(cr_);
}

void CGContext::fillPath() { fillCurrentPath(false, false); }
void CGContext::eoFillPath() { fillCurrentPath(true, false); }
void CGContext::strokePath() { strokeCurrentPath(false); }

void CGContext::drawPath(CGPathDrawingMode mode) {
    switch (mode) {
        case kCGPathFill:
            return fillPath();
        case kCGPathEOFill:
            return eoFillPath();
        case kCGPathStroke:
            return strokePath();
        case kCGPathFillStroke:
            // The fill keeps the path for the stroke, which uses it up. They are two separate
            // paintings: a stroke 4 wide covers the outer 2 units of the fill, which shows through
            // if the stroke is translucent.
            fillCurrentPath(false, true);
            return strokeCurrentPath(false);
        case kCGPathEOFillStroke:
            fillCurrentPath(true, true);
            return strokeCurrentPath(false);
    }
}

void CGContext::fillRect(const CGRect& rect) { fillRects({rect}); }

// Replaces the current path. The rectangles are painted in one go, so where two traced the same
// way round overlap, a translucent colour is laid down once, not twice.
void CGContext::fillRects(const std::vector<CGRect>& rects) {
    beginPath();
    for (const CGRect& r : rects) addRect(r);
    fillPath();
}

void CGContext::strokeRect(const CGRect& rect) {
    beginPath();
    addRect(rect);
    strokePath();
}

void CGContext::strokeRectWithWidth(const CGRect& rect, CGFloat width) {
    saveGState();
    setLineWidth(width);
    strokeRect(rect);
    restoreGState();
}

void CGContext::clearRect(const CGRect& rect) {
    if (state_.degenerate) return;
    markPainted();
    // Goes to Cairo directly: CLEAR needs no colour, so blend mode and context alpha play no part,
    // and covered pixels end up transparent, or black in an opaque bitmap. The keeper is declared
    // first so that it puts the path back after cairo_restore().
    PathKeeper keep(cr_);
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CGContext::fillEllipseInRect(const CGRect& rect) {
    beginPath();
    addEllipseInRect(rect);
    fillPath();
}

void CGContext::strokeEllipseInRect(const CGRect& rect) {
    beginPath();
    addEllipseInRect(rect);
    strokePath();
}

void CGContext::strokeLineSegments(const std::vector<CGPoint>& points) {
    beginPath();
    // Points are taken in pairs: 5 points make 2 segments and the last is left out. Testing i + 1
    // against the size, not i against size() - 1, keeps an empty list from wrapping round.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        moveToPoint(points[i].x, points[i].y);
        addLineToPoint(points[i + 1].x, points[i + 1].y);
    }
    strokePath();
}

// Narrows the existing clip by the path and uses the path up; widening it again takes
// restoreGState(). Under a singular CTM the clip stays as it is and the path is still dropped.
void CGContext::clip() {
    if (state_.degenerate) return cairo_new_path(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

void CGContext::eoClip() {
    if (state_.degenerate) return cairo_new_path(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void CGContext::clipToRect(const CGRect& rect) {
    if (state_.degenerate) return;
    PathKeeper keep(cr_);
    cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr_);
}

void CGContext::clipToRects(const std::vector<CGRect>& rects) {
    if (state_.degenerate) return;
    PathKeeper keep(cr_);
    // The rectangles form one path, so the clip is their union; clipping to them in turn would
    // leave just their common part. An empty list gives an empty path, which clips everything
    // away.
    for (const CGRect& r : rects)
        cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cr_);
}

// Turns the image into coverage, draws that into a surface the size of the bitmap and multiplies
// in the masks set before. Nothing is painted here; performDrawing() uses the result later.
void CGContext::clipToMask(const CGRect& rect, const CGImage& mask) {
    if (state_.degenerate) return;
    const CGRect r = rect.standardize();
    if (r.isEmpty()) {
        // An empty rectangle lets nothing through, and its size would be a zero divisor in the
        // matrix below.
        clipToRect(CGRectZero);
        return;
    }
    // The mask image as alpha: its own alpha, or the luminance of an opaque image.
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> source(mask.createCairoSurface());
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> coverage;
    if (mask.isOpaque()) {
        const int w = static_cast<int>(mask.width()), h = static_cast<int>(mask.height());
        coverage.reset(GraphicsMemory::countSurface(
            cairo_image_surface_create(CAIRO_FORMAT_A8, w, h), GraphicsMemory::Use::Scratch));
        cairo_surface_flush(coverage.get());
        uint8_t* out = cairo_image_surface_get_data(coverage.get());
        const int stride = cairo_image_surface_get_stride(coverage.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = mask.pixelAt(x, y);
                // The weights add up to 256, which the shift divides out, and 128 rounds. White
                // gives (65280 + 128) >> 8 = 255, pure red (19635 + 128) >> 8 = 77.
                const uint32_t lum =
                    (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29 + 128) >>
                    8;
                out[y * stride + x] = static_cast<uint8_t>(lum);
            }
        cairo_surface_mark_dirty(coverage.get());
    }
    cairo_surface_t* maskSource = coverage ? coverage.get() : source.get();

    // Render the mask into device space through the current CTM.
    cairo_surface_t* device = GraphicsMemory::countSurface(
        cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(pixelWidth_),
                                   static_cast<int>(pixelHeight_)),
        GraphicsMemory::Use::Scratch);
    // A new surface starts clear, so coverage outside the rectangle is 0. The earlier mask is not
    // drawn into, because saved states may share it.
    std::shared_ptr<cairo_surface_t> next(device, SurfaceDeleter());
    cairo_t* m = cairo_create(device);
    const cairo_matrix_t ctm = toCairo(state_.ctm);
    cairo_set_matrix(m, &ctm);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(maskSource);
    // Pattern matrices lead from user space to image pixels, and the minus sign puts image row 0
    // at the top edge. For a 200 by 100 mask in (10, 20, 100, 50), x = 10 gives 0, y = 70 gives 0
    // and y = 20 gives 100.
    const CGAffineTransform userToMask{mask.width() / r.width(),
                                       0,
                                       0,
                                       -(mask.height() / r.height()),
                                       -r.minX() * mask.width() / r.width(),
                                       r.maxY() * mask.height() / r.height()};
    const cairo_matrix_t pm = toCairo(userToMask);
    cairo_pattern_set_matrix(pattern, &pm);
    // Smoothing reads a little past the border; PAD repeats the edge pixels there, where Cairo's
    // default would blend in transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(m, pattern);
    cairo_rectangle(m, r.minX(), r.minY(), r.width(), r.height());
    cairo_fill(m);
    cairo_pattern_destroy(pattern);
    if (state_.mask) {  // intersect with the earlier mask clips
        cairo_identity_matrix(m);
        // Multiplies the new coverage by the old: 0.5 under 0.5 leaves 0.25. Both surfaces are in
        // device pixels, hence the identity matrix.
        cairo_set_operator(m, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(m, state_.mask.get(), 0, 0);
        cairo_paint(m);
    }
    cairo_destroy(m);
    state_.mask = std::move(next);
    // Cairo knows nothing of the mask, so this is what makes getClipBoundingBox() report the
    // rectangle.
    clipToRect(rect);
}

CGRect CGContext::getClipBoundingBox() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    return CGRect::make(x1, y1, x2 - x1, y2 - y1);
}

void CGContext::setFillColorWithColor(const std::shared_ptr<CGColor>& color) {
    // A missing colour becomes a transparent one, so painting can dereference state_.fill without
    // a check.
    state_.fill = color ? color : CGColor::createGenericGray(0, 0);
}

void CGContext::setStrokeColorWithColor(const std::shared_ptr<CGColor>& color) {
    state_.stroke = color ? color : CGColor::createGenericGray(0, 0);
}

void CGContext::setRGBFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    state_.fill = CGColor::createGenericRGB(r, g, b, a);
}

void CGContext::setRGBStrokeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    state_.stroke = CGColor::createGenericRGB(r, g, b, a);
}

void CGContext::setGrayFillColor(CGFloat gray, CGFloat a) {
    state_.fill = CGColor::createGenericGray(gray, a);
}

void CGContext::setGrayStrokeColor(CGFloat gray, CGFloat a) {
    state_.stroke = CGColor::createGenericGray(gray, a);
}

std::shared_ptr<CGColor> CGContext::fillColor() const { return state_.fill; }
std::shared_ptr<CGColor> CGContext::strokeColor() const { return state_.stroke; }

void CGContext::setLineWidth(CGFloat width) {
    // A width that is not finite keeps the previous one; a negative one becomes 0, with which
    // Cairo strokes nothing.
    if (!std::isfinite(width)) return;
    cairo_set_line_width(cr_, std::max(0.0, width));
}

void CGContext::setLineCap(CGLineCap cap) {
    cairo_set_line_cap(cr_, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                            : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
}

void CGContext::setLineJoin(CGLineJoin join) {
    cairo_set_line_join(cr_, join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                             : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
}

void CGContext::setMiterLimit(CGFloat limit) {
    // A miter is never shorter than the line is wide, so a limit below 1 has no meaning and is
    // raised.
    if (std::isfinite(limit)) cairo_set_miter_limit(cr_, std::max(1.0, limit));
}

void CGContext::setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths) {
    // Cairo refuses negative lengths and an all-zero pattern, and would stay in error.
    const bool valid = std::isfinite(phase) &&
                       std::all_of(lengths.begin(), lengths.end(),
                                   [](CGFloat v) { return std::isfinite(v) && v >= 0; }) &&
                       std::any_of(lengths.begin(), lengths.end(), [](CGFloat v) { return v > 0; });
    // Gives a solid line, also for an empty list, in which any_of finds nothing. {4, 0} passes the
    // test, {0, 0} does not.
    if (!valid) return cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void CGContext::setAlpha(CGFloat alpha) {
    // clamp() would let a NaN through, so that is refused first.
    if (std::isfinite(alpha)) state_.alpha = std::clamp(alpha, 0.0, 1.0);
}

CGFloat CGContext::alpha() const { return state_.alpha; }
void CGContext::setBlendMode(CGBlendMode mode) { state_.blendMode = mode; }
CGBlendMode CGContext::blendMode() const { return state_.blendMode; }

void CGContext::setShouldAntialias(bool antialias) {
    cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CGContext::setInterpolationQuality(CGInterpolationQuality quality) {
    state_.interpolation = quality;
}

int CGContext::cairoFilter() const {
    switch (state_.interpolation) {
        case kCGInterpolationNone:
            return CAIRO_FILTER_NEAREST;
        case kCGInterpolationLow:
            return CAIRO_FILTER_FAST;
        case kCGInterpolationHigh:
            return CAIRO_FILTER_BEST;
        default:
            return CAIRO_FILTER_GOOD;
    }
}

// userToSource leads from user space to pixels counted from the corner of sourcePixels, while dest
// limits what is painted. Neither is derived from the other, so the caller has to make them agree.
void CGContext::paintImage(const CGImage& image, const CGRect& sourcePixels,
                           const CGAffineTransform& userToSource, const CGRect& dest, bool tile) {
    if (state_.degenerate || dest.isEmpty()) return;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> whole(image.createCairoSurface());
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> part;
    cairo_surface_t* source = whole.get();
    const CGRect full = CGRect::make(0, 0, image.width(), image.height());
    if (!(sourcePixels == full)) {
        // The part gets edges of its own, so PAD repeats its border pixels and not their
        // neighbours in the whole image.
        part.reset(cairo_surface_create_for_rectangle(whole.get(), sourcePixels.minX(),
                                                      sourcePixels.minY(), sourcePixels.width(),
                                                      sourcePixels.height()));
        source = part.get();
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    const cairo_matrix_t pm = toCairo(userToSource);
    cairo_pattern_set_matrix(pattern, &pm);
    cairo_pattern_set_extend(pattern, tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, static_cast<cairo_filter_t>(cairoFilter()));
    PathKeeper keep(cr_);
    performDrawing([&](cairo_t* cr) {
        // Clipping and painting replace a fill because Cairo offers an overall alpha for painting.
        // cairo_clip() uses the rectangle up, and performDrawing() lifts the clip afterwards.
        cairo_rectangle(cr, dest.minX(), dest.minY(), dest.width(), dest.height());
        cairo_clip(cr);
        cairo_set_source(cr, pattern);
        cairo_paint_with_alpha(cr, state_.alpha);
    });
    cairo_pattern_destroy(pattern);
}

void CGContext::drawImage(const CGRect& rect, const CGImage& image) {
    const CGRect r = rect.standardize();
    if (r.isEmpty() || !finite({r.origin.x, r.origin.y, r.size.width, r.size.height})) return;
    // Image pixels per user unit. A 200 by 100 image in (10, 20, 100, 50) gives 2 for both and the
    // matrix {2, 0, 0, -2, -20, 140}, which sends the top left corner (10, 70) to pixel (0, 0).
    const CGFloat sx = image.width() / r.width(), sy = image.height() / r.height();
    paintImage(image, CGRect::make(0, 0, image.width(), image.height()),
               {sx, 0, 0, -sy, -r.minX() * sx, r.maxY() * sy}, r, false);
}

void CGContext::drawTiledImage(const CGRect& rect, const CGImage& image) {
    const CGRect r = rect.standardize();
    if (r.isEmpty() || !finite({r.origin.x, r.origin.y, r.size.width, r.size.height})) return;
    const CGFloat sx = image.width() / r.width(), sy = image.height() / r.height();
    // The matrix is that of a single image, so one copy fills r exactly and the repeats spread
    // from it over the clip box. An empty clip box paints nothing.
    paintImage(image, CGRect::make(0, 0, image.width(), image.height()),
               {sx, 0, 0, -sy, -r.minX() * sx, r.maxY() * sy}, getClipBoundingBox(), true);
}

void CGContext::drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end,
                                   CGGradientDrawingOptions options) {
    if (state_.degenerate || !finite({start.x, start.y, end.x, end.y})) return;
    const CGFloat dx = end.x - start.x, dy = end.y - start.y, length = std::hypot(dx, dy);
    // Equal points give no direction, and the unit vector below would divide by zero.
    if (length == 0) return;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (const CGGradient::Stop& stop : gradient.stops())
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.rgba[0], stop.rgba[1],
                                          stop.rgba[2], stop.rgba[3]);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Limit the paint to the band between the two points, widened on the sides the
    // options extend, by clipping to that band.
    const CGRect box = getClipBoundingBox();
    // No point of the clip box is farther from start than half its diagonal plus the distance to
    // its middle, so this reaches past them all. For the box (0, 0, 200, 100), start (0, 0) and
    // length 100 it is about 224 + 112 + 100 = 435.
    const CGFloat reach = std::hypot(box.width(), box.height()) +
                          std::hypot(box.midX() - start.x, box.midY() - start.y) + length;
    const CGFloat ux = dx / length, uy = dy / length, nx = -uy, ny = ux;
    // Distances along the line from start. With length 100 and no options the band runs from 0 to
    // 100; drawing after the end takes it to about 535, where PAD supplies the last colour.
    const CGFloat from = (options & kCGGradientDrawsBeforeStartLocation) ? -reach : 0;
    const CGFloat to = (options & kCGGradientDrawsAfterEndLocation) ? length + reach : length;
    PathKeeper keep(cr_);
    performDrawing([&](cairo_t* cr) {
        cairo_move_to(cr, start.x + ux * from + nx * reach, start.y + uy * from + ny * reach);
        cairo_line_to(cr, start.x + ux * to + nx * reach, start.y + uy * to + ny * reach);
        cairo_line_to(cr, start.x + ux * to - nx * reach, start.y + uy * to - ny * reach);
        cairo_line_to(cr, start.x + ux * from - nx * reach, start.y + uy * from - ny * reach);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_set_source(cr, pattern);
        cairo_paint_with_alpha(cr, state_.alpha);
    });
    cairo_pattern_destroy(pattern);
}

// CGBitmapContext

std::shared_ptr<CGBitmapContext> CGBitmapContext::create(size_t width, size_t height,
                                                         size_t bitsPerComponent,
                                                         size_t bytesPerRow,
                                                         const std::shared_ptr<CGColorSpace>&,
                                                         CGBitmapInfo bitmapInfo) {
    // The colour space plays no part; bitmapInfo decides the format. bytesPerRow is checked but
    // sets nothing: at width 10, both 0 and 64 give rows 40 bytes apart, so callers must ask
    // bytesPerRow() before they walk the memory.
    if (bitsPerComponent != 8) return nullptr;
    if (bytesPerRow != 0 && bytesPerRow < width * 4) return nullptr;
    return createWithRoom(width, height, bitmapInfo, 0);
}

namespace {

// Opaque bitmaps use RGB24, whose fourth byte Cairo leaves undefined; createImage() and pixelAt()
// fill it in.
bool isOpaque(CGBitmapInfo bitmapInfo) {
    const auto alpha = static_cast<CGImageAlphaInfo>(bitmapInfo & kCGBitmapAlphaInfoMask);
    return alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipFirst ||
           alpha == kCGImageAlphaNoneSkipLast;
}

// A surface drawing into pixels, rows width * 4 bytes apart, which it owns from then on;
// nullptr when it cannot be made.
cairo_surface_t* surfaceOwning(detail::PixelMemory::Buffer& pixels, size_t width, size_t height,
                               CGBitmapInfo bitmapInfo) {
    cairo_surface_t* surface = GraphicsMemory::countSurface(
        cairo_image_surface_create_for_data(
            pixels.get(), isOpaque(bitmapInfo) ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
            static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4)),
        GraphicsMemory::Use::BitmapContext);
    // Cairo reports failure through the status of a non-null surface, so that is tested before the
    // memory changes hands.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        !detail::PixelMemory::giveToSurface(surface, pixels)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// Both callers test this before they multiply the sizes or cast them to int for Cairo.
bool fitsBitmap(size_t width, size_t height) {
    return width > 0 && height > 0 && width <= CGImage::kMaxDimension &&
           height <= CGImage::kMaxDimension;
}

}  // namespace

std::shared_ptr<CGBitmapContext> CGBitmapContext::over(cairo_surface_t* surface,
                                                       CGBitmapInfo bitmapInfo, Pixels pixels) {
    // Null passes on a failure of surfaceOwning(). Otherwise the caller's reference is used up:
    // the context takes its own, and the one passed in is released below.
    if (!surface) return nullptr;
    const auto height = static_cast<size_t>(cairo_image_surface_get_height(surface));
    // y-up: user y = height at the top pixel row.
    auto context = std::make_shared<CGBitmapContext>(
        surface, CGAffineTransform{1, 0, 0, -1, 0, static_cast<CGFloat>(height)}, bitmapInfo);
    if (pixels != Pixels::Ready)
        context->clearPixelsBeforeUse(
            cairo_image_surface_get_data(surface),
            static_cast<size_t>(cairo_image_surface_get_stride(surface)) * height,
            pixels == Pixels::Zero);
    cairo_surface_destroy(surface);
    return context;
}

std::shared_ptr<CGBitmapContext> CGBitmapContext::createWithRoom(size_t width, size_t height,
                                                                 CGBitmapInfo bitmapInfo,
                                                                 size_t room) {
    if (!fitsBitmap(width, height)) return nullptr;
    // Pooled memory (detail::PixelMemory): a layer's bitmap is made again whenever its size
    // changes, and the one it let go is likely of the same size class. Clear (opaque: black),
    // but only once something paints or reads it: a layer whose drawing paints nothing (a
    // view that overrides drawing only to set up its layers) never clears its bitmap.
    // New memory is clear already: its pages are put in place then, as nothing that paints
    // nothing needs them.
    bool zero = false;
    // zero tells whether the memory is already clear, which decides between Pixels::Zero, where
    // the later memset is skipped, and Pixels::Dirty.
    detail::PixelMemory::Buffer pixels = detail::PixelMemory::take(
        width * height * 4, detail::PixelMemory::Use::Bitmap, &zero, room, true);
    return over(surfaceOwning(pixels, width, height, bitmapInfo), bitmapInfo,
                zero ? Pixels::Zero : Pixels::Dirty);
}

// Makes a larger bitmap with the old pixels at column left and row top, counted from the top left,
// and zeros around them. On success from is emptied; its transform, clip and colours are not
// carried over.
std::shared_ptr<CGBitmapContext> CGBitmapContext::createEnlarging(
    std::shared_ptr<CGBitmapContext>& from, size_t width, size_t height, size_t left, size_t top,
    size_t room) {
    // The size tests come before the subtractions, which therefore cannot wrap, and a huge left or
    // top is refused where a sum would overflow. After a refusal from still has its bitmap.
    if (!from || !fitsBitmap(width, height) || from->width() > width ||
        left > width - from->width() || from->height() > height || top > height - from->height())
        return nullptr;
    const CGBitmapInfo bitmapInfo = from->bitmapInfo_;
    const size_t oldWidth = from->width(), oldHeight = from->height();
    cairo_surface_t* old = from->surface();  // its pixels cleared if they were still to be
    cairo_surface_flush(old);
    uint8_t* const oldData = cairo_image_surface_get_data(old);
    const auto oldStride = static_cast<size_t>(cairo_image_surface_get_stride(old));
    const size_t stride = width * 4, bytes = stride * height;
    const size_t rowBytes = oldWidth * 4;

    // from's own memory, when it is the bitmap's alone and large enough.
    detail::PixelMemory::Buffer own;
    // Another owner of from would still expect its pixels, so the memory is taken over from a sole
    // owner.
    if (from.use_count() == 1 && oldStride == rowBytes)
        own = detail::PixelMemory::takeFromSurface(old);
    bool zero = false;
    detail::PixelMemory::Buffer pixels;
    // Memory that was taken over but is too small stays in own until the copy is done, because
    // oldData points into it.
    if (own && own.get() == oldData && detail::PixelMemory::capacityOf(own.get()) >= bytes) {
        // Growing 4 by 2 to 6 by 4 with left and top 1 changes the stride from 16 to 24: row 1
        // moves from byte 16 to 52, then row 0 from 0 to 28. Row 0 first would overwrite bytes 28
        // to 31 of row 1.
        pixels = std::move(own);
        detail::PixelMemory::populate(pixels.get(), bytes);  // the pages it grows into
        // Rows move to where they are wider apart, the last first: each lands at or after
        // where it was, clear of the rows above it not yet moved.
        for (size_t y = oldHeight; y-- > 0;)
            std::memmove(pixels.get() + (top + y) * stride + left * 4, pixels.get() + y * oldStride,
                         rowBytes);
    } else {
        pixels = detail::PixelMemory::take(bytes, detail::PixelMemory::Use::Bitmap, &zero, room);
        for (size_t y = 0; y < oldHeight; ++y)
            std::memcpy(pixels.get() + (top + y) * stride + left * 4, oldData + y * oldStride,
                        rowBytes);
    }
    from.reset();  // before own, whose memory its surface drew into, goes back
    own.reset();
    // Wipes just the margins, which may hold old rows or earlier contents. In the 6 by 4 example
    // these are 24 bytes above, 4 to the left and 24 - 4 - 16 = 4 to the right of each kept row,
    // and 24 below.
    if (!zero) {
        uint8_t* const p = pixels.get();
        std::memset(p, 0, top * stride);
        for (size_t y = top; y < top + oldHeight; ++y) {
            std::memset(p + y * stride, 0, left * 4);
            std::memset(p + y * stride + left * 4 + rowBytes, 0, stride - left * 4 - rowBytes);
        }
        std::memset(p + (top + oldHeight) * stride, 0, (height - top - oldHeight) * stride);
    }
    return over(surfaceOwning(pixels, width, height, bitmapInfo), bitmapInfo, Pixels::Ready);
}

void CGBitmapContext::countMemoryAs(GraphicsMemory::Use use) const {
    // untouchedSurface() leaves a put-off clearing pending, since counting memory needs no pixels.
    GraphicsMemory::countSurface(untouchedSurface(), use);
}

// Copies the pixels into packed rows, so later drawing does not change the image.
std::shared_ptr<CGImage> CGBitmapContext::createImage() {
    cairo_surface_t* s = surface();
    cairo_surface_flush(s);
    const size_t w = width(), h = height();
    const uint8_t* data = cairo_image_surface_get_data(s);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[w * h * 4]);
    const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    for (size_t y = 0; y < h; ++y) {
        uint8_t* row = &pixels[y * w * 4];
        std::memcpy(row, data + y * stride, w * 4);
        if (opaque) detail::setOpaqueAlpha(reinterpret_cast<uint32_t*>(row), w);
    }
    return CGImage::createWithBuffer(w, h, std::move(pixels), bitmapInfo_);
}

// The memory belongs to the bitmap: the pointer must not be used once the context is gone or
// createEnlarging() has taken it over. Rows are bytesPerRow() apart.
uint8_t* CGBitmapContext::data() {
    markPainted();  // the caller may write through the pointer
    cairo_surface_flush(surface());
    // Cairo keeps nothing derived from an image surface's memory between calls, so
    // marking it now covers changes made before the next drawing.
    cairo_surface_mark_dirty(surface());
    return cairo_image_surface_get_data(surface());
}

size_t CGBitmapContext::bytesPerRow() const {
    // A size: the pixels need not be cleared for it.
    return static_cast<size_t>(cairo_image_surface_get_stride(untouchedSurface()));
}

uint32_t CGBitmapContext::pixelAt(size_t x, size_t y) {
    // x and y count from the top left, unlike the y-up space of drawing. Outside the bitmap the
    // answer is 0, the same as for a transparent pixel.
    if (x >= width() || y >= height()) return 0;
    cairo_surface_flush(surface());
    const uint8_t* data = cairo_image_surface_get_data(surface());
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface()));
    uint32_t value;
    // Copies out one native 32-bit word with alpha in the top byte. At width 10, pixel (2, 1)
    // starts at byte 40 + 8 = 48.
    std::memcpy(&value, data + y * stride + x * 4, 4);
    if (cairo_image_surface_get_format(surface()) == CAIRO_FORMAT_RGB24) value |= 0xFF000000u;
    return value;
}
