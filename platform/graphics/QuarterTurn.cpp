#include "platform/graphics/QuarterTurn.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Where the copy's pixels come from: its pixel (u, v) is the source's in row top + u (from
// the bottom when xy < 0) and column left + v (from the right when yx < 0).
struct TurnedSource {
    const uint8_t* firstRow;  // the row of u = 0
    ptrdiff_t rowStep;        // bytes from the row of u to that of u + 1
    const SurfaceBox& box;
    const QuarterTurn& turn;

    TurnedSource(const uint8_t* source, int stride, const SurfaceBox& b, const QuarterTurn& t)
        : firstRow(source + ptrdiff_t(t.xy > 0 ? b.top : b.top + b.height - 1) * stride),
          rowStep(t.xy > 0 ? ptrdiff_t(stride) : -ptrdiff_t(stride)),
          box(b),
          turn(t) {}
    int column(int v) const { return turn.yx > 0 ? box.left + v : box.left + box.width - 1 - v; }
    template <typename Pixel>
    Pixel at(int u, int v) const {
        Pixel pixel;
        std::memcpy(&pixel, firstRow + u * rowStep + ptrdiff_t(column(v)) * ptrdiff_t(sizeof pixel),
                    sizeof pixel);
        return pixel;
    }
};

// Copies the copy's rows [v0, v1) and columns [u0, u1) a pixel at a time, in strips of
// source rows so that the lines read stay in the cache until every pixel of them is used.
template <typename Pixel>
void copyPixels(const TurnedSource& from, uint8_t* copy, int copyStride, int u0, int u1, int v0,
                int v1) {
    constexpr int kStrip = 64 / int(sizeof(Pixel));
    for (int s = u0; s < u1; s += kStrip) {
        const int end = std::min(u1, s + kStrip);
        for (int v = v0; v < v1; ++v) {
            auto* out = reinterpret_cast<Pixel*>(copy + ptrdiff_t(v) * copyStride);
            for (int u = s; u < end; ++u) out[u] = from.at<Pixel>(u, v);
        }
    }
}

#ifdef __SSE2__
// The copy's 32-bit pixels in columns u..u+3 of rows v..v+3 (column is the lower of v's and
// v + 3's source columns): four pixels side by side in each of four source rows, turned in
// registers; rows[i] is copy row v + i. False, rows unset, when all sixteen are clear and
// clearToo is false.
bool turnedBlock(const TurnedSource& from, int u, int column, bool clearToo, __m128i rows[4]) {
    const ptrdiff_t step = from.rowStep;
    const uint8_t* in = from.firstRow + u * step + ptrdiff_t(column) * 4;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + step));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * step));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * step));
    if (!clearToo) {
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF) return false;
    }
    if (from.turn.yx < 0) {  // the columns run from the right
        a = _mm_shuffle_epi32(a, 0x1B);
        b = _mm_shuffle_epi32(b, 0x1B);
        c = _mm_shuffle_epi32(c, 0x1B);
        d = _mm_shuffle_epi32(d, 0x1B);
    }
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    rows[0] = _mm_unpacklo_epi64(ab0, cd0);
    rows[1] = _mm_unpackhi_epi64(ab0, cd0);
    rows[2] = _mm_unpacklo_epi64(ab1, cd1);
    rows[3] = _mm_unpackhi_epi64(ab1, cd1);
    return true;
}
#endif

// The same for 32-bit pixels, four by four (turnedBlock). Strips of eight source rows (more
// outrun the cache's ways on a tall surface).
void copyWidePixels(const TurnedSource& from, uint8_t* copy, int copyStride) {
    const int copyWidth = from.box.height, copyHeight = from.box.width;
    int blockWidth = 0, blockHeight = 0;
#ifdef __SSE2__
    blockWidth = copyWidth & ~3;
    blockHeight = copyHeight & ~3;
    constexpr int kStrip = 8;
    for (int s = 0; s < blockWidth; s += kStrip) {
        const int end = std::min(blockWidth, s + kStrip);
        for (int v = 0; v < blockHeight; v += 4) {
            const int column = std::min(from.column(v), from.column(v + 3));
            uint8_t* out = copy + ptrdiff_t(v) * copyStride;
            for (int u = s; u < end; u += 4) {
                __m128i rows[4];
                turnedBlock(from, u, column, true, rows);
                uint8_t* o = out + ptrdiff_t(u) * 4;
                for (int r = 0; r < 4; ++r)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + r * copyStride), rows[r]);
            }
        }
    }
#endif
    // What the blocks leave: the last columns of their rows, then the last rows.
    copyPixels<uint32_t>(from, copy, copyStride, blockWidth, copyWidth, 0, blockHeight);
    copyPixels<uint32_t>(from, copy, copyStride, 0, copyWidth, blockHeight, copyHeight);
}

