/*
 * Parses URL text into parts, resolves references against a base, and builds new URLs by editing a
 * copy of the parts and composing them again. Parsing checks every character first and gives
 * nullopt for a bad one. A URL made from absolute text keeps that text as given, while one made
 * against a base keeps the short text, the base and the resolved parts. The stored parts stay
 * percent-escaped, and accessors such as host() and path() decode on the way out. The CFURL
 * functions at the end escape and unescape text without parsing it as a URL.
 */
#include "platform/foundation/NSURL.h"

#include <algorithm>
#include <charconv>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters a URL may hold literally: unreserved, gen-delims and sub-delims.
bool isURLChar(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case ':':
        case '/':
        case '?':
        case '#':
        case '[':
        case ']':
        case '@':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

bool isValidScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string in(input);
    std::string out;
    // Each turn drops a dot segment or moves one segment to out. For "/a/b/../c", out grows to
    // "/a/b", "/../c" becomes "/c" and cuts out back to "/a", and the result is "/a/c".
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) {
            in.erase(0, 3);
        } else if (in.rfind("./", 0) == 0) {
            in.erase(0, 2);
        } else if (in.rfind("/./", 0) == 0) {
            // Removes two of the three characters, because the second slash begins the next
            // segment.
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            const size_t slash = out.rfind('/');
            // Takes the last segment off together with its slash. With out already empty this does
            // nothing, so "/../x" gives "/x" and cannot climb above the root.
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // A leading slash travels with its segment, so the search for the next one starts
            // after it.
            const size_t start = in[0] == '/' ? 1 : 0;
            const size_t next = in.find('/', start);
            const size_t n = next == std::string::npos ? in.size() : next;
            out.append(in, 0, n);
            in.erase(0, n);
        }
    }
    return out;
}

std::string lowercaseASCII(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string decodeOrRaw(std::string_view s) {
    auto decoded = NSString::stringByRemovingPercentEncoding(s);
    // When decoding gives no result, the caller gets the escaped text unchanged.
    return decoded ? *decoded : std::string(s);
}

}  // namespace

std::string NSURL::Parts::authority() const {
    std::string a;
    // The flags, not empty strings, decide whether "@" and ":" are written, so an empty user info
    // or port survives a round trip: "@h:" comes back as "@h:".
    if (hasUserInfo) a += userInfo + "@";
    a += host;
    if (hasPortColon) a += ":" + portText;
    return a;
}

// RFC 3986, 5.3.
std::string NSURL::Parts::compose() const {
    std::string out;
    if (!scheme.empty()) out += scheme + ":";
    if (hasAuthority) out += "//" + authority();
    // A path that would read back as something else gets a dot segment in front (it
    // resolves away): "//x" without an authority would read as the host x, and "a:b"
    // without a scheme as the scheme a. Resolving dot segments can leave either.
    if (!hasAuthority && path.starts_with("//")) {
        out += "/.";
    } else if (scheme.empty() && !hasAuthority && path.find(':') < path.find('/')) {
        out += "./";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<NSURL::Parts> NSURL::parse(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape needs two hex digits after it, so text ending in "%4" is refused.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return std::nullopt;
        } else if (!isURLChar(c)) {
            return std::nullopt;
        }
    }
    Parts p;
    std::string_view rest = text;
    // Scheme: up to the first ':' when it comes before any '/', '?', '#'.
    const size_t colon = rest.find(':');
    const size_t delim = rest.find_first_of("/?#");
    // A colon after a slash, as in "a/b:c", starts no scheme. An unusable scheme is no error
    // either: "1a:b" is kept whole as a path.
    if (colon != std::string_view::npos && (delim == std::string_view::npos || colon < delim) &&
        isValidScheme(rest.substr(0, colon))) {
        p.scheme = lowercaseASCII(std::string(rest.substr(0, colon)));
        rest.remove_prefix(colon + 1);
    }
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
        p.fragment = std::string(rest.substr(hash + 1));
        // The fragment starts at the first '#', so a second one, as in "a#b#c", makes the text
        // invalid.
        if (p.fragment->find('#') != std::string::npos) return std::nullopt;
        rest = rest.substr(0, hash);
    }
    if (const size_t q = rest.find('?'); q != std::string_view::npos) {
        p.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.rfind("//", 0) == 0) {
        p.hasAuthority = true;
        rest.remove_prefix(2);
        const size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // The last '@' ends the user info: "a@b@h" gives user info "a@b" and host "h".
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
            p.hasUserInfo = true;
            p.userInfo = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        size_t portColon = std::string_view::npos;
        // A bracketed host contains colons itself, so the port colon is accepted only right after
        // the bracket. In "[::1]:80" the bracket closes at index 4, the colon is at 5, and the
        // host keeps its brackets.
        if (!authority.empty() && authority[0] == '[') {
            const size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            if (close + 1 < authority.size()) {
                if (authority[close + 1] != ':') return std::nullopt;
                portColon = close + 1;
            }
        } else {
            portColon = authority.find(':');
            if (authority.find_first_of("[]") != std::string_view::npos) return std::nullopt;
        }
        if (portColon != std::string_view::npos) {
            p.hasPortColon = true;
            p.portText = std::string(authority.substr(portColon + 1));
            authority = authority.substr(0, portColon);
            // A colon with nothing after it is accepted; hasPortColon records it and port is left
            // unassigned.
            if (!p.portText.empty()) {
                int port = 0;
                auto [ptr, ec] =
                    std::from_chars(p.portText.data(), p.portText.data() + p.portText.size(), port);
                // Each test catches a different input: ec an empty number or int overflow, ptr
                // trailing characters as in "80x" or "80:90", and the range -1 or 70000.
                if (ec != std::errc() || ptr != p.portText.data() + p.portText.size() || port < 0 ||
                    port > 65535)
                    return std::nullopt;
                p.port = port;
            }
        }
        p.host = std::string(authority);
    }
    p.path = std::string(rest);
    return p;
}

