// Groups: outlines drawn by hand (whole and half pixels, the two fill rules, widths that are
// not whole groups of four); the app's faces' glyphs (cubic and conic), from FreeType's
// outlines and through HarfBuzz, against FreeType's own rasteriser.
#include <ft2build.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "platform/graphics/UIFont.h"
#include "platform/graphics/detail/FontFace.h"
#include "platform/graphics/detail/GlyphMasks.h"
#include "platform/graphics/detail/OutlineCoverage.h"

namespace {

using textengine::GlyphMask;
using textengine::outlineCoverage;

// An outline of rectangles in 26.6 units, each a contour turning the way its sign says.
struct OutlineRectangles {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;

    void add(FT_Pos x0, FT_Pos y0, FT_Pos x1, FT_Pos y1, bool clockwise) {
        const FT_Vector corners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        for (int i = 0; i < 4; ++i) {
            points.push_back(corners[clockwise ? i : 3 - i]);
            tags.push_back(FT_CURVE_TAG_ON);
        }
        ends.push_back(static_cast<short>(points.size() - 1));
    }
    FT_Outline outline(int flags = FT_OUTLINE_NONE) {
        FT_Outline o{};
        o.n_points = static_cast<short>(points.size());
        o.n_contours = static_cast<short>(ends.size());
        o.points = points.data();
        o.tags = tags.data();
        o.contours = ends.data();
        o.flags = flags;
        return o;
    }
};

int coverageAt(const GlyphMask& m, int x, int y) {
    return m.alpha[static_cast<size_t>(y * m.width + x)];
}

}  // namespace

TEST(OutlineCoverage, RectanglesCoverWholeAndHalfPixels) {
    // 6 pixels across (not a whole group of four), from x = 1.5 to 7.5, y = 2 to 5 (up).
    OutlineRectangles r;
    r.add(96, 128, 480, 320, true);
    GlyphMask m;
    FT_Outline o = r.outline();
    ASSERT_TRUE(outlineCoverage(o, m));
    EXPECT_EQ(m.left, 1);
    EXPECT_EQ(m.top, 5);
    EXPECT_EQ(m.width, 7);
    EXPECT_EQ(m.height, 3);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(coverageAt(m, 0, y), 128) << "row " << y;
        for (int x = 1; x < 6; ++x) EXPECT_EQ(coverageAt(m, x, y), 255) << x << ", " << y;
        EXPECT_EQ(coverageAt(m, 6, y), 128) << "row " << y;
    }
}

