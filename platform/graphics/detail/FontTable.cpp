/*
 * Turns font names into loaded faces in two stages: the constructor reads names, styles and
 * fallbacks from a JSON table, and later lookups ask fontconfig for a matching file and load it.
 * Lookups by name are remembered, and beneath them faces are shared by file and index, so
 * different names can lead to one face. The public lookups take one lock and keep it through
 * matching and loading, so a first lookup can hold up other threads.
 */
#include "platform/graphics/detail/FontTable.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSLog.h"

namespace textengine {
namespace {

// Fonts.json is small; anything larger is not ours.
constexpr size_t kMaxTableBytes = 1 << 20;

std::optional<std::string> readFontTableFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[4096];
    // The last block is usually short, which makes read fail while gcount still holds its bytes: a
    // 5000-byte file gives 4096, then 904 through the second condition, then 0, which ends the
    // loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxTableBytes) return std::nullopt;
    }
    return text;
}

// Ignores case because fontconfig may report a family in other capitals than the name asked for. A
// null family, left when the match has none, counts as different.
bool sameFamily(const char* a, const std::string& b) {
    return a && FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a),
                                   reinterpret_cast<const FcChar8*>(b.c_str())) == 0;
}

}  // namespace

FontTable& FontTable::shared() {
    static FontTable* table = new FontTable();  // lives for the process: faces are shared
    return *table;
}

FontTable::FontTable() {
    const std::optional<std::string> found =
        NSBundle::mainBundle()->pathForResource("Fonts", "json");
    const std::string path = found.value_or("Fonts.json");
    // A file that is absent, unreadable or over the size limit ends up here as no text, and all
    // three take the built-in entries below.
    std::optional<std::string> text = found ? readFontTableFile(*found) : std::nullopt;
    if (!text) {
        NSLog("Font table %s not found; using the installed sans-serif face", path.c_str());
        fallbackEntries_.push_back({"sans-serif:lang=zh-cn", ""});
        entries_[systemName_] = {"sans-serif:lang=zh-cn", "Regular"};
        entries_[boldSystemName_] = {"sans-serif:lang=zh-cn", "Bold"};
        return;
    }
    std::optional<Value> table = NSJSONSerialization::JSONObjectWithData(*text);
    // Returning here leaves the entries empty and the system names at their defaults, which
    // faceForName still answers through its system font branch. There are then no fallback faces.
    if (!table || !table->isDictionary()) {
        NSLog("Font table %s is not a JSON object", path.c_str());
        return;
    }
    for (const auto& [name, spec] : (*table)["fonts"].asDictionary())
        entries_[name] = {spec["family"].stringValue(), spec["style"].stringValue()};
    for (const Value& spec : (*table)["fallbacks"].asArray())
        fallbackEntries_.push_back({spec["family"].stringValue(), spec["style"].stringValue()});
    // Each name is replaced only by a string, so a missing or mistyped key keeps the default from
    // the header.
    if ((*table)["system"].isString()) systemName_ = (*table)["system"].asString();
    if ((*table)["boldSystem"].isString()) boldSystemName_ = (*table)["boldSystem"].asString();
    if ((*table)["default"].isString()) defaultName_ = (*table)["default"].asString();
}

// The caller must hold lock_, since byFile_ is read and filled here. Fontconfig answers with its
// nearest font even when the family is not installed, so exactFamily makes a substitute count as
// no match.
std::shared_ptr<FontFace> FontTable::resolveLocked(const Entry& entry, bool exactFamily) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(entry.family.c_str()));
    if (!pattern) return nullptr;
    if (!entry.style.empty())
        FcPatternAddString(pattern, FC_STYLE,
                           reinterpret_cast<const FcChar8*>(entry.style.c_str()));
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;

    std::shared_ptr<FontFace> face;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        (!exactFamily || sameFamily(reinterpret_cast<const char*>(family), entry.family))) {
        // file and family point into match, so the path is copied into the key before match is
        // destroyed.
        const std::pair<std::string, int> key(reinterpret_cast<const char*>(file), index);
        auto it = byFile_.find(key);
        if (it != byFile_.end()) {
            face = it->second;
        } else if ((face = FontFace::load(key.first, key.second))) {
            byFile_[key] = face;
        }
    }
    FcPatternDestroy(match);
    return face;
}

std::shared_ptr<FontFace> FontTable::faceForName(std::string_view name) {
    std::lock_guard<std::mutex> lock(lock_);
    if (auto it = byName_.find(name); it != byName_.end()) return it->second;
    std::shared_ptr<FontFace> face;
    if (auto it = entries_.find(name); it != entries_.end()) {
        face = resolveLocked(it->second, false);
    } else if (name == systemName_ || name == boldSystemName_) {
        // The table names a system font it does not map: fontconfig's choice for Chinese.
        face =
            resolveLocked({"sans-serif:lang=zh-cn", name == boldSystemName_ ? "Bold" : ""}, false);
    } else if (!name.empty() && name.find_first_of(":,") == std::string_view::npos) {
        // In a fontconfig pattern a colon starts a property and a comma separates families, so
        // names containing them are not passed on as a family.
        face = resolveLocked({std::string(name), ""}, true);
    }
    // A null result is stored too, so an unknown name costs one search, and a font installed later
    // is not found under that name.
    byName_.emplace(std::string(name), face);
    return face;
}

std::vector<std::shared_ptr<FontFace>> FontTable::fallbackFaces() {
    std::lock_guard<std::mutex> lock(lock_);
    // The flag, not an empty list, marks the work as done; otherwise a table without usable
    // fallbacks would be searched on every call.
    if (!fallbacksResolved_) {
        fallbacksResolved_ = true;
        for (const Entry& e : fallbackEntries_)
            if (auto face = resolveLocked(e, false)) fallbacks_.push_back(face);
    }
    return fallbacks_;
}

std::string FontTable::systemFontName(bool bold) {
    std::lock_guard<std::mutex> lock(lock_);
    return bold ? boldSystemName_ : systemName_;
}

std::string FontTable::defaultFontName() {
    std::lock_guard<std::mutex> lock(lock_);
    return defaultName_;
}

}  // namespace textengine
