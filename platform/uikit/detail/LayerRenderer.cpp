#include "platform/uikit/detail/LayerRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/foundation/MainThreadFrame.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/QuarterTurn.h"
#include "platform/graphics/vImage.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/CAShapeLayer.h"

namespace detail {

RenderCache::~RenderCache() {
    if (contentsSurface) cairo_surface_destroy(contentsSurface);
    if (contentsRaster) cairo_surface_destroy(contentsRaster);
    shadowUpright.reset();
    if (shadowSurface) cairo_surface_destroy(shadowSurface);
    if (backdropBlur) cairo_surface_destroy(backdropBlur);
}

namespace {

// Largest shadow mask side in pixels; a larger shadow is not drawn.
constexpr double kMaxShadowPixels = 4096;

struct Pass {
    cairo_t* cr;
    bool presentation;
};

double deviceScale(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
}

void roundedRect(cairo_t* cr, const CGRect& rect, double radius) {
    const CGRect r = rect.standardize();
    radius = std::min(radius, std::min(r.size.width, r.size.height) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        return;
    }
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

bool visible(const std::shared_ptr<CGColor>& color) { return color && color->alpha() > 0; }

void setColor(cairo_t* cr, const CGColor& color, double alpha) {
    const auto c = color.rgba();
    cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3] * alpha);
}

// Where content of a size lands in the bounds by gravity ("top" is the minimum y).
CGRect gravityRect(const std::string& g, const CGRect& b, CGSize s) {
    if (g == kCAGravityResize || s.width <= 0 || s.height <= 0) return b;
    if (g == kCAGravityResizeAspect || g == kCAGravityResizeAspectFill) {
        const double sx = b.size.width / s.width, sy = b.size.height / s.height;
        const double k = g == kCAGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        const double w = s.width * k, h = s.height * k;
        return CGRect::make(b.midX() - w / 2, b.midY() - h / 2, w, h);
    }
    double x = b.midX() - s.width / 2, y = b.midY() - s.height / 2;
    if (g == kCAGravityLeft || g == kCAGravityTopLeft || g == kCAGravityBottomLeft) x = b.minX();
    if (g == kCAGravityRight || g == kCAGravityTopRight || g == kCAGravityBottomRight)
        x = b.maxX() - s.width;
    if (g == kCAGravityTop || g == kCAGravityTopLeft || g == kCAGravityTopRight) y = b.minY();
    if (g == kCAGravityBottom || g == kCAGravityBottomLeft || g == kCAGravityBottomRight)
        y = b.maxY() - s.height;
    return CGRect::make(x, y, s.width, s.height);
}

// A surface shown at its own pixel size, upright or turned by quarters, is placed on whole
// device pixels. A layer laid out at a fraction of a pixel (a label under a line of text
// 21.312 points high) would otherwise be resampled between pixels: its text blurred, and
// the composite several times costlier (a bilinear fetch for every pixel, through pixman's
// generic path when the surface is turned, as the detail page's cards are). The shift is
// under half a pixel.
void snapToPixels(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    constexpr double kExact = 1e-6;
    auto zero = [](double v) { return std::fabs(v) < kExact; };
    auto unit = [](double v) { return std::fabs(std::fabs(v) - 1) < kExact; };
    const bool upright = zero(m.xy) && zero(m.yx) && unit(m.xx) && unit(m.yy);
    const bool turned = zero(m.xx) && zero(m.yy) && unit(m.xy) && unit(m.yx);
    if (!upright && !turned) return;
    auto sign = [](double v) { return v < 0 ? -1.0 : 1.0; };
    m.xx = upright ? sign(m.xx) : 0;
    m.yy = upright ? sign(m.yy) : 0;
    m.xy = turned ? sign(m.xy) : 0;
    m.yx = turned ? sign(m.yx) : 0;
    m.x0 = std::round(m.x0);
    m.y0 = std::round(m.y0);
    cairo_set_matrix(cr, &m);
}

// Paints the surface stretched over dest. ink, when given, is the part of the surface (in
// its pixels) that holds anything: only that part, grown by two pixels for the filter's
// reach, is composited; the rest is transparent and painting it would change nothing.
void paintSurface(cairo_t* cr, cairo_surface_t* surface, const CGRect& dest, double alpha,
                  cairo_filter_t filter = CAIRO_FILTER_BILINEAR, const CGRect* ink = nullptr) {
    const int pw = cairo_image_surface_get_width(surface);
    const int ph = cairo_image_surface_get_height(surface);
    if (pw <= 0 || ph <= 0 || dest.size.width <= 0 || dest.size.height <= 0) return;
    CGRect area = CGRect::make(0, 0, pw, ph);
    if (ink) {
        if (ink->isEmpty()) return;
        area = ink->inset(-2, -2).intersection(area);
        if (area.isNull()) return;
    }
    cairo_save(cr);
    cairo_translate(cr, dest.origin.x, dest.origin.y);
    cairo_scale(cr, dest.size.width / pw, dest.size.height / ph);
    snapToPixels(cr);
    auto put = [&] {
        if (alpha < 1) {
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, alpha);
        } else {
            cairo_fill(cr);
        }
    };
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (const auto turn = QuarterTurn::of(m)) {
        const int left = static_cast<int>(std::floor(area.minX()));
        const int top = static_cast<int>(std::floor(area.minY()));
        const SurfaceBox box{left, top, static_cast<int>(std::ceil(area.maxX())) - left,
                             static_cast<int>(std::ceil(area.maxY())) - top};
        // Straight onto the target where it can be; else through an upright copy.
        if (alpha >= 1 && blendTurned(cr, surface, *turn, box)) {
            cairo_restore(cr);
            return;
        }
        UprightCopy copy(surface, *turn, box);
        if (copy.surface()) {
            const int x = UprightCopy::deviceLeft(*turn, box);
            const int y = UprightCopy::deviceTop(*turn, box);
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, copy.surface(), x, y);
            cairo_rectangle(cr, x, y, box.height, box.width);
            put();
            cairo_restore(cr);  // lets go of the copy before it goes
            return;
        }
    }
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, filter);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, area.origin.x, area.origin.y, area.size.width, area.size.height);
    put();
    cairo_restore(cr);
}

RenderCache& cacheOf(std::shared_ptr<RenderCache>& slot) {
    if (!slot) slot = std::make_shared<RenderCache>();
    return *slot;
}

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}
uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Three box blurs of the same width approximate a Gaussian of sigma (in pixels).
void blur(cairo_surface_t* surface, double sigma) {
    if (sigma < 0.5) return;
    int width = static_cast<int>(std::lround(std::sqrt(4 * sigma * sigma + 1)));
    if (width % 2 == 0) ++width;
    if (width < 3) return;
    cairo_surface_flush(surface);
    vImage_Buffer buffer;
    buffer.data = cairo_image_surface_get_data(surface);
    buffer.width = static_cast<size_t>(cairo_image_surface_get_width(surface));
    buffer.height = static_cast<size_t>(cairo_image_surface_get_height(surface));
    buffer.rowBytes = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    const uint8_t clear[4] = {0, 0, 0, 0};
    for (int pass = 0; pass < 3; ++pass) {
        vImage::boxConvolve_ARGB8888(&buffer, &buffer, nullptr, 0, 0, static_cast<uint32_t>(width),
                                     static_cast<uint32_t>(width), clear,
                                     kvImageBackgroundColorFill);
    }
    cairo_surface_mark_dirty(surface);
}

