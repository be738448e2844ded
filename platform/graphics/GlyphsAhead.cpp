#include "platform/graphics/GlyphsAhead.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/detail/TextRenderer.h"

namespace {

// Gatherings are made on the kit's low-priority workers, a few glyphs at a time, standing
// aside while the main thread draws a frame (MainThreadFrame); the group tells when every one
// given is made.
const std::shared_ptr<DispatchGroup>& aheadGroup() {
    static const auto group = DispatchGroup::create();
    return group;
}

// A context of a size in pixels that records what is drawn into it rather than painting
// pixels: what the drawing draws besides text costs little, and nothing is cleared.
class GatheringContext : public CGContext {
public:
    GatheringContext(cairo_surface_t* surface, CGFloat scale)
        : CGContext(surface, CGAffineTransform::makeScale(scale, scale)) {}
};

}  // namespace

GlyphsAhead::GlyphsAhead() = default;
GlyphsAhead::~GlyphsAhead() = default;
GlyphsAhead::GlyphsAhead(GlyphsAhead&&) noexcept = default;
GlyphsAhead& GlyphsAhead::operator=(GlyphsAhead&&) noexcept = default;

GlyphsAhead GlyphsAhead::gather(CGSize size, CGFloat scale,
                                const std::function<void(CGContext&)>& draw) {
    GlyphsAhead ahead;
    if (!(scale > 0) || !std::isfinite(scale)) scale = UIGraphics::mainScreenScale();
    const double width = std::ceil(size.width * scale), height = std::ceil(size.height * scale);
    if (!(width >= 1 && height >= 1 && width <= 1e6 && height <= 1e6)) return ahead;
    const cairo_rectangle_t extents{0, 0, width, height};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    auto context = std::make_shared<GatheringContext>(surface, scale);
    cairo_surface_destroy(surface);
    UIGraphics::pushContext(context);
    auto* outer = textengine::gatherGlyphsInto(&ahead.groups_);
    struct Restore {
        std::vector<textengine::GlyphGroup>* outer;
        ~Restore() {
            textengine::gatherGlyphsInto(outer);
            UIGraphics::popContext();
        }
    } restore{outer};
    draw(*context);
    for (auto& group : ahead.groups_) {
        std::sort(group.glyphs.begin(), group.glyphs.end());
        group.glyphs.erase(std::unique(group.glyphs.begin(), group.glyphs.end()),
                           group.glyphs.end());
    }
    return ahead;
}

size_t GlyphsAhead::count() const {
    size_t count = 0;
    for (const auto& group : groups_) count += group.glyphs.size();
    return count;
}

void GlyphsAhead::make() const {
    for (const auto& group : groups_)
        textengine::GlyphMasks::shared().makeAhead(*group.face, group.size, group.glyphs);
}

void GlyphsAhead::makeSoon() && {
    if (groups_.empty()) return;
    auto ahead = std::make_shared<GlyphsAhead>(std::move(*this));
    aheadGroup()->async(DispatchQueue::global(DispatchQueue::Priority::Low),
                        [ahead] { ahead->make(); });
}

void GlyphsAhead::waitUntilMade() { aheadGroup()->wait(); }
