// Groups: text drawn from the kept glyph masks against the same text drawn by Cairo (sizes,
// scales, pixel offsets, clips, colour); masks rasterised on workers or ahead of drawing
// against masks made one at a time; the byte budget.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/detail/FontFace.h"
#include "platform/graphics/detail/GlyphMasks.h"

namespace {

using textengine::GlyphMask;
using textengine::GlyphMasks;

struct Case {
    const char* name;
    double size;
    double scale;             // pixels per point
    CGPoint origin;           // the line's origin, in points from the bottom left
    double offsetX, offsetY;  // the surface's device offset (a layer drawn at a fraction)
    CGRect clip;              // in points; null for none
    bool colored;             // a translucent colour instead of black
};

// Draws the line into a fresh 360 x 90 point bitmap (at the case's scale) through context
// made over surface, and returns the surface's pixels.
std::vector<uint8_t> drawn(const Case& c, const CTLine& line, cairo_surface_t* target, int widthPx,
                           int heightPx) {
    cairo_surface_set_device_offset(target, c.offsetX, c.offsetY);
    const CGAffineTransform base{c.scale, 0, 0, -c.scale, 0, heightPx - 0.0};
    CGBitmapContext context(target, base, kCGImageAlphaPremultipliedFirst);
    if (!c.clip.isNull()) context.clipToRect(c.clip);
    context.setTextPosition(c.origin.x, c.origin.y);
    line.draw(context);

    cairo_surface_t* image = target;
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_RECORDING) {
        // Cairo draws the recorded glyphs itself when the recording is played back.
        image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widthPx, heightPx);
        cairo_surface_set_device_offset(image, c.offsetX, c.offsetY);
        cairo_t* cr = cairo_create(image);
        cairo_set_source_surface(cr, target, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(image);
    const int stride = cairo_image_surface_get_stride(image);
    const uint8_t* data = cairo_image_surface_get_data(image);
    std::vector<uint8_t> pixels(data, data + static_cast<size_t>(stride) * heightPx);
    if (image != target) cairo_surface_destroy(image);
    return pixels;
}

}  // namespace

