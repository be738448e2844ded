/*
 * Turns Set-Cookie text or a property dictionary into immutable cookies, turns cookies back into a
 * dictionary or a Cookie header, and decides whether a cookie goes to a URL. Reply headers are
 * split into lines, and parseSetCookie reads each line against the URL it came from. Dictionaries
 * and archives both go through fillFromProperties. Both ways in refuse bad text and leave a
 * lower-case domain and a non-empty path, which matchesURL and sameIdentity rely on without
 * checking again. A leading dot in the domain is the only mark of a cookie that also covers
 * subdomains.
 */
#include "platform/urlloading/NSHTTPCookie.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"

namespace {

// Strips only spaces and tabs, so a line break or other control character at the edge stays in the
// text for isSafeCookieText to refuse. The result points into the caller's text and must not
// outlive it.
std::string_view cookieTrim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Changes ASCII letters only and does not depend on the locale; other bytes, such as those of
// UTF-8 text, pass through as they are.
std::string cookieLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isIPAddress(const std::string& host) {
    // Sixteen bytes hold the larger of the two results, an IPv6 address; the IPv4 form fills four.
    // The bytes are thrown away, as only the success of the parse counts.
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Control characters, ';' and line breaks would let a value smuggle another cookie
// or header into a request.
bool isSafeCookieText(std::string_view s, bool isName) {
    return std::none_of(s.begin(), s.end(), [isName](char c) {
        // Where char is signed, a UTF-8 byte of 0x80 or more would be negative and so fall under
        // the 0x20 test; the cast keeps such bytes allowed. A name also may not hold '=', which
        // would move the split between name and value.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || c == ';' || (isName && (c == '=' || c == ' ' || c == ','));
    });
}

// RFC 6265 5.1.4: the folder of the request path.
std::string defaultPath(const NSURL& url) {
    // "/a/b" gives "/a", "/a/b/" gives "/a/b", and "/a" gives "/" because its only slash is the
    // first character. The result is never empty.
    const std::string& path = url.percentEncodedPath();
    if (path.empty() || path.front() != '/') return "/";
    const size_t slash = path.rfind('/');
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Compares bytes, so both arguments must already be in lower case, and the domain must come
// without its leading dot.
bool domainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    return host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.' && !isIPAddress(host);
}

// The cookie path must not be empty, because back() is called on it.
bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath.empty()) requestPath = "/";
    if (requestPath == cookiePath) return true;
    if (requestPath.substr(0, cookiePath.size()) != cookiePath) return false;
    // A plain prefix is not enough: "/a" covers "/a/b" but not "/ab". Equal paths have returned
    // above, so here the request path is longer than its prefix and the index is in range.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// Anything but https counts as port 80; matchesURL lets only http and https get this far.
int defaultPort(const NSURL& url) { return url.scheme() == "https" ? 443 : 80; }

// Takes the whole text or nothing: " 60 " gives 60, while "60s", "+60" and an empty text give
// nullopt.
std::optional<int64_t> readInteger(std::string_view text) {
    text = cookieTrim(text);
    int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Too many digits saturate instead of failing, so a huge Max-Age still means a long life and a
    // hugely negative one still means expired. front() is valid here because this error needs at
    // least one digit.
    if (ec == std::errc::result_out_of_range) return text.front() == '-' ? INT64_MIN : INT64_MAX;
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// Expiry from a Max-Age in seconds: zero or less means "already expired".
NSDate expiryForMaxAge(int64_t seconds, NSTimeInterval now) {
    // A fixed date far in the past makes isExpired true whatever the clock says, which is how a
    // server deletes a cookie: the storage removes the old one and does not keep this one.
    if (seconds <= 0) return NSDate{-1e12};
    // The cap of 1e11 seconds, over 3000 years, also tames the INT64_MAX that readInteger returns
    // for overflowing text.
    return NSDate{now + std::min<double>(static_cast<double>(seconds), 1e11)};
}

// Days from 1970-01-01 to a date of the Gregorian calendar, worked out without the C library's
// time zone handling. The month must be 1 to 12.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, so a leap day falls last in its
    // year and does not shift the months after it.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the calendar repeats. Subtracting 399 first
    // makes the division round down for negative years too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 is 719468, and the subtraction gives day 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool isDateDelimiter(char c) {
    // The ranges leave out ':' (0x3a), so "07:28:00" stays one token, while '-' is a delimiter and
    // "06-Nov-94" falls into three.
    const auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2f) || (u >= 0x3b && u <= 0x40) ||
           (u >= 0x5b && u <= 0x60) || (u >= 0x7b && u <= 0x7e);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading digits of a token (1 to maxDigits of them) followed by non-digits only.
std::optional<int> leadingNumber(std::string_view token, size_t minDigits, size_t maxDigits) {
    size_t n = 0;
    while (n < token.size() && isDigit(token[n])) ++n;
    // The whole run of digits is counted before the limit is tested, so "2015" is refused as a
    // two-digit day instead of being cut to 20. "21st" still gives 21. With the four digits at
    // most that callers allow, the sum below cannot overflow.
    if (n < minDigits || n > maxDigits) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < n; ++i) value = value * 10 + (token[i] - '0');
    return value;
}

}  // namespace

