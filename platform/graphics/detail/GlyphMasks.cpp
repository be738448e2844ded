// Glyph masks: a cache in front of rasterisers that run on the drawing thread and, for a
// large batch, on a few of the kit's workers as well.
//
//  (1) Masks match Cairo's own for the faces drawn here: the face's outline, unhinted
//      (FontFace makes its Cairo faces with FT_LOAD_NO_HINTING), at the size Cairo asks
//      FreeType for (the scale rounded to 26.6), covered as FreeType's gray rasteriser
//      covers it (OutlineCoverage, or that rasteriser itself for a glyph too large for it).
//  (2) A batch's glyphs are shared out as a SharedBatch: the drawing thread starts at
//      once, workers that start late find nothing left, and the draw never waits for a
//      worker.
//  (3) The drawing thread rasterises with the face Cairo draws with, borrowed under
//      Cairo's lock. kRasterizers sets of FreeType faces of their own serve the workers;
//      a worker that finds none free does not help.
//  (4) A face with cubic outlines (CFF) needs neither: its outlines are read through
//      HarfBuzz, which any thread may do at once with the face's own font, in about half
//      the time FreeType's loader takes; the drawing thread and up to kRasterizers workers
//      share the batch.
//  (5) The drawing thread wakes one worker for a batch; each worker wakes the next.
#include "platform/graphics/detail/GlyphMasks.h"

#include <cairo-ft.h>
#include <ft2build.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include FT_FREETYPE_H
#include <hb.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MainThreadFrame.h"
#include "platform/graphics/detail/FontFace.h"
#include "platform/graphics/detail/OutlineCoverage.h"
#include "platform/graphics/detail/SharedBatch.h"

namespace textengine {
namespace {

struct MaskKey {
    uint64_t face;
    GlyphMasks::Size size;
    uint32_t glyph;
    bool operator==(const MaskKey&) const = default;
};

struct MaskKeyHash {
    size_t operator()(const MaskKey& k) const {
        uint64_t h = k.face * 0x9E3779B97F4A7C15ull;
        h = (h ^ (static_cast<uint64_t>(static_cast<uint32_t>(k.size.x)) << 32 |
                  static_cast<uint32_t>(k.size.y))) *
            0xC2B2AE3D27D4EB4Full;
        h = (h ^ k.glyph) * 0x165667B19E3779F9ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// What a kept mask costs against the budget: its pixels and the bookkeeping around them.
size_t costOf(const GlyphMask& mask) {
    return static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height) + 96;
}

// The glyph's mask from a FreeType face set to the size; empty when it cannot be loaded.
std::shared_ptr<GlyphMask> renderWith(FT_Face ft, uint32_t glyph) {
    auto mask = std::make_shared<GlyphMask>();
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return mask;
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return mask;
    if (outlineCoverage(slot->outline, *mask)) return mask;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return mask;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0)
        return mask;
    mask->left = slot->bitmap_left;
    mask->top = slot->bitmap_top;
    mask->width = static_cast<int>(bitmap.width);
    mask->height = static_cast<int>(bitmap.rows);
    mask->alpha.reset(new uint8_t[static_cast<size_t>(bitmap.width) * bitmap.rows]);
    for (unsigned row = 0; row < bitmap.rows; ++row)
        std::memcpy(mask->alpha.get() + static_cast<size_t>(row) * bitmap.width,
                    bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch, bitmap.width);
    return mask;
}

// A face's file bytes (referenced) and number: what a rasteriser opens its own face from.
// For a face with cubic outlines, also its HarfBuzz font (referenced), which any thread
// draws outlines with (4).
struct FaceFile {
    explicit FaceFile(const FontFace& face)
        : id(face.id()),
          blob(hb_blob_reference(face.fileBlob())),
          index(face.index()),
          font(face.hasCubicOutlines() ? hb_font_reference(face.hbFont()) : nullptr),
          unitsPerEm(face.unitsPerEm()) {}
    FaceFile(const FaceFile&) = delete;
    FaceFile& operator=(const FaceFile&) = delete;
    ~FaceFile() {
        if (font) hb_font_destroy(font);
        hb_blob_destroy(blob);
    }
    uint64_t id;
    hb_blob_t* blob;
    int index;
    hb_font_t* font;
    double unitsPerEm;
};

// The glyph's mask drawn through HarfBuzz (4); empty for a glyph without ink.
std::shared_ptr<GlyphMask> drawnWith(const FaceFile& file, GlyphMasks::Size size, uint32_t glyph) {
    auto mask = std::make_shared<GlyphMask>();
    glyphCoverage(file.font, file.unitsPerEm, size.x, size.y, glyph, *mask);
    return mask;
}

// One thread's means to rasterise: a FreeType library and faces of its own, opened from
// the fonts' files as needed, the few drawn lately kept open.
class Rasterizer {
public:
    Rasterizer() = default;
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;
    ~Rasterizer() {
        for (auto& open : faces_) close(open);
        if (library_) FT_Done_FreeType(library_);
    }