// One premultiplied pixel over another, rounded as pixman rounds: d * (255 - sa) / 255,
// then s added with saturation.
uint32_t overPixel(uint32_t s, uint32_t d) {
    const uint32_t inverse = 255 - (s >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t t = ((d >> shift) & 0xFF) * inverse + 0x80;
        t = (t + (t >> 8)) >> 8;
        out |= std::min<uint32_t>(255, t + ((s >> shift) & 0xFF)) << shift;
    }
    return out;
}

#ifdef __SSE2__
// Four pixels over four, as overPixel.
__m128i overFour(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    __m128i alpha = _mm_srli_epi32(s, 24);
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    const __m128i inverse = _mm_xor_si128(alpha, _mm_set1_epi32(-1));
    const __m128i half = _mm_set1_epi16(0x80);
    auto scale = [&](__m128i channels, __m128i by) {
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(channels, by), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i low = scale(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(inverse, zero));
    const __m128i high = scale(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(inverse, zero));
    return _mm_adds_epu8(_mm_packus_epi16(low, high), s);
}
#endif

// The target's pixels for blendTurned: device pixel (x, y) is row y + offsetY, column
// x + offsetX.
struct BlendTarget {
    uint8_t* data;
    int stride, width, height, offsetX, offsetY;
    uint32_t* pixel(int x, int y) const {
        return reinterpret_cast<uint32_t*>(data + ptrdiff_t(y + offsetY) * stride) + x + offsetX;
    }
};

// Blends the copy's columns [u0, u1) and rows [v0, v1), the copy's top left at device
// (x, y): four by four where it can, in strips of source rows as copyWidePixels reads them.
void blendRegion(const TurnedSource& from, const BlendTarget& to, int x, int y, int u0, int u1,
                 int v0, int v1) {
    int blockEnd = u0, rowsEnd = v0;
#ifdef __SSE2__
    blockEnd = u0 + ((u1 - u0) & ~3);
    rowsEnd = v0 + ((v1 - v0) & ~3);
    constexpr int kStrip = 8;
    for (int s = u0; s < blockEnd; s += kStrip) {
        const int end = std::min(blockEnd, s + kStrip);
        for (int v = v0; v < rowsEnd; v += 4) {
            const int column = std::min(from.column(v), from.column(v + 3));
            for (int u = s; u < end; u += 4) {
                __m128i rows[4];
                if (!turnedBlock(from, u, column, false, rows))
                    continue;  // nothing to put over the target
                for (int r = 0; r < 4; ++r) {
                    auto* out = reinterpret_cast<__m128i*>(to.pixel(x + u, y + v + r));
                    _mm_storeu_si128(out, overFour(rows[r], _mm_loadu_si128(out)));
                }
            }
        }
    }
#endif
    // What the blocks leave: the last columns of their rows, then the last rows.
    auto blendPixels = [&](int fromU, int toU, int fromV, int toV) {
        for (int v = fromV; v < toV; ++v) {
            for (int u = fromU; u < toU; ++u) {
                const uint32_t s = from.at<uint32_t>(u, v);
                if (s == 0) continue;
                uint32_t* out = to.pixel(x + u, y + v);
                *out = overPixel(s, *out);
            }
        }
    };
    blendPixels(blockEnd, u1, v0, rowsEnd);
    blendPixels(u0, u1, rowsEnd, v1);
}

bool wholePixels(double v) { return v == std::floor(v) && std::fabs(v) < double(1 << 30); }

}  // namespace

bool blendTurned(cairo_t* cr, cairo_surface_t* source, const QuarterTurn& turn,
                 const SurfaceBox& box) {
    if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
    if (!source || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(source) != CAIRO_FORMAT_ARGB32)
        return false;
    if (box.width <= 0 || box.height <= 0 || box.left < 0 || box.top < 0 ||
        box.left + box.width > cairo_image_surface_get_width(source) ||
        box.top + box.height > cairo_image_surface_get_height(source))
        return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    double scaleX, scaleY, offsetX, offsetY;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    if (scaleX != 1 || scaleY != 1 || !wholePixels(offsetX) || !wholePixels(offsetY)) return false;

    // The clip as whole-pixel rectangles in device space.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool whole = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        whole =
            wholePixels(r.x) && wholePixels(r.y) && wholePixels(r.width) && wholePixels(r.height);
    }
    if (!whole) {
        cairo_rectangle_list_destroy(clip);
        return false;
    }

    cairo_surface_flush(source);
    cairo_surface_flush(target);
    const uint8_t* from = cairo_image_surface_get_data(source);
    const BlendTarget to{cairo_image_surface_get_data(target),
                         cairo_image_surface_get_stride(target),
                         cairo_image_surface_get_width(target),
                         cairo_image_surface_get_height(target),
                         static_cast<int>(offsetX),
                         static_cast<int>(offsetY)};
    if (!from || !to.data) {
        cairo_rectangle_list_destroy(clip);
        return false;
    }
    const TurnedSource turned(from, cairo_image_surface_get_stride(source), box, turn);
    // The copy's place on the device: box.height across, box.width down.
    const int x = UprightCopy::deviceLeft(turn, box), y = UprightCopy::deviceTop(turn, box);
    for (int i = 0; i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        // Device pixels inside the rectangle, the copy and the target.
        const long left = std::max({long(r.x), long(x), long(-to.offsetX)});
        const long top = std::max({long(r.y), long(y), long(-to.offsetY)});
        const long right =
            std::min({long(r.x + r.width), long(x) + box.height, long(to.width - to.offsetX)});
        const long bottom =
            std::min({long(r.y + r.height), long(y) + box.width, long(to.height - to.offsetY)});
        if (left >= right || top >= bottom) continue;
        blendRegion(turned, to, x, y, int(left - x), int(right - x), int(top - y), int(bottom - y));
        // In device space: Cairo adds the offset itself.
        cairo_surface_mark_dirty_rectangle(target, int(left), int(top), int(right - left),
                                           int(bottom - top));
    }
    cairo_rectangle_list_destroy(clip);
    return true;
}

