// Drawing lines through Cairo, and their ink.
//
// A line's glyph positions are laid out in the line's own y-up space; drawing maps
// them through the linear part of the text matrix to the line origin in user space.
// Each glyph is drawn through a font matrix made of: its em size, flipped from
// Cairo's y-down glyph space to the line's y-up space; a quarter turn clockwise for
// sideways runs; the text matrix. Faces of colour glyphs (emoji) draw their pictures,
// scaled from the bitmap size nearest the em by Cairo the same way.
//
// Filled outline glyphs drawn upright into an image are composited from GlyphMasks, each
// at its pen position rounded to whole pixels, as Cairo places them: a page of new text
// has its glyphs rasterised on several threads. Other glyphs (colour, stroked, turned,
// very large, or drawn into other surfaces) go through Cairo.
#include "platform/graphics/detail/TextRenderer.h"

#include <cairo.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/detail/FontFace.h"
#include "platform/graphics/detail/GlyphMasks.h"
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

// The clip's box in user space, widened by the reach of a glyph's ink from its origin.
struct GlyphWindow {
    double x0, y0, x1, y1;
    double emReach;  // a glyph's ink lies within this many ems (in user space) of its origin
};

GlyphWindow glyphWindow(double x0, double y0, double x1, double y1, const CGAffineTransform& tm) {
    return {x0, y0, x1, y1,
            3 * (std::fabs(tm.a) + std::fabs(tm.b) + std::fabs(tm.c) + std::fabs(tm.d))};
}

// The run's glyphs placed from the line origin, leaving out those wholly outside the
// window: Cairo would load and rasterise each to learn that (a long text drawn into the
// part of a bitmap that shows).
void visibleGlyphs(const CTRun& run, CGPoint origin, const CGAffineTransform& tm,
                   const GlyphWindow& window, std::vector<cairo_glyph_t>& out) {
    const auto& points = LineAccess::drawPoints(run);
    const auto& visible = LineAccess::visible(run);
    const auto& ids = run.getGlyphs();
    const double reach = window.emReach * LineAccess::size(run);
    out.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!visible[i]) continue;
        const CGPoint p = tm.apply(points[i]);
        const double x = origin.x + p.x, y = origin.y + p.y;
        if (x < window.x0 - reach || x > window.x1 + reach || y < window.y0 - reach ||
            y > window.y1 + reach)
            continue;
        out.push_back({ids[i], x, y});
    }
}

// Glyph space (y down, em units) to user space: the em scaled and turned upright in the
// line's y-up space, sideways glyphs a quarter turn clockwise, then the text matrix.
cairo_matrix_t fontMatrixOf(const CTRun& run, const CGAffineTransform& tm) {
    const double size = LineAccess::size(run);
    CGAffineTransform glyphToLine = CGAffineTransform::makeScale(size, -size);
    if (run.orientation() == CTRunOrientation::Sideways)
        glyphToLine = glyphToLine.concat(CGAffineTransform::make(0, -1, 1, 0, 0, 0));
    return cairoMatrix(glyphToLine.concat(tm));
}

// The size masks of the face are made at, through fontMatrix then the linear part ctm;
// {0, 0} when its glyphs are not drawn from masks there (colour, turned, very large).
GlyphMasks::Size maskSize(const FontFace& face, const cairo_matrix_t& fontMatrix,
                          const cairo_matrix_t& ctm) {
    if (!GlyphMasks::draws(face)) return {};
    cairo_matrix_t device;
    cairo_matrix_multiply(&device, &fontMatrix, &ctm);
    if (device.xy != 0 || device.yx != 0) return {};
    return GlyphMasks::sizeFor(device.xx, device.yy);
}

// Masks larger than this (bytes) are left to Cairo.
constexpr size_t kLargestMask = 8u << 20;

