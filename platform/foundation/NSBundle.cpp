/*
 * Serves files, Info.plist entries and localized strings out of a resource folder. Each call of
 * mainBundle() works out the main folder again and replaces the shared instance when that folder
 * or the DeviceFolder generation differs from what it was made with. An instance reads Info.plist
 * while it is built, whereas string tables are read on first demand and kept in tables_ under
 * tablesLock_. A table's bytes are decoded to text, and the way the text starts decides between
 * the property-list reader and StringsParser.
 */
#include "platform/foundation/NSBundle.h"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/SourceTree.h"

namespace {

// Guards mainOverride(). Both statics sit inside functions, so they are made at first use and work
// even when another file's static initializer sets the path.
std::mutex& mainLock() {
    static std::mutex m;
    return m;
}
std::string& mainOverride() {
    static std::string p;
    return p;
}

std::string mainBundlePath() {
    {
        std::lock_guard guard(mainLock());
        // The path is copied out while the lock is held, so a later setMainBundlePath() cannot
        // change the string a caller is reading.
        if (!mainOverride().empty()) return mainOverride();
    }
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("VESK_RESOURCES_DIR"); dir && *dir) return dir;
    return SourceTree::path("resources");
}

bool exists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links: a link to nothing does not exist, and a folder counts as
    // existing.
    return ::stat(path.c_str(), &st) == 0;
}

// The platform's strings-file form: ("key" [= "value"] ;)* with quoted or bare
// words, /* */ and // comments, and the escapes \n \t \r \" \\ \' \a \b \f \v,
// \Uxxxx (UTF-16 units, so pairs make one character) and \ooo (octal).
class StringsParser {
public:
    explicit StringsParser(std::string_view text) : s_(text) {}

    // The end of the text is accepted only where a new entry could start. A missing semicolon, an
    // unclosed comment or an unclosed quote fails the whole table; entries read before it are not
    // returned.
    std::optional<Value::Dictionary> parse() {
        Value::Dictionary table;
        for (;;) {
            if (!skipSpace()) return std::nullopt;
            if (i_ >= s_.size()) return table;
            auto key = word();
            if (!key || !skipSpace()) return std::nullopt;
            // A key without "=" stands for itself: "OK"; gives the key OK the value OK.
            std::string value = *key;
            if (i_ < s_.size() && s_[i_] == '=') {
                ++i_;
                if (!skipSpace()) return std::nullopt;
                auto v = word();
                if (!v || !skipSpace()) return std::nullopt;
                value = std::move(*v);
            }
            if (i_ >= s_.size() || s_[i_] != ';') return std::nullopt;
            ++i_;
            table.set(std::move(*key), Value(std::move(value)));
        }
    }

private:
    // False only for a block comment that is not closed; a line comment may run to the end of the
    // text.
    bool skipSpace() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++i_;
            } else if (s_.substr(i_).starts_with("//")) {
                const size_t end = s_.find('\n', i_);
                i_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else if (s_.substr(i_).starts_with("/*")) {
                const size_t end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) return false;
                i_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Slashes are allowed, and comments are looked for only between words, so a bare a//b is one
    // word.
    static bool bare(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    // Reads one word and leaves i_ just after it. An empty quoted word is valid; an empty bare one
    // is not, which is how stray punctuation is refused.
    std::optional<std::string> word() {
        if (i_ >= s_.size()) return std::nullopt;
        if (s_[i_] != '"') {
            const size_t start = i_;
            while (i_ < s_.size() && bare(s_[i_])) ++i_;
            if (i_ == start) return std::nullopt;
            return std::string(s_.substr(start, i_ - start));
        }
        ++i_;
        std::string out;
        std::u16string units;  // \U escapes waiting to be joined into characters
        // Runs before anything but another \U escape is added. This keeps the output in order and
        // lets a pair such as \UD83D\UDE00 reach fromUTF16 whole; converted one by one, each half
        // would be a lone surrogate.
        auto flush = [&] {
            out += NSString::fromUTF16(units);
            units.clear();
        };
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') {
                flush();
                return out;
            }
            if (c != '\\') {
                flush();
                // UTF-8 sequences pass through byte by byte, as none of their bytes can equal a
                // quote or a backslash.
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            const char e = s_[i_++];
            if (e == 'U' || e == 'u') {
                unsigned v = 0;
                int digits = 0;
                // Takes up to four hex digits and stops at the first other character: \U41 before
                // a space gives 0x41, "A".
                for (; digits < 4 && i_ < s_.size(); ++digits, ++i_) {
                    const char h = s_[i_];
                    const int d = h >= '0' && h <= '9'   ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                    if (d < 0) break;
                    v = v * 16 + static_cast<unsigned>(d);
                }
                if (digits == 0) return std::nullopt;
                units.push_back(static_cast<char16_t>(v));
                continue;
            }
            flush();
            if (e >= '0' && e <= '7') {
                // One to three octal digits: \101 runs through 1, 8 and 65, which is "A". Three
                // digits can reach 511, so the mask keeps the low eight bits, used as a code point
                // and not as a raw byte.
                unsigned v = static_cast<unsigned>(e - '0');
                for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
                    v = v * 8 + static_cast<unsigned>(s_[i_++] - '0');
                out += NSString::fromCodePoint(v & 0xFF);
                continue;
            }
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                default:
                    out += e;
                    break;  // \" \\ \' and anything else stand for themselves
            }
        }
        return std::nullopt;
    }

    std::string_view s_;
    size_t i_ = 0;
};

