// Groups: storing (replace by identity, expired cookies delete, policies);
// reading for a URL (order of the Cookie field); bounds.
#include <gtest/gtest.h>

#include "platform/urlloading/NSHTTPCookieStorage.h"

namespace {

NSURL url(const char* text) { return *NSURL::URLWithString(text); }

// Parses one line as if a reply from `from` had carried it, and gives null when the parser refuses
// it. Cookies made with the default origin share the host example.com.
std::shared_ptr<const NSHTTPCookie> cookie(const std::string& line,
                                           const char* from = "http://example.com/") {
    auto cookies = NSHTTPCookie::cookiesWithSetCookieLines({line}, url(from));
    return cookies.empty() ? nullptr : cookies.front();
}

// Keeps the order in which the cookies were handed over, so the comparisons below check order as
// well as content.
std::vector<std::string> names(const std::vector<std::shared_ptr<const NSHTTPCookie>>& cookies) {
    std::vector<std::string> out;
    for (const auto& c : cookies) out.push_back(c->name() + "=" + c->value());
    return out;
}

}  // namespace

TEST(NSHTTPCookieStorageTest, SameIdentityReplacesAndExpiredDeletes) {
    NSHTTPCookieStorage storage;
    storage.setCookie(cookie("a=1; Path=/"));
    storage.setCookie(cookie("a=2; Path=/"));
    // The name is the same but the path differs, so this cookie stands beside a=2 instead of
    // replacing it.
    storage.setCookie(cookie("a=3; Path=/other"));
    EXPECT_EQ(names(storage.cookies()), (std::vector<std::string>{"a=2", "a=3"}));
    // Max-Age=0 makes a cookie that is expired from the start. Storing it takes out the one with
    // the same name and path, whatever its value, and leaves nothing in its place.
    storage.setCookie(cookie("a=x; Path=/; Max-Age=0"));
    EXPECT_EQ(names(storage.cookies()), (std::vector<std::string>{"a=3"}));
    storage.deleteCookie(cookie("a=anything; Path=/other"));
    EXPECT_TRUE(storage.cookies().empty());
}

TEST(NSHTTPCookieStorageTest, CookiesForURLPutLongerPathsFirst) {
    NSHTTPCookieStorage storage;
    storage.setCookie(cookie("root=1; Path=/"));
    // Stored as root, deep, mid but expected as deep, mid, root: the path /vesk/api is longer than
    // /vesk, which is longer than /. The cookie under /other does not cover the URL and is left
    // out.
    storage.setCookie(cookie("deep=1; Path=/vesk/api"));
    storage.setCookie(cookie("mid=1; Path=/vesk"));
    storage.setCookie(cookie("elsewhere=1; Path=/other"));
    EXPECT_EQ(names(storage.cookiesForURL(url("http://example.com/vesk/api/feed"))),
              (std::vector<std::string>{"deep=1", "mid=1", "root=1"}));
}

TEST(NSHTTPCookieStorageTest, AcceptPolicyDecidesWhatIsStored) {
    NSHTTPCookieStorage storage;
    storage.setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyNever);
    storage.setCookie(cookie("a=1"));
    EXPECT_TRUE(storage.cookies().empty());

    storage.setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain);
    storage.setCookies({cookie("b=1", "http://ads.tracker.net/")}, url("http://ads.tracker.net/"),
                       url("http://www.example.com/page"));
    EXPECT_TRUE(storage.cookies().empty());
    storage.setCookies({cookie("c=1", "http://img.example.com/")}, url("http://img.example.com/"),
                       url("http://www.example.com/page"));
    EXPECT_EQ(names(storage.cookies()), (std::vector<std::string>{"c=1"}));
}

TEST(NSHTTPCookieStorageTest, KeepsAtMostTheDomainBoundDroppingTheOldest) {
    NSHTTPCookieStorage storage;
    for (size_t i = 0; i < NSHTTPCookieStorage::kMaxCookiesPerDomain + 5; ++i)
        storage.setCookie(cookie("c" + std::to_string(i) + "=1"));
    auto all = storage.cookies();
    ASSERT_EQ(all.size(), NSHTTPCookieStorage::kMaxCookiesPerDomain);
    // Five more than the bound were stored, so c0 to c4 are gone and c5 is the oldest left.
    EXPECT_EQ(all.front()->name(), "c5");
}

TEST(NSHTTPCookieStorageTest, RemoveSinceDistantPastEmptiesTheJar) {
    NSHTTPCookieStorage storage;
    storage.setCookie(cookie("a=1"));
    storage.removeCookiesSinceDate(NSDate::distantPast());
    EXPECT_TRUE(storage.cookies().empty());
}