// Composites the glyphs' masks in the current source through the clip, as one mask of the
// box they cover. Returns false, having drawn nothing, when Cairo must draw them.
bool drawFromMasks(cairo_t* cr, const FontFace& face, const cairo_matrix_t& fontMatrix,
                   const std::vector<cairo_glyph_t>& glyphs) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    double scaleX, scaleY, offsetX, offsetY;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    if (scaleX != 1 || scaleY != 1) return false;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const GlyphMasks::Size size = maskSize(face, fontMatrix, ctm);
    if (size == GlyphMasks::Size{}) return false;

    // The clip's box in the target's pixels.
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    double clipX0 = INFINITY, clipY0 = INFINITY, clipX1 = -INFINITY, clipY1 = -INFINITY;
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
        cairo_matrix_transform_point(&ctm, &x, &y);
        clipX0 = std::min(clipX0, x + offsetX), clipX1 = std::max(clipX1, x + offsetX);
        clipY0 = std::min(clipY0, y + offsetY), clipY1 = std::max(clipY1, y + offsetY);
    }

    thread_local std::vector<uint32_t> ids;
    thread_local std::vector<std::shared_ptr<const GlyphMask>> masks;
    thread_local std::vector<std::pair<int, int>> pens;
    ids.clear();
    pens.clear();
    for (const auto& glyph : glyphs) {
        ids.push_back(static_cast<uint32_t>(glyph.index));
        double x = glyph.x, y = glyph.y;
        cairo_matrix_transform_point(&ctm, &x, &y);
        pens.emplace_back(static_cast<int>(std::floor(x + offsetX + 0.5)),
                          static_cast<int>(std::floor(y + offsetY + 0.5)));
    }
    GlyphMasks::shared().masks(face, size, ids, masks);

    long boxX0 = LONG_MAX, boxY0 = LONG_MAX, boxX1 = LONG_MIN, boxY1 = LONG_MIN;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const GlyphMask& m = *masks[i];
        if (!m.alpha) continue;
        const long left = pens[i].first + m.left, top = pens[i].second - m.top;
        boxX0 = std::min(boxX0, left), boxX1 = std::max(boxX1, left + m.width);
        boxY0 = std::min(boxY0, top), boxY1 = std::max(boxY1, top + m.height);
    }
    boxX0 = std::max(boxX0, static_cast<long>(std::floor(clipX0)));
    boxY0 = std::max(boxY0, static_cast<long>(std::floor(clipY0)));
    boxX1 = std::min(boxX1, static_cast<long>(std::ceil(clipX1)));
    boxY1 = std::min(boxY1, static_cast<long>(std::ceil(clipY1)));
    if (boxX0 >= boxX1 || boxY0 >= boxY1) return true;  // no ink inside the clip
    const int width = static_cast<int>(boxX1 - boxX0), height = static_cast<int>(boxY1 - boxY0);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    if (stride <= 0 || static_cast<size_t>(stride) * static_cast<size_t>(height) > kLargestMask)
        return false;

    thread_local std::vector<uint8_t> pixels;
    pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const GlyphMask& m = *masks[i];
        if (!m.alpha) continue;
        const long left = pens[i].first + m.left, top = pens[i].second - m.top;
        const long fromX = std::max(left, boxX0), toX = std::min(left + m.width, boxX1);
        const long fromY = std::max(top, boxY0), toY = std::min(top + m.height, boxY1);
        for (long y = fromY; y < toY; ++y) {
            const uint8_t* src = m.alpha.get() + (y - top) * m.width + (fromX - left);
            uint8_t* dst = pixels.data() + (y - boxY0) * stride + (fromX - boxX0);
            for (long x = 0; x < toX - fromX; ++x)  // overlapping ink adds up, as in Cairo
                dst[x] = static_cast<uint8_t>(std::min(255, dst[x] + src[x]));
        }
    }
    cairo_surface_t* mask =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_A8, width, height, stride);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, static_cast<double>(boxX0) - offsetX,
                       static_cast<double>(boxY0) - offsetY);
    cairo_restore(cr);
    cairo_surface_finish(mask);
    cairo_surface_destroy(mask);
    return true;
}

