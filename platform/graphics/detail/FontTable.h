#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphics/detail/FontFace.h"

namespace textengine {

// The application's font names and the installed faces that stand in for them.
//
// The table is the resource "Fonts.json" of the main bundle, read once. It maps each
// name the application uses ("FZQKBYSJW--GB1-0", "HelveticaNeue", the system
// fonts...) to a fontconfig family and style, names the system and default fonts,
// and lists fallback families that supply characters a face lacks. Names not in the
// table are looked up as installed family names. Without the file the system and
// default fonts are fontconfig's sans-serif face for Chinese.
//
// Faces are loaded once per file and index and kept for the life of the process.
// Thread-safe.
class FontTable {
public:
    static FontTable& shared();

    // The face standing in for name, or nullptr when the name is neither in the table
    // nor an installed family.
    std::shared_ptr<FontFace> faceForName(std::string_view name);
    // Faces tried in order for characters the primary face does not have.
    std::vector<std::shared_ptr<FontFace>> fallbackFaces();
    std::string systemFontName(bool bold);
    // The font of text that names none.
    std::string defaultFontName();

private:
    FontTable();
    struct Entry {
        std::string family;
        std::string style;
    };
    std::shared_ptr<FontFace> resolveLocked(const Entry& entry, bool exactFamily);

    std::mutex lock_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::vector<Entry> fallbackEntries_;
    std::vector<std::shared_ptr<FontFace>> fallbacks_;
    bool fallbacksResolved_ = false;
    std::string systemName_ = ".SystemFont-Regular";
    std::string boldSystemName_ = ".SystemFont-Bold";
    std::string defaultName_ = ".SystemFont-Regular";
    std::map<std::string, std::shared_ptr<FontFace>, std::less<>> byName_;
    std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> byFile_;
};

}  // namespace textengine
