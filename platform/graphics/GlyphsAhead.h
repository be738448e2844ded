#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/CGGeometry.h"

class CGContext;

namespace textengine {
struct GlyphGroup;
}

// The glyphs some text will draw, gathered without drawing it, so that their masks can be
// rasterised before the text is shown and off the thread that will show it.
//
// gather() runs a drawing (code that draws text, such as a view's drawRect) in a context
// that gathers glyphs: the current context (UIGraphics) for the drawing's time, of the given
// size and scale like an image context, but holding no pixels. Text drawn on this thread
// meanwhile is noted rather than drawn: the glyphs it would composite from kept masks
// (GlyphMasks), at the device sizes its transforms give, within its clip. Nothing else of
// the drawing changes, so the glyphs are exactly those its showing at that scale will ask
// for. Text drawn on other threads meanwhile draws as usual.
//
// Thread: gather() on the thread that may draw the text (the main thread for views);
// makeSoon() and make() on any.
class GlyphsAhead {
public:
    GlyphsAhead();
    ~GlyphsAhead();
    GlyphsAhead(GlyphsAhead&&) noexcept;
    GlyphsAhead& operator=(GlyphsAhead&&) noexcept;

    // size in points; scale 0 is the main screen's.
    static GlyphsAhead gather(CGSize size, CGFloat scale,
                              const std::function<void(CGContext&)>& draw);

    // The glyphs gathered, counted once per face and size.
    size_t count() const;
    // Makes the masks of the glyphs not kept yet, on this thread alone and without the
    // faces drawing uses (GlyphMasks::makeAhead): drawing on other threads meanwhile never
    // waits for it. Glyphs it finds no rasteriser free for are left to their drawing.
    void make() const;
    // Makes them on the kit's low-priority workers, and returns at once.
    void makeSoon() &&;
    // Returns once every gathering given to makeSoon has been made (tests and benchmarks).
    static void waitUntilMade();

private:
    std::vector<textengine::GlyphGroup> groups_;
};