    bool hasOpen(uint64_t id) const {
        return std::any_of(faces_.begin(), faces_.end(), [&](const Open& o) { return o.id == id; });
    }

    std::shared_ptr<GlyphMask> render(const FaceFile& file, GlyphMasks::Size size, uint32_t glyph) {
        auto mask = std::make_shared<GlyphMask>();
        FT_Face ft = open(file);
        if (!ft) return mask;
        if (sized_ != ft || size_ != size) {
            sized_ = nullptr;
            if (FT_Set_Char_Size(ft, size.x, size.y, 0, 0) != 0) return mask;
            sized_ = ft;
            size_ = size;
        }
        return renderWith(ft, glyph);
    }

private:
    static constexpr size_t kFaces = 6;

    struct Open {
        uint64_t id;
        FT_Face face;
        hb_blob_t* bytes;  // referenced while the face reads them
    };

    FT_Face open(const FaceFile& file) {
        for (auto it = faces_.begin(); it != faces_.end(); ++it) {
            if (it->id != file.id) continue;
            std::rotate(it, it + 1, faces_.end());  // now the latest used
            return faces_.back().face;
        }
        if (!library_ && FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return nullptr;
        }
        unsigned length = 0;
        const char* bytes = hb_blob_get_data(file.blob, &length);
        FT_Face ft = nullptr;
        if (!bytes || length == 0 ||
            FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes),
                               static_cast<FT_Long>(length), file.index, &ft) != 0)
            return nullptr;
        if (faces_.size() == kFaces) {
            close(faces_.front());
            faces_.erase(faces_.begin());
        }
        faces_.push_back(Open{file.id, ft, hb_blob_reference(file.blob)});
        return ft;
    }

    void close(const Open& open) {
        if (sized_ == open.face) sized_ = nullptr;
        FT_Done_Face(open.face);
        hb_blob_destroy(open.bytes);
    }

    FT_Library library_ = nullptr;
    std::vector<Open> faces_;  // least lately used first
    FT_Face sized_ = nullptr;  // the face last given size_
    GlyphMasks::Size size_;
};

// The drawing thread rasterises with the face's own FreeType face, which Cairo lends under
// its lock, set to the size: no face to open and keep for it.
class LentFace {
public:
    LentFace(const FontFace& face, GlyphMasks::Size size) {
        cairo_matrix_t scale, identity;
        cairo_matrix_init_scale(&scale, size.x / 64.0, size.y / 64.0);
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        scaled_ = cairo_scaled_font_create(face.cairoFace(), &scale, &identity, options);
        cairo_font_options_destroy(options);
        if (cairo_scaled_font_status(scaled_) == CAIRO_STATUS_SUCCESS)
            ft_ = cairo_ft_scaled_font_lock_face(scaled_);
    }
    LentFace(const LentFace&) = delete;
    LentFace& operator=(const LentFace&) = delete;
    ~LentFace() {
        if (ft_) cairo_ft_scaled_font_unlock_face(scaled_);
        cairo_scaled_font_destroy(scaled_);
    }
    std::shared_ptr<GlyphMask> render(uint32_t glyph) {
        return ft_ ? renderWith(ft_, glyph) : std::make_shared<GlyphMask>();
    }

private:
    cairo_scaled_font_t* scaled_ = nullptr;
    FT_Face ft_ = nullptr;
};

constexpr size_t kRasterizers = 3;
// A batch is spread over workers from this many glyphs, a worker for every kPerWorker.
constexpr size_t kSpreadFrom = 16;
constexpr size_t kPerWorker = 12;
// A worker opens a face of its own (milliseconds, and memory for the face's tables) only
// to help with at least this many glyphs left; a few short labels leave it to the
// drawing thread.
constexpr size_t kOpenFrom = 64;

class Rasterizers {
public:
    Rasterizers() {
        for (auto& r : all_) free_.push_back(&r);
    }
    // A free rasteriser, one with the face open if there is one; nullptr when none is free.
    Rasterizer* take(uint64_t face) {
        std::lock_guard lock(m_);
        if (free_.empty()) return nullptr;
        auto it = std::find_if(free_.begin(), free_.end(),
                               [&](const Rasterizer* r) { return r->hasOpen(face); });
        if (it == free_.end()) it = free_.end() - 1;
        Rasterizer* r = *it;
        free_.erase(it);
        return r;
    }
    void giveBack(Rasterizer* r) {
        std::lock_guard lock(m_);
        free_.push_back(r);
    }

private:
    std::mutex m_;
    std::array<Rasterizer, kRasterizers> all_;
    std::vector<Rasterizer*> free_;
};