// The sink of the thread's gathering (GlyphsAhead), or nullptr while it draws.
thread_local std::vector<GlyphGroup>* gathering = nullptr;

// Adds the glyphs the lines would draw from masks through the context, at their origins, to
// groups by face and size.
void groupGlyphs(CGContext& context, const std::vector<std::pair<const CTLine*, CGPoint>>& lines,
                 const CGAffineTransform& textMatrix, std::vector<GlyphGroup>& groups) {
    const CGAffineTransform tm{textMatrix.a, textMatrix.b, textMatrix.c, textMatrix.d, 0, 0};
    const CGAffineTransform device = context.getCTM();  // y up: Cairo's is y down
    const cairo_matrix_t ctm{device.a, -device.b, device.c, -device.d, 0, 0};
    const CGRect clip = context.getClipBoundingBox();
    const GlyphWindow window = glyphWindow(clip.minX(), clip.minY(), clip.maxX(), clip.maxY(), tm);
    std::vector<cairo_glyph_t> placed;
    for (const auto& [line, origin] : lines) {
        for (const auto& run : line->getGlyphRuns()) {
            const FontFace* face = LineAccess::face(*run);
            if (run->getAttributes().number(NSStrokeWidthAttributeName) > 0) continue;
            const GlyphMasks::Size size = maskSize(*face, fontMatrixOf(*run, tm), ctm);
            if (size == GlyphMasks::Size{}) continue;
            visibleGlyphs(*run, origin, tm, window, placed);
            if (placed.empty()) continue;
            auto group = std::find_if(groups.begin(), groups.end(), [&](const GlyphGroup& g) {
                return g.face.get() == face && g.size == size;
            });
            if (group == groups.end())
                group = groups.insert(groups.end(), {face->shared_from_this(), size, {}});
            for (const auto& glyph : placed)
                group->glyphs.push_back(static_cast<uint32_t>(glyph.index));
        }
    }
}

}  // namespace

void drawLine(CGContext& context, const CTLine& line, CGPoint origin,
              const CGAffineTransform& textMatrix) {
    if (gathering) {
        groupGlyphs(context, {{&line, origin}}, textMatrix, *gathering);
        return;
    }
    const CGAffineTransform tm{textMatrix.a, textMatrix.b, textMatrix.c, textMatrix.d, 0, 0};
    const CGFloat alpha = context.alpha();
    context.performDrawing([&](cairo_t* cr) {
        cairo_path_t* savedPath = cairo_copy_path(cr);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);

        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        const GlyphWindow window = glyphWindow(x0, y0, x1, y1, tm);

        std::vector<cairo_glyph_t> glyphs;
        for (const auto& run : line.getGlyphRuns()) {
            const TextAttributes& attributes = run->getAttributes();
            const FontFace* face = LineAccess::face(*run);
            const double size = LineAccess::size(*run);
            visibleGlyphs(*run, origin, tm, window, glyphs);
            const cairo_matrix_t fontMatrix = fontMatrixOf(*run, tm);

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
                    if (!drawFromMasks(cr, *face, fontMatrix, glyphs))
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

std::vector<GlyphGroup>* gatherGlyphsInto(std::vector<GlyphGroup>* sink) {
    return std::exchange(gathering, sink);
}

void drawLines(CGContext& context, const std::vector<std::pair<const CTLine*, CGPoint>>& lines,
               const CGAffineTransform& textMatrix) {
    if (gathering) {
        groupGlyphs(context, lines, textMatrix, *gathering);
        return;
    }
    if (lines.size() > 1) {
        // The glyphs each line will draw from masks, made ready together, as drawLine will
        // find them.
        std::vector<GlyphGroup> groups;
        groupGlyphs(context, lines, textMatrix, groups);
        std::vector<std::shared_ptr<const GlyphMask>> masks;
        for (const GlyphGroup& group : groups)
            GlyphMasks::shared().masks(*group.face, group.size, group.glyphs, masks);
    }
    for (const auto& [line, origin] : lines) drawLine(context, *line, origin, textMatrix);
}

}  // namespace textengine