// The alpha of an ARGB surface as an A8 one (a quarter of the memory, and the fast path
// when masking with a solid colour).
cairo_surface_t* alphaOnly(cairo_surface_t* argb) {
    cairo_surface_flush(argb);
    const int w = cairo_image_surface_get_width(argb), h = cairo_image_surface_get_height(argb);
    // The caller keeps it: a shadow's mask, cached with the layer.
    cairo_surface_t* a8 = GraphicsMemory::countSurface(
        cairo_image_surface_create(CAIRO_FORMAT_A8, w, h), GraphicsMemory::Use::RenderCache);
    const uint8_t* src = cairo_image_surface_get_data(argb);
    uint8_t* dst = cairo_image_surface_get_data(a8);
    const int srcStride = cairo_image_surface_get_stride(argb),
              dstStride = cairo_image_surface_get_stride(a8);
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(src + y * srcStride);
        uint8_t* d = dst + y * dstStride;
        for (int x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(s[x] >> 24);
    }
    cairo_surface_mark_dirty(a8);
    return a8;
}

void drawLayer(Pass& pass, CALayer& model, bool geometry, bool root = false);

// The layers that blur their backdrop, by address; an entry whose layer is gone (or whose
// address a new layer took) does not count. Main thread only, as all drawing.
std::map<const CALayer*, std::weak_ptr<CALayer>>& backdropLayers() {
    static std::map<const CALayer*, std::weak_ptr<CALayer>> layers;
    return layers;
}

bool blursBackdrop(const CALayer& model) {
    auto& layers = backdropLayers();
    const auto it = layers.find(&model);
    if (it == layers.end()) return false;
    const auto layer = it->second.lock();
    if (layer.get() == &model) return true;
    layers.erase(it);
    return false;
}

// Whether a layer that blurs its backdrop is the layer or lies under it: drawn between the
// layer's background and the sublayers that paint over part of it, its blur could read that
// part. One elsewhere is drawn before the layer, or after all that lies under it.
bool blursWithin(const CALayer& model) {
    auto& layers = backdropLayers();
    for (auto it = layers.begin(); it != layers.end();) {
        const auto layer = it->second.lock();
        if (layer.get() != it->first) {
            it = layers.erase(it);
            continue;
        }
        for (const CALayer* up = layer.get(); up; up = up->superlayerPointer())
            if (up == &model) return true;
        ++it;
    }
    return false;
}

uint64_t backdropBlurs = 0;

// Paints a backdrop's blurred copy (made at 1/factor of the resolution, its top left at
// areaX, areaY) over the box x, y, width, height; all in device space.
void paintBackdrop(cairo_t* cr, cairo_surface_t* area, double x, double y, int width, int height,
                   double areaX, double areaY, int factor) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, areaX, areaY);
    cairo_scale(cr, factor, factor);
    cairo_set_source_surface(cr, area, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Whether the target's pixels in the box are the bytes kept, which then become the target's.
bool sameBackdrop(cairo_surface_t* target, int left, int top, int right, int bottom,
                  std::vector<uint8_t>& kept) {
    const uint8_t* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    const size_t row = static_cast<size_t>(right - left) * 4;
    const size_t size = row * static_cast<size_t>(bottom - top);
    bool same = kept.size() == size;
    if (!same) kept.resize(size);
    for (int y = top; y < bottom; ++y) {
        const uint8_t* from = data + static_cast<ptrdiff_t>(y) * stride + left * 4;
        uint8_t* to = kept.data() + static_cast<size_t>(y - top) * row;
        if (same && std::memcmp(from, to, row) == 0) continue;
        same = false;
        std::memcpy(to, from, row);
    }
    return same;
}

// Blurs the pixels of the drawing's image under rect (layer points): a copy of them, with a
// margin that carries their edge pixels on, is blurred and painted back over the rectangle.
// The blurred copy is kept in the cache and painted again while the pixels under the
// rectangle stay the same. Rotated or skewed drawing, and drawing into anything but an
// image, is left as it is.
void blurBackdrop(cairo_t* cr, const CGRect& rect, RenderCache& cache) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0) return;
    double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    auto pixelX = [&](double x) {
        return std::clamp(static_cast<int>(std::lround(x + offsetX)), 0, width);
    };
    auto pixelY = [&](double y) {
        return std::clamp(static_cast<int>(std::lround(y + offsetY)), 0, height);
    };
    const int left = pixelX(std::min(x0, x1)), right = pixelX(std::max(x0, x1));
    const int top = pixelY(std::min(y0, y1)), bottom = pixelY(std::max(y0, y1));
    if (right <= left || bottom <= top) return;
    const double sigma = LayerRenderer::kBackdropBlurRadius * std::fabs(m.xx);
    // A blur this wide leaves no detail finer than a few pixels, so it runs on a copy at
    // 1/factor of the resolution (factor² times fewer pixels to blur) that is scaled back
    // up smoothly: a bar is blurred in every frame that draws it.
    const int factor = std::max(1, static_cast<int>(sigma / 4));
    const int margin = static_cast<int>(std::ceil(3 * sigma));
    const int areaLeft = left - margin, areaTop = top - margin;
    const int areaWidth = (right - left + 2 * margin + factor - 1) / factor;
    const int areaHeight = (bottom - top + 2 * margin + factor - 1) / factor;
    cairo_surface_flush(target);
    const cairo_format_t format = cairo_image_surface_get_format(target);
    uint64_t key = mix(static_cast<uint64_t>(format), bits(sigma));
    for (int v : {left, top, right, bottom}) key = mix(key, static_cast<uint64_t>(v));
    // Four bytes a pixel: the formats whose bytes can be compared as they stand.
    const bool wide = format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24;
    if (wide) {
        const bool made = cache.backdropBlur && cache.backdropKey == key;
        if (sameBackdrop(target, left, top, right, bottom, cache.backdropBytes) && made) {
            paintBackdrop(cr, cache.backdropBlur, left - offsetX, top - offsetY, right - left,
                          bottom - top, areaLeft - offsetX, areaTop - offsetY, factor);
            return;
        }
    }
    if (cache.backdropBlur) cairo_surface_destroy(cache.backdropBlur);
    cache.backdropBlur = nullptr;
    cairo_surface_t* under = GraphicsMemory::countSurface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, bottom - top),
        GraphicsMemory::Use::Scratch);
    cairo_surface_t* area = GraphicsMemory::countSurface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, areaWidth, areaHeight),
        GraphicsMemory::Use::RenderCache);
    if (cairo_surface_status(under) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(area) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(under);
        cairo_surface_destroy(area);
        return;
    }
    // The target's own pixels under the rectangle, whatever device offset the surface carries.
    cairo_surface_set_device_offset(target, 0, 0);
    cairo_t* copy = cairo_create(under);
    cairo_set_source_surface(copy, target, -left, -top);
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_paint(copy);
    cairo_destroy(copy);
    cairo_surface_set_device_offset(target, offsetX, offsetY);
    // The margin carries the edge pixels on, so that neither the image's edges nor what lies
    // beside the rectangle (a list's row just below a bar) comes into the blur.
    copy = cairo_create(area);
    cairo_scale(copy, 1.0 / factor, 1.0 / factor);
    cairo_set_source_surface(copy, under, margin, margin);
    cairo_pattern_set_extend(cairo_get_source(copy), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(copy), CAIRO_FILTER_GOOD);
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_paint(copy);
    cairo_destroy(copy);
    cairo_surface_destroy(under);
    blur(area, sigma / factor);
    ++backdropBlurs;
    paintBackdrop(cr, area, left - offsetX, top - offsetY, right - left, bottom - top,
                  areaLeft - offsetX, areaTop - offsetY, factor);
    if (wide) {
        cache.backdropBlur = area;
        cache.backdropKey = key;
    } else {
        cairo_surface_destroy(area);
    }
}

}  // namespace