// Glyphs of one face and size to rasterise (2): what a worker needs, owned.
struct Batch {
    Batch(const FontFace& face, GlyphMasks::Size glyphSize, std::vector<uint32_t> ids)
        : file(face), size(glyphSize), glyphs(std::move(ids)), masks(glyphs.size()) {}
    FaceFile file;
    GlyphMasks::Size size;
    std::vector<uint32_t> glyphs;
    SharedBatch<std::shared_ptr<GlyphMask>> masks;
};

size_t helpersFor(size_t glyphs) {
    return std::min(kRasterizers, (glyphs + kPerWorker - 1) / kPerWorker);
}

// (5) Calls up to helpers workers to a batch: the drawing thread wakes one, and each that
// starts wakes the next while shares are left for both. Waking a thread is a system call
// that costs the waker about as much as rasterising a glyph; the drawing thread pays for
// one, and the helpers, which start later anyway, for the rest.
template <typename Help>
void callHelpers(const std::shared_ptr<Batch>& batch, size_t helpers, Help help) {
    if (helpers == 0) return;
    DispatchQueue::global(DispatchQueue::Priority::High)->async([batch, helpers, help] {
        if (batch->masks.left() == 0) return;
        if (batch->masks.left() >= 2 * kPerWorker) callHelpers(batch, helpers - 1, help);
        help(*batch);
    });
}

}  // namespace

struct GlyphMasks::State {
    // The most glyphs looked up or kept under one hold of the lock. A worker making a card's
    // masks ahead looks up thousands; holding the lock for all of them (and, at a low
    // priority, being preempted while it held it) kept a frame's drawing waiting for
    // milliseconds.
    static constexpr size_t kPerLock = 64;

    mutable std::mutex m;
    std::unordered_map<MaskKey, std::shared_ptr<const GlyphMask>, MaskKeyHash> kept;
    std::deque<MaskKey> order;  // oldest first
    size_t bytes = 0;
    uint64_t made = 0;  // masks rasterised and kept, ever
    Rasterizers rasterizers;

    void trimLocked() {
        while (bytes > kBudget && !order.empty()) {
            auto it = kept.find(order.front());
            order.pop_front();
            if (it == kept.end()) continue;
            bytes -= costOf(*it->second);
            kept.erase(it);
        }
    }

    // Rasterises the distinct glyphs, on workers as well when there are many.
    std::vector<std::shared_ptr<GlyphMask>> rasterize(const FontFace& face, Size size,
                                                      std::vector<uint32_t> glyphs) {
        auto batch = std::make_shared<Batch>(face, size, std::move(glyphs));
        const size_t count = batch->glyphs.size();
        if (batch->file.font) {
            const auto draw = [&batch = *batch](size_t i) {
                return drawnWith(batch.file, batch.size, batch.glyphs[i]);
            };
            if (count >= kSpreadFrom)
                callHelpers(batch, helpersFor(count), [](Batch& b) {
                    b.masks.work(
                        [&](size_t at) { return drawnWith(b.file, b.size, b.glyphs[at]); });
                });
            batch->masks.work(draw);
            return batch->masks.finish(draw);
        }
        if (count >= kSpreadFrom) {
            callHelpers(batch, helpersFor(count), [this](Batch& b) {
                Rasterizer* r = rasterizers.take(b.file.id);
                if (!r) return;
                if (r->hasOpen(b.file.id) || b.masks.left() >= kOpenFrom)
                    b.masks.work(
                        [&](size_t at) { return r->render(b.file, b.size, b.glyphs[at]); });
                rasterizers.giveBack(r);
            });
        }
        LentFace lent(face, size);
        const auto render = [&](size_t i) { return lent.render(batch->glyphs[i]); };
        batch->masks.work(render);
        return batch->masks.finish(render);
    }

    // Rasterises the distinct glyphs on this thread only, with a rasteriser of the kit's
    // own (or through HarfBuzz); empty when none is free.
    std::vector<std::shared_ptr<GlyphMask>> rasterizeAlone(const FontFace& face, Size size,
                                                           const std::vector<uint32_t>& glyphs) {
        std::vector<std::shared_ptr<GlyphMask>> masks;
        masks.reserve(glyphs.size());
        const FaceFile file(face);
        if (file.font) {
            for (uint32_t glyph : glyphs) masks.push_back(drawnWith(file, size, glyph));
            return masks;
        }
        Rasterizer* r = rasterizers.take(file.id);
        if (!r) return masks;
        for (uint32_t glyph : glyphs) masks.push_back(r->render(file, size, glyph));
        rasterizers.giveBack(r);
        return masks;
    }