std::optional<QuarterTurn> QuarterTurn::of(const cairo_matrix_t& m) {
    constexpr double kExact = 1e-6;
    auto zero = [](double v) { return std::fabs(v) < kExact; };
    auto unit = [](double v) { return std::fabs(std::fabs(v) - 1) < kExact; };
    if (!zero(m.xx) || !zero(m.yy) || !unit(m.xy) || !unit(m.yx)) return std::nullopt;
    constexpr double kLimit = 1 << 30;  // far beyond any drawing
    if (!(std::fabs(m.x0) < kLimit) || !(std::fabs(m.y0) < kLimit)) return std::nullopt;
    QuarterTurn turn;
    turn.xy = m.xy < 0 ? -1 : 1;
    turn.yx = m.yx < 0 ? -1 : 1;
    turn.x0 = static_cast<int>(std::lround(m.x0));
    turn.y0 = static_cast<int>(std::lround(m.y0));
    return turn;
}

int UprightCopy::deviceLeft(const QuarterTurn& turn, const SurfaceBox& box) {
    return turn.x0 + (turn.xy > 0 ? box.top : -(box.top + box.height));
}

int UprightCopy::deviceTop(const QuarterTurn& turn, const SurfaceBox& box) {
    return turn.y0 + (turn.yx > 0 ? box.left : -(box.left + box.width));
}

UprightCopy::UprightCopy(cairo_surface_t* source, const QuarterTurn& turn, const SurfaceBox& box)
    : xy_(turn.xy), yx_(turn.yx) {
    if (!source || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE) return;
    const cairo_format_t format = cairo_image_surface_get_format(source);
    const bool wide = format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24;
    if (!wide && format != CAIRO_FORMAT_A8) return;
    const int sourceWidth = cairo_image_surface_get_width(source);
    const int sourceHeight = cairo_image_surface_get_height(source);
    if (box.width <= 0 || box.height <= 0 || box.left < 0 || box.top < 0 ||
        box.left + box.width > sourceWidth || box.top + box.height > sourceHeight)
        return;
    cairo_surface_flush(source);
    const uint8_t* from = cairo_image_surface_get_data(source);
    if (!from) return;
    const int stride = cairo_format_stride_for_width(format, box.height);
    pixels_ = detail::PixelMemory::take(size_t(stride) * size_t(box.width));
    const TurnedSource turned(from, cairo_image_surface_get_stride(source), box, turn);
    if (wide)
        copyWidePixels(turned, pixels_.get(), stride);
    else
        copyPixels<uint8_t>(turned, pixels_.get(), stride, 0, box.height, 0, box.width);
    surface_ =
        cairo_image_surface_create_for_data(pixels_.get(), format, box.height, box.width, stride);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) release();
}

UprightCopy::~UprightCopy() { release(); }

UprightCopy::UprightCopy(UprightCopy&& other) noexcept
    : pixels_(std::move(other.pixels_)),
      surface_(std::exchange(other.surface_, nullptr)),
      xy_(other.xy_),
      yx_(other.yx_) {}

UprightCopy& UprightCopy::operator=(UprightCopy&& other) noexcept {
    if (this != &other) {
        release();
        pixels_ = std::move(other.pixels_);
        surface_ = std::exchange(other.surface_, nullptr);
        xy_ = other.xy_;
        yx_ = other.yx_;
    }
    return *this;
}

void UprightCopy::release() {
    if (surface_) {
        // Finished first, so that nothing Cairo keeps of it can reach the pixels after.
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }
    pixels_.reset();
}