// The renderer reads layers' private state; this class is their friend.
class LayerRendererAccess {
public:
    static const CALayer& state(Pass& pass, CALayer& model) {
        if (pass.presentation && model.hasAnimations()) return *model.presentationLayer();
        return model;
    }
    static const CALayer::Properties& props(const CALayer& l) { return l.p_; }
    static bool hasDrawnContent(const CALayer& model) {
        return model.backing_ && model.backingHasContent_;
    }
    static cairo_surface_t* backingSurface(const CALayer& model) {
        return cairo_get_target(model.backing_->cairo());
    }
    static CGSize backingSize(const CALayer& model) { return model.backingSize_; }
    static const CGRect& backingPart(const CALayer& model) { return model.backingPart_; }
    static void displayCovering(CALayer& model, const CGRect& want) {
        model.displayCovering(&want);
    }
    static const CGRect& backingInk(const CALayer& model) { return model.backingInk_; }
    static const std::vector<std::shared_ptr<CALayer>>& sublayers(const CALayer& l) {
        return l.sublayers_;
    }
    static const std::shared_ptr<CALayer>& mask(const CALayer& l) { return l.mask_; }
    static std::shared_ptr<RenderCache>& cache(CALayer& l) { return l.renderCache_; }
};

namespace {

using A = LayerRendererAccess;

// Where the drawn content lands in the bounds: the bitmap's size placed by gravity, and
// of that the part the bitmap holds (CALayer::drawnPart()).
CGRect drawnPartRect(const CALayer& model, const auto& p) {
    const CGSize size = A::backingSize(model);
    const CGRect whole = gravityRect(p.contentsGravity, p.bounds, size);
    const CGRect& part = A::backingPart(model);
    if (!(size.width > 0) || !(size.height > 0)) return whole;
    const double sx = whole.size.width / size.width, sy = whole.size.height / size.height;
    return CGRect::make(whole.minX() + part.minX() * sx, whole.minY() + part.minY() * sy,
                        part.size.width * sx, part.size.height * sy);
}

// A layer whose bitmap holds only a part of it is drawn again, holding what the clip
// reaches of it, when that goes beyond the part (a scroll, a picture of more than the
// window).
void coverClip(cairo_t* cr, CALayer& model, const auto& p) {
    if (!A::hasDrawnContent(model)) return;
    const CGSize size = A::backingSize(model);
    const CGRect& part = A::backingPart(model);
    if (part.size.width >= size.width && part.size.height >= size.height) return;
    const CGRect whole = gravityRect(p.contentsGravity, p.bounds, size);
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    const CGRect reach = CGRect::make(x0, y0, x1 - x0, y1 - y0).intersection(whole);
    if (reach.isNull() || reach.isEmpty() || !(whole.size.width > 0) || !(whole.size.height > 0))
        return;
    const double sx = size.width / whole.size.width, sy = size.height / whole.size.height;
    const CGRect want =
        CGRect::make((reach.minX() - whole.minX()) * sx, (reach.minY() - whole.minY()) * sy,
                     reach.size.width * sx, reach.size.height * sy);
    constexpr double kSlack = 1e-3;  // the clip's rounding
    if (want.minX() >= part.minX() - kSlack && want.minY() >= part.minY() - kSlack &&
        want.maxX() <= part.maxX() + kSlack && want.maxY() <= part.maxY() + kSlack)
        return;
    A::displayCovering(model, want);
}

uint64_t shadowPixels = 0;
uint64_t shadowMasks = 0;
uint64_t leftUnderCovers = 0;
uint64_t paintedInPart = 0;
uint64_t partsLeftOut = 0;
bool leaveOutCovered = true;

// The last shadow masks made for shapes given by geometry alone, shared by the layers that
// cast the same shadow. A list's cell coming into sight for the first time made its card's
// mask anew (a blur of some hundred thousand pixels, milliseconds) although the cells beside
// it had made the same. A mask stays alive while a layer's cache holds it. Main thread only,
// as all drawing.
class SharedShadows {
public:
    // The mask kept for the shape (its path equal to path, when it has one) into cache.
    bool find(uint64_t shapeKey, const CGPath* path, RenderCache& cache) {
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->shapeKey != shapeKey || bool(it->path) != bool(path) ||
                (path && !(*it->path == *path)))
                continue;
            cache.shadowSurface = cairo_surface_reference(it->mask);
            cache.shadowOriginX = it->originX;
            cache.shadowOriginY = it->originY;
            cache.shadowScale = it->scale;
            std::rotate(kept_.begin(), it, it + 1);
            return true;
        }
        return false;
    }
    // Keeps the mask just made in cache for the shape.
    void keep(uint64_t shapeKey, std::shared_ptr<const CGPath> path, const RenderCache& cache) {
        if (kept_.size() == kKept) {
            cairo_surface_destroy(kept_.back().mask);
            kept_.pop_back();
        }
        kept_.insert(kept_.begin(),
                     Shape{shapeKey, std::move(path), cairo_surface_reference(cache.shadowSurface),
                           cache.shadowOriginX, cache.shadowOriginY, cache.shadowScale});
    }

private:
    static constexpr size_t kKept = 4;
    struct Shape {
        uint64_t shapeKey;
        std::shared_ptr<const CGPath> path;
        cairo_surface_t* mask;
        double originX, originY, scale;
    };
    std::vector<Shape> kept_;
};