// Gives each token to the first field that is still empty and accepts it, trying time, day, month
// and year in that order. In "Wed, 21 Oct 2015 07:28:00 GMT" the words "Wed" and "GMT" fit no
// field and are skipped, and the result is 1445412480. The zone is never read: times count as UTC.
std::optional<NSDate> NSHTTPCookie::parseCookieDate(std::string_view text) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    std::optional<int> hour, minute, second, day, month, year;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDateDelimiter(text[i])) ++i;
        size_t j = i;
        while (j < text.size() && !isDateDelimiter(text[j])) ++j;
        const std::string_view token = text.substr(i, j - i);
        i = j;
        if (token.empty()) continue;
        if (!hour) {
            // hms-time: 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT, then anything.
            int parts[3];
            size_t k = 0, p = 0;
            for (; p < 3; ++p) {
                const size_t start = k;
                parts[p] = 0;
                // Stops after two digits; in the first two parts a third digit then fails the ':'
                // test, so "2015" is not taken for a time.
                while (k < token.size() && isDigit(token[k]) && k - start < 2)
                    parts[p] = parts[p] * 10 + (token[k++] - '0');
                if (k == start) break;
                if (p < 2) {
                    if (k >= token.size() || token[k] != ':') break;
                    ++k;
                }
            }
            // p reaches 3 only if no part broke out of the loop. A token that fails, such as "21",
            // goes on to the fields below.
            if (p == 3) {
                hour = parts[0];
                minute = parts[1];
                second = parts[2];
                continue;
            }
        }
        // Day is tried before year, so in "06-Nov-94" the 06 becomes the day and 94, finding the
        // day taken, becomes the year.
        if (!day) {
            if (auto n = leadingNumber(token, 1, 2)) {
                day = n;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            // Three letters are enough, so "October" and "OCT" both give month 10.
            const std::string prefix = cookieLower(token.substr(0, 3));
            auto it = std::find(std::begin(kMonths), std::end(kMonths), prefix);
            if (it != std::end(kMonths)) {
                month = static_cast<int>(it - std::begin(kMonths)) + 1;
                continue;
            }
        }
        if (!year) {
            if (auto n = leadingNumber(token, 2, 4)) {
                year = n;
                continue;
            }
        }
    }
    // Minute and second need no test of their own, since they are set together with the hour.
    if (!hour || !day || !month || !year) return std::nullopt;
    // Two-digit years: 94 becomes 1994 and 15 becomes 2015. The first step yields at least 1970,
    // so the second cannot change the same year again. A three-digit year such as 150 stays as it
    // is and fails the 1601 limit below.
    if (*year >= 70 && *year <= 99) *year += 1900;
    if (*year >= 0 && *year <= 69) *year += 2000;
    if (*day < 1 || *day > 31 || *year < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const int64_t days =
        daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    return NSDate{static_cast<double>(days * 86400 + *hour * 3600 + *minute * 60 + *second)};
}

std::shared_ptr<const NSHTTPCookie> NSHTTPCookie::cookieWithProperties(const Value& properties) {
    // The constructor is private, which std::make_shared could not reach. The object is still
    // mutable here and becomes const on return.
    auto cookie = std::shared_ptr<NSHTTPCookie>(new NSHTTPCookie());
    if (!cookie->fillFromProperties(properties)) return nullptr;
    return cookie;
}

