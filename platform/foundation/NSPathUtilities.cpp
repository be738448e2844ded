/*
 * Answers the app's home and standard directories and does path arithmetic on strings. Both
 * directory functions and tilde expansion get the home from homeFolder(), which also creates its
 * standard subfolders. The other path functions work on text alone and never look at the disk.
 * Where they trim trailing slashes they stop at one character, so the root "/" survives.
 */
#include "platform/foundation/NSPathUtilities.h"

#include <filesystem>
#include <mutex>

#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"

namespace {

// The home of the current generation; created with its standard folders once.
std::string homeFolder() {
    static std::mutex lock;
    static uint64_t madeIn = 0;
    static std::string made;
    const uint64_t generation = DeviceFolder::generation();
    const std::string home =
        DeviceFolder::appContainerPath(NSBundle::mainBundle()->bundleIdentifier());
    std::lock_guard guard(lock);
    // Folders are made again when the generation or the home path changes; otherwise the
    // remembered pair spares the disk work. The lock covers the creation too, so a second caller
    // returns only after the first has finished it.
    if (madeIn != generation || made != home) {
        // With an error_code, create_directories reports failure without throwing, and the path is
        // answered either way.
        std::error_code ec;
        for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"})
            std::filesystem::create_directories(home + "/" + sub, ec);
        madeIn = generation;
        made = home;
    }
    return home;
}

}  // namespace

std::string NSHomeDirectory() { return homeFolder(); }

std::string NSTemporaryDirectory() { return homeFolder() + "/tmp/"; }

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask,
                                                             bool expandTilde) {
    // Only the user domain has directories here. A mask combining it with others still gives a
    // single path.
    if (!(domainMask & NSUserDomainMask)) return {};
    // Unexpanded, the document directory comes out as "~/Documents", and no folder is created for
    // it.
    const std::string home = expandTilde ? NSHomeDirectory() : "~";
    switch (directory) {
        case NSApplicationDirectory:
            return {home + "/Applications"};
        case NSLibraryDirectory:
            return {home + "/Library"};
        case NSUserDirectory:
            return {stringByDeletingLastPathComponent(NSHomeDirectory())};
        case NSDocumentationDirectory:
            return {home + "/Library/Documentation"};
        case NSDocumentDirectory:
            return {home + "/Documents"};
        case NSCachesDirectory:
            return {home + "/Library/Caches"};
        case NSApplicationSupportDirectory:
            return {home + "/Library/Application Support"};
    }
    // Any other directory value gives an empty list, so callers must check before taking the first
    // element.
    return {};
}

// Exactly one slash joins the two: "/a/" and "/b/" give "/a/b", and "/" and "b" give "/b". An
// empty path stays relative, so "" and "b" give "b".
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component) {
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    std::string out(path);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (component.empty()) return out;
    if (!out.empty() && out.back() != '/') out += '/';
    out += component;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// "/a/b/" gives "b", "//" gives "/" and an empty path gives an empty string.
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string stringByDeletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    // The cut can leave slashes behind: "/a//b" is cut to "/a/", then trimmed to "/a".
    std::string_view head = path.substr(0, slash);
    while (head.size() > 1 && head.back() == '/') head.remove_suffix(1);
    return std::string(head);
}

std::string pathExtension(std::string_view path) {
    const std::string last = lastPathComponent(path);
    const size_t dot = last.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".profile" gives "", while "a.tar.gz"
    // gives "gz". Dots in parent folders don't count, as only the last component is searched.
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

std::string stringByDeletingPathExtension(std::string_view path) {
    std::string trimmed(path);
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::string ext = pathExtension(trimmed);
    if (ext.empty()) return trimmed;
    // The extra 1 is the dot: "/a/b.txt" has 8 characters, and 8 - 3 - 1 keeps "/a/b". A name such
    // as "a." has an empty extension and keeps its dot.
    return trimmed.substr(0, trimmed.size() - ext.size() - 1);
}

std::string stringByAppendingPathExtension(std::string_view path, std::string_view extension) {
    std::string out(path);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out + "." + std::string(extension);
}

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> parts;
    if (!path.empty() && path.front() == '/') parts.push_back("/");
    size_t i = 0;
    while (i < path.size()) {
        const size_t slash = path.find('/', i);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        // Empty pieces between doubled or trailing slashes are dropped: "/a//b/" gives "/", "a",
        // "b".
        if (end > i) parts.emplace_back(path.substr(i, end - i));
        if (slash == std::string_view::npos) break;
        i = slash + 1;
    }
    return parts;
}

std::string stringByStandardizingPath(std::string_view path) {
    std::string expanded(path);
    // Only a bare "~" or "~/" is expanded; "~name" stays an ordinary component.
    if (expanded == "~" || expanded.starts_with("~/"))
        expanded = NSHomeDirectory() + expanded.substr(1);
    const bool absolute = !expanded.empty() && expanded.front() == '/';
    std::vector<std::string> kept;
    for (const std::string& part : pathComponents(expanded)) {
        if (part == "/" || part == ".") continue;
        // A ".." cancels the component before it, but not another "..". So "a/../../b" drops "a",
        // keeps the second ".." and gives "../b".
        if (part == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        if (part == ".." && absolute) continue;  // above the root is the root
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
    // A relative path that cancels out, such as "a/..", becomes "."; only an empty input gives an
    // empty result.
    return out.empty() && !path.empty() ? "." : out;
}