SharedShadows& sharedShadows() {
    static auto* shadows = new SharedShadows();  // for the process
    return *shadows;
}

// Cairo places edges in 256ths of a pixel: an edge closer than half of that to a pixel's
// edge is drawn on it, whatever the arithmetic of turns and scales left in its coordinates.
constexpr double kSnap = 1.0 / 1024;

// A box of whole device pixels.
struct PixelBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(const PixelBox& o) const {
        return left <= o.left && top <= o.top && right >= o.right && bottom >= o.bottom;
    }
};

// The box of whole device pixels inside the rectangle with rounded corners, drawn upright or
// quarter-turned: the pixels that a fill of it covers fully. Pixels on the anti-aliased edge
// are not in the box. Empty (left >= right) when there is no such box, and for drawing that
// is neither upright nor quarter-turned.
PixelBox innerPixels(cairo_t* cr, const CGRect& bounds, double cornerRadius) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // A quarter turn made of a sine and a cosine leaves 6e-17 where 0 is meant.
    const double tiny =
        1e-12 * (std::fabs(m.xx) + std::fabs(m.xy) + std::fabs(m.yx) + std::fabs(m.yy));
    const bool upright = std::fabs(m.xy) <= tiny && std::fabs(m.yx) <= tiny;
    const bool turned = std::fabs(m.xx) <= tiny && std::fabs(m.yy) <= tiny;
    if (!upright && !turned) return {};
    const CGRect b = bounds.standardize();
    // A rounded corner cuts into the bounds by radius (1 - 1/√2) along its diagonal; one
    // pixel more keeps clear of the arc's flattening.
    const double radius = std::min(cornerRadius, std::min(b.size.width, b.size.height) / 2);
    const double perPoint = std::min(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
    if (!(perPoint > 0)) return {};
    const double inset = radius > 0 ? radius * (1 - M_SQRT1_2) + 1 / perPoint : 0;
    const CGRect inner = b.inset(inset, inset);
    if (inner.isNull() || inner.isEmpty()) return {};
    double x0 = inner.minX(), y0 = inner.minY(), x1 = inner.maxX(), y1 = inner.maxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    // Rounded inwards to whole pixels; an edge within kSnap of a pixel's edge is on it.
    PixelBox box{std::ceil(std::min(x0, x1) - kSnap), std::ceil(std::min(y0, y1) - kSnap),
                 std::floor(std::max(x0, x1) + kSnap), std::floor(std::max(y0, y1) + kSnap)};
    if (box.empty()) return {};
    return box;
}

// The box of whole device pixels that the layer's own background, painted next over its
// shadow, covers fully and opaquely: whatever the shadow leaves there, the background hides,
// so the shadow need not be painted there. Pixels on the background's anti-aliased edge are
// not in the box, so they are painted as they always were. Empty (left >= right) when there
// is no such box: a background that is not opaque, drawing that is neither upright nor
// quarter-turned, a compositing operator other than over or source, or a layer that blurs
// its backdrop (its blur reads the pixels under it, the shadow's included).
PixelBox opaqueBackgroundPixels(cairo_t* cr, CALayer& model, const CALayer& state) {
    const auto& p = A::props(state);
    if (!p.backgroundColor || p.backgroundColor->alpha() < 1 || blursBackdrop(model)) return {};
    const cairo_operator_t op = cairo_get_operator(cr);
    if (op != CAIRO_OPERATOR_OVER && op != CAIRO_OPERATOR_SOURCE) return {};
    return innerPixels(cr, p.bounds, p.cornerRadius);
}

// Where the layer's contents image lies in its bounds' space: its size at contentsScale,
// placed by contentsGravity.
CGRect contentsDest(const auto& p) {
    const double scale = p.contentsScale > 0 ? p.contentsScale : 1;
    return gravityRect(p.contentsGravity, p.bounds,
                       {p.contents->width() / scale, p.contents->height() / scale});
}

// The box of whole device pixels that the layer's contents, drawn next in its bounds'
// space, paint opaquely: an image without alpha, where its gravity puts it (and the layer
// cuts it to). Empty when there is none, or when it is drawn with alpha.
PixelBox opaqueContentsPixels(cairo_t* cr, const auto& p, double alpha) {
    if (!p.contents || alpha < 1 || !p.contents->isOpaque()) return {};
    const CGRect dest = contentsDest(p);
    if (!p.masksToBounds) return innerPixels(cr, dest, 0);
    const CGRect shown = dest.intersection(p.bounds);
    if (shown.isNull() || shown.isEmpty()) return {};
    return innerPixels(cr, shown, p.cornerRadius);
}

// The sublayers in the order they are drawn: by zPosition, keeping their order among equals.
std::vector<CALayer*> paintOrder(CALayer& model) {
    const auto& subs = A::sublayers(model);
    std::vector<CALayer*> order;
    order.reserve(subs.size());
    bool ordered = true;
    for (const auto& s : subs) {
        order.push_back(s.get());
        if (A::props(*s).zPosition != 0) ordered = false;
    }
    if (!ordered) {
        std::stable_sort(order.begin(), order.end(), [](const CALayer* a, const CALayer* b) {
            return A::props(*a).zPosition < A::props(*b).zPosition;
        });
    }
    return order;
}

// Moves the drawing from the parent's coordinates into the layer's own (its bounds' space):
// its position, the affine part of its transform and its anchor. False when the transform
// flattens the layer to nothing; the drawing may then be moved halfway.
bool placeInParent(cairo_t* cr, const auto& p) {
    cairo_translate(cr, p.position.x, p.position.y);
    if (!p.transform.isIdentity()) {
        const CATransform3D& t = p.transform;
        const double det = t.m11 * t.m22 - t.m12 * t.m21;
        if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.m41, t.m42);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -(p.bounds.origin.x + p.anchorPoint.x * p.bounds.size.width),
                    -(p.bounds.origin.y + p.anchorPoint.y * p.bounds.size.height));
    return true;
}

// Moves the drawing into the sublayers' space: the sublayer transform about the anchor.
void applySublayerTransform(cairo_t* cr, const auto& p) {
    const CATransform3D& t = p.sublayerTransform;
    const CGRect& b = p.bounds;
    const double ax = b.origin.x + p.anchorPoint.x * b.size.width;
    const double ay = b.origin.y + p.anchorPoint.y * b.size.height;
    cairo_translate(cr, ax, ay);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.m41, t.m42);
    cairo_transform(cr, &m);
    cairo_translate(cr, -ax, -ay);
}

// The box of device pixels the clip reaches, rounded outwards.
PixelBox clipPixels(cairo_t* cr) {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    if (!(x1 > x0) || !(y1 > y0)) return {};
    PixelBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
        cairo_user_to_device(cr, &x, &y);
        box.left = std::min(box.left, std::floor(x + kSnap));
        box.right = std::max(box.right, std::ceil(x - kSnap));
        box.top = std::min(box.top, std::floor(y + kSnap));
        box.bottom = std::max(box.bottom, std::ceil(y - kSnap));
    }
    return box;
}