// Must run on a freshly made object: it appends to ports_, tests whether expires_ is still empty,
// and leaves the default path in place. On false the object may be half filled, and the callers
// drop it.
bool NSHTTPCookie::fillFromProperties(const Value& properties) {
    if (!properties.isDictionary()) return false;
    const Value* name = properties.find(NSHTTPCookieName);
    const Value* value = properties.find(NSHTTPCookieValue);
    if (!name || !value || !name->isString() || (!value->isString() && !value->isNumber()))
        return false;
    NSHTTPCookie* cookie = this;
    // The name is trimmed, but the value is kept exactly as given, unlike in parseSetCookie; a
    // number becomes its text.
    cookie->name_ = std::string(cookieTrim(name->asString()));
    cookie->value_ = value->stringValue();
    if (cookie->name_.empty() || !isSafeCookieText(cookie->name_, true) ||
        !isSafeCookieText(cookie->value_, false) ||
        cookie->name_.size() + cookie->value_.size() > kMaxNameAndValueBytes)
        return false;

    // Read before the domain, because its host stands in when no domain is given.
    if (const Value* origin = properties.find(NSHTTPCookieOriginURL); origin && origin->isString())
        cookie->originURL_ = NSURL::URLWithString(origin->asString());
    // A leading dot is kept as given, so the dictionary decides whether the cookie covers
    // subdomains. A host taken from the origin URL has no dot and gives a host-only cookie.
    if (const Value* domain = properties.find(NSHTTPCookieDomain);
        domain && domain->isString() && !domain->asString().empty())
        cookie->domain_ = cookieLower(domain->asString());
    else if (cookie->originURL_ && !cookie->originURL_->host().empty())
        cookie->domain_ = cookieLower(cookie->originURL_->host());
    else
        return false;
    // A lone dot names no host. The stricter name rule applies here, so spaces, commas and '=' are
    // refused as well.
    if (cookie->domain_ == "." || !isSafeCookieText(cookie->domain_, true)) return false;

    if (const Value* path = properties.find(NSHTTPCookiePath);
        path && path->isString() && !path->asString().empty())
        cookie->path_ = path->asString();
    if (!isSafeCookieText(cookie->path_, false)) return false;

    const NSTimeInterval now = Clock::wallTime();
    if (const Value* maxAge = properties.find(NSHTTPCookieMaximumAge)) {
        std::optional<int64_t> seconds = maxAge->isString() ? readInteger(maxAge->asString())
                                         : maxAge->isNumber()
                                             ? std::optional<int64_t>(maxAge->integerValue())
                                             : std::nullopt;
        // Max-Age text that is not a number leaves expires_ empty, so Expires still gets its turn
        // below. If neither yields a date, the cookie lasts for the session.
        if (seconds) cookie->expires_ = expiryForMaxAge(*seconds, now);
    }
    if (!cookie->expires_) {
        if (const Value* expires = properties.find(NSHTTPCookieExpires)) {
            if (expires->isDate())
                cookie->expires_ = NSDate{expires->dateValue()};
            else if (expires->isString())
                cookie->expires_ = parseCookieDate(expires->asString());
        }
    }
    // A missing key means false. Text, such as the "TRUE" that properties() writes, is read by
    // NSString::boolValue, other kinds by the value itself.
    auto flag = [&](const char* key) {
        const Value* v = properties.find(key);
        return v && (v->isString() ? NSString::boolValue(v->asString()) : v->boolValue());
    };
    cookie->secure_ = flag(NSHTTPCookieSecure);
    cookie->httpOnly_ = flag(NSHTTPCookieHTTPOnly);
    cookie->discard_ = flag(NSHTTPCookieDiscard);
    if (const Value* version = properties.find(NSHTTPCookieVersion))
        cookie->version_ = version->integerValue();
    if (const Value* comment = properties.find(NSHTTPCookieComment); comment && comment->isString())
        cookie->comment_ = comment->asString();
    if (const Value* url = properties.find(NSHTTPCookieCommentURL); url && url->isString())
        cookie->commentURL_ = NSURL::URLWithString(url->asString());
    // "80, 443, 0, x" leaves 80 and 443: readInteger trims the blanks, and entries that are no
    // valid port are skipped. An empty list sets no limit in matchesURL.
    if (const Value* ports = properties.find(NSHTTPCookiePort); ports && ports->isString()) {
        for (const std::string& p : NSString::componentsSeparatedByString(ports->asString(), ","))
            if (auto n = readInteger(p); n && *n > 0 && *n < 65536)
                cookie->ports_.push_back(static_cast<int>(*n));
    }
    if (const Value* sameSite = properties.find(NSHTTPCookieSameSitePolicy);
        sameSite && sameSite->isString())
        cookie->sameSite_ = sameSite->asString();
    // Also the creation time of a cookie read back from an archive, as properties() carries none.
    cookie->created_ = NSDate{now};
    return true;
}

