#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/CGGeometry.h"

namespace textengine {
class FontFace;
}

// A font at a size: one of the application's font names, backed by an installed face.
//
// The names the application uses ("FZQKBYSJW--GB1-0", "FZSYJW--GB1-0",
// "FZZXHJW--GB1-0", "HelveticaNeue", "HelveticaNeue-Light", the system fonts) are
// not installed as such; the font table in the bundle's resources maps each to an
// installed face, and the font keeps the name it was asked for. Characters the face
// lacks are drawn from the table's fallback faces, and emoji from the colour emoji face
// among them.
//
// Fonts are immutable and shared: asking twice for the same name and size gives the
// same object. Safe to use from any thread.
class UIFont {
public:
    // nullptr when the name is neither in the font table nor an installed family.
    // A size that is not positive (or not a number) gives the default size, 12.
    static std::shared_ptr<UIFont> fontWithName(std::string_view name, CGFloat size);
    // The system font, regular or bold; never nullptr.
    static std::shared_ptr<UIFont> systemFontOfSize(CGFloat size);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat size);
    // The font of text that names none (Helvetica 12, as on the platform).
    static std::shared_ptr<UIFont> defaultFont();

    // The same font at another size.
    std::shared_ptr<UIFont> fontWithSize(CGFloat size) const;

    const std::string& fontName() const { return name_; }
    const std::string& familyName() const;
    CGFloat pointSize() const { return size_; }
    // Distance from the baseline to the top of the line (positive) and to its
    // bottom (negative); the gap the font asks for between lines; their sum.
    CGFloat ascender() const;
    CGFloat descender() const;
    CGFloat leading() const;
    CGFloat lineHeight() const { return ascender() - descender() + leading(); }
    CGFloat capHeight() const;
    CGFloat xHeight() const;
    CGFloat underlinePosition() const;
    CGFloat underlineThickness() const;

    // Same name and size.
    bool isEqual(const UIFont& other) const { return name_ == other.name_ && size_ == other.size_; }

    // The text engine's view of the font.
    const std::shared_ptr<textengine::FontFace>& face() const { return face_; }
    // The face that draws c: the font's own when it has the character, else the first
    // fallback that has it, else the font's own (which draws its missing-glyph box).
    const textengine::FontFace& faceForCharacter(char32_t c) const;
    // The face that draws emoji as colour pictures: the first of the font's own face and
    // the fallbacks that has colour glyphs, or nullptr when none has.
    const textengine::FontFace* colorFace() const { return colorFace_; }

    UIFont(std::string name, CGFloat size, std::shared_ptr<textengine::FontFace> face,
           std::vector<std::shared_ptr<textengine::FontFace>> fallbacks);

private:
    std::string name_;
    CGFloat size_;
    std::shared_ptr<textengine::FontFace> face_;
    std::vector<std::shared_ptr<textengine::FontFace>> fallbacks_;
    const textengine::FontFace* colorFace_ = nullptr;
};

// The text system's font calls (CTFontCreateWithName and friends) over UIFont, which
// is the same object on the platform.
class CTFont {
public:
    // A font for the name; unknown names give the default font at that size, as the
    // text system does.
    static std::shared_ptr<UIFont> createWithName(std::string_view name, CGFloat size);
    static std::shared_ptr<UIFont> createCopyWithSize(const UIFont& font, CGFloat size) {
        return font.fontWithSize(size);
    }
    static CGFloat getSize(const UIFont& font) { return font.pointSize(); }
    static CGFloat getAscent(const UIFont& font) { return font.ascender(); }
    static CGFloat getDescent(const UIFont& font) { return -font.descender(); }
    static CGFloat getLeading(const UIFont& font) { return font.leading(); }
    static CGFloat getUnderlinePosition(const UIFont& font) { return font.underlinePosition(); }
    static CGFloat getUnderlineThickness(const UIFont& font) { return font.underlineThickness(); }
};