// How deep below a layer's sublayers the search for what they paint opaquely looks,
// counting only layers with several sublayers: a layer that holds one sublayer (a
// container view, a turned table inside its cell) only passes the search on, at the cost of
// one more layer looked at.
constexpr int kCoverDepth = 2;
// The fewest device pixels of a layer's background left unpainted under a sublayer: below
// that, clipping them out costs more than painting them.
constexpr double kLeftOutArea = 64 * 64;

PixelBox intersection(const PixelBox& a, const PixelBox& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

double area(const PixelBox& box) {
    return box.empty() ? 0 : (box.right - box.left) * (box.bottom - box.top);
}

// The most boxes a background is painted around: a screen of a grid's cells.
constexpr size_t kMostLeftOut = 64;

// What the sublayers of a layer paint opaquely in a box of device pixels (the clip's): the
// topmost that paints all of it (nothing under it shows there), else the largest part of
// it one of them paints, and the parts (of at least kLeftOutArea) each paints, topmost
// first: what the layer's background may leave out.
struct Covering {
    CALayer* cover = nullptr;
    PixelBox largest;
    std::vector<PixelBox> parts;
};

Covering covering(Pass& pass, const std::vector<CALayer*>& order, const PixelBox& within,
                  int depth);

// The box of device pixels inside within that the layer, drawn next from its parent's
// coordinates, paints opaquely: its own opaque background's or contents' or, depth
// allowing, the largest its sublayers do inside what the layer lets through, whichever is
// larger. Empty when none is known.
PixelBox opaqueBox(Pass& pass, CALayer& model, const PixelBox& within, int depth) {
    const CALayer& state = A::state(pass, model);
    const auto& p = A::props(state);
    if (p.hidden || p.opacity < 1 || A::mask(model)) return {};
    const bool opaque = p.backgroundColor && p.backgroundColor->alpha() >= 1;
    const bool image = p.contents && !A::hasDrawnContent(model) && p.contents->isOpaque();
    const bool deeper = depth > 0 && !A::sublayers(model).empty();
    if (!opaque && !image && !deeper) return {};
    cairo_t* cr = pass.cr;
    cairo_save(cr);
    PixelBox box;
    if (placeInParent(cr, p)) {
        if (opaque) box = intersection(opaqueBackgroundPixels(cr, model, state), within);
        if (image) {
            const PixelBox contents = intersection(opaqueContentsPixels(cr, p, 1), within);
            if (area(contents) > area(box)) box = contents;
        }
        // Sublayers may paint more than the layer's own background: a page that lies partly
        // off the screen holds a table that fills it.
        if (!box.contains(within) && deeper) {
            const PixelBox inside =
                p.masksToBounds ? intersection(innerPixels(cr, p.bounds, p.cornerRadius), within)
                                : within;
            if (!inside.empty()) {
                if (!p.sublayerTransform.isIdentity()) applySublayerTransform(cr, p);
                const int below = A::sublayers(model).size() == 1 ? depth : depth - 1;
                const Covering c = covering(pass, paintOrder(model), inside, below);
                const PixelBox theirs = c.cover ? inside : c.largest;
                if (area(theirs) > area(box)) box = theirs;
            }
        }
    }
    cairo_restore(cr);
    return box.empty() ? PixelBox{} : box;
}

Covering covering(Pass& pass, const std::vector<CALayer*>& order, const PixelBox& within,
                  int depth) {
    Covering c;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const PixelBox box = opaqueBox(pass, **it, within, depth);
        if (box.contains(within)) {
            c.cover = *it;
            c.largest = within;
            break;
        }
        if (area(box) > area(c.largest)) c.largest = box;
        if (area(box) >= kLeftOutArea && c.parts.size() < kMostLeftOut) c.parts.push_back(box);
    }
    return c;
}

// Whether the clip lets each device pixel through whole or not at all: a region of whole
// pixels, with no anti-aliased edge. Under an edge that lets a part of a pixel through, what
// a sublayer paints opaquely is only that part, and what lies under it shows through the
// rest.
bool clipIsWholePixels(cairo_t* cr) {
    cairo_save(cr);
    cairo_identity_matrix(cr);  // rectangles in device pixels, whatever the turn
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    const bool whole = list->status == CAIRO_STATUS_SUCCESS;
    cairo_rectangle_list_destroy(list);
    cairo_restore(cr);
    return whole;
}

// What the layer's sublayers paint opaquely of what its clip lets through, drawn from its
// own coordinates (see Covering); in device pixels.
Covering coveringOfClip(Pass& pass, const auto& p, const std::vector<CALayer*>& order) {
    cairo_t* cr = pass.cr;
    cairo_save(cr);
    if (p.masksToBounds) {
        roundedRect(cr, p.bounds, p.cornerRadius);
        cairo_clip(cr);
    }
    Covering c;
    const PixelBox clip = clipPixels(cr);
    if (leaveOutCovered && !clip.empty() && clipIsWholePixels(cr)) {
        if (!p.sublayerTransform.isIdentity()) applySublayerTransform(cr, p);
        c = covering(pass, order, clip, kCoverDepth);
    }
    cairo_restore(cr);
    return c;
}

// Fills the current path, as cairo_fill, but for the whole device pixels of the boxes. The
// boxes may overlap: a pixel in an even number of them is filled (needlessly, as they paint
// over it), one in an odd number is not, so a pixel left out is always in one.
void fillOutside(cairo_t* cr, const std::vector<PixelBox>& boxes) {
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_identity_matrix(cr);
    // Even-odd over the clip's box (a pixel beyond it) and the box: the first less the box.
    const PixelBox clip = clipPixels(cr);
    cairo_rectangle(cr, clip.left - 1, clip.top - 1, clip.right - clip.left + 2,
                    clip.bottom - clip.top + 2);
    for (const PixelBox& box : boxes)
        cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_matrix(cr, &user);
    cairo_append_path(cr, path);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_path_destroy(path);
}