// Reads one line such as "id=7; Path=/a; Max-Age=60" for the URL that sent it, and returns nullptr
// if the cookie must be ignored as a whole. Attributes it does not know are passed over.
std::shared_ptr<const NSHTTPCookie> NSHTTPCookie::parseSetCookie(std::string_view line,
                                                                 const NSURL& url,
                                                                 NSTimeInterval now) {
    const std::string host = cookieLower(url.host());
    if (host.empty()) return nullptr;
    const size_t firstSemicolon = line.find(';');
    const std::string_view pair = line.substr(0, firstSemicolon);
    // Only the first '=' splits the pair, so "a=b=c" has the name "a" and the value "b=c". Cutting
    // at the first ';' beforehand keeps an '=' inside an attribute from being taken for it.
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return nullptr;
    auto cookie = std::shared_ptr<NSHTTPCookie>(new NSHTTPCookie());
    cookie->name_ = std::string(cookieTrim(pair.substr(0, eq)));
    std::string_view value = cookieTrim(pair.substr(eq + 1));
    cookie->value_ = std::string(value);
    if (cookie->name_.empty() || !isSafeCookieText(cookie->name_, true) ||
        !isSafeCookieText(cookie->value_, false) ||
        cookie->name_.size() + cookie->value_.size() > kMaxNameAndValueBytes)
        return nullptr;

    // These are collected first and applied after the loop, because a later attribute may replace
    // an earlier one and Max-Age must win over Expires in either order.
    std::optional<std::string> domainAttribute;
    std::optional<std::string> pathAttribute;
    std::optional<NSDate> expires, maxAgeExpiry;
    size_t pos = firstSemicolon;
    while (pos != std::string_view::npos) {
        const size_t next = line.find(';', pos + 1);
        // For the last attribute next is npos, and substr then takes the rest of the line. A ';'
        // at the very end gives an empty attribute, which matches no name.
        std::string_view av =
            line.substr(pos + 1, next == std::string_view::npos ? next : next - pos - 1);
        pos = next;
        const size_t aeq = av.find('=');
        // Without an '=', as in "Secure", aeq is npos and the whole attribute is its name.
        const std::string attr = cookieLower(cookieTrim(av.substr(0, aeq)));
        const std::string_view aval =
            aeq == std::string_view::npos ? std::string_view() : cookieTrim(av.substr(aeq + 1));
        if (attr == "expires") {
            // An unreadable date clears an earlier Expires, while an unreadable Max-Age leaves an
            // earlier one standing.
            expires = parseCookieDate(aval);
        } else if (attr == "max-age") {
            if (auto seconds = readInteger(aval)) maxAgeExpiry = expiryForMaxAge(*seconds, now);
        } else if (attr == "domain") {
            std::string_view d = aval;
            // The dot is optional on the wire: ".example.com" and "example.com" mean the same
            // here, and the dot is put back when the domain is stored. An empty Domain is ignored.
            if (!d.empty() && d.front() == '.') d.remove_prefix(1);
            if (!d.empty()) domainAttribute = cookieLower(d);
        } else if (attr == "path") {
            // A path that does not start with '/' also cancels an earlier Path, so the default
            // path of the URL applies.
            if (!aval.empty() && aval.front() == '/')
                pathAttribute = std::string(aval);
            else
                pathAttribute.reset();
        } else if (attr == "secure") {
            cookie->secure_ = true;
        } else if (attr == "httponly") {
            cookie->httpOnly_ = true;
        } else if (attr == "samesite") {
            // Kept as sent; matchesURL does not look at it.
            cookie->sameSite_ = std::string(aval);
        } else if (attr == "version") {
            if (auto v = readInteger(aval)) cookie->version_ = *v;
        } else if (attr == "comment") {
            cookie->comment_ = std::string(aval);
        }
    }
    if (domainAttribute) {
        // A cookie may only name its own host or a domain above it, and not a bare
        // top-level name such as "com".
        if (!domainMatches(host, *domainAttribute)) return nullptr;
        // A name without a dot is allowed only if it is the host itself, as with "localhost".
        if (domainAttribute->find('.') == std::string::npos && *domainAttribute != host)
            return nullptr;
        // For an IP address domainMatches accepts only equality, so the cookie is stored without a
        // dot and stays with that one host.
        cookie->domain_ = isIPAddress(host) ? host : "." + *domainAttribute;
    } else {
        cookie->domain_ = host;
    }
    cookie->path_ = pathAttribute ? *pathAttribute : defaultPath(url);
    if (!isSafeCookieText(cookie->path_, false)) return nullptr;
    cookie->expires_ = maxAgeExpiry ? maxAgeExpiry : expires;
    cookie->originURL_ = url;
    cookie->created_ = NSDate{now};
    return cookie;
}

