// Groups: recognising a quarter turn; an upright copy placed on the device is, to the bit,
// what Cairo composites through the turn itself; blending turned is, to the bit, the copy
// painted over (turns, clips, offsets, target formats, transparent blocks) and refuses what
// it cannot do.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "platform/graphics/QuarterTurn.h"

namespace {

// Checks drawing through a quarter turn, mirrored or not, by comparing pixels byte for byte. A
// matrix goes through QuarterTurn::of, and the turn then serves either an UprightCopy, painted at
// its deviceLeft and deviceTop, or blendTurned, which is given the source itself. The copy is
// first held against Cairo drawing through the matrix and then stands as the reference for
// blendTurned, so a failure in the copy's test puts the blending test in doubt too. Random pixels
// come from fixed seeds, so a failure repeats. The last two tests cover input that must be
// refused.
cairo_matrix_t matrix(double xx, double yx, double xy, double yy, double x0, double y0) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, xx, yx, xy, yy, x0, y0);
    return m;
}

TEST(QuarterTurnTest, RecognisesQuarterTurnsOnlyAndPlacesThemOnWholePixels) {
    const double c = std::cos(M_PI / 2);  // 6e-17, not 0
    // The tiny cosine must pass as 0, and the offsets go to the nearest whole pixel rather than
    // down: 328.268 gives 328, 99.6 gives 100.
    const auto turned = QuarterTurn::of(matrix(c, 1, -1, c, 328.268, 99.6));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->xy, -1);
    EXPECT_EQ(turned->yx, 1);
    EXPECT_EQ(turned->x0, 328);
    EXPECT_EQ(turned->y0, 100);
    // With xy and yx of the same sign the determinant is -1, so this is a turn combined with a
    // mirror; it counts as a quarter turn too.
    const auto mirrored = QuarterTurn::of(matrix(0, -1, -1, 0, 0, 0));
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->yx, -1);
    // In order: no turn, a turn that also doubles the size, a turn some degrees off (0.1 is no
    // rounding error), and an offset far beyond the range of any integer type.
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
        // The whole stride is filled, so the padding after the 37 pixels of an A8 row holds noise
        // as well and would show up if it were taken for pixels.
        for (int i = 0; i < stride * height; ++i) data[i] = static_cast<uint8_t>(random());
        if (format == CAIRO_FORMAT_ARGB32) {  // premultiplied: no channel above alpha
            // Cairo expects ARGB32 colour already multiplied by alpha. Byte 3 is alpha on a
            // little-endian machine, so bytes 200, 90, 30 with alpha 100 become 100, 90, 30.
            for (int i = 0; i + 3 < stride * height; i += 4)
                for (int k = 0; k < 3; ++k) data[i + k] = std::min(data[i + k], data[i + 3]);
        }
        // Pairs with the flush above: Cairo must be told that the pixels were written behind its
        // back before it draws from them again.
        cairo_surface_mark_dirty(source);
        // The four sign pairs are the two plain quarter turns (signs differ) and the two mirrored
        // ones (signs equal).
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
                        // SOURCE replaces the target's pixels instead of blending, so alpha is
                        // compared as it was stored.
                        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                        paint(cr);
                        cairo_destroy(cr);
                        // The flush finishes pending drawing before the bytes are read; the caller
                        // owns the returned surface and destroys it.
                        cairo_surface_flush(target);
                        return target;
                    };
                    cairo_surface_t* reference = draw([&](cairo_t* cr) {
                        cairo_set_matrix(cr, &m);
                        cairo_set_source_surface(cr, source, 0, 0);
                        // Nearest sampling gives each device pixel one source pixel. A smoothing
                        // filter could mix neighbours, and the bytes would then not have to equal
                        // a plain copy.
                        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                        cairo_rectangle(cr, box.left, box.top, box.width, box.height);
                        cairo_fill(cr);
                    });
                    UprightCopy copy(source, *turn, box);
                    ASSERT_TRUE(copy.surface());
                    EXPECT_TRUE(copy.turnsLike(*turn));
                    // A quarter turn swaps the sides: the box 17 wide and 11 high needs a copy 11
                    // wide and 17 high.
                    EXPECT_EQ(cairo_image_surface_get_width(copy.surface()), box.height);
                    EXPECT_EQ(cairo_image_surface_get_height(copy.surface()), box.width);
                    cairo_surface_t* placed = draw([&](cairo_t* cr) {
                        // The matrix sends (x, y) to (xy * y + 50, yx * x + 60). For the box at
                        // 3,5 of 17 by 11 with xy -1 and yx 1, rows 5 to 16 land on x 34 to 45 and
                        // columns 3 to 20 on y 63 to 80, so the copy's corner belongs at 34,63.
                        const int x = UprightCopy::deviceLeft(*turn, box);
                        const int y = UprightCopy::deviceTop(*turn, box);
                        cairo_set_source_surface(cr, copy.surface(), x, y);
                        cairo_rectangle(cr, x, y, box.height, box.width);
                        cairo_fill(cr);
                    });
                    // All 120 rows are compared, not just the box, so a stray pixel outside it
                    // fails too. Both targets have the same format and width, hence the same
                    // stride.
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