// Paints the contents from its raster (see the header) when the drawing is not turned;
// false leaves it to the plain way.
bool paintContentsRaster(cairo_t* cr, const CALayer& state, RenderCache& cache, double alpha) {
    const auto& p = A::props(state);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
    const CGRect dest = contentsDest(p);
    const CGRect visible = p.masksToBounds ? dest.intersection(p.bounds) : dest;
    if (visible.isNull() || visible.isEmpty()) return true;
    const double x0 = std::floor(m.xx * visible.minX() + m.x0 + 1e-6);
    const double y0 = std::floor(m.yy * visible.minY() + m.y0 + 1e-6);
    const double x1 = std::ceil(m.xx * visible.maxX() + m.x0 - 1e-6);
    const double y1 = std::ceil(m.yy * visible.maxY() + m.y0 - 1e-6);
    if (x1 - x0 < 1 || y1 - y0 < 1) return true;
    if ((x1 - x0) * (y1 - y0) > 4096.0 * 4096.0) return false;
    const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    // The raster's own transform: the drawing's, moved to the raster's first pixel.
    cairo_matrix_t local = m;
    local.x0 -= x0;
    local.y0 -= y0;
    uint64_t key = mix(reinterpret_cast<uintptr_t>(p.contents.get()), bits(local.xx));
    for (double v : {local.yy, local.x0, local.y0, dest.origin.x, dest.origin.y, dest.size.width,
                     dest.size.height, p.bounds.origin.x, p.bounds.origin.y, p.bounds.size.width,
                     p.bounds.size.height, p.cornerRadius, p.masksToBounds ? 1.0 : 0.0,
                     static_cast<double>(w), static_cast<double>(h)})
        key = mix(key, bits(v));
    if (!cache.contentsRaster || cache.contentsRasterKey != key) {
        if (cache.contentsImage != p.contents) {
            if (cache.contentsSurface) cairo_surface_destroy(cache.contentsSurface);
            cache.contentsImage = p.contents;
            cache.contentsSurface = p.contents->createCairoSurface();
        }
        const bool reuse = cache.contentsRaster &&
                           cairo_image_surface_get_width(cache.contentsRaster) == w &&
                           cairo_image_surface_get_height(cache.contentsRaster) == h;
        if (!reuse) {
            if (cache.contentsRaster) cairo_surface_destroy(cache.contentsRaster);
            cache.contentsRaster =
                GraphicsMemory::countSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h),
                                             GraphicsMemory::Use::RenderCache);
        }
        cairo_t* rc = cairo_create(cache.contentsRaster);
        if (reuse) {
            cairo_set_operator(rc, CAIRO_OPERATOR_CLEAR);
            cairo_paint(rc);
            cairo_set_operator(rc, CAIRO_OPERATOR_OVER);
        }
        cairo_set_matrix(rc, &local);
        if (p.masksToBounds) {
            roundedRect(rc, p.bounds, p.cornerRadius);
            cairo_clip(rc);
        }
        // Made once, so worth the better filter for pictures shown smaller.
        paintSurface(rc, cache.contentsSurface, dest, 1, CAIRO_FILTER_GOOD);
        cairo_destroy(rc);
        cache.contentsRasterKey = key;
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, cache.contentsRaster, x0, y0);
    if (alpha < 1)
        cairo_paint_with_alpha(cr, alpha);
    else
        cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

// Everything but the shadow, in the layer's bounds space.
void drawBody(Pass& pass, CALayer& model, const CALayer& state, double alpha) {
    cairo_t* cr = pass.cr;
    const auto& p = A::props(state);
    const CGRect b = p.bounds;
    // Below a sublayer that hides everything under it, nothing is drawn: neither the layer's
    // own background and content nor the sublayers before it.
    const std::vector<CALayer*> order = paintOrder(model);
    const Covering covered = order.empty() ? Covering{} : coveringOfClip(pass, p, order);
    const CALayer* cover = covered.cover;
    if (visible(p.backgroundColor) && !cover) {
        if (blursBackdrop(model)) blurBackdrop(cr, b, cacheOf(A::cache(model)));
        roundedRect(cr, b, p.cornerRadius);
        setColor(cr, *p.backgroundColor, alpha);
        // Nor is the background painted where the layer's own opaque contents or its
        // sublayers will paint over good parts of it opaquely; unless a layer under it blurs
        // what lies under those, which may reach into them.
        std::vector<PixelBox> leaveOut = covered.parts;
        if (leaveOutCovered && !A::hasDrawnContent(model)) {
            const PixelBox own = opaqueContentsPixels(cr, p, alpha);
            if (area(own) >= kLeftOutArea) leaveOut.push_back(own);
        }
        if (!leaveOut.empty() && !blursWithin(model)) {
            fillOutside(cr, leaveOut);
            ++paintedInPart;
            partsLeftOut += leaveOut.size();
        } else {
            cairo_fill(cr);
        }
    }
    // masksToBounds clips what follows; the contents raster is cut already.
    bool clipped = false;
    auto clip = [&] {
        if (!p.masksToBounds || clipped) return;
        cairo_save(cr);
        roundedRect(cr, b, p.cornerRadius);
        cairo_clip(cr);
        clipped = true;
    };
    if (cover) {
        // The content lies under the cover too.
    } else if (A::hasDrawnContent(model)) {
        clip();
        paintSurface(cr, A::backingSurface(model), drawnPartRect(model, p), alpha,
                     CAIRO_FILTER_BILINEAR, &A::backingInk(model));
    } else if (p.contents) {
        RenderCache& cache = cacheOf(A::cache(model));
        if (!paintContentsRaster(cr, state, cache, alpha)) {
            clip();
            if (cache.contentsImage != p.contents) {
                if (cache.contentsSurface) cairo_surface_destroy(cache.contentsSurface);
                cache.contentsImage = p.contents;
                cache.contentsSurface = p.contents->createCairoSurface();
            }
            paintSurface(cr, cache.contentsSurface, contentsDest(p), alpha);
        }
    }
    if (auto* shape = dynamic_cast<const CAShapeLayer*>(&state); shape && !cover) {
        clip();
        shape->drawShape(cr);
    }
    if (!order.empty()) {
        clip();
        const bool transformed = !p.sublayerTransform.isIdentity();
        if (transformed) {
            cairo_save(cr);
            applySublayerTransform(cr, p);
        }
        auto from = cover ? std::find(order.begin(), order.end(), cover) : order.begin();
        if (cover) {
            const bool paintsItself = visible(p.backgroundColor) || A::hasDrawnContent(model) ||
                                      p.contents || dynamic_cast<const CAShapeLayer*>(&state);
            leftUnderCovers += (paintsItself ? 1 : 0) + static_cast<uint64_t>(from - order.begin());
        }
        for (auto it = from; it != order.end(); ++it) drawLayer(pass, **it, true);
        if (transformed) cairo_restore(cr);
    }
    if (clipped) cairo_restore(cr);
    if (p.borderWidth > 0 && visible(p.borderColor)) {
        const double inset = p.borderWidth / 2;
        roundedRect(cr, b.inset(inset, inset), std::max(0.0, p.cornerRadius - inset));
        cairo_set_line_width(cr, p.borderWidth);
        setColor(cr, *p.borderColor, alpha);
        cairo_stroke(cr);
    }
}