std::string textOfStringsFile(const Data& data) {
    const uint8_t* b = data.bytes();
    const size_t n = data.length();
    // A byte-order mark selects UTF-16 and its byte order; text without one is taken as UTF-8.
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        std::u16string units;
        // An odd last byte is ignored: five bytes, mark included, give one unit.
        for (size_t i = 2; i + 1 < n; i += 2)
            units.push_back(
                static_cast<char16_t>(little ? b[i] | (b[i + 1] << 8) : (b[i] << 8) | b[i + 1]));
        return NSString::fromUTF16(units);
    }
    std::string text = data.toString();
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

Value::Dictionary parseStringsFile(const Data& data) {
    const std::string text = textOfStringsFile(data);
    // For blank text the search gives npos, which min turns into the size, so substr returns an
    // empty view instead of throwing.
    const std::string_view start =
        std::string_view(text).substr(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
    if (start.starts_with("bplist") || start.starts_with("<?xml") || start.starts_with("<plist") ||
        start.starts_with("<!DOCTYPE")) {
        // The reader gets the untouched bytes, since a binary list is not text. Entries that are
        // not strings are left out of the table.
        auto plist = NSPropertyListSerialization::propertyListWithData(data);
        Value::Dictionary table;
        if (plist && plist->isDictionary())
            for (const auto& [key, value] : plist->asDictionary())
                if (value.isString()) table.set(key, value);
        return table;
    }
    return StringsParser(text).parse().value_or(Value::Dictionary());
}

}  // namespace

// Trailing slashes go, as paths are joined with one later; a lone "/" stays.
NSBundle::NSBundle(std::string path) : path_(std::move(path)) {
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    auto data = dataWithContentsOfFile(path_ + "/Info.plist");
    auto info = data ? NSPropertyListSerialization::propertyListWithData(*data) : std::nullopt;
    info_ = info && info->isDictionary() ? *info : Value::emptyDictionary();
}

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    static std::mutex lock;
    static std::shared_ptr<NSBundle> bundle;
    static uint64_t madeIn = 0;
    const std::string path = mainBundlePath();
    const uint64_t generation = DeviceFolder::generation();
    // mainBundlePath() has released its own lock by now, so the two are not held together. One
    // thread at a time checks and replaces the bundle; holders of the earlier one keep it alive
    // through their shared_ptr.
    std::lock_guard guard(lock);
    if (!bundle || madeIn != generation || bundle->path_ != path) {
        bundle = std::make_shared<NSBundle>(path);
        madeIn = generation;
    }
    return bundle;
}

std::string NSBundle::setMainBundlePath(std::string path) {
    std::lock_guard guard(mainLock());
    // The shared bundle is left alone here; the next mainBundle() call sees the new path.
    return std::exchange(mainOverride(), std::move(path));
}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(std::string_view path) {
    struct stat st {};
    const std::string p(path);
    if (p.empty() || ::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    // Each call makes a separate bundle with its own table cache.
    return std::make_shared<NSBundle>(p);
}

std::optional<std::string> NSBundle::pathForResource(std::string_view name, std::string_view ofType,
                                                     std::string_view inDirectory) const {
    std::string file(name);
    if (!ofType.empty()) file += (ofType.front() == '.' ? "" : ".") + std::string(ofType);
    std::string relative = inDirectory.empty() ? file : std::string(inDirectory) + "/" + file;
    // The empty test must come first, as front() needs at least one character.
    if (file.empty() || relative.front() == '/') return std::nullopt;
    // Whole components are compared: "a/../b" gives "a", then ".." at index 2 and is refused,
    // while "a..b" passes.
    for (size_t i = 0; i <= relative.size();) {  // no ".." component
        const size_t slash = std::min(relative.find('/', i), relative.size());
        if (relative.substr(i, slash - i) == "..") return std::nullopt;
        i = slash + 1;
    }
    std::string full = path_ + "/" + relative;
    if (!exists(full)) return std::nullopt;
    return full;
}

Value NSBundle::objectForInfoDictionaryKey(std::string_view key) const {
    const Value* v = info_.find(key);
    return v ? *v : Value();
}

std::string NSBundle::bundleIdentifier() const { return info_["CFBundleIdentifier"].asString(); }

const Value::Dictionary& NSBundle::table(const std::string& name) const {
    // Held while the file is read, so threads asking for the same table do not both parse it.
    std::lock_guard guard(tablesLock_);
    auto it = tables_.find(name);
    if (it != tables_.end()) return it->second;
    Value::Dictionary table;
    if (name.find('/') == std::string::npos && name != "..") {
        if (auto data = dataWithContentsOfFile(path_ + "/" + name + ".strings"))
            table = parseStringsFile(*data);
    }
    // A missing table is stored as empty and not looked for again. The reference stays good after
    // the lock is released, because map entries do not move when others are added and none is
    // erased.
    return tables_.emplace(name, std::move(table)).first->second;
}

std::string NSBundle::localizedStringForKey(std::string_view key, std::string_view value,
                                            std::string_view table) const {
    const std::string name = table.empty() ? "Localizable" : std::string(table);
    // An entry whose text is empty is still found and returned empty; the fallback is for absent
    // keys.
    if (const Value* found = this->table(name).find(key)) return found->asString();
    return std::string(value.empty() ? key : value);
}
