#include "platform/graphics/detail/OutlineCoverage.h"

#include FT_OUTLINE_H
#include <emmintrin.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/graphics/detail/GlyphMasks.h"

namespace textengine {
// A named namespace: the module's sources are compiled in batches (see VeskModule.cmake).
namespace coverage {

// Outline points in 24.8 fixed point: a pixel is 256 units (1).
struct Point {
    int64_t x = 0, y = 0;
};

constexpr int64_t kOnePixel = 256;
// A mask larger than this across or down is left to FreeType: no glyph drawn from masks is.
constexpr int kLargestSide = 4096;
// Cubic halvings stop here whatever the curve (a flat enough curve needs a dozen at most).
constexpr int kDeepestSplit = 16;

// Floor and ceiling of a coordinate, which is never negative here (inline, not libm's).
int floorOf(float v) { return static_cast<int>(v); }
int ceilingOf(float v) {
    const int i = static_cast<int>(v);
    return static_cast<float>(i) < v ? i + 1 : i;
}

// Adds lines' signed area and cover to rows of cells (2). A cell's sum along its row, up
// to and including it, is the pixel's winding coverage.
class Accumulator {
public:
    Accumulator(int left, int top, int width, int height, std::vector<float>& cells)
        : left_(left),
          top_(top),
          width_(width),
          height_(height),
          stride_((width + 5) & ~3),
          cells_(cells) {
        const size_t size = static_cast<size_t>(stride_) * static_cast<size_t>(height);
        // Kept zeroed between glyphs: the sums read them back to zero.
        if (cells_.size() < size) cells_.resize(size, 0.0f);
    }

    void moveTo(Point p) { current_ = p; }

    void lineTo(Point p) {
        line(pixelX(current_.x), pixelY(current_.y), pixelX(p.x), pixelY(p.y));
        current_ = p;
    }

    // (1) A cubic halved until its control points lie near the chord's thirds.
    void cubicTo(Point c1, Point c2, Point to, int depth = 0) {
        const Point& s = current_;
        const bool flat = std::abs(2 * to.x - 3 * c2.x + s.x) <= kOnePixel / 2 &&
                          std::abs(2 * to.y - 3 * c2.y + s.y) <= kOnePixel / 2 &&
                          std::abs(to.x - 3 * c1.x + 2 * s.x) <= kOnePixel / 2 &&
                          std::abs(to.y - 3 * c1.y + 2 * s.y) <= kOnePixel / 2;
        if (flat || depth >= kDeepestSplit) {
            lineTo(to);
            return;
        }
        // De Casteljau at one half, rounding down in whole 24.8 units.
        auto half = [](int64_t a, int64_t b) { return (a + b) >> 1; };
        auto quarter = [](int64_t a, int64_t b, int64_t c) { return (a + 2 * b + c) >> 2; };
        const Point l1{half(s.x, c1.x), half(s.y, c1.y)};
        const Point l2{quarter(s.x, c1.x, c2.x), quarter(s.y, c1.y, c2.y)};
        const Point mid{(s.x + 3 * c1.x + 3 * c2.x + to.x) >> 3,
                        (s.y + 3 * c1.y + 3 * c2.y + to.y) >> 3};
        const Point r1{quarter(c1.x, c2.x, to.x), quarter(c1.y, c2.y, to.y)};
        const Point r2{half(c2.x, to.x), half(c2.y, to.y)};
        cubicTo(l1, l2, mid, depth + 1);
        cubicTo(r1, r2, to, depth + 1);
    }

    // (1) A conic cut into 2^n lines at even steps of t, n the fewest halvings that bring
    // its deviation (a quarter of |s - 2 control + to|, divided by four at each halving)
    // within a sixteenth of a pixel. The points come by forward differences in 24.8 units
    // carried with 32 bits more, truncated to whole units: the last one lands on to.
    void conicTo(Point control, Point to) {
        const Point s = current_;
        const int64_t bx = control.x - s.x, by = control.y - s.y;
        const int64_t ax = to.x - control.x - bx, ay = to.y - control.y - by;
        int64_t deviation = std::max(std::abs(ax), std::abs(ay));
        if (deviation <= kOnePixel / 4) {
            lineTo(to);
            return;
        }
        int shift = 0;
        do {
            deviation >>= 2;
            ++shift;
        } while (deviation > kOnePixel / 4);
        // P(t) = s + 2 b t + a t^2; stepping by h = 2^-shift, the first difference starts
        // at 2 b h + a h^2 and grows by 2 a h^2 a step.
        const int64_t rx = ax * (int64_t{1} << (33 - 2 * shift));
        const int64_t ry = ay * (int64_t{1} << (33 - 2 * shift));
        int64_t qx = bx * (int64_t{1} << (33 - shift)) + ax * (int64_t{1} << (32 - 2 * shift));
        int64_t qy = by * (int64_t{1} << (33 - shift)) + ay * (int64_t{1} << (32 - 2 * shift));
        int64_t px = s.x * (int64_t{1} << 32), py = s.y * (int64_t{1} << 32);
        for (int64_t count = int64_t{1} << shift; count > 0; --count) {
            px += qx;
            py += qy;
            qx += rx;
            qy += ry;
            lineTo(Point{px >> 32, py >> 32});
        }
    }