// The shadow's mask for the current drawing scale, made again when its shape changed.
void drawShadow(Pass& pass, CALayer& model, const CALayer& state) {
    cairo_t* cr = pass.cr;
    const auto& p = A::props(state);
    const double drawingScale = deviceScale(cr);
    if (!(drawingScale > 0)) return;
    // The mask is made at the drawing scale rounded up to a quarter octave, so a layer whose
    // scale moves from frame to frame (a card growing as it scrolls to the middle) keeps its
    // mask instead of blurring it again each frame; a blur has no detail the resampling loses.
    const double scale = std::exp2(std::ceil(std::log2(drawingScale) * 4 - 1e-9) / 4);

    enum class Kind { Path, Background, Content };
    Kind kind;
    CGRect extent;
    if (p.shadowPath) {
        kind = Kind::Path;
        extent = p.shadowPath->pathBoundingBox();
    } else if (A::sublayers(model).empty() && !A::hasDrawnContent(model) && !p.contents &&
               !dynamic_cast<const CAShapeLayer*>(&state)) {
        if (!visible(p.backgroundColor)) return;  // nothing drawn casts nothing
        kind = Kind::Background;
        extent = p.bounds;
    } else {
        kind = Kind::Content;
        extent = p.bounds;
        for (const auto& s : A::sublayers(model)) extent = extent.unionRect(s->frame());
    }
    if (extent.isNull() || extent.isEmpty()) return;

    // A shape given by geometry alone (a shadow path, a plain background) casts the same
    // mask on every layer that has it: the cards of a list share theirs.
    uint64_t shapeKey = mix(static_cast<uint64_t>(kind), bits(scale));
    for (double v :
         {p.shadowRadius, extent.origin.x, extent.origin.y, extent.size.width, extent.size.height})
        shapeKey = mix(shapeKey, bits(v));
    if (kind == Kind::Background)
        shapeKey = mix(mix(shapeKey, bits(p.cornerRadius)), bits(p.backgroundColor->alpha()));
    uint64_t key = shapeKey;
    if (kind == Kind::Path) key = mix(key, reinterpret_cast<uintptr_t>(p.shadowPath.get()));
    if (kind == Kind::Content) key = mix(key, model.subtreeVersion());

    // Makes the mask into the layer's cache; false when it would be too large.
    auto make = [&](RenderCache& cache) {
        // A wide blur is made at a fraction of the drawing's resolution (it has no fine
        // detail to lose) and scaled up once; the blur's cost falls with the square.
        const double sigmaDevice = std::max(0.0, p.shadowRadius) / 2 * scale;
        const int k = sigmaDevice >= 3 ? std::min(4, static_cast<int>(sigmaDevice / 1.5)) : 1;
        const double maskScale = scale / k;
        const double sigma = sigmaDevice / k;
        const double pad = std::ceil(3 * sigma) + 2;
        const double x0 = std::floor(extent.minX() * maskScale - pad);
        const double y0 = std::floor(extent.minY() * maskScale - pad);
        const double x1 = std::ceil(extent.maxX() * maskScale + pad);
        const double y1 = std::ceil(extent.maxY() * maskScale + pad);
        if ((x1 - x0) * k > kMaxShadowPixels || (y1 - y0) * k > kMaxShadowPixels) return false;
        const int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
        cairo_surface_t* surface = GraphicsMemory::countSurface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), GraphicsMemory::Use::Scratch);
        cairo_t* sc = cairo_create(surface);
        cairo_translate(sc, -x0, -y0);
        cairo_scale(sc, maskScale, maskScale);
        switch (kind) {
            case Kind::Path:
                p.shadowPath->appendToCairo(sc);
                cairo_set_source_rgba(sc, 0, 0, 0, 1);
                cairo_fill(sc);
                break;
            case Kind::Background:
                roundedRect(sc, p.bounds, p.cornerRadius);
                cairo_set_source_rgba(sc, 0, 0, 0, p.backgroundColor->alpha());
                cairo_fill(sc);
                break;
            case Kind::Content: {
                Pass offscreen{sc, pass.presentation};
                drawBody(offscreen, model, state, 1);
                break;
            }
        }
        cairo_destroy(sc);
        blur(surface, sigma);
        cairo_surface_t* mask = alphaOnly(surface);
        cairo_surface_destroy(surface);
        if (k > 1) {
            cairo_surface_t* full = GraphicsMemory::countSurface(
                cairo_image_surface_create(CAIRO_FORMAT_A8, w * k, h * k),
                GraphicsMemory::Use::RenderCache);
            cairo_t* up = cairo_create(full);
            cairo_scale(up, k, k);
            cairo_set_source_surface(up, mask, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(up), CAIRO_FILTER_BILINEAR);
            cairo_pattern_set_extend(cairo_get_source(up), CAIRO_EXTEND_PAD);
            cairo_paint(up);
            cairo_destroy(up);
            cairo_surface_destroy(mask);
            mask = full;
        }
        cache.shadowSurface = mask;
        cache.shadowOriginX = x0 / maskScale;
        cache.shadowOriginY = y0 / maskScale;
        cache.shadowScale = scale;
        ++shadowMasks;
        return true;
    };
    RenderCache& cache = cacheOf(A::cache(model));
    if (!cache.shadowSurface || cache.shadowKey != key) {
        if (cache.shadowSurface) cairo_surface_destroy(cache.shadowSurface);
        cache.shadowSurface = nullptr;
        cache.shadowUpright.reset();
        const bool shared = kind != Kind::Content;
        if (!(shared && sharedShadows().find(shapeKey, p.shadowPath.get(), cache))) {
            if (!make(cache)) return;
            if (shared) sharedShadows().keep(shapeKey, p.shadowPath, cache);
        }
        cache.shadowKey = key;
    }
    cairo_save(cr);
    // The mask's box in device pixels (two more on each side for the filter's reach; the
    // mask's own edge is clear), and the part of it the background will hide.
    double mx0 = cache.shadowOriginX + p.shadowOffset.width;
    double my0 = cache.shadowOriginY + p.shadowOffset.height;
    double mx1 = mx0 + cairo_image_surface_get_width(cache.shadowSurface) / cache.shadowScale;
    double my1 = my0 + cairo_image_surface_get_height(cache.shadowSurface) / cache.shadowScale;
    cairo_user_to_device(cr, &mx0, &my0);
    cairo_user_to_device(cr, &mx1, &my1);
    PixelBox painted{std::floor(std::min(mx0, mx1)) - 2, std::floor(std::min(my0, my1)) - 2,
                     std::ceil(std::max(mx0, mx1)) + 2, std::ceil(std::max(my0, my1)) + 2};
    const PixelBox hidden = opaqueBackgroundPixels(cr, model, state);
    if (!hidden.empty()) {
        // Even-odd over the mask's box and the hidden box: the mask's box less the hidden.
        cairo_matrix_t user;
        cairo_get_matrix(cr, &user);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, painted.left, painted.top, painted.right - painted.left,
                        painted.bottom - painted.top);
        cairo_rectangle(cr, hidden.left, hidden.top, hidden.right - hidden.left,
                        hidden.bottom - hidden.top);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        cairo_set_matrix(cr, &user);
    }
    const double paintedArea = (painted.right - painted.left) * (painted.bottom - painted.top);
    const double hiddenArea = hidden.empty()
                                  ? 0
                                  : std::max(0.0, std::min(painted.right, hidden.right) -
                                                      std::max(painted.left, hidden.left)) *
                                        std::max(0.0, std::min(painted.bottom, hidden.bottom) -
                                                          std::max(painted.top, hidden.top));
    shadowPixels += static_cast<uint64_t>(std::max(0.0, paintedArea - hiddenArea));
    cairo_translate(cr, p.shadowOffset.width, p.shadowOffset.height);
    cairo_scale(cr, 1 / cache.shadowScale, 1 / cache.shadowScale);
    setColor(cr, *p.shadowColor, p.shadowOpacity);
    const double maskX = cache.shadowOriginX * cache.shadowScale;
    const double maskY = cache.shadowOriginY * cache.shadowScale;
    // Turned by a quarter (on the detail page), the mask is masked with upright: a copy made
    // once for the mask, placed on whole pixels (the shadow is blurred, half a pixel does not
    // show).
    cairo_matrix_t onDevice;
    cairo_get_matrix(cr, &onDevice);
    cairo_matrix_translate(&onDevice, maskX, maskY);
    if (const auto turn = QuarterTurn::of(onDevice)) {
        const SurfaceBox box{0, 0, cairo_image_surface_get_width(cache.shadowSurface),
                             cairo_image_surface_get_height(cache.shadowSurface)};
        if (!cache.shadowUpright || !cache.shadowUpright->turnsLike(*turn)) {
            cache.shadowUpright = std::make_unique<UprightCopy>(cache.shadowSurface, *turn, box);
            if (auto* copy = cache.shadowUpright->surface())
                GraphicsMemory::countSurface(copy, GraphicsMemory::Use::RenderCache);
        }
        if (cache.shadowUpright->surface()) {
            cairo_identity_matrix(cr);
            cairo_mask_surface(cr, cache.shadowUpright->surface(),
                               UprightCopy::deviceLeft(*turn, box),
                               UprightCopy::deviceTop(*turn, box));
            cairo_restore(cr);
            return;
        }
    }
    cairo_mask_surface(cr, cache.shadowSurface, maskX, maskY);
    cairo_restore(cr);
}

