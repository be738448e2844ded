#include "platform/graphics/detail/FontFace.h"

#include <cairo-ft.h>
#include <ft2build.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

namespace textengine {
namespace {

// FreeType's library object is not safe for concurrent face creation; faces are
// created under this lock, which is the only time the library is touched.
std::mutex& freeTypeLock() {
    static std::mutex lock;
    return lock;
}

FT_Library freeType() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return library;
}

const cairo_user_data_key_t kFaceKey{};

// A FreeType face over the file bytes it reads, which it keeps referenced: Cairo may keep
// the face after the FontFace is gone.
struct OpenFace {
    FT_Face face;
    hb_blob_t* bytes;
};

void releaseFreeTypeFace(void* open) {
    auto* o = static_cast<OpenFace*>(open);
    {
        std::lock_guard<std::mutex> lock(freeTypeLock());
        FT_Done_Face(o->face);
    }
    hb_blob_destroy(o->bytes);
    delete o;
}

}  // namespace

std::shared_ptr<FontFace> FontFace::load(const std::string& path, int index) {
    static std::atomic<uint64_t> nextId{1};
    // The file is mapped once: FreeType reads the same bytes as HarfBuzz.
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!blob) return nullptr;
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(blob, &length);
    FT_Face ft = nullptr;
    {
        std::lock_guard<std::mutex> lock(freeTypeLock());
        if (!freeType() || !bytes || length == 0 ||
            FT_New_Memory_Face(freeType(), reinterpret_cast<const FT_Byte*>(bytes),
                               static_cast<FT_Long>(length), index, &ft) != 0) {
            hb_blob_destroy(blob);
            return nullptr;
        }
    }
    auto* open = new OpenFace{ft, hb_blob_reference(blob)};
    std::shared_ptr<FontFace> face(new FontFace());
    face->path_ = path;
    face->index_ = index;
    face->id_ = nextId++;
    face->family_ = ft->family_name ? ft->family_name : "";
    face->color_ = FT_HAS_COLOR(ft);
    face->outlinesOnly_ = FT_IS_SCALABLE(ft) && !FT_HAS_FIXED_SIZES(ft) && !face->color_;
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
    face->blob_ = blob;
    // The em from the font's header: FreeType answers a made-up 1000 for a face of
    // bitmaps only (the colour emoji face), whose metrics are in the header's units.
    const double upem = hb_face_get_upem(hbFace) > 0 ? hb_face_get_upem(hbFace) : 1000;
    face->upem_ = upem;
    auto hasTable = [&](hb_tag_t tag) {
        hb_blob_t* table = hb_face_reference_table(hbFace, tag);
        const bool has = hb_blob_get_length(table) > 0;
        hb_blob_destroy(table);
        return has;
    };
    face->cubicOutlines_ =
        face->outlinesOnly_ && !hasTable(HB_TAG('g', 'l', 'y', 'f')) &&
        (hasTable(HB_TAG('C', 'F', 'F', ' ')) || hasTable(HB_TAG('C', 'F', 'F', '2')));

    if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA))) {
        face->ascender_ = hhea->Ascender / upem;
        face->descender_ = hhea->Descender / upem;
        face->lineGap_ = hhea->Line_Gap / upem;
    } else {
        face->ascender_ = ft->ascender / upem;
        face->descender_ = ft->descender / upem;
        face->lineGap_ = std::max(0.0, (ft->height - ft->ascender + ft->descender) / upem);
    }
    face->emBoxTop_ = face->ascender_;
    bool haveCapHeight = false, haveXHeight = false;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
        if (os2->sTypoAscender > 0) face->emBoxTop_ = os2->sTypoAscender / upem;
        if (os2->version >= 2 && os2->sCapHeight > 0) {
            face->capHeight_ = os2->sCapHeight / upem;
            haveCapHeight = true;
        }
        if (os2->version >= 2 && os2->sxHeight > 0) {
            face->xHeight_ = os2->sxHeight / upem;
            haveXHeight = true;
        }
    }
    if (ft->underline_thickness > 0) {
        face->underlinePosition_ = ft->underline_position / upem;
        face->underlineThickness_ = ft->underline_thickness / upem;
    }

    face->hbFont_ = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    hb_font_set_scale(face->hbFont_, static_cast<int>(upem), static_cast<int>(upem));
    hb_font_make_immutable(face->hbFont_);

    // Cap and x heights from the outlines when the OS/2 table leaves them out.
    hb_glyph_extents_t extents;
    hb_codepoint_t g;
    if (!haveCapHeight && hb_font_get_nominal_glyph(face->hbFont_, 'H', &g) &&
        hb_font_get_glyph_extents(face->hbFont_, g, &extents))
        face->capHeight_ = extents.y_bearing / upem;
    if (!haveXHeight && hb_font_get_nominal_glyph(face->hbFont_, 'x', &g) &&
        hb_font_get_glyph_extents(face->hbFont_, g, &extents))
        face->xHeight_ = extents.y_bearing / upem;

    // Outlines are drawn unhinted so that drawn glyphs match the shaped advances.
    face->cairoFace_ = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
    if (cairo_font_face_set_user_data(face->cairoFace_, &kFaceKey, open, releaseFreeTypeFace) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face->cairoFace_);
        face->cairoFace_ = nullptr;
        releaseFreeTypeFace(open);
        return nullptr;
    }
    return face;
}

FontFace::~FontFace() {
    if (cairoFace_) cairo_font_face_destroy(cairoFace_);  // releases the FreeType face last
    if (hbFont_) hb_font_destroy(hbFont_);
    if (blob_) hb_blob_destroy(blob_);
}

uint32_t FontFace::glyphForCharacter(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(hbFont_, c, &glyph) ? glyph : 0;
}

bool FontFace::hasCharacter(char32_t c) const {
    if (c >= 0x10000) return glyphForCharacter(c) != 0;
    const size_t word = c >> 6;
    if (!basicPlaneKnown_[word].load(std::memory_order_acquire)) {
        const char32_t first = static_cast<char32_t>(word << 6);
        uint64_t bits = 0;
        for (char32_t bit = 0; bit < 64; ++bit)
            if (glyphForCharacter(first + bit) != 0) bits |= uint64_t{1} << bit;
        basicPlane_[word].store(bits, std::memory_order_relaxed);
        basicPlaneKnown_[word].store(true, std::memory_order_release);
    }
    return (basicPlane_[word].load(std::memory_order_relaxed) >> (c & 63)) & 1;
}

}  // namespace textengine
