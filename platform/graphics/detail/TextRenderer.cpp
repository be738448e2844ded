// Drawing lines through Cairo, and their ink.
//
// A line's glyph positions are laid out in the line's own y-up space; drawing maps
// them through the linear part of the text matrix to the line origin in user space.
// Each glyph is drawn through a font matrix made of: its em size, flipped from
// Cairo's y-down glyph space to the line's y-up space; a quarter turn clockwise for
// sideways runs; the text matrix. Faces of colour glyphs (emoji) draw their pictures,
// scaled from the bitmap size nearest the em by Cairo the same way.
#include "platform/graphics/detail/TextRenderer.h"

#include <cairo.h>
#include <hb.h>

#include <array>
#include <cmath>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/detail/FontFace.h"
#include "platform/graphics/detail/LineAccess.h"

namespace textengine {

namespace {

// Line coordinates (x along, y across) of a point of the line's page space.
CGPoint toLineCoordinates(const CTLine& line, CGPoint p) {
    return line.isVertical() ? CGPoint{-p.y, p.x} : p;
}

}  // namespace

CGRect imageBounds(const CTLine& line) {
    CGRect box = CGRect::null();
    for (const auto& run : line.getGlyphRuns()) {
        const FontFace* face = LineAccess::face(*run);
        const double scale = LineAccess::size(*run) / face->unitsPerEm();
        const auto& points = LineAccess::drawPoints(*run);
        const auto& visible = LineAccess::visible(*run);
        const auto& glyphs = run->getGlyphs();
        for (size_t i = 0; i < glyphs.size(); ++i) {
            hb_glyph_extents_t e;
            if (!visible[i] || !hb_font_get_glyph_extents(face->hbFont(), glyphs[i], &e)) continue;
            if (e.width == 0 || e.height == 0) continue;
            const double x0 = e.x_bearing * scale, x1 = (e.x_bearing + e.width) * scale;
            const double y1 = e.y_bearing * scale, y0 = (e.y_bearing + e.height) * scale;
            CGRect ink = CGRect::make(x0, y0, x1 - x0, y1 - y0);
            if (run->orientation() == CTRunOrientation::Sideways)  // (gx, gy) -> (gy, -gx)
                ink = CGRect::make(y0, -x1, y1 - y0, x1 - x0);
            ink = ink.offset(points[i].x, points[i].y);
            const CGPoint a = toLineCoordinates(line, ink.origin);
            const CGPoint b = toLineCoordinates(line, {ink.maxX(), ink.maxY()});
            box = box.unionRect(CGRect::make(std::min(a.x, b.x), std::min(a.y, b.y),
                                             std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
        }
    }
    return box;
}

namespace {

// The colour of a run's text: the toolkit's key first, then the text system's, then
// black, as the platform draws uncoloured text.
std::array<CGFloat, 4> colorOf(const TextAttributes& attributes, std::string_view uiKey,
                               std::string_view ctKey, std::array<CGFloat, 4> fallback) {
    if (auto color = attributes.object<UIColor>(uiKey)) return color->CGColor()->rgba();
    if (auto color = attributes.object<CGColor>(ctKey)) return color->rgba();
    return fallback;
}

cairo_matrix_t cairoMatrix(const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

}  // namespace

void drawLine(CGContext& context, const CTLine& line, CGPoint origin,
              const CGAffineTransform& textMatrix) {
    const CGAffineTransform tm{textMatrix.a, textMatrix.b, textMatrix.c, textMatrix.d, 0, 0};
    const CGFloat alpha = context.alpha();
    context.performDrawing([&](cairo_t* cr) {
        cairo_path_t* savedPath = cairo_copy_path(cr);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);

        // Glyphs that fall wholly outside the clip are left out before Cairo sees them: it
        // would load and rasterise each to learn that (a long text drawn into the part of
        // a bitmap that shows). A glyph's ink lies within a few ems of its origin.
        double clipX0, clipY0, clipX1, clipY1;
        cairo_clip_extents(cr, &clipX0, &clipY0, &clipX1, &clipY1);
        const double emReach =
            3 * (std::fabs(tm.a) + std::fabs(tm.b) + std::fabs(tm.c) + std::fabs(tm.d));

        std::vector<cairo_glyph_t> glyphs;
        for (const auto& run : line.getGlyphRuns()) {
            const TextAttributes& attributes = run->getAttributes();
            const FontFace* face = LineAccess::face(*run);
            const double size = LineAccess::size(*run);
            const auto& points = LineAccess::drawPoints(*run);
            const auto& visible = LineAccess::visible(*run);
            const auto& ids = run->getGlyphs();
            const double reach = emReach * size;
            glyphs.clear();
            for (size_t i = 0; i < ids.size(); ++i) {
                if (!visible[i]) continue;
                const CGPoint p = tm.apply(points[i]);
                const double x = origin.x + p.x, y = origin.y + p.y;
                if (x < clipX0 - reach || x > clipX1 + reach || y < clipY0 - reach ||
                    y > clipY1 + reach)
                    continue;
                glyphs.push_back({ids[i], x, y});
            }

            // Glyph space (y down, em units) to user space: the em scaled and turned
            // upright in the line's y-up space, sideways glyphs a quarter turn clockwise,
            // then the text matrix.
            CGAffineTransform glyphToLine = CGAffineTransform::makeScale(size, -size);
            if (run->orientation() == CTRunOrientation::Sideways)
                glyphToLine = glyphToLine.concat(CGAffineTransform::make(0, -1, 1, 0, 0, 0));
            const cairo_matrix_t fontMatrix = cairoMatrix(glyphToLine.concat(tm));

            const auto fill = colorOf(attributes, NSForegroundColorAttributeName,
                                      kCTForegroundColorAttributeName, {0, 0, 0, 1});
            const double strokeWidth = attributes.number(NSStrokeWidthAttributeName);
            if (!glyphs.empty() && face->hasColorGlyphs()) {
                // Colour pictures keep their own colours: the text's colour and stroke do
                // not apply, its alpha and the context's do.
                cairo_set_font_face(cr, face->cairoFace());
                cairo_set_font_matrix(cr, &fontMatrix);
                const double opacity = fill[3] * alpha;
                if (opacity < 1) cairo_push_group(cr);
                cairo_set_source_rgba(cr, 0, 0, 0, 1);
                cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
                if (opacity < 1) {
                    cairo_pop_group_to_source(cr);
                    cairo_paint_with_alpha(cr, opacity);
                }
            } else if (!glyphs.empty()) {
                cairo_set_font_face(cr, face->cairoFace());
                cairo_set_font_matrix(cr, &fontMatrix);
                if (strokeWidth <= 0) {
                    cairo_set_source_rgba(cr, fill[0], fill[1], fill[2], fill[3] * alpha);
                    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
                }
                if (strokeWidth != 0) {
                    // A positive width outlines the glyphs only, a negative one also fills
                    // them; the width is a percentage of the font size.
                    const auto stroke = colorOf(attributes, NSStrokeColorAttributeName,
                                                kCTStrokeColorAttributeName, fill);
                    cairo_new_path(cr);
                    cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
                    const CGSize w = tm.apply(CGSize{std::fabs(strokeWidth) / 100 * size, 0});
                    cairo_set_line_width(cr, std::hypot(w.width, w.height));
                    cairo_set_source_rgba(cr, stroke[0], stroke[1], stroke[2], stroke[3] * alpha);
                    cairo_stroke(cr);
                }
            }
            if (!line.isVertical() && attributes.number(NSUnderlineStyleAttributeName) != 0) {
                const double y = face->underlinePosition() * size;
                const double thickness = face->underlineThickness() * size;
                const CGPoint a = tm.apply(CGPoint{run->offsetInLine(), y});
                const CGPoint b = tm.apply(CGPoint{
                    run->offsetInLine() + run->getTypographicBounds({}, nullptr, nullptr, nullptr),
                    y});
                cairo_new_path(cr);
                cairo_move_to(cr, origin.x + a.x, origin.y + a.y);
                cairo_line_to(cr, origin.x + b.x, origin.y + b.y);
                cairo_set_line_width(cr, thickness);
                cairo_set_source_rgba(cr, fill[0], fill[1], fill[2], fill[3] * alpha);
                cairo_stroke(cr);
            }
        }
        cairo_new_path(cr);
        cairo_append_path(cr, savedPath);
        cairo_path_destroy(savedPath);
    });
}

}  // namespace textengine