// Random premultiplied pixels, with wholly transparent stretches (whole blocks of four by
// four among them) as a label's bitmap has.
void fillRandomly(cairo_surface_t* surface, std::mt19937& random, bool withClearParts) {
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = data + y * stride + x * 4;
            // Cells of 6 by 5 pixels are clear along diagonals: x 13, y 6 gives 2 + 1 = 3, so
            // clear; x 0, y 5 gives 1, so not. The cell at the origin holds a whole clear block of
            // four by four.
            const bool clear = withClearParts && ((x / 6 + y / 5) % 3 == 0);
            const uint8_t alpha = clear ? 0 : static_cast<uint8_t>(random());
            p[3] = alpha;
            // The remainder keeps each colour channel within 0 to alpha, as premultiplied pixels
            // need. The 1u makes the sum unsigned int, so alpha 255 gives 256 and does not wrap to
            // a division by 0.
            for (int k = 0; k < 3; ++k)
                p[k] = alpha ? static_cast<uint8_t>(random() % (alpha + 1u)) : 0;
        }
    }
    cairo_surface_mark_dirty(surface);
}

TEST(QuarterTurnTest, BlendingTurnedIsTheUprightCopyPaintedOver) {
    std::mt19937 random(11);
    const int width = 37, height = 23;
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    fillRandomly(source, random, true);
    struct Place {
        const char* name;
        double offsetX, offsetY;  // the target's device offset
        cairo_rectangle_t clip;   // device space; width 0 for none
    };
    // Cairo adds the device offset to device coordinates to reach the surface's pixels. In the
    // last place the clip spans x -5 to 85 and y 40 to 110, which become pixels -25 to 65 and 47
    // to 117, past the left and bottom edges of a 100 by 100 target.
    const Place places[] = {{"unclipped", 0, 0, {0, 0, 0, 0}},
                            {"clipped", 0, 0, {47, 52, 13, 30}},
                            {"offset, clipped past the target's edge", -20, 7, {-5, 40, 90, 70}}};
    for (const cairo_format_t format : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24}) {
        for (const Place& place : places) {
            for (const int xy : {1, -1}) {
                for (const int yx : {1, -1}) {
                    for (const SurfaceBox box :
                         {SurfaceBox{0, 0, width, height}, SurfaceBox{3, 5, 17, 11}}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "format " << format << ", " << place.name << ", xy " << xy
                                     << ", yx " << yx << ", box at " << box.left << "," << box.top);
                        const QuarterTurn turn = *QuarterTurn::of(matrix(0, yx, xy, 0, 50, 60));
                        auto draw = [&](auto paint) {
                            std::mt19937 same(5);  // the same target for both
                            cairo_surface_t* target = cairo_image_surface_create(format, 100, 100);
                            // The background is random rather than clear, so the result depends on
                            // the blending with what lies below and not only on the source.
                            fillRandomly(target, same, false);
                            cairo_surface_set_device_offset(target, place.offsetX, place.offsetY);
                            cairo_t* cr = cairo_create(target);
                            if (place.clip.width > 0) {
                                cairo_rectangle(cr, place.clip.x, place.clip.y, place.clip.width,
                                                place.clip.height);
                                cairo_clip(cr);
                            }
                            // The operator is left at Cairo's default, OVER, for both ways of
                            // painting.
                            paint(cr);
                            cairo_destroy(cr);
                            cairo_surface_flush(target);
                            return target;
                        };
                        cairo_surface_t* reference = draw([&](cairo_t* cr) {
                            // The copy lives only as long as this lambda, while draw destroys the
                            // context after it returns; hence the change of source at the end.
                            UprightCopy copy(source, turn, box);
                            const int x = UprightCopy::deviceLeft(turn, box);
                            const int y = UprightCopy::deviceTop(turn, box);
                            cairo_set_source_surface(cr, copy.surface(), x, y);
                            cairo_rectangle(cr, x, y, box.height, box.width);
                            cairo_fill(cr);
                            cairo_set_source_rgb(cr, 0, 0, 0);  // lets go of the copy
                        });
                        cairo_surface_t* blended = draw(
                            [&](cairo_t* cr) { EXPECT_TRUE(blendTurned(cr, source, turn, box)); });
                        const uint8_t* a = cairo_image_surface_get_data(reference);
                        const uint8_t* b = cairo_image_surface_get_data(blended);
                        // Differences are counted and checked once, so a bad case gives one
                        // failure instead of thousands.
                        size_t differ = 0;
                        for (size_t i = 0;
                             i < size_t(cairo_image_surface_get_stride(blended)) * 100; ++i) {
                            // RGB24 keeps nothing meaningful in the fourth byte of a pixel, so the
                            // two ways may leave different values there.
                            const bool unused = format == CAIRO_FORMAT_RGB24 && i % 4 == 3;
                            differ += !unused && a[i] != b[i];
                        }
                        EXPECT_EQ(differ, 0u);
                        cairo_surface_destroy(reference);
                        cairo_surface_destroy(blended);
                    }
                }
            }
        }
    }
    cairo_surface_destroy(source);
}

