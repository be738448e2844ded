/*
 * Turns UTF-16 text into positioned glyphs with HarfBuzz and keeps the results in one map for the
 * whole process. A request is looked up under the map's lock; on a miss it is shaped with the lock
 * released, in a buffer of the calling thread's own, then stored under the lock. The size figures
 * walk the same map under that lock.
 */
#include "platform/graphics/detail/Shaper.h"

#include <hb.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/graphics/detail/FontFace.h"

namespace textengine {
namespace {

// The text is an owned copy, since the caller's view may end before the entry does. No font size
// is needed, as glyphs are in design units.
struct Key {
    uint64_t face;
    bool vertical;
    std::u16string text;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        return std::hash<std::u16string>()(k.text) ^ (k.face * 0x9E3779B97F4A7C15ull) ^
               (k.vertical ? 0x51ED27ull : 0);
    }
};

// Enough for the texts of many screens of cards; dropped wholesale when full, which
// is cheap and keeps the working set (the cards on screen) warm again within a frame.
constexpr size_t kMaxCachedShapes = 8192;

struct ShapeCache {
    std::mutex lock;
    std::unordered_map<Key, std::shared_ptr<const ShapedGlyphs>, KeyHash> entries;
};

// Allocated once and never deleted, so the lock and map stay usable while static objects are
// destroyed at exit.
ShapeCache& shapeCache() {
    static ShapeCache* cache = new ShapeCache();
    return *cache;
}

hb_buffer_t* threadBuffer() {
    struct Holder {
        hb_buffer_t* buffer = hb_buffer_create();
        ~Holder() { hb_buffer_destroy(buffer); }
    };
    thread_local Holder holder;
    return holder.buffer;
}

ShapedGlyphs shapeUncached(const FontFace& face, std::u16string_view text, bool vertical) {
    hb_buffer_t* buffer = threadBuffer();
    hb_buffer_reset(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    // Of the guess only the script remains: direction and language are set below, so even Hebrew
    // runs left to right.
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, vertical ? HB_DIRECTION_TTB : HB_DIRECTION_LTR);
    static const hb_language_t chinese = hb_language_from_string("zh-Hans", -1);
    hb_buffer_set_language(buffer, chinese);
    hb_shape(face.hbFont(), buffer, nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    ShapedGlyphs glyphs;
    glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph g;
        g.glyph = info[i].codepoint;
        g.cluster = info[i].cluster;
        // HarfBuzz's y axis points up, so a step down the column is negative: a y_advance of -1000
        // is stored as 1000.
        g.advance = static_cast<float>(vertical ? -pos[i].y_advance : pos[i].x_advance);
        g.xOffset = static_cast<float>(pos[i].x_offset);
        g.yOffset = static_cast<float>(pos[i].y_offset);
        glyphs.push_back(g);
    }
    return glyphs;
}

}  // namespace

ShapeCacheFigures shapeCacheFigures() {
    ShapeCache& cache = shapeCache();
    std::lock_guard<std::mutex> lock(cache.lock);
    ShapeCacheFigures figures;
    figures.entries = cache.entries.size();
    // A node holds the key, the shared pointer and the hash chain's link; the result's
    // control block sits beside its vector (make_shared).
    constexpr size_t kNodeBytes =
        sizeof(Key) + sizeof(std::shared_ptr<const ShapedGlyphs>) + 2 * sizeof(void*);
    constexpr size_t kResultBytes = sizeof(ShapedGlyphs) + 2 * sizeof(void*) + 2 * sizeof(int);
    figures.bytes = cache.entries.bucket_count() * sizeof(void*);
    for (const auto& [key, glyphs] : cache.entries) {
        figures.bytes += kNodeBytes + kResultBytes + glyphs->capacity() * sizeof(ShapedGlyph);
        // Capacity leaves out the terminator, hence the one added: a heap text of capacity 30
        // counts 62 bytes.
        if (key.text.capacity() > std::u16string().capacity())  // beyond the string's own buffer
            figures.bytes += (key.text.capacity() + 1) * sizeof(char16_t);
    }
    return figures;
}

std::shared_ptr<const ShapedGlyphs> shapeText(const FontFace& face, std::u16string_view text,
                                              bool vertical) {
    ShapeCache& cache = shapeCache();
    Key key{face.id(), vertical, std::u16string(text)};
    {
        std::lock_guard<std::mutex> lock(cache.lock);
        if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
    }
    // Shaped without the lock, so two threads may both miss on one text: emplace keeps the first
    // entry, and the later thread returns its own equal result.
    auto shaped = std::make_shared<const ShapedGlyphs>(shapeUncached(face, text, vertical));
    std::lock_guard<std::mutex> lock(cache.lock);
    // Clearing drops only the cache's references; results that callers hold live on through their
    // shared_ptr.
    if (cache.entries.size() >= kMaxCachedShapes) cache.entries.clear();
    cache.entries.emplace(std::move(key), shaped);
    return shaped;
}

}  // namespace textengine
