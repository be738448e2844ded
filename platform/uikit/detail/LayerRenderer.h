#pragma once

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
class CALayer;
class CGContext;
class CGImage;

class UprightCopy;

namespace detail {

// What the renderer keeps in a layer between frames, so that a frame allocates nothing
// when nothing changed: the contents image's Cairo surface and the blurred shadow mask.
struct RenderCache {
    RenderCache() = default;
    ~RenderCache();
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;

    std::shared_ptr<CGImage> contentsImage;  // keeps the surface's pixels alive
    cairo_surface_t* contentsSurface = nullptr;

    // The contents as last painted: scaled, placed on the pixel grid and cut to the rounded
    // bounds, at the drawing's pixel size, and what that raster was made for.
    cairo_surface_t* contentsRaster = nullptr;
    uint64_t contentsRasterKey = 0;

    // The shadow mask (alpha of the blurred shape) and what it was made for.
    cairo_surface_t* shadowSurface = nullptr;
    double shadowOriginX = 0, shadowOriginY = 0;  // the mask's top left, in layer points
    double shadowScale = 0;                       // mask pixels per point
    uint64_t shadowKey = 0;                       // hash of what the shape depends on
    // The mask turned upright, for a layer drawn turned by a quarter.
    std::unique_ptr<UprightCopy> shadowUpright;

    // A backdrop-blurring layer's blur (see LayerRenderer::setBlursBackdrop): the bytes of
    // the drawing's pixels under the layer it was made from, and the blurred copy with what
    // it was made for (place, size, sigma). While those pixels stay the same, the copy is
    // painted again: comparing the bytes costs a fraction of blurring them.
    std::vector<uint8_t> backdropBytes;
    cairo_surface_t* backdropBlur = nullptr;
    uint64_t backdropKey = 0;
};

// Draws layer trees with Cairo (see CALayer.h for what a layer shows).
//
// Order within a layer: shadow, background, contents or drawn content, shape, sublayers (by
// zPosition, stable), border; masksToBounds clips contents and sublayers to the (rounded)
// bounds and hides the shadow, as the platform does; opacity below 1 composites the whole
// layer at once (a group), unless it paints a single thing; a mask layer's alpha masks the
// layer. Contents drawn without rotation are kept as a raster of the pixels they cover,
// already scaled and cut to the rounded bounds, so that showing a picture again is a plain
// copy; the raster is made again when the picture, the geometry or the drawing scale
// changes. Shadows are the shape (shadowPath, else the rounded background of a layer that
// shows only that, else the alpha of everything the layer draws) blurred with three box
// passes approximating a Gaussian of sigma = shadowRadius / 2, cached until the shape,
// the radius or the drawing scale changes; a shadow is not painted under the whole pixels
// its layer's opaque background covers (upright or quarter-turned). A backdrop's blur is kept while
// the pixels under the layer stay the same.
class LayerRenderer {
public:
    // Draws layer into the context's current user space (y down, points). With geometry,
    // the layer's position and transform place it (a window on the screen); without, its
    // bounds origin lands at the space's origin and it shows even when hidden
    // (renderInContext). With presentation,
    // animated layers show their presentation values at the kit's clock.
    static void renderLayer(CALayer& layer, CGContext& context, bool presentation,
                            bool geometry = false);

    // A layer that blurs what lies under it before its background is drawn, as the
    // platform's translucent bars do, so that content scrolled under a bar shows as soft
    // colour rather than as sharp text through the bar. Only a layer drawn without rotation
    // into an image blurs; the layer is not kept alive by this.
    static void setBlursBackdrop(const std::shared_ptr<CALayer>& layer, bool blurs);
    // The backdrop's blur (sigma, in points).
    static constexpr double kBackdropBlurRadius = 10;
    // How many backdrop blurs were made since the process started; one kept from the frame
    // before is not counted.
    static uint64_t backdropBlursMade();
    // How many device pixels shadows were painted over since the process started: the boxes
    // of their masks, less what an opaque background drawn over them hides (a shadow is not
    // painted there).
    static uint64_t shadowPixelsPainted();
    // How many shadow masks were made since the process started; a layer that casts the
    // shape of a mask made before (a shadow path equal to another's, or a plain background
    // of the same size and corners) shares that one and is not counted.
    static uint64_t shadowMasksMade();
    // How many layers were left undrawn since the process started because a layer drawn
    // after them paints every pixel they could show opaquely: the sublayers under it, and
    // its parent's own background and content, counted as one layer.
    static uint64_t layersLeftUnderCovers();
    // How many backgrounds were painted only around the part a sublayer paints over opaquely
    // since the process started.
    static uint64_t backgroundsPaintedInPart();
    // Of those, how many parts were left out (a background painted around three cells
    // counts three).
    static uint64_t backgroundPartsLeftOut();
    // Whether what sublayers paint over opaquely is left out (true, the default), or drawn
    // all the same, as a picture to compare with; for tests.
    static void setLeavesOutCovered(bool leaves);
};

}  // namespace detail