TEST(OutlineCoverage, FillRulesDecideANestedSquare) {
    // A 20-pixel square with a 10-pixel square inside, both turning the same way.
    OutlineRectangles r;
    r.add(0, 0, 20 * 64, 20 * 64, false);
    r.add(5 * 64, 5 * 64, 15 * 64, 15 * 64, false);
    struct Case {
        int flags;
        int inner;
    } cases[] = {{FT_OUTLINE_NONE, 255}, {FT_OUTLINE_EVEN_ODD_FILL, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        GlyphMask m;
        FT_Outline o = r.outline(c.flags);
        ASSERT_TRUE(outlineCoverage(o, m));
        ASSERT_EQ(m.width, 20);
        EXPECT_EQ(coverageAt(m, 2, 2), 255);
        EXPECT_EQ(coverageAt(m, 10, 10), c.inner);
        EXPECT_EQ(coverageAt(m, 17, 12), 255);
    }
    // Drawn twice, the same mask: the rows kept between glyphs come back zeroed.
    GlyphMask first, again;
    FT_Outline o = r.outline();
    outlineCoverage(o, first);
    outlineCoverage(o, again);
    EXPECT_EQ(std::memcmp(first.alpha.get(), again.alpha.get(), 400), 0);
}

TEST(OutlineCoverage, GlyphsCoverAsFreeTypeCoversThem) {
    // From FreeType's own cubic outline, two steps apart at most, on edges: exact areas
    // against integer cells. A conic face's dense outlines put many short lines in one
    // pixel: a few pixels in a thousand differ by three or more steps there. Through
    // HarfBuzz, a point may land 1/64 pixel from FreeType's, which can tip a curve to one
    // halving more or less: a few pixels in ten thousand then differ by up to a tenth of a
    // pixel's coverage. A glyph cut into other lines (a finer or coarser flatness) differs
    // by tens on every curve, in a pixel in ten or more.
    const struct {
        const char* font;
        double pixels;
        bool throughHarfBuzz;
    } cases[] = {{"FZSYJW--GB1-0", 34, false},    {"FZZXHJW--GB1-0", 34, false},
                 {"FZZXHJW--GB1-0", 13.5, false}, {"FZSYJW--GB1-0", 51, false},
                 {"FZQKBYSJW--GB1-0", 34, false}, {"FZQKBYSJW--GB1-0", 13.5, false},
                 {"FZQKBYSJW--GB1-0", 51, false}, {"FZSYJW--GB1-0", 34, true},
                 {"FZZXHJW--GB1-0", 34, true},    {"FZZXHJW--GB1-0", 13.5, true},
                 {"FZSYJW--GB1-0", 26.5, true}};
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " at " + std::to_string(c.pixels) +
                     (c.throughHarfBuzz ? " through HarfBuzz" : ""));
        const auto& face = *UIFont::fontWithName(c.font, 17)->face();
        ASSERT_TRUE(face.hasCubicOutlines() || !c.throughHarfBuzz);
        FT_Face ft = nullptr;
        ASSERT_EQ(FT_New_Face(library, face.path().c_str(), face.index(), &ft), 0);
        const auto size = static_cast<FT_F26Dot6>(c.pixels * 64);
        ASSERT_EQ(FT_Set_Char_Size(ft, size, size, 72, 72), 0);
        size_t inked = 0, glyphs = 0, apart = 0;
        int worst = 0;
        for (char32_t ch = U'\u4E00'; ch < U'\u9FA5'; ch += 97) {
            const FT_UInt glyph = FT_Get_Char_Index(ft, ch);
            if (!glyph) continue;
            ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            GlyphMask m;
            if (c.throughHarfBuzz) {
                ASSERT_TRUE(textengine::glyphCoverage(face.hbFont(), face.unitsPerEm(),
                                                      static_cast<int32_t>(size),
                                                      static_cast<int32_t>(size), glyph, m));
            } else {
                ASSERT_TRUE(outlineCoverage(ft->glyph->outline, m)) << "glyph " << glyph;
            }
            ASSERT_EQ(FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL), 0);
            const FT_Bitmap& b = ft->glyph->bitmap;
            // Compared over FreeType's box; the mask's own may be a pixel larger.
            for (int y = 0; y < static_cast<int>(b.rows); ++y) {
                for (int x = 0; x < static_cast<int>(b.width); ++x) {
                    const int theirs = b.buffer[y * b.pitch + x];
                    const int mx = x + ft->glyph->bitmap_left - m.left;
                    const int my = m.top - ft->glyph->bitmap_top + y;
                    const bool inside = mx >= 0 && my >= 0 && mx < m.width && my < m.height;
                    const int ours = inside ? coverageAt(m, mx, my) : 0;
                    const int difference = std::abs(theirs - ours);
                    worst = std::max(worst, difference);
                    apart += difference > 2;
                    inked += theirs != 0;
                }
            }
            ++glyphs;
        }
        EXPECT_GT(glyphs, 200u);
        EXPECT_GT(inked, glyphs * 100);
        if (c.throughHarfBuzz) {
            EXPECT_LE(worst, 48);
            EXPECT_LT(apart, inked / 500) << apart << " of " << inked;
        } else if (face.hasCubicOutlines()) {
            EXPECT_LE(worst, 2);
        } else {
            EXPECT_LE(worst, 16);
            EXPECT_LT(apart, inked / 150) << apart << " of " << inked;
        }
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(library);
}

TEST(OutlineCoverage, GlyphWithoutInkThroughHarfBuzzIsAnEmptyMask) {
    const auto& face = *UIFont::fontWithName("FZZXHJW--GB1-0", 17)->face();
    GlyphMask m;
    EXPECT_TRUE(textengine::glyphCoverage(face.hbFont(), face.unitsPerEm(), 34 * 64, 34 * 64,
                                          face.glyphForCharacter(U' '), m));
    EXPECT_FALSE(m.alpha);
    EXPECT_EQ(m.width, 0);
}