// RFC 3986, 5.2.2 (strict: a reference with a scheme is never merged).
NSURL::Parts NSURL::resolve(const Parts& base, const Parts& ref) {
    Parts t;
    if (!ref.scheme.empty()) {
        t = ref;
        t.path = removeDotSegments(ref.path);
        return t;
    }
    if (ref.hasAuthority) {
        t = ref;
        t.path = removeDotSegments(ref.path);
    } else {
        if (ref.path.empty()) {
            t = base;
            t.query = ref.query ? ref.query : base.query;
        } else {
            t = base;
            if (ref.path[0] == '/') {
                t.path = removeDotSegments(ref.path);
            } else {
                // Merge, 5.2.3.
                std::string merged;
                if (base.hasAuthority && base.path.empty()) {
                    merged = "/" + ref.path;
                } else {
                    // Whatever follows the base's last slash is replaced: base path "/a/b" with
                    // reference "c" merges to "/a/c".
                    const size_t slash = base.path.rfind('/');
                    merged = (slash == std::string::npos ? std::string()
                                                         : base.path.substr(0, slash + 1)) +
                             ref.path;
                }
                t.path = removeDotSegments(merged);
            }
            t.query = ref.query;
        }
    }
    t.scheme = base.scheme;
    // The base's fragment is never inherited, even when the reference is empty.
    t.fragment = ref.fragment;
    return t;
}

std::optional<NSURL> NSURL::URLWithString(std::string_view text) {
    auto parts = parse(text);
    if (!parts) return std::nullopt;
    return NSURL(Rep{std::string(text), nullptr, std::move(*parts)});
}

std::optional<NSURL> NSURL::URLWithString(std::string_view text, const NSURL& relativeTo) {
    auto parts = parse(text);
    if (!parts) return std::nullopt;
    if (!parts->scheme.empty())  // already absolute: the base plays no part
        return NSURL(Rep{std::string(text), nullptr, std::move(*parts)});
    // The base is made absolute before it is stored, so a URL built on a relative URL does not
    // depend on a chain of bases.
    auto base = std::make_shared<const NSURL>(relativeTo.absoluteURL());
    Parts resolved = resolve(base->abs(), *parts);
    return NSURL(Rep{std::string(text), std::move(base), std::move(resolved)});
}

NSURL NSURL::fromParts(Parts parts) {
    // Composed before the parts are moved into the Rep; the other order would read moved-from
    // strings.
    std::string text = parts.compose();
    return NSURL(Rep{std::move(text), nullptr, std::move(parts)});
}

NSURL NSURL::fileURLWithPath(std::string_view path, bool isDirectory) {
    static const NSCharacterSet kAllowed = NSCharacterSet::URLPathAllowedCharacterSet();
    std::string p(path);
    if (p.empty() || p[0] != '/') p.insert(0, "/");
    if (isDirectory && p.back() != '/') p.push_back('/');
    Parts parts;
    parts.scheme = "file";
    parts.hasAuthority = true;
    parts.path = NSString::stringByAddingPercentEncodingWithAllowedCharacters(p, kAllowed);
    return fromParts(std::move(parts));
}

std::string NSURL::absoluteString() const { return rep_->base ? abs().compose() : rep_->relative; }

NSURL NSURL::absoluteURL() const {
    if (!rep_->base) return *this;
    return fromParts(abs());
}

std::string NSURL::host() const {
    std::string_view h = abs().host;
    // Brackets only delimit the host inside a URL, so "[::1]" is returned as "::1".
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    return decodeOrRaw(h);
}