    // Keeps the masks made for the distinct glyphs missing, unless another draw kept one.
    void keep(const FontFace& face, Size size, const std::vector<uint32_t>& missing,
              const std::vector<std::shared_ptr<GlyphMask>>& masks) {
        for (size_t from = 0; from < missing.size(); from += kPerLock) {
            std::lock_guard lock(m);
            for (size_t j = from; j < std::min(missing.size(), from + kPerLock); ++j) {
                const MaskKey key{face.id(), size, missing[j]};
                if (!kept.try_emplace(key, masks[j]).second) continue;  // another draw made it
                ++made;
                order.push_back(key);
                bytes += costOf(*masks[j]);
            }
            trimLocked();
        }
    }

    // The distinct glyphs that no mask is kept for, in order; out[i] is set to glyph i's
    // kept mask when out is given.
    std::vector<uint32_t> missingOf(const FontFace& face, Size size,
                                    std::span<const uint32_t> glyphs,
                                    std::vector<std::shared_ptr<const GlyphMask>>* out) {
        std::vector<uint32_t> missing;
        for (size_t from = 0; from < glyphs.size(); from += kPerLock) {
            std::lock_guard lock(m);
            for (size_t i = from; i < std::min(glyphs.size(), from + kPerLock); ++i) {
                auto it = kept.find(MaskKey{face.id(), size, glyphs[i]});
                if (it == kept.end())
                    missing.push_back(glyphs[i]);
                else if (out)
                    (*out)[i] = it->second;
            }
        }
        std::sort(missing.begin(), missing.end());
        missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
        return missing;
    }
};

GlyphMasks& GlyphMasks::shared() {
    static auto* masks = new GlyphMasks;  // never destroyed: workers may hold its rasterisers
    return *masks;
}

GlyphMasks::GlyphMasks() : state_(std::make_unique<State>()) {}
GlyphMasks::~GlyphMasks() = default;

GlyphMasks::Size GlyphMasks::sizeFor(double xPixels, double yPixels) {
    if (!(xPixels > 0 && yPixels > 0 && xPixels <= kLargest && yPixels <= kLargest)) return {};
    // As Cairo sets FreeType's size: the scale in 26.6, rounded.
    const Size size{static_cast<int32_t>(xPixels * 64 + 0.5),
                    static_cast<int32_t>(yPixels * 64 + 0.5)};
    return size.x > 0 && size.y > 0 ? size : Size{};
}

bool GlyphMasks::draws(const FontFace& face) { return face.hasOutlinesOnly(); }

void GlyphMasks::masks(const FontFace& face, Size size, std::span<const uint32_t> glyphs,
                       std::vector<std::shared_ptr<const GlyphMask>>& out) {
    out.assign(glyphs.size(), nullptr);
    const std::vector<uint32_t> missing = state_->missingOf(face, size, glyphs, &out);
    if (missing.empty()) return;
    auto masks = state_->rasterize(face, size, missing);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (out[i]) continue;
        const auto at = std::lower_bound(missing.begin(), missing.end(), glyphs[i]);
        out[i] = masks[static_cast<size_t>(at - missing.begin())];
    }
    state_->keep(face, size, missing, masks);
}

bool GlyphMasks::makeAhead(const FontFace& face, Size size, std::span<const uint32_t> glyphs) {
    // A step takes about a tenth of a millisecond: what a worker on the main thread's core
    // may hold it for once a frame starts.
    constexpr size_t kStep = 16;
    for (size_t from = 0; from < glyphs.size(); from += kStep) {
        MainThreadFrame::waitWhileDrawing();
        const auto step = glyphs.subspan(from, std::min(kStep, glyphs.size() - from));
        const std::vector<uint32_t> missing = state_->missingOf(face, size, step, nullptr);
        if (missing.empty()) continue;
        const auto masks = state_->rasterizeAlone(face, size, missing);
        if (masks.size() != missing.size()) return false;
        state_->keep(face, size, missing, masks);
    }
    return true;
}

size_t GlyphMasks::keptBytes() const {
    std::lock_guard lock(state_->m);
    return state_->bytes;
}

uint64_t GlyphMasks::made() const {
    std::lock_guard lock(state_->m);
    return state_->made;
}

void GlyphMasks::clear() {
    std::lock_guard lock(state_->m);
    state_->kept.clear();
    state_->order.clear();
    state_->bytes = 0;
}

}  // namespace textengine
