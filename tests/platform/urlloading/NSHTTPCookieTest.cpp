// Groups: parsing Set-Cookie (attributes, dates, refusals); matching a URL
// (domain, path, secure, expiry); properties (round trip, the Cookie field).
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/urlloading/NSHTTPCookie.h"

namespace {

NSURL cookieURL(const char* text) { return *NSURL::URLWithString(text); }

// Gives the first cookie read from the line, or null when the line is refused. The refusal tests
// rely on that null, and the others check for it before they use the cookie.
std::shared_ptr<const NSHTTPCookie> parseOne(const std::string& line, const char* from) {
    auto cookies = NSHTTPCookie::cookiesWithSetCookieLines({line}, cookieURL(from));
    return cookies.empty() ? nullptr : cookies.front();
}

}  // namespace

TEST(NSHTTPCookieTest, ReadsTheAttributesOfASetCookieLine) {
    auto cookie =
        parseOne("sid=abc123; Path=/vesk; Domain=.Example.com; Secure; HttpOnly; Max-Age=3600",
                 "https://www.example.com/vesk/login");
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(cookie->name(), "sid");
    EXPECT_EQ(cookie->value(), "abc123");
    // The domain is lowered in case and keeps its leading dot, which marks a cookie that
    // sub-domains may receive too. A host-only cookie has no dot, as the next test shows.
    EXPECT_EQ(cookie->domain(), ".example.com");
    EXPECT_EQ(cookie->path(), "/vesk");
    EXPECT_TRUE(cookie->isSecure());
    EXPECT_TRUE(cookie->isHTTPOnly());
    EXPECT_FALSE(cookie->isSessionOnly());
    ASSERT_TRUE(cookie->expiresDate());
    // The expiry was worked out from an earlier reading of the clock than this one, so the
    // comparison allows five seconds between them.
    EXPECT_NEAR(cookie->expiresDate()->timeIntervalSince1970, Clock::wallTime() + 3600, 5);
}

TEST(NSHTTPCookieTest, DefaultsToHostOnlyAndTheRequestFolder) {
    auto cookie = parseOne("a=1", "http://Example.com/vesk/api/login?x=1");
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(cookie->domain(), "example.com");
    // The default path is the request's path up to its last slash, without the query:
    // /vesk/api/login?x=1 gives /vesk/api.
    EXPECT_EQ(cookie->path(), "/vesk/api");
    EXPECT_TRUE(cookie->isSessionOnly());
}

TEST(NSHTTPCookieTest, RefusesLinesThatWouldReachOtherSites) {
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {.name = "domain of another site", .line = "a=1; Domain=other.com"},
        {.name = "top-level domain", .line = "a=1; Domain=com"},
        {.name = "sub-domain of the host's parent's sibling",
         .line = "a=1; Domain=evil.example.com"},
        {.name = "no name-value pair", .line = "justtext"},
        {.name = "empty name", .line = "=value"},
        {.name = "control character in value",
         .line = "a=b\x01"
                 "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseOne(c.line, "http://www.example.com/"), nullptr);
    }
    // The value alone is 5000 characters, so this line is refused for its size although its form
    // is correct.
    EXPECT_EQ(parseOne(std::string("a=") + std::string(5000, 'x'), "http://www.example.com/"),
              nullptr);
}

TEST(NSHTTPCookieTest, ReadsTheDateFormatsServersSend) {
    const double expected = 1445412480;  // 2015-10-21 07:28:00 UTC
    // The four spellings differ in the length of the day name, in dashes or spaces, in the place
    // of the year and in its digits. The two-digit year 15 has to be read as 2015 for the second
    // one to give the same instant.
    for (const char* text : {"Wed, 21 Oct 2015 07:28:00 GMT", "Wednesday, 21-Oct-15 07:28:00 GMT",
                             "Wed Oct 21 07:28:00 2015", "Wed, 21-Oct-2015 07:28:00 GMT"}) {
        SCOPED_TRACE(text);
        auto date = NSHTTPCookie::parseCookieDate(text);
        ASSERT_TRUE(date);
        EXPECT_EQ(date->timeIntervalSince1970, expected);
    }
    EXPECT_FALSE(NSHTTPCookie::parseCookieDate("tomorrow"));
    // The form is right but the day is out of range. It must be refused, not carried over into 1
    // November.
    EXPECT_FALSE(NSHTTPCookie::parseCookieDate("Wed, 32 Oct 2015 07:28:00 GMT"));
}

TEST(NSHTTPCookieTest, MaxAgeWinsOverExpiresAndZeroExpiresAtOnce) {
    // The Expires date lies in the past and Max-Age reaches a minute ahead, so the cookie is live
    // only if Max-Age wins.
    auto cookie =
        parseOne("a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60", "http://example.com/");
    ASSERT_NE(cookie, nullptr);
    EXPECT_FALSE(cookie->isExpired(Clock::wallTime()));
    // A lifetime of zero still yields a cookie, not null. The storage needs that object to know
    // which stored cookie to delete.
    auto gone = parseOne("a=1; Max-Age=0", "http://example.com/");
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->isExpired(Clock::wallTime()));
}

TEST(NSHTTPCookieTest, SplitsJoinedSetCookieFieldsButNotTheirDates) {
    HTTPHeaderFields fields;
    // The date holds a comma of its own, after "Wed". A split at each comma would cut the first
    // cookie in two, so the test expects exactly two cookies and an expiry date on the first.
    fields.addValue("a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT; Path=/", "Set-Cookie");
    fields.addValue("b=2", "Set-Cookie");
    auto cookies =
        NSHTTPCookie::cookiesWithResponseHeaderFields(fields, cookieURL("http://example.com/"));
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0]->name(), "a");
    ASSERT_TRUE(cookies[0]->expiresDate());
    EXPECT_EQ(cookies[1]->name(), "b");
}

