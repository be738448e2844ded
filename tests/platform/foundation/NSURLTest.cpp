// Groups: parsing (components, refusals); resolution (the examples of RFC 3986,
// section 5.4); file URLs and path editing.
#include <gtest/gtest.h>

#include "platform/foundation/NSURL.h"

TEST(NSURLTest, ParsesComponents) {
    auto url =
        NSURL::URLWithString("HTTPS://user:p%40ss@Example.com:8080/vesk/a%20b/?x=1&y=%2F#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "p@ss");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8080);
    EXPECT_EQ(url->path(), "/vesk/a b");
    EXPECT_EQ(url->percentEncodedPath(), "/vesk/a%20b/");
    EXPECT_EQ(url->query(), "x=1&y=%2F");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->lastPathComponent(), "a b");

    auto v6 = NSURL::URLWithString("http://[::1]:80/x.tar.gz");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->pathExtension(), "gz");
    EXPECT_FALSE(NSURL::URLWithString("http://a/b")->query());
    EXPECT_EQ(NSURL::URLWithString("http://a/b?")->query(), "");
}

TEST(NSURLTest, RefusesWhatIsNoURL) {
    for (const char* text :
         {"http://a b/", "http://a/\"q\"", "http://a/<x>", "http://a/%zz", "http://a/%4",
          "http://a/中", "http://a:port/", "http://a/#x#y", "http://a:99999/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(NSURL::URLWithString(text));
    }
}

TEST(NSURLTest, ResolvesTheRFC3986Examples) {
    const auto base = NSURL::URLWithString("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const struct {
        const char* ref;
        const char* expected;
    } cases[] = {
        // 5.4.1 normal examples
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // 5.4.2 abnormal examples
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        auto url = NSURL::URLWithString(c.ref, *base);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.expected);
    }
    auto rel =
        NSURL::URLWithString("getfeeds", *NSURL::URLWithString("http://127.0.0.1:8080/vesk/"));
    EXPECT_EQ(rel->absoluteString(), "http://127.0.0.1:8080/vesk/getfeeds");
    EXPECT_EQ(rel->relativeString(), "getfeeds");
    EXPECT_EQ(rel->baseURL()->absoluteString(), "http://127.0.0.1:8080/vesk/");
}

TEST(NSURLTest, AResolvedPathThatWouldReadAsAnotherURLPrintsWithADotSegment) {
    const struct {
        const char* base;
        const char* ref;
        const char* expected;
    } cases[] = {
        {"theap/", "..//:e", "/.//:e"},            // "//:e" would read as an authority
        {"a:b/c", "..//x", "a:/.//x"},             // so would "a://x"
        {"x", "./p:q", "./p:q"},                   // "p:q" would read as the scheme p
        {"http://h/a/b", "..//x", "http://h//x"},  // an authority keeps the path apart
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
        auto url = NSURL::URLWithString(c.ref, *NSURL::URLWithString(c.base));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.expected);
        auto again = NSURL::URLWithString(url->absoluteString());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->absoluteString(), c.expected);
        EXPECT_EQ(again->host(), url->host());
        EXPECT_EQ(again->scheme(), url->scheme());
    }
}

TEST(NSURLTest, FileURLsAndPathEditing) {
    const NSURL file = NSURL::fileURLWithPath("/tmp/a b/中.txt");
    EXPECT_TRUE(file.isFileURL());
    EXPECT_EQ(file.absoluteString(), "file:///tmp/a%20b/%E4%B8%AD.txt");
    EXPECT_EQ(file.path(), "/tmp/a b/中.txt");
    EXPECT_EQ(file.pathExtension(), "txt");
    EXPECT_EQ(file.URLByDeletingLastPathComponent().path(), "/tmp/a b");
    EXPECT_EQ(NSURL::fileURLWithPath("/tmp", true).absoluteString(), "file:///tmp/");

    const auto base = NSURL::URLWithString("http://h/api?k=1");
    EXPECT_EQ(base->URLByAppendingPathComponent("user info").absoluteString(),
              "http://h/api/user%20info?k=1");
    EXPECT_EQ(base->URLByAppendingPathExtension("json").absoluteString(), "http://h/api.json?k=1");
    EXPECT_EQ(NSURL::URLWithString("http://h/a/b/")->pathComponents(),
              (std::vector<std::string>{"/", "a", "b"}));
}
