// Groups: recognising a quarter turn; an upright copy placed on the device is, to the bit,
// what Cairo composites through the turn itself.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/graphics/QuarterTurn.h"

namespace {

cairo_matrix_t matrix(double xx, double yx, double xy, double yy, double x0, double y0) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, xx, yx, xy, yy, x0, y0);
    return m;
}

TEST(QuarterTurnTest, RecognisesQuarterTurnsOnlyAndPlacesThemOnWholePixels) {
    const double c = std::cos(M_PI / 2);  // 6e-17, not 0
    const auto turned = QuarterTurn::of(matrix(c, 1, -1, c, 328.268, 99.6));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->xy, -1);
    EXPECT_EQ(turned->yx, 1);
    EXPECT_EQ(turned->x0, 328);
    EXPECT_EQ(turned->y0, 100);
    const auto mirrored = QuarterTurn::of(matrix(0, -1, -1, 0, 0, 0));
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->yx, -1);
    for (const auto& m : {matrix(1, 0, 0, 1, 0, 0), matrix(0, 2, -2, 0, 0, 0),
                          matrix(0.1, 1, -1, 0.1, 0, 0), matrix(0, 1, -1, 0, 1e300, 0)})
        EXPECT_FALSE(QuarterTurn::of(m));
}

TEST(QuarterTurnTest, AnUprightCopyCompositesAsTheTurnedSurface) {
    std::mt19937 random(7);
    for (const cairo_format_t format : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_A8}) {
        const int width = 37, height = 23;  // not whole blocks of four either way
        cairo_surface_t* source = cairo_image_surface_create(format, width, height);
        cairo_surface_flush(source);
        uint8_t* data = cairo_image_surface_get_data(source);
        const int stride = cairo_image_surface_get_stride(source);
        for (int i = 0; i < stride * height; ++i) data[i] = static_cast<uint8_t>(random());
        if (format == CAIRO_FORMAT_ARGB32) {  // premultiplied: no channel above alpha
            for (int i = 0; i + 3 < stride * height; i += 4)
                for (int k = 0; k < 3; ++k) data[i + k] = std::min(data[i + k], data[i + 3]);
        }
        cairo_surface_mark_dirty(source);
        for (const int xy : {1, -1}) {
            for (const int yx : {1, -1}) {
                for (const SurfaceBox box :
                     {SurfaceBox{0, 0, width, height}, SurfaceBox{3, 5, 17, 11}}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "format " << format << ", xy " << xy << ", yx " << yx
                                 << ", box at " << box.left << "," << box.top);
                    const cairo_matrix_t m = matrix(0, yx, xy, 0, 50, 60);
                    const auto turn = QuarterTurn::of(m);
                    ASSERT_TRUE(turn);
                    // Cairo through the turn, and the copy upright, each on a clear target.
                    auto draw = [&](auto paint) {
                        cairo_surface_t* target =
                            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 120);
                        cairo_t* cr = cairo_create(target);
                        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                        paint(cr);
                        cairo_destroy(cr);
                        cairo_surface_flush(target);
                        return target;
                    };
                    cairo_surface_t* reference = draw([&](cairo_t* cr) {
                        cairo_set_matrix(cr, &m);
                        cairo_set_source_surface(cr, source, 0, 0);
                        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                        cairo_rectangle(cr, box.left, box.top, box.width, box.height);
                        cairo_fill(cr);
                    });
                    UprightCopy copy(source, *turn, box);
                    ASSERT_TRUE(copy.surface());
                    EXPECT_TRUE(copy.turnsLike(*turn));
                    EXPECT_EQ(cairo_image_surface_get_width(copy.surface()), box.height);
                    EXPECT_EQ(cairo_image_surface_get_height(copy.surface()), box.width);
                    cairo_surface_t* placed = draw([&](cairo_t* cr) {
                        const int x = UprightCopy::deviceLeft(*turn, box);
                        const int y = UprightCopy::deviceTop(*turn, box);
                        cairo_set_source_surface(cr, copy.surface(), x, y);
                        cairo_rectangle(cr, x, y, box.height, box.width);
                        cairo_fill(cr);
                    });
                    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(reference),
                                          cairo_image_surface_get_data(placed),
                                          size_t(cairo_image_surface_get_stride(reference)) * 120),
                              0);
                    cairo_surface_destroy(reference);
                    cairo_surface_destroy(placed);
                }
            }
        }
        cairo_surface_destroy(source);
    }
}

TEST(QuarterTurnTest, NoCopyOfABoxOutsideTheSurfaceOrOfAnotherFormat) {
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    const QuarterTurn turn;
    EXPECT_FALSE(UprightCopy(source, turn, SurfaceBox{5, 0, 6, 10}).surface());
    EXPECT_FALSE(UprightCopy(source, turn, SurfaceBox{0, 0, 0, 10}).surface());
    cairo_surface_destroy(source);
    cairo_surface_t* packed = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, 10, 10);
    EXPECT_FALSE(UprightCopy(packed, turn, SurfaceBox{0, 0, 10, 10}).surface());
    cairo_surface_destroy(packed);
}

}  // namespace
