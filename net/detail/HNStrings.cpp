/*
 * Helpers for text and URLs: a lookup in the main bundle's string table that falls back to the key
 * without a bundle, a small placeholder formatter, and a step that ends a URL's path with a slash.
 */
#include "net/detail/HNStrings.h"

#include <array>

#include "platform/foundation/NSBundle.h"

namespace hn::detail {

std::string localizedString(std::string_view key) {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return std::string(key);
    return bundle->localizedStringForKey(key, "", "HNNetworking");
}

std::string format(std::string_view format, std::initializer_list<std::string_view> arguments) {
    static constexpr std::array<std::string_view, 6> kPlaceholders = {"%@",  "%lld", "%llu",
                                                                      "%ld", "%lu",  "%d"};
    std::string out;
    out.reserve(format.size());
    auto next = arguments.begin();
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            out.push_back(format[i++]);
            continue;
        }
        if (format.substr(i, 2) == "%%") {
            out.push_back('%');
            i += 2;
            continue;
        }
        std::string_view matched;
        for (std::string_view p : kPlaceholders) {
            if (format.substr(i, p.size()) == p) {
                matched = p;
                break;
            }
        }
        // Once the arguments are used up, a placeholder stays as text: "%@ of %d" with only "3"
        // gives "3 of %d". Arguments left over are dropped.
        if (matched.empty() || next == arguments.end()) {
            out.push_back(format[i++]);
            continue;
        }
        // Arguments are ready-made text, so the kind of placeholder does not matter. Only the
        // format is scanned, so a percent sign inside an argument is not expanded.
        out.append(*next++);
        i += matched.size();
    }
    return out;
}

std::optional<NSURL> withTrailingSlash(std::optional<NSURL> url) {
    if (!url) return url;
    const std::string& path = url->percentEncodedPath();
    if (path.empty() || path.back() == '/') return url;
    std::string text = url->absoluteString();
    std::string suffix;
    if (url->query()) suffix += "?" + *url->query();
    if (url->fragment()) suffix += "#" + *url->fragment();
    // The slash belongs to the path, ahead of query and fragment. For text ending in "/a?x=1#f"
    // the suffix is 6 characters, so the result ends in "/a/?x=1#f".
    text.insert(text.size() - suffix.size(), "/");
    auto slashed = NSURL::URLWithString(text);
    return slashed ? slashed : url;
}

}  // namespace hn::detail