// Whether nothing the layer paints itself, nor anything below it, can land inside the clip
// (the context's own edges at least). Asked of layers without shadow or mask; a layer whose
// sublayers may reach beyond its bounds is never left out, nor a shape, which may stroke
// anywhere.
bool outsideClip(cairo_t* cr, CALayer& model, const CALayer& state) {
    const auto& p = A::props(state);
    if ((!A::sublayers(model).empty() && !p.masksToBounds) ||
        dynamic_cast<const CAShapeLayer*>(&state))
        return false;
    CGRect extent = p.bounds;
    if (!p.masksToBounds) {  // content placed by gravity may stand out of the bounds
        if (A::hasDrawnContent(model))
            extent =
                extent.unionRect(gravityRect(p.contentsGravity, p.bounds, A::backingSize(model)));
        if (p.contents) {
            extent = extent.unionRect(contentsDest(p));
        }
    }
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return extent.maxX() < x0 || extent.minX() > x1 || extent.maxY() < y0 || extent.minY() > y1;
}

void drawLayer(Pass& pass, CALayer& model, bool geometry, bool root) {
    const CALayer& state = A::state(pass, model);
    const auto& p = A::props(state);
    // A layer drawn on its own (renderInContext, a window's image) shows even when hidden.
    if ((p.hidden && !root) || p.opacity < 1.0 / 512) return;
    cairo_t* cr = pass.cr;
    cairo_save(cr);
    if (geometry) {
        if (!placeInParent(cr, p)) {
            cairo_restore(cr);  // flattened to nothing
            return;
        }
    } else {
        cairo_translate(cr, -p.bounds.origin.x, -p.bounds.origin.y);
    }

    const bool shadow = p.shadowOpacity > 0 && visible(p.shadowColor) && !p.masksToBounds;
    const auto& mask = A::mask(model);
    if (!shadow && !mask && outsideClip(cr, model, state)) {
        cairo_restore(cr);  // nothing of it would show: its drawing waits until it does
        return;
    }
    model.displayIfNeeded();
    coverClip(cr, model, p);
    bool simple = false;
    if (p.opacity < 1 && !shadow && !mask && A::sublayers(model).empty() &&
        !dynamic_cast<const CAShapeLayer*>(&state)) {
        const int paints = (visible(p.backgroundColor) ? 1 : 0) +
                           (A::hasDrawnContent(model) || p.contents ? 1 : 0) +
                           (p.borderWidth > 0 && visible(p.borderColor) ? 1 : 0);
        simple = paints <= 1;
    }
    const bool group = p.opacity < 1 && !simple;
    if (group) cairo_push_group(cr);
    if (mask) cairo_push_group(cr);
    if (shadow) drawShadow(pass, model, state);
    drawBody(pass, model, state, simple ? p.opacity : 1.0);
    if (mask) {
        cairo_pattern_t* content = cairo_pop_group(cr);
        cairo_push_group(cr);
        drawLayer(pass, *mask, true);
        cairo_pattern_t* alpha = cairo_pop_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, alpha);
        cairo_pattern_destroy(alpha);
        cairo_pattern_destroy(content);
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, p.opacity);
    }
    cairo_restore(cr);
}

}  // namespace

uint64_t LayerRenderer::backdropBlursMade() { return backdropBlurs; }

uint64_t LayerRenderer::shadowPixelsPainted() { return shadowPixels; }

uint64_t LayerRenderer::shadowMasksMade() { return shadowMasks; }

uint64_t LayerRenderer::layersLeftUnderCovers() { return leftUnderCovers; }
uint64_t LayerRenderer::backgroundsPaintedInPart() { return paintedInPart; }
uint64_t LayerRenderer::backgroundPartsLeftOut() { return partsLeftOut; }

void LayerRenderer::setLeavesOutCovered(bool leaves) { leaveOutCovered = leaves; }

void LayerRenderer::setBlursBackdrop(const std::shared_ptr<CALayer>& layer, bool blurs) {
    if (!layer) return;
    if (blurs)
        backdropLayers()[layer.get()] = layer;
    else
        backdropLayers().erase(layer.get());
}

void LayerRenderer::renderLayer(CALayer& layer, CGContext& context, bool presentation,
                                bool geometry) {
    MainThreadFrame::Scope frame;
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_new_path(cr);
    Pass pass{cr, presentation};
    auto keep = layer.shared_from_this();  // drawing callouts may drop references
    drawLayer(pass, layer, geometry, !geometry);
    cairo_restore(cr);
}

}  // namespace detail