    // Turns the sums into alpha rows, leaving the cells zeroed. A row's cells past the
    // mask's width (the stride is whole groups of four) only ever hold what the last
    // column's lines leave over, which no pixel reads.
    void resolve(uint8_t* alpha, bool evenOdd) {
        thread_local std::vector<uint8_t> bytes;
        if (bytes.size() < static_cast<size_t>(stride_)) bytes.resize(static_cast<size_t>(stride_));
        const __m128 zero = _mm_setzero_ps();
        const __m128 signBit = _mm_set1_ps(-0.0f);
        const __m128 one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(256.0f);
        for (int y = 0; y < height_; ++y) {
            float* row = cells_.data() + static_cast<size_t>(y) * static_cast<size_t>(stride_);
            uint8_t* out = alpha + static_cast<size_t>(y) * static_cast<size_t>(width_);
            if (evenOdd) {
                float sum = 0;
                for (int x = 0; x < width_; ++x) {
                    sum += row[x];
                    float c = std::fmod(std::fabs(sum), 2.0f);
                    if (c > 1) c = 2 - c;
                    out[x] = static_cast<uint8_t>(std::min(255.0f, c * 256.0f));
                }
                std::memset(row, 0, static_cast<size_t>(stride_) * sizeof(float));
                continue;
            }
            // Running sums four cells at a time: each group's own prefix sums, plus the
            // sum carried from the groups before.
            __m128 carry = zero;
            for (int x = 0; x < stride_; x += 4) {
                __m128 v = _mm_loadu_ps(row + x);
                _mm_storeu_ps(row + x, zero);
                v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
                v = _mm_add_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
                v = _mm_add_ps(v, carry);
                carry = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
                const __m128 c = _mm_mul_ps(_mm_min_ps(_mm_andnot_ps(signBit, v), one), scale);
                // 256 (a whole pixel) becomes 255 as the bytes are packed with saturation.
                const __m128i i32 = _mm_cvttps_epi32(c);
                const __m128i i16 = _mm_packs_epi32(i32, i32);
                const __m128i u8 = _mm_packus_epi16(i16, i16);
                const int four = _mm_cvtsi128_si32(u8);
                std::memcpy(bytes.data() + x, &four, 4);
            }
            std::memcpy(out, bytes.data(), static_cast<size_t>(width_));
        }
    }

private:
    float pixelX(int64_t x) const {
        const float v = static_cast<float>(x - int64_t{left_} * kOnePixel) / kOnePixel;
        return std::clamp(v, 0.0f, static_cast<float>(width_));
    }
    float pixelY(int64_t y) const {
        const float v = static_cast<float>(int64_t{top_} * kOnePixel - y) / kOnePixel;
        return std::clamp(v, 0.0f, static_cast<float>(height_));
    }

