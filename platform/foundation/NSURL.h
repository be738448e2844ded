#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A URL, parsed as RFC 3986 says, possibly relative to a base URL. A plain value.
//
// URLWithString refuses (nullopt) text with characters a URL may not hold (spaces,
// quotes, angle brackets, non-ASCII...), a "%" not followed by two hex digits, a
// second "#", or a port that is not a number: callers escape first.
// Component accessors answer for the absolute URL (the reference resolved against
// its base). path() is percent-decoded; query() and fragment() are as written.
// Copies share one immutable representation: a copy costs a reference count, not
// the URL's strings (requests, responses and caches copy URLs freely).
class NSURL {
public:
    NSURL(const NSURL&) = default;
    NSURL& operator=(const NSURL&) = default;  // no move: a moved-from URL stays whole

    static std::optional<NSURL> URLWithString(std::string_view text);
    static std::optional<NSURL> URLWithString(std::string_view text, const NSURL& relativeTo);
    // A file URL for an absolute path; escapes what the path needs.
    static NSURL fileURLWithPath(std::string_view path, bool isDirectory = false);

    std::string absoluteString() const;
    const std::string& relativeString() const { return rep_->relative; }
    const NSURL* baseURL() const { return rep_->base.get(); }
    NSURL absoluteURL() const;

    const std::string& scheme() const { return abs().scheme; }
    // Host without IPv6 brackets; empty when there is none.
    std::string host() const;
    std::optional<int> port() const { return abs().port; }
    std::string user() const;
    std::string password() const;
    // Percent-decoded path without a trailing "/" (except the root "/").
    std::string path() const;
    // The path as written, escapes kept, trailing "/" kept.
    const std::string& percentEncodedPath() const { return abs().path; }
    const std::optional<std::string>& query() const { return abs().query; }
    const std::optional<std::string>& fragment() const { return abs().fragment; }
    bool hasDirectoryPath() const { return !abs().path.empty() && abs().path.back() == '/'; }

    std::vector<std::string> pathComponents() const;
    std::string lastPathComponent() const;
    // Extension of the last path component, without the dot; empty when none.
    std::string pathExtension() const;

    bool isFileURL() const { return abs().scheme == "file"; }

    NSURL URLByAppendingPathComponent(std::string_view component, bool isDirectory = false) const;
    NSURL URLByDeletingLastPathComponent() const;
    NSURL URLByAppendingPathExtension(std::string_view extension) const;

    bool operator==(const NSURL& other) const { return absoluteString() == other.absoluteString(); }

private:
    struct Parts {
        std::string scheme;
        bool hasAuthority = false;
        std::string userInfo;  // raw, may be empty
        bool hasUserInfo = false;
        std::string host;  // raw, IPv6 brackets kept
        std::optional<int> port;
        std::string portText;  // as written (may be empty after ':')
        bool hasPortColon = false;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
        std::string compose() const;
        std::string authority() const;
    };
    // What a URL holds: the reference as written, its base, and the absolute URL's parts.
    struct Rep {
        std::string relative;
        std::shared_ptr<const NSURL> base;
        Parts abs;
    };
    static std::optional<Parts> parse(std::string_view text);
    static Parts resolve(const Parts& base, const Parts& ref);

    explicit NSURL(Rep rep) : rep_(std::make_shared<const Rep>(std::move(rep))) {}
    // The absolute URL without a base, its text composed from parts.
    static NSURL fromParts(Parts parts);
    const Parts& abs() const { return rep_->abs; }

    std::shared_ptr<const Rep> rep_;  // never null
};

// Percent escaping with the rules of the platform's CFURL functions.
class CFURL {
public:
    // Escapes every character that RFC 2396 does not allow in a URL (anything but
    // letters, digits, "-_.!~*'()" and ";/?:@&=+$,") and every character listed in
    // legalToEscape, except those listed in leaveUnescaped. Each escaped character
    // becomes "%XX" per UTF-8 byte.
    static std::string createStringByAddingPercentEscapes(std::string_view text,
                                                          std::string_view leaveUnescaped,
                                                          std::string_view legalToEscape);
    // Decodes every escape except those of characters in leaveEscaped; nullopt when
    // an escape is malformed or the bytes are not UTF-8.
    static std::optional<std::string> createStringByReplacingPercentEscapes(
        std::string_view text, std::string_view leaveEscaped);
};
