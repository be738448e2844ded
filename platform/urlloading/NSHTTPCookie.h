#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/urlloading/HTTPHeaderFields.h"

// Property keys of a cookie, spelt as the platform spells them.
inline constexpr const char* NSHTTPCookieName = "Name";
inline constexpr const char* NSHTTPCookieValue = "Value";
inline constexpr const char* NSHTTPCookieOriginURL = "OriginURL";
inline constexpr const char* NSHTTPCookieVersion = "Version";
inline constexpr const char* NSHTTPCookieDomain = "Domain";
inline constexpr const char* NSHTTPCookiePath = "Path";
inline constexpr const char* NSHTTPCookieSecure = "Secure";
inline constexpr const char* NSHTTPCookieExpires = "Expires";
inline constexpr const char* NSHTTPCookieComment = "Comment";
inline constexpr const char* NSHTTPCookieCommentURL = "CommentURL";
inline constexpr const char* NSHTTPCookieDiscard = "Discard";
inline constexpr const char* NSHTTPCookieMaximumAge = "Max-Age";
inline constexpr const char* NSHTTPCookiePort = "Port";
inline constexpr const char* NSHTTPCookieSameSitePolicy = "SameSite";
// Not a public constant of the platform, but the key its cookies use for the flag.
inline constexpr const char* NSHTTPCookieHTTPOnly = "HttpOnly";

// One HTTP cookie. Immutable; shared as shared_ptr<const NSHTTPCookie>.
//
// Archivable: a keyed archive holds the cookie as its properties() under
// "properties" (class name "NSHTTPCookie"), so a saved login survives a restart:
//     auto data = NSKeyedArchiver::archivedDataWithRootObject(cookies);
//     auto back = NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<NSHTTPCookie>(*data);
// An archived cookie that no longer makes a valid cookie decodes to nil.
//
// The domain tells the two kinds apart as the platform does: ".example.com" (with
// the dot) is sent to example.com and every host below it; "example.com" (host-only,
// from a Set-Cookie without Domain) only to that very host.
class NSHTTPCookie final : public NSCoding {
public:
    // A cookie from its properties (the keys above). Needs a name, a value (may be
    // empty) and a domain or an origin URL; the path defaults to "/". Expires takes a
    // date value or a cookie-date text; Max-Age (seconds from now, as text or number)
    // wins over Expires. nullptr when a needed property is missing or malformed (a
    // name or value holding ';', a line break or a control character).
    static std::shared_ptr<const NSHTTPCookie> cookieWithProperties(const Value& properties);

    // The cookies of a reply's "Set-Cookie" fields (several set-cookie lines may be
    // joined by "," as the platform's header dictionaries join them). Cookies whose
    // Domain does not cover the URL's host are left out; so are lines that do not
    // parse. At most kMaxCookiesPerResponse are taken.
    static std::vector<std::shared_ptr<const NSHTTPCookie>> cookiesWithResponseHeaderFields(
        const HTTPHeaderFields& headerFields, const NSURL& url);
    // The same for single set-cookie lines as they came off the wire.
    static std::vector<std::shared_ptr<const NSHTTPCookie>> cookiesWithSetCookieLines(
        const std::vector<std::string>& lines, const NSURL& url);
    // {"Cookie": "a=1; b=2"} for the cookies in order; no fields for no cookies.
    static HTTPHeaderFields requestHeaderFieldsWithCookies(
        const std::vector<std::shared_ptr<const NSHTTPCookie>>& cookies);

    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }
    const std::string& domain() const { return domain_; }
    const std::string& path() const { return path_; }
    // nullopt for a cookie that lives until the end of the session.
    const std::optional<NSDate>& expiresDate() const { return expires_; }
    bool isSessionOnly() const { return !expires_ || discard_; }
    bool isSecure() const { return secure_; }
    bool isHTTPOnly() const { return httpOnly_; }
    int64_t version() const { return version_; }
    const std::string& comment() const { return comment_; }
    const std::optional<NSURL>& commentURL() const { return commentURL_; }
    const std::vector<int>& portList() const { return ports_; }
    const std::string& sameSitePolicy() const { return sameSite_; }
    // When the cookie was made (kit clock): older cookies go first among equal paths.
    NSDate creationDate() const { return created_; }

    // The properties the cookie was made from, normalised (a domain cookie's Domain
    // with its dot, Expires as a date, flags as "TRUE"); cookieWithProperties of
    // them gives an equal cookie. This is the cookie's archived form.
    Value properties() const;

    // Whether the cookie is sent to the URL now: domain, path, scheme (secure cookies
    // only over https) and expiry, checked as RFC 6265 says.
    bool matchesURL(const NSURL& url, NSTimeInterval now) const;
    bool isExpired(NSTimeInterval now) const {
        return expires_ && expires_->timeIntervalSince1970 <= now;
    }

    // The same cookie for the storage: name, domain (without case) and path.
    bool sameIdentity(const NSHTTPCookie& other) const;
    // Same identity and same value, expiry and flags.
    bool operator==(const NSHTTPCookie& other) const;

    // Bounds on outside input: a longer name plus value is refused, and a reply
    // gives no more cookies than this.
    static constexpr size_t kMaxNameAndValueBytes = 4096;
    static constexpr size_t kMaxCookiesPerResponse = 50;

    std::string classForKeyedArchiver() const override { return "NSHTTPCookie"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    // Only for the unarchiver, on a cookie it has just made.
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

    // Reads a cookie date (RFC 6265 5.1.1: the formats servers really send);
    // nullopt when the text names no date.
    static std::optional<NSDate> parseCookieDate(std::string_view text);

private:
    NSHTTPCookie() = default;
    static const bool kArchiveClassRegistered;
    bool fillFromProperties(const Value& properties);
    static std::shared_ptr<const NSHTTPCookie> parseSetCookie(std::string_view line,
                                                              const NSURL& url, NSTimeInterval now);

    std::string name_, value_, domain_, path_ = "/";
    std::optional<NSDate> expires_;
    bool discard_ = false;
    bool secure_ = false;
    bool httpOnly_ = false;
    int64_t version_ = 0;
    std::string comment_;
    std::optional<NSURL> commentURL_;
    std::vector<int> ports_;
    std::string sameSite_;
    std::optional<NSURL> originURL_;
    NSDate created_;
};