    // A line in pixels from the mask's top left, y down: for each pixel row it crosses, its
    // signed height there (down counts positive) is shared among the cells it passes, each
    // taking the part of the row's pixel area right of the line, and the cell after the
    // last taking what is left, so that the sum carries it on along the row.
    void line(float x0, float y0, float x1, float y1) {
        if (y0 == y1) return;
        float dir = 1;
        if (y0 > y1) {
            dir = -1;
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const float dxdy = (x1 - x0) / (y1 - y0);
        float x = x0;
        const int first = floorOf(y0);
        const int end = std::min(height_, ceilingOf(y1));
        for (int y = first; y < end; ++y) {
            float* row = cells_.data() + static_cast<size_t>(y) * static_cast<size_t>(stride_);
            const float dy =
                std::min(static_cast<float>(y + 1), y1) - std::max(static_cast<float>(y), y0);
            const float xNext = std::clamp(x + dxdy * dy, 0.0f, static_cast<float>(width_));
            const float d = dy * dir;
            const float xa = std::min(x, xNext), xb = std::max(x, xNext);
            const int ia = floorOf(xa);
            const float xaFloor = static_cast<float>(ia);
            const int ib = ceilingOf(xb);
            const float xbCeil = static_cast<float>(ib);
            if (ib <= ia + 1) {
                // Within one pixel: the part right of the line's middle.
                const float middle = 0.5f * (x + xNext) - xaFloor;
                row[ia] += d - d * middle;
                row[ia + 1] += d * middle;
            } else {
                const float s = 1 / (xb - xa);
                const float fa = xa - xaFloor;
                const float aFirst = 0.5f * s * (1 - fa) * (1 - fa);
                const float fb = xb - xbCeil + 1;
                const float aLast = 0.5f * s * fb * fb;
                row[ia] += d * aFirst;
                if (ib == ia + 2) {
                    row[ia + 1] += d * (1 - aFirst - aLast);
                } else {
                    const float aSecond = s * (1.5f - fa);
                    row[ia + 1] += d * (aSecond - aFirst);
                    for (int i = ia + 2; i < ib - 1; ++i) row[i] += d * s;
                    const float aBeforeLast = aSecond + static_cast<float>(ib - ia - 3) * s;
                    row[ib - 1] += d * (1 - aBeforeLast - aLast);
                }
                row[ib] += d * aLast;
            }
            x = xNext;
        }
    }

    int left_, top_, width_, height_, stride_;
    std::vector<float>& cells_;
    Point current_;
};

Point fixed(const FT_Vector* v) { return Point{int64_t{v->x} * 4, int64_t{v->y} * 4}; }

Accumulator& accumulatorOf(void* user) { return *static_cast<Accumulator*>(user); }

// An outline as HarfBuzz draws it, in 24.8 units on FreeType's 26.6 grid, kept to be walked
// once its control box is known.
class RecordedOutline {
public:
    enum class Verb : uint8_t { Move, Line, Cubic };

    void begin(double perUnitX, double perUnitY) {
        perUnitX_ = perUnitX;
        perUnitY_ = perUnitY;
        verbs_.clear();
        points_.clear();
        open_ = false;
    }

    void moveTo(float x, float y) {
        close();
        start_ = current_ = point(x, y);
        add(Verb::Move, {start_});
        open_ = true;
    }
    void lineTo(float x, float y) {
        current_ = point(x, y);
        add(Verb::Line, {current_});
    }
    // A quadratic arc raised to the cubic it is: CFF outlines have none, so this only
    // keeps an odd face drawable.
    void quadraticTo(float cx, float cy, float x, float y) {
        const Point q = point(cx, cy), to = point(x, y);
        auto third = [](int64_t from, int64_t control) { return from + (control - from) * 2 / 3; };
        const Point c1{third(current_.x, q.x), third(current_.y, q.y)};
        const Point c2{third(to.x, q.x), third(to.y, q.y)};
        current_ = to;
        add(Verb::Cubic, {c1, c2, to});
    }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        current_ = point(x, y);
        add(Verb::Cubic, {point(c1x, c1y), point(c2x, c2y), current_});
    }
    // Ends the contour with a line back to its start, as FreeType's walk does.
    void close() {
        if (open_ && (current_.x != start_.x || current_.y != start_.y)) {
            current_ = start_;
            add(Verb::Line, {start_});
        }
        open_ = false;
    }

    bool empty() const { return points_.empty(); }
    // The control box in 24.8 units.
    int64_t minX() const { return minX_; }
    int64_t maxX() const { return maxX_; }
    int64_t minY() const { return minY_; }
    int64_t maxY() const { return maxY_; }

    void walk(Accumulator& into) const {
        size_t at = 0;
        for (Verb verb : verbs_) {
            switch (verb) {
                case Verb::Move:
                    into.moveTo(points_[at++]);
                    break;
                case Verb::Line:
                    into.lineTo(points_[at++]);
                    break;
                case Verb::Cubic:
                    into.cubicTo(points_[at], points_[at + 1], points_[at + 2]);
                    at += 3;
                    break;
            }
        }
    }

private:
    // Font units to 26.6 pixels, rounded as FreeType rounds its scaled points, then 24.8.
    Point point(float x, float y) const {
        return Point{std::llround(static_cast<double>(x) * perUnitX_) * 4,
                     std::llround(static_cast<double>(y) * perUnitY_) * 4};
    }
    void add(Verb verb, std::initializer_list<Point> points) {
        if (points_.empty()) {
            minX_ = maxX_ = points.begin()->x;
            minY_ = maxY_ = points.begin()->y;
        }
        for (const Point& p : points) {
            minX_ = std::min(minX_, p.x);
            maxX_ = std::max(maxX_, p.x);
            minY_ = std::min(minY_, p.y);
            maxY_ = std::max(maxY_, p.y);
            points_.push_back(p);
        }
        verbs_.push_back(verb);
    }

