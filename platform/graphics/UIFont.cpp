/*
 * Turns a font name and size into a shared UIFont whose face, fallback faces and colour face are
 * fixed at construction. Requests by name go through fontWithName, which looks in the process-wide
 * cache first and in the font table second; the system, bold and default fonts add substitutes for
 * names that do not resolve. Metrics and character lookups read only what the constructor stored,
 * so the mutex guards the cache alone.
 */
#include "platform/graphics/UIFont.h"

#include <cmath>
#include <map>
#include <mutex>

#include "platform/graphics/detail/FontFace.h"
#include "platform/graphics/detail/FontTable.h"

using textengine::FontFace;
using textengine::FontTable;

namespace {

constexpr CGFloat kDefaultSize = 12;

// Infinite sizes are replaced too. This runs before the size becomes part of a cache key, since a
// NaN key would break the map's ordering.
CGFloat sanitizedSize(CGFloat size) {
    return std::isfinite(size) && size > 0 ? size : kDefaultSize;
}

// Every font made, by name and size, so that equal fonts are one object (which lets
// the engine compare fonts by pointer) and a font is made once.
struct FontCache {
    std::mutex lock;
    std::map<std::pair<std::string, CGFloat>, std::shared_ptr<UIFont>, std::less<>> fonts;
};

// The cache is never destroyed, so fonts can still be looked up while static objects are torn down
// at exit.
FontCache& fontCache() {
    static FontCache* cache = new FontCache();
    return *cache;
}

}  // namespace

UIFont::UIFont(std::string name, CGFloat size, std::shared_ptr<FontFace> face,
               std::vector<std::shared_ptr<FontFace>> fallbacks)
    : name_(std::move(name)),
      size_(size),
      face_(std::move(face)),
      fallbacks_(std::move(fallbacks)) {
    // colorFace_ is a raw pointer to a face that face_ or fallbacks_ owns, so it stays valid as
    // long as the font does. face_ must not be null here.
    if (face_->hasColorGlyphs()) {
        colorFace_ = face_.get();
        return;
    }
    for (const auto& f : fallbacks_) {
        if (f->hasColorGlyphs()) {
            colorFace_ = f.get();
            return;
        }
    }
}

std::shared_ptr<UIFont> UIFont::fontWithName(std::string_view name, CGFloat size) {
    size = sanitizedSize(size);
    FontCache& cache = fontCache();
    std::pair<std::string, CGFloat> key(std::string(name), size);
    {
        std::lock_guard<std::mutex> lock(cache.lock);
        if (auto it = cache.fonts.find(key); it != cache.fonts.end()) return it->second;
    }
    // The face is looked up without the cache lock, so two threads may both build the same font;
    // the emplace below keeps whichever was stored first and returns that one to both.
    std::shared_ptr<FontFace> face = FontTable::shared().faceForName(name);
    if (!face) return nullptr;
    std::vector<std::shared_ptr<FontFace>> fallbacks;
    for (auto& f : FontTable::shared().fallbackFaces())
        if (f != face) fallbacks.push_back(f);
    auto font = std::make_shared<UIFont>(key.first, size, std::move(face), std::move(fallbacks));
    std::lock_guard<std::mutex> lock(cache.lock);
    return cache.fonts.emplace(std::move(key), font).first->second;
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat size) {
    if (auto font = fontWithName(FontTable::shared().systemFontName(false), size)) return font;
    return fontWithName("sans-serif", size);
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(CGFloat size) {
    if (auto font = fontWithName(FontTable::shared().systemFontName(true), size)) return font;
    return systemFontOfSize(size);
}

std::shared_ptr<UIFont> UIFont::defaultFont() {
    if (auto font = fontWithName(FontTable::shared().defaultFontName(), kDefaultSize)) return font;
    return systemFontOfSize(kDefaultSize);
}

std::shared_ptr<UIFont> UIFont::fontWithSize(CGFloat size) const {
    if (auto font = fontWithName(name_, size)) return font;
    // A font constructed directly may have a name that does not resolve; the resized font then
    // reuses its faces and is not cached.
    return std::make_shared<UIFont>(name_, sanitizedSize(size), face_, fallbacks_);
}

const std::string& UIFont::familyName() const { return face_->familyName(); }
// The face gives its metrics per unit of size: an ascender of 0.9 at size 20 is 18 points.
CGFloat UIFont::ascender() const { return face_->ascender() * size_; }
CGFloat UIFont::descender() const { return face_->descender() * size_; }
CGFloat UIFont::leading() const { return face_->lineGap() * size_; }
CGFloat UIFont::capHeight() const { return face_->capHeight() * size_; }
CGFloat UIFont::xHeight() const { return face_->xHeight() * size_; }
CGFloat UIFont::underlinePosition() const { return face_->underlinePosition() * size_; }
CGFloat UIFont::underlineThickness() const { return face_->underlineThickness() * size_; }

const FontFace& UIFont::faceForCharacter(char32_t c) const {
    if (face_->hasCharacter(c)) return *face_;
    for (const auto& f : fallbacks_)
        if (f->hasCharacter(c)) return *f;
    return *face_;
}

std::shared_ptr<UIFont> CTFont::createWithName(std::string_view name, CGFloat size) {
    if (auto font = UIFont::fontWithName(name, size)) return font;
    return UIFont::defaultFont()->fontWithSize(size);
}