std::vector<std::shared_ptr<const NSHTTPCookie>> NSHTTPCookie::cookiesWithSetCookieLines(
    const std::vector<std::string>& lines, const NSURL& url) {
    std::vector<std::shared_ptr<const NSHTTPCookie>> cookies;
    // One time for the whole reply gives its cookies equal creation dates, so the stable sort in
    // cookiesForURL keeps them in storage order.
    const NSTimeInterval now = Clock::wallTime();
    for (const std::string& line : lines) {
        // Counts accepted cookies, so lines that fail to parse do not use up the limit.
        if (cookies.size() >= kMaxCookiesPerResponse) break;
        if (auto cookie = parseSetCookie(line, url, now)) cookies.push_back(std::move(cookie));
    }
    return cookies;
}

std::vector<std::shared_ptr<const NSHTTPCookie>> NSHTTPCookie::cookiesWithResponseHeaderFields(
    const HTTPHeaderFields& headerFields, const NSURL& url) {
    // Joined set-cookie lines split at each "," that is not inside an Expires date
    // (whose weekday is followed by a comma).
    std::vector<std::string> lines;
    for (const auto& [name, value] : headerFields) {
        if (!HTTPHeaderFields::namesEqual(name, "Set-Cookie")) continue;
        size_t start = 0;
        // Runs one step past the last character, so the end of the text closes the last piece as a
        // comma would.
        for (size_t i = 0; i <= value.size(); ++i) {
            if (i < value.size() && value[i] != ',') continue;
            if (i < value.size()) {
                const std::string_view before = std::string_view(value).substr(start, i - start);
                // Looks for the last ';' of the current piece only, to find the attribute the
                // comma falls in.
                const size_t attrStart = before.rfind(';');
                std::string_view attr = cookieTrim(
                    before.substr(attrStart == std::string_view::npos ? 0 : attrStart + 1));
                const std::string attrLower = cookieLower(attr);
                // In "a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2" the first comma follows
                // "expires=wed": three letters after the 8 of "expires=", so no split. At the
                // second comma the text holds digits and is too long, so the line ends there. Nine
                // is the length of "wednesday". The prefix test must come first, or the
                // subtraction could wrap.
                if (attrLower.rfind("expires=", 0) == 0 && attrLower.size() - 8 <= 9 &&
                    std::all_of(attrLower.begin() + 8, attrLower.end(),
                                [](char c) { return c >= 'a' && c <= 'z'; }))
                    continue;  // "expires=Wed," is half a date
            }
            std::string_view piece = cookieTrim(std::string_view(value).substr(start, i - start));
            if (!piece.empty()) lines.emplace_back(piece);
            start = i + 1;
        }
    }
    return cookiesWithSetCookieLines(lines, url);
}

// Writes the cookies in the order given and does no matching or sorting, so the caller passes the
// result of a lookup such as cookiesForURL. Entries must not be null. Names and values need no
// escaping, since both ways of making a cookie refuse ';' and line breaks.
HTTPHeaderFields NSHTTPCookie::requestHeaderFieldsWithCookies(
    const std::vector<std::shared_ptr<const NSHTTPCookie>>& cookies) {
    HTTPHeaderFields fields;
    std::string header;
    for (const auto& cookie : cookies) {
        if (!header.empty()) header += "; ";
        header += cookie->name_ + "=" + cookie->value_;
    }
    if (!header.empty()) fields.setValue(header, "Cookie");
    return fields;
}