TEST(NSHTTPCookieTest, MatchesDomainPathSchemeAndExpiry) {
    // One reading of the time serves all rows, so expiry cannot change the outcome between them.
    const double now = Clock::wallTime();
    auto domainCookie =
        parseOne("d=1; Domain=example.com; Path=/vesk", "http://www.example.com/vesk/");
    auto hostCookie = parseOne("h=1; Path=/", "http://www.example.com/");
    auto secureCookie = parseOne("s=1; Secure; Path=/", "https://www.example.com/");
    ASSERT_TRUE(domainCookie && hostCookie && secureCookie);
    struct Case {
        const char* url;
        // The expected match for the cookie with a Domain, the host-only cookie and the Secure
        // cookie, in that order.
        bool domain, host, secure;
    };
    const Case cases[] = {
        {"http://www.example.com/vesk/feed", true, true, false},
        {"http://example.com/vesk", true, false, false},
        {"http://a.b.example.com/vesk/x", true, false, false},
        {"http://www.example.com/vesky", false, true, false},
        {"http://www.example.com/", false, true, false},
        {"https://www.example.com/vesk", true, true, true},
        {"http://notexample.com/vesk", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(domainCookie->matchesURL(cookieURL(c.url), now), c.domain);
        EXPECT_EQ(hostCookie->matchesURL(cookieURL(c.url), now), c.host);
        EXPECT_EQ(secureCookie->matchesURL(cookieURL(c.url), now), c.secure);
    }
}

TEST(NSHTTPCookieTest, PropertiesRoundTrip) {
    auto cookie = parseOne(
        "sid=x%20y; Domain=example.com; Path=/vesk; Secure; HttpOnly; "
        "Expires=Wed, 21 Oct 2037 07:28:00 GMT",
        "https://www.example.com/vesk/");
    ASSERT_NE(cookie, nullptr);
    auto again = NSHTTPCookie::cookieWithProperties(cookie->properties());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(*again == *cookie);
    // Asked for separately, so the check holds whether or not equality looks at this flag.
    EXPECT_TRUE(again->isHTTPOnly());
}

TEST(NSHTTPCookieTest, PropertiesNeedNameValueAndDomainOrOrigin) {
    EXPECT_EQ(
        NSHTTPCookie::cookieWithProperties(Value::dictionary({{"Name", "a"}, {"Value", "1"}})),
        nullptr);
    // OriginURL stands in for a missing Domain: its host is taken in lower case, and the path
    // falls back to /.
    auto fromOrigin = NSHTTPCookie::cookieWithProperties(
        Value::dictionary({{"Name", "a"}, {"Value", "1"}, {"OriginURL", "http://Example.com/x"}}));
    ASSERT_NE(fromOrigin, nullptr);
    EXPECT_EQ(fromOrigin->domain(), "example.com");
    EXPECT_EQ(fromOrigin->path(), "/");
    auto guest =
        NSHTTPCookie::cookieWithProperties(Value::dictionary({{"Name", "SUB"},
                                                              {"Value", "token"},
                                                              {"Domain", ".service.example"},
                                                              {"Path", "/"},
                                                              {"Version", "0"}}));
    ASSERT_NE(guest, nullptr);
    EXPECT_TRUE(guest->matchesURL(cookieURL("https://api.service.example/2/x"), Clock::wallTime()));
    // A line break inside the value would end the Cookie field and start a field of its own, X, in
    // the request. Properties are therefore held to the same ban on control characters as parsed
    // lines.
    EXPECT_EQ(NSHTTPCookie::cookieWithProperties(Value::dictionary(
                  {{"Name", "a"}, {"Value", "1\r\nX: y"}, {"Domain", "example.com"}})),
              nullptr);
}

TEST(NSHTTPCookieTest, RequestFieldJoinsCookiesInOrder) {
    auto a = parseOne("a=1", "http://example.com/");
    auto b = parseOne("b=2", "http://example.com/");
    EXPECT_EQ(NSHTTPCookie::requestHeaderFieldsWithCookies({a, b}).valueForField("Cookie"),
              "a=1; b=2");
    // With no cookies there is no Cookie field at all, rather than one with an empty value.
    EXPECT_TRUE(NSHTTPCookie::requestHeaderFieldsWithCookies({}).empty());
}

TEST(NSHTTPCookieTest, SurvivesAKeyedArchiveRoundTrip) {
    std::vector<std::shared_ptr<const NSHTTPCookie>> cookies = {
        parseOne("sid=abc; Path=/vesk; HttpOnly; Expires=Wed, 21 Oct 2037 07:28:00 GMT",
                 "http://example.com/vesk/"),
        parseOne("lang=en; Domain=example.com", "http://example.com/"),
    };
    auto data = NSKeyedArchiver::archivedDataWithRootObject(cookies);
    ASSERT_TRUE(data);
    auto back = NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<NSHTTPCookie>(*data);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_TRUE(*(*back)[0] == *cookies[0]);
    EXPECT_TRUE(*(*back)[1] == *cookies[1]);
    // The leading dot has to survive the archive, or the cookie would come back as host-only and
    // stop matching sub-domains.
    EXPECT_EQ((*back)[1]->domain(), ".example.com");

    // Bytes that are not an archive give an empty result, which callers can test for, instead of
    // an empty array.
    EXPECT_FALSE(
        NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<NSHTTPCookie>(Data::fromString("junk")));
}
