#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

typedef struct hb_font_t hb_font_t;
typedef struct hb_blob_t hb_blob_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace textengine {

// One loaded font file face: a HarfBuzz font for shaping (at the face's design
// units, so shaping results hold for every size), a Cairo face for drawing, and the
// metrics the text system reads, as fractions of the em.
//
// Faces are loaded once per (file, index) and shared by every UIFont that uses them;
// they live as long as a font or a cached shaping result holds them. Immutable once
// loaded, so shaping and drawing may use a face from any thread (Cairo does its own
// locking around the FreeType face).
class FontFace : public std::enable_shared_from_this<FontFace> {
public:
    // The face at index in the file; nullptr when the file cannot be read as a font.
    static std::shared_ptr<FontFace> load(const std::string& path, int index);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Glyph for the code point in the face's character map, or 0 when it has none.
    uint32_t glyphForCharacter(char32_t c) const;
    // Whether the character map has the code point. Asked for every character a text's
    // fonts lay out (the fallback search), so the answers for the basic plane are kept,
    // 64 code points at a time as they are first asked for.
    bool hasCharacter(char32_t c) const;

    hb_font_t* hbFont() const { return hbFont_; }
    // The font file's bytes, mapped once for the face's readers (shaping, and the glyph
    // rasterisers' own FreeType faces), so its pages count once in memory.
    hb_blob_t* fileBlob() const { return blob_; }
    cairo_font_face_t* cairoFace() const { return cairoFace_; }
    // A number unique to this face for the life of the process (cache keys).
    uint64_t id() const { return id_; }
    const std::string& path() const { return path_; }
    int index() const { return index_; }
    const std::string& familyName() const { return family_; }
    double unitsPerEm() const { return upem_; }
    // Whether the face draws its glyphs as colour pictures (an emoji face) rather than
    // as outlines filled with the text's colour.
    bool hasColorGlyphs() const { return color_; }
    // Whether every glyph is an outline: a scalable face with neither colour glyphs nor
    // bitmap strikes.
    bool hasOutlinesOnly() const { return outlinesOnly_; }
    // Whether the outlines are cubic (a CFF or CFF2 table, no TrueType glyphs).
    bool hasCubicOutlines() const { return cubicOutlines_; }

    // Line metrics from the horizontal header, as the platform reads them (positive
    // ascender, negative descender); the em box from the OS/2 table (its top is where
    // sideways runs hang from in vertical text).
    double ascender() const { return ascender_; }
    double descender() const { return descender_; }
    double lineGap() const { return lineGap_; }
    double emBoxTop() const { return emBoxTop_; }
    double capHeight() const { return capHeight_; }
    double xHeight() const { return xHeight_; }
    double underlinePosition() const { return underlinePosition_; }
    double underlineThickness() const { return underlineThickness_; }

private:
    FontFace() = default;

    std::string path_;
    int index_ = 0;
    std::string family_;
    uint64_t id_ = 0;
    double upem_ = 1000;
    bool color_ = false;
    bool outlinesOnly_ = false;
    bool cubicOutlines_ = false;
    double ascender_ = 0.8, descender_ = -0.2, lineGap_ = 0, emBoxTop_ = 0.88;
    double capHeight_ = 0.7, xHeight_ = 0.5;
    double underlinePosition_ = -0.1, underlineThickness_ = 0.05;
    hb_font_t* hbFont_ = nullptr;
    hb_blob_t* blob_ = nullptr;
    cairo_font_face_t* cairoFace_ = nullptr;
    // hasCharacter's answers for U+0000 to U+FFFF, a bit each, and which words of them
    // are known. Two threads may fill a word at once: they write the same bits.
    mutable std::array<std::atomic<uint64_t>, 0x10000 / 64> basicPlane_{};
    mutable std::array<std::atomic<bool>, 0x10000 / 64> basicPlaneKnown_{};
};

}  // namespace textengine