std::string NSURL::user() const {
    const size_t colon = abs().userInfo.find(':');
    // Splits before decoding, so an escaped colon (%3A) stays part of the user name. With no
    // colon, substr takes the whole user info.
    return decodeOrRaw(std::string_view(abs().userInfo).substr(0, colon));
}

std::string NSURL::password() const {
    const size_t colon = abs().userInfo.find(':');
    if (colon == std::string::npos) return {};
    return decodeOrRaw(std::string_view(abs().userInfo).substr(colon + 1));
}

std::string NSURL::path() const {
    std::string p = decodeOrRaw(abs().path);
    // One trailing slash is dropped, so "/a/" reads as "/a"; the size test keeps the root "/".
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::vector<std::string> NSURL::pathComponents() const {
    std::vector<std::string> out;
    const std::string p = path();
    if (p.empty()) return out;
    // The root counts as a component: "/a/b" gives "/", "a", "b". Empty pieces from doubled
    // slashes are skipped.
    if (p[0] == '/') out.emplace_back("/");
    for (auto& part : NSString::componentsSeparatedByString(p, "/"))
        if (!part.empty()) out.push_back(std::move(part));
    return out;
}

std::string NSURL::lastPathComponent() const {
    auto parts = pathComponents();
    return parts.empty() ? std::string() : parts.back();
}

std::string NSURL::pathExtension() const {
    const std::string last = lastPathComponent();
    const size_t dot = last.rfind('.');
    // A leading dot marks no extension and neither does a final one: ".profile" and "a." give an
    // empty string, "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return {};
    return last.substr(dot + 1);
}

NSURL NSURL::URLByAppendingPathComponent(std::string_view component, bool isDirectory) const {
    static const NSCharacterSet kAllowed = NSCharacterSet::URLPathAllowedCharacterSet();
    Parts parts = abs();
    std::string& p = parts.path;
    if (p.empty() || p.back() != '/') p.push_back('/');
    p += NSString::stringByAddingPercentEncodingWithAllowedCharacters(component, kAllowed);
    if (isDirectory && p.back() != '/') p.push_back('/');
    return fromParts(std::move(parts));
}

NSURL NSURL::URLByDeletingLastPathComponent() const {
    Parts parts = abs();
    std::string& p = parts.path;
    // The trailing slash goes first, so that "/a/b/" loses "b" and becomes "/a/". The root stays
    // "/".
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    p = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    return fromParts(std::move(parts));
}

NSURL NSURL::URLByAppendingPathExtension(std::string_view extension) const {
    Parts parts = abs();
    std::string& p = parts.path;
    // The extension belongs before a directory's trailing slash: "/a/" with "txt" becomes
    // "/a.txt/".
    const bool dir = p.size() > 1 && p.back() == '/';
    if (dir) p.pop_back();
    p += "." + std::string(extension);
    if (dir) p.push_back('/');
    return fromParts(std::move(parts));
}

// CFURL

std::string CFURL::createStringByAddingPercentEscapes(std::string_view text,
                                                      std::string_view leaveUnescaped,
                                                      std::string_view legalToEscape) {
    NSCharacterSet keep = NSCharacterSet::characterSetWithCharactersInString(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'();/?:@&=+$,");
    // Removal comes before addition, so a character named in both arguments stays literal. '%' is
    // not in the starting set, so "%20" becomes "%2520" unless leaveUnescaped contains '%'.
    keep.removeCharactersInString(legalToEscape);
    keep.addCharactersInString(leaveUnescaped);
    return NSString::stringByAddingPercentEncodingWithAllowedCharacters(text, keep);
}

std::optional<std::string> CFURL::createStringByReplacingPercentEscapes(
    std::string_view text, std::string_view leaveEscaped) {
    const NSCharacterSet leave = NSCharacterSet::characterSetWithCharactersInString(leaveEscaped);
    auto hex = [](char c) -> int {
        if (isDigit(c)) return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A cut-off or non-hex escape fails the whole call; no partial text is returned.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hex(text[i + 1]);
        const int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        const char c = static_cast<char>(hi * 16 + lo);
        // Only ASCII bytes are compared with the set. A higher byte, such as %E4 (14 * 16 + 4 =
        // 228), is part of a multi-byte character and means nothing alone.
        if (static_cast<unsigned char>(c) < 128 &&
            leave.characterIsMember(static_cast<char32_t>(c))) {
            // Copies the escape as written, keeping the case of its hex digits.
            out.append(text.substr(i, 3));
        } else {
            out.push_back(c);
        }
        i += 2;
    }
    // Checked at the end because one character's bytes can come from several escapes.
    if (!NSString::isValidUTF8(out)) return std::nullopt;
    return out;
}