TEST(GlyphMasks, TextDrawsAsCairoDrawsIt) {
    const Case cases[] = {
        {"two-times", 17, 2, {10.3, 40.6}, 0, 0, CGRect::null(), false},
        {"three-times-offset", 15, 3, {5.5, 20.25}, 0.5, -0.25, CGRect::null(), false},
        {"one-time-clipped", 13, 1, {4, 30}, 0, 0, CGRect::make(0, 0, 200, 37), false},
        {"coloured", 20, 2, {3.75, 50}, 0, 0, CGRect::null(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphMasks::shared().clear();
        TextAttributes attributes{
            {NSFontAttributeName, UIFont::fontWithName("FZSYJW--GB1-0", c.size)}};
        if (c.colored)
            attributes.set(NSForegroundColorAttributeName,
                           UIColor::colorWithRed(0.8, 0.2, 0.1, 0.6));
        NSAttributedString text("人生若只如初见, Life is what happens 何事秋风悲画扇 1978",
                                attributes);
        auto line = CTLine::createWithAttributedString(text);

        const int width = static_cast<int>(360 * c.scale), height = static_cast<int>(90 * c.scale);
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        const auto fromMasks = drawn(c, *line, image, width, height);
        cairo_surface_destroy(image);
        EXPECT_GT(GlyphMasks::shared().keptBytes(), 0u) << "the masks were not used";

        cairo_surface_t* recording =
            cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        const auto byCairo = drawn(c, *line, recording, width, height);
        cairo_surface_destroy(recording);

        // Glyphs a pixel out of place differ by most of their ink; rounding differs by a
        // step or two where ink of two glyphs meets.
        ASSERT_EQ(fromMasks.size(), byCairo.size());
        size_t inked = 0, off = 0;
        for (size_t i = 0; i < fromMasks.size(); ++i) {
            if (byCairo[i] != 0) ++inked;
            if (std::abs(fromMasks[i] - byCairo[i]) > 3) ++off;
        }
        EXPECT_GT(inked, 500u);
        EXPECT_LT(off, inked / 200) << off << " of " << inked << " inked bytes differ";
    }
}

TEST(GlyphMasks, MasksMadeOnWorkersOrAheadMatchMasksMadeOneAtATime) {
    auto font = UIFont::fontWithName("FZSYJW--GB1-0", 16);
    const auto& face = *font->face();
    ASSERT_TRUE(GlyphMasks::draws(face));
    std::vector<uint32_t> glyphs;
    for (char32_t c = U'\u4E00'; glyphs.size() < 300; c += 7)
        if (uint32_t g = face.glyphForCharacter(c)) glyphs.push_back(g);
    glyphs.push_back(glyphs[5]);  // asked twice in one draw
    const auto size = GlyphMasks::sizeFor(32, 32.5);

    GlyphMasks::shared().clear();
    std::vector<std::shared_ptr<const GlyphMask>> together, alone;
    GlyphMasks::shared().masks(face, size, glyphs, together);
    ASSERT_EQ(together.size(), glyphs.size());
    EXPECT_EQ(together.back(), together[5]);
    GlyphMasks::shared().clear();
    for (size_t i = 0; i < glyphs.size(); ++i) {
        GlyphMasks::shared().masks(face, size, std::span(&glyphs[i], 1), alone);
        const GlyphMask &a = *together[i], &b = *alone[0];
        ASSERT_EQ(std::tie(a.left, a.top, a.width, a.height),
                  std::tie(b.left, b.top, b.width, b.height))
            << "glyph " << glyphs[i];
        ASSERT_TRUE(a.alpha && b.alpha);
        EXPECT_EQ(
            std::memcmp(a.alpha.get(), b.alpha.get(), static_cast<size_t>(a.width) * a.height), 0);
    }
    // Kept: the next draw of the same glyph gets the same mask.
    std::vector<std::shared_ptr<const GlyphMask>> again;
    GlyphMasks::shared().masks(face, size, std::span(&glyphs.back(), 1), again);
    EXPECT_EQ(again[0], alone[0]);

    // Made ahead of drawing, on one thread without Cairo's face: the same masks, kept, so
    // that the drawing makes none.
    GlyphMasks::shared().clear();
    EXPECT_TRUE(GlyphMasks::shared().makeAhead(face, size, glyphs));
    const uint64_t made = GlyphMasks::shared().made();
    GlyphMasks::shared().masks(face, size, glyphs, alone);
    EXPECT_EQ(GlyphMasks::shared().made(), made);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const GlyphMask &a = *together[i], &b = *alone[i];
        ASSERT_EQ(std::tie(a.left, a.top, a.width, a.height),
                  std::tie(b.left, b.top, b.width, b.height))
            << "glyph " << glyphs[i];
        EXPECT_EQ(
            std::memcmp(a.alpha.get(), b.alpha.get(), static_cast<size_t>(a.width) * a.height), 0);
    }
}

TEST(GlyphMasks, KeepsWithinItsBudgetAndRefusesLargeSizes) {
    auto font = UIFont::fontWithName("FZSYJW--GB1-0", 16);
    const auto& face = *font->face();
    GlyphMasks::shared().clear();
    std::vector<uint32_t> glyphs;
    for (char32_t c = U'\u4E00'; c < U'\u9FA5'; ++c)
        if (uint32_t g = face.glyphForCharacter(c)) glyphs.push_back(g);
    std::vector<std::shared_ptr<const GlyphMask>> out;
    // Large glyphs: the budget holds a few thousand of these.
    const auto size = GlyphMasks::sizeFor(120, 120);
    for (size_t from = 0; from < glyphs.size() && from < 6000; from += 500)
        GlyphMasks::shared().masks(face, size, std::span(glyphs).subspan(from, 500), out);
    EXPECT_GT(GlyphMasks::shared().keptBytes(), GlyphMasks::kBudget / 2);
    EXPECT_LE(GlyphMasks::shared().keptBytes(), GlyphMasks::kBudget);
    EXPECT_TRUE(out[0] && out[0]->alpha);  // held by the caller whatever the cache dropped

    EXPECT_EQ(GlyphMasks::sizeFor(300, 20), GlyphMasks::Size{});
    EXPECT_EQ(GlyphMasks::sizeFor(0, 20), GlyphMasks::Size{});
    EXPECT_EQ(GlyphMasks::sizeFor(20, -1), GlyphMasks::Size{});
    EXPECT_EQ(GlyphMasks::sizeFor(12.5, 12), (GlyphMasks::Size{800, 768}));
    GlyphMasks::shared().clear();
}