    double perUnitX_ = 1, perUnitY_ = 1;
    std::vector<Verb> verbs_;
    std::vector<Point> points_;
    Point start_, current_;
    bool open_ = false;
    int64_t minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

RecordedOutline& recordedOf(void* data) { return *static_cast<RecordedOutline*>(data); }

hb_draw_funcs_t* recordingFuncs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                recordedOf(data).moveTo(x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
                recordedOf(data).lineTo(x, y);
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y,
               void*) { recordedOf(data).quadraticTo(cx, cy, x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x,
               float c2y, float x, float y,
               void*) { recordedOf(data).cubicTo(c1x, c1y, c2x, c2y, x, y); },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            f,
            [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) { recordedOf(data).close(); },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// Fills mask from a control box in 24.8 units and a walk of the outline into the
// accumulator; false when the box is too large.
template <typename Walk>
bool cover(int64_t minX, int64_t maxX, int64_t minY, int64_t maxY, bool evenOdd, GlyphMask& mask,
           Walk&& walk) {
    // (3) Rounded out to whole pixels.
    const int64_t left = minX >> 8, right = (maxX + 255) >> 8;
    const int64_t bottom = minY >> 8, top = (maxY + 255) >> 8;
    if (right - left <= 0 || top - bottom <= 0) return true;
    if (right - left > kLargestSide || top - bottom > kLargestSide) return false;
    const int width = static_cast<int>(right - left), height = static_cast<int>(top - bottom);
    thread_local std::vector<float> cells;
    Accumulator accumulator(static_cast<int>(left), static_cast<int>(top), width, height, cells);
    mask.alpha.reset(new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height)]);
    const bool walked = walk(accumulator);
    accumulator.resolve(mask.alpha.get(), evenOdd);
    if (!walked) {
        mask = GlyphMask{};
        return false;
    }
    mask.left = static_cast<int>(left);
    mask.top = static_cast<int>(top);
    mask.width = width;
    mask.height = height;
    return true;
}

}  // namespace coverage

bool outlineCoverage(const FT_Outline& outline, GlyphMask& mask) {
    mask = GlyphMask{};
    if (outline.n_points <= 0 || outline.n_contours <= 0) return true;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    static const FT_Outline_Funcs kWalk = {
        [](const FT_Vector* to, void* user) {
            coverage::accumulatorOf(user).moveTo(coverage::fixed(to));
            return 0;
        },
        [](const FT_Vector* to, void* user) {
            coverage::accumulatorOf(user).lineTo(coverage::fixed(to));
            return 0;
        },
        [](const FT_Vector* control, const FT_Vector* to, void* user) {
            coverage::accumulatorOf(user).conicTo(coverage::fixed(control), coverage::fixed(to));
            return 0;
        },
        [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            coverage::accumulatorOf(user).cubicTo(coverage::fixed(c1), coverage::fixed(c2),
                                                  coverage::fixed(to));
            return 0;
        },
        0,
        0,
    };
    // The walk closes each contour with a line back to its start.
    return coverage::cover(int64_t{box.xMin} * 4, int64_t{box.xMax} * 4, int64_t{box.yMin} * 4,
                           int64_t{box.yMax} * 4, (outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0,
                           mask, [&](coverage::Accumulator& accumulator) {
                               return FT_Outline_Decompose(const_cast<FT_Outline*>(&outline),
                                                           &kWalk, &accumulator) == 0;
                           });
}

bool glyphCoverage(hb_font_t* font, double unitsPerEm, int32_t sizeX, int32_t sizeY, uint32_t glyph,
                   GlyphMask& mask) {
    mask = GlyphMask{};
    if (!(unitsPerEm > 0)) return false;
    thread_local coverage::RecordedOutline outline;
    outline.begin(sizeX / unitsPerEm, sizeY / unitsPerEm);
    hb_font_get_glyph_shape(font, glyph, coverage::recordingFuncs(), &outline);
    outline.close();
    if (outline.empty()) return true;
    return coverage::cover(outline.minX(), outline.maxX(), outline.minY(), outline.maxY(), false,
                           mask, [&](coverage::Accumulator& accumulator) {
                               outline.walk(accumulator);
                               return true;
                           });
}

}  // namespace textengine