Value NSHTTPCookie::properties() const {
    Value p = Value::emptyDictionary();
    p.set(NSHTTPCookieName, name_);
    p.set(NSHTTPCookieValue, value_);
    p.set(NSHTTPCookieDomain, domain_);
    p.set(NSHTTPCookiePath, path_);
    // Written as a fixed date, never as Max-Age, so a cookie rebuilt later from these properties
    // does not get a longer life.
    if (expires_) p.set(NSHTTPCookieExpires, Value::date(expires_->timeIntervalSince1970));
    if (secure_) p.set(NSHTTPCookieSecure, "TRUE");
    if (httpOnly_) p.set(NSHTTPCookieHTTPOnly, "TRUE");
    if (discard_) p.set(NSHTTPCookieDiscard, "TRUE");
    p.set(NSHTTPCookieVersion, std::to_string(version_));
    if (!comment_.empty()) p.set(NSHTTPCookieComment, comment_);
    if (commentURL_) p.set(NSHTTPCookieCommentURL, commentURL_->absoluteString());
    if (!ports_.empty()) {
        std::string list;
        // Gives "80,443", the form that fillFromProperties splits again at the commas.
        for (int port : ports_) list += (list.empty() ? "" : ",") + std::to_string(port);
        p.set(NSHTTPCookiePort, list);
    }
    if (!sameSite_.empty()) p.set(NSHTTPCookieSameSitePolicy, sameSite_);
    if (originURL_) p.set(NSHTTPCookieOriginURL, originURL_->absoluteString());
    return p;
}

bool NSHTTPCookie::matchesURL(const NSURL& url, NSTimeInterval now) const {
    const std::string& scheme = url.scheme();
    if (scheme != "http" && scheme != "https") return false;
    if (secure_ && scheme != "https") return false;
    if (isExpired(now)) return false;
    const std::string host = cookieLower(url.host());
    if (host.empty()) return false;
    // The domain is never empty here, as both ways of making a cookie make sure of it, so front()
    // is valid.
    const bool domainCookie = domain_.front() == '.';
    // For ".example.com" the dot is cut off before matching, so "example.com" itself matches too;
    // without a dot the host must be equal.
    if (domainCookie ? !domainMatches(host, domain_.substr(1)) : host != domain_) return false;
    if (!pathMatches(url.percentEncodedPath(), path_)) return false;
    if (!ports_.empty()) {
        const int port = url.port().value_or(defaultPort(url));
        if (std::find(ports_.begin(), ports_.end(), port) == ports_.end()) return false;
    }
    return true;
}

bool NSHTTPCookie::sameIdentity(const NSHTTPCookie& other) const {
    // Plain comparison is enough for the domain, which was put in lower case when the cookie was
    // made. ".example.com" and "example.com" differ, so a domain cookie and a host-only cookie of
    // the same name can exist side by side.
    return name_ == other.name_ && domain_ == other.domain_ && path_ == other.path_;
}

bool NSHTTPCookie::operator==(const NSHTTPCookie& other) const {
    // Creation date, comments, ports, SameSite and origin URL are left out, so a cookie rebuilt
    // from its properties equals the first one although it was created later.
    return sameIdentity(other) && value_ == other.value_ && expires_ == other.expires_ &&
           secure_ == other.secure_ && httpOnly_ == other.httpOnly_ && discard_ == other.discard_ &&
           version_ == other.version_;
}

void NSHTTPCookie::encodeWithCoder(NSKeyedArchiver& coder) const {
    coder.encodeObject(properties(), "properties");
}

bool NSHTTPCookie::initWithCoder(NSKeyedUnarchiver& coder) {
    auto properties = coder.decodeObjectForKey("properties");
    // Archived data passes the same checks as a dictionary from a caller; false makes the factory
    // below return nullptr.
    return properties && fillFromProperties(*properties);
}

// Cookies decode without their users registering them.
const bool NSHTTPCookie::kArchiveClassRegistered = [] {
    // The variable exists for the side effect of its initialiser, which registers the factory
    // during static initialisation. The factory can use the private constructor because the
    // initialiser of a static member has the access rights of the class.
    NSKeyedUnarchiver::setClass("NSHTTPCookie",
                                [](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
                                    auto cookie = std::shared_ptr<NSHTTPCookie>(new NSHTTPCookie());
                                    if (!cookie->initWithCoder(coder)) return nullptr;
                                    return cookie;
                                });
    return true;
}();
