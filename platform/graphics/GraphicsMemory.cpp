#include "platform/graphics/GraphicsMemory.h"

#include <cairo.h>

#include <atomic>
#include <cstdint>

#include "platform/graphics/detail/GlyphMasks.h"
#include "platform/graphics/detail/PixelMemory.h"
#include "platform/graphics/detail/Typesetter.h"

// How a surface is counted. The counter rides on the surface as Cairo user data whose
// destroy function takes the bytes back off, so every way a surface ends (a destroy by its
// maker, by a cache, by a context that held the last reference) is seen without the owners
// knowing. The user data is no allocation: the pointer itself carries the bytes and the
// use, (bytes << 3) | use, which is never null since a counted surface has bytes.
// Setting the user data again under the same key makes Cairo call the destroy function of
// the old value first, which is what moves a surface from one use to another.
namespace {

struct Counter {
    std::atomic<size_t> bytes{0};
    std::atomic<size_t> count{0};

    void add(size_t n) {
        bytes.fetch_add(n, std::memory_order_relaxed);
        count.fetch_add(1, std::memory_order_relaxed);
    }
    void remove(size_t n) {
        bytes.fetch_sub(n, std::memory_order_relaxed);
        count.fetch_sub(1, std::memory_order_relaxed);
    }
};

Counter surfaceCounters[GraphicsMemory::kUses];
Counter imageCounter;
cairo_user_data_key_t countedKey;

constexpr unsigned kUseBits = 3;
static_assert(GraphicsMemory::kUses <= (1u << kUseBits));
static_assert(sizeof(uintptr_t) >= 8, "bytes << 3 must fit in a pointer");

void surfaceGone(void* tag) {
    const auto bits = reinterpret_cast<uintptr_t>(tag);
    surfaceCounters[bits & ((1u << kUseBits) - 1)].remove(size_t(bits >> kUseBits));
}

}  // namespace

size_t GraphicsMemory::Figures::allSurfaceBytes() const {
    size_t all = 0;
    for (size_t n : surfaceBytes) all += n;
    return all;
}

GraphicsMemory::Figures GraphicsMemory::current() {
    Figures figures;
    for (size_t i = 0; i < kUses; ++i) {
        figures.surfaceBytes[i] = surfaceCounters[i].bytes.load(std::memory_order_relaxed);
        figures.surfaces[i] = surfaceCounters[i].count.load(std::memory_order_relaxed);
    }
    figures.imageBytes = imageCounter.bytes.load(std::memory_order_relaxed);
    figures.images = imageCounter.count.load(std::memory_order_relaxed);
    figures.sparePixelBytes = detail::PixelMemory::keptBytes();
    figures.pixelMapBytes = detail::PixelMemory::mappedBytes();
    figures.glyphMaskBytes = textengine::GlyphMasks::shared().keptBytes();
    figures.glyphMasksMade = textengine::GlyphMasks::shared().made();
    figures.textLayoutsMade = textengine::Typesetter::layoutsMade();
    return figures;
}

cairo_surface_t* GraphicsMemory::countSurface(cairo_surface_t* surface, Use use) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return surface;
    const size_t bytes = size_t(cairo_image_surface_get_stride(surface)) *
                         size_t(cairo_image_surface_get_height(surface));
    if (bytes == 0) return surface;
    const size_t index = static_cast<size_t>(use);
    auto* tag = reinterpret_cast<void*>((uintptr_t(bytes) << kUseBits) | index);
    // Counted before the user data goes on: setting it again first takes the old count off.
    surfaceCounters[index].add(bytes);
    if (cairo_surface_set_user_data(surface, &countedKey, tag, surfaceGone) != CAIRO_STATUS_SUCCESS)
        surfaceCounters[index].remove(bytes);
    return surface;
}

void GraphicsMemory::imagePixelsMade(size_t bytes) { imageCounter.add(bytes); }

void GraphicsMemory::imagePixelsFreed(size_t bytes) { imageCounter.remove(bytes); }