TEST(QuarterTurnTest, BlendingTurnedRefusesWhatItCannotDoExactly) {
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    const QuarterTurn turn = *QuarterTurn::of(matrix(0, 1, -1, 0, 20, 0));
    const SurfaceBox box{0, 0, 10, 10};
    struct Case {
        const char* name;
        // std::function lets lambdas with and without captures share one table; the offset case
        // needs target, the others only the context.
        std::function<void(cairo_t*)> set;
    } cases[] = {
        {"a clip on half pixels",
         [](cairo_t* cr) {
             // The turn puts the box on x 10 to 20 and y 0 to 10, wholly inside this clip of x 0.5
             // to 20.5. The clip is refused all the same, for its edges off the pixel grid.
             cairo_rectangle(cr, 0.5, 0, 20, 20);
             cairo_clip(cr);
         }},
        {"another operator", [](cairo_t* cr) { cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE); }},
        {"a target offset by half a pixel",
         [&](cairo_t*) { cairo_surface_set_device_offset(target, 0.5, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one target and the last of them moves its offset, so each starts from an
        // offset of zero.
        cairo_surface_set_device_offset(target, 0, 0);
        cairo_t* cr = cairo_create(target);
        c.set(cr);
        EXPECT_FALSE(blendTurned(cr, source, turn, box));
        cairo_destroy(cr);
    }
    cairo_t* cr = cairo_create(target);
    cairo_surface_t* alphaOnly = cairo_image_surface_create(CAIRO_FORMAT_A8, 10, 10);
    EXPECT_FALSE(blendTurned(cr, alphaOnly, turn, box));
    EXPECT_FALSE(blendTurned(cr, source, turn, SurfaceBox{5, 0, 6, 10}));
    cairo_destroy(cr);
    cairo_surface_destroy(alphaOnly);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
}

TEST(QuarterTurnTest, NoCopyOfABoxOutsideTheSurfaceOrOfAnotherFormat) {
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    const QuarterTurn turn;
    // Columns 5 to 11 are asked of a surface 10 wide: a box reaching past the edge gives no
    // surface, rather than a copy of the part inside.
    EXPECT_FALSE(UprightCopy(source, turn, SurfaceBox{5, 0, 6, 10}).surface());
    // An empty box gives no surface either.
    EXPECT_FALSE(UprightCopy(source, turn, SurfaceBox{0, 0, 0, 10}).surface());
    cairo_surface_destroy(source);
    // RGB16_565 packs a pixel into two bytes, unlike the four of ARGB32 and the one of A8 that are
    // copied above.
    cairo_surface_t* packed = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, 10, 10);
    EXPECT_FALSE(UprightCopy(packed, turn, SurfaceBox{0, 0, 10, 10}).surface());
    cairo_surface_destroy(packed);
}

}  // namespace
