// Groups: the head read from header fields (MIME type, charset, length); file
// names; status texts.
#include <gtest/gtest.h>

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/urlloading/NSURLResponse.h"

namespace {
NSURL responseURL(const char* text) { return *NSURL::URLWithString(text); }
}  // namespace

struct ContentTypeCase {
    const char* name;
    HTTPHeaderFields headers;
    std::string mimeType;
    std::optional<std::string> encoding;
    int64_t length;
};

TEST(NSHTTPURLResponseTest, ReadsTypeCharsetAndLengthFromHeaders) {
    const ContentTypeCase cases[] = {
        {.name = "plain json",
         .headers = {{"Content-Type", "application/json"}, {"Content-Length", "12"}},
         .mimeType = "application/json",
         .encoding = std::nullopt,
         .length = 12},
        {.name = "charset, mixed case",
         .headers = {{"content-type", "Text/HTML; Charset=\"UTF-8\""}},
         .mimeType = "text/html",
         .encoding = "UTF-8",
         .length = -1},
        {.name = "charset after another parameter",
         .headers = {{"Content-Type", "text/plain; q=1; charset=gbk"}},
         .mimeType = "text/plain",
         .encoding = "gbk",
         .length = -1},
        {.name = "no type, bad length",
         .headers = {{"Content-Length", "12abc"}},
         .mimeType = "",
         .encoding = std::nullopt,
         .length = -1},
        {.name = "negative length",
         .headers = {{"Content-Length", "-5"}},
         .mimeType = "",
         .encoding = std::nullopt,
         .length = -1},
    };
    for (const ContentTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        NSHTTPURLResponse response(responseURL("http://example.com/x"), 200, "HTTP/1.1", c.headers);
        EXPECT_EQ(response.MIMEType(), c.mimeType);
        EXPECT_EQ(response.textEncodingName(), c.encoding);
        EXPECT_EQ(response.expectedContentLength(), c.length);
    }
}

TEST(NSHTTPURLResponseTest, SuggestedFilenameNeverLeavesTheFolder) {
    NSHTTPURLResponse fromDisposition(
        responseURL("http://example.com/d/file.bin"), 200, "HTTP/1.1",
        {{"Content-Disposition", "attachment; filename=\"../../etc/passwd\""}});
    EXPECT_EQ(fromDisposition.suggestedFilename().find('/'), std::string::npos);
    NSHTTPURLResponse fromURL(responseURL("http://example.com/d/pic.png?x=1"), 200, "HTTP/1.1", {});
    EXPECT_EQ(fromURL.suggestedFilename(), "pic.png");
    NSHTTPURLResponse root(responseURL("http://example.com/"), 200, "HTTP/1.1", {});
    EXPECT_EQ(root.suggestedFilename(), "Unknown");
}

TEST(NSHTTPURLResponseTest, StatusTextsAreThePlatformsShortTexts) {
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(200), "no error");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(400), "bad request");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(404), "not found");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(500), "internal server error");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(299), "success");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(418), "client error");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(599), "server error");
}

TEST(NSHTTPURLResponseTest, EncodedBodiesHaveNoKnownLength) {
    NSHTTPURLResponse gzip(responseURL("http://example.com/"), 200, "HTTP/1.1",
                           {{"Content-Length", "100"}, {"Content-Encoding", "gzip"}});
    EXPECT_EQ(gzip.expectedContentLength(), NSURLResponseUnknownLength);
    NSHTTPURLResponse identity(responseURL("http://example.com/"), 200, "HTTP/1.1",
                               {{"Content-Length", "100"}, {"Content-Encoding", "identity"}});
    EXPECT_EQ(identity.expectedContentLength(), 100);
}

TEST(NSHTTPURLResponseTest, ArchivesAsAnHTTPResponse) {
    std::shared_ptr<const NSURLResponse> response = std::make_shared<const NSHTTPURLResponse>(
        responseURL("http://example.com/vesk/getfeeds"), 400, "HTTP/1.1",
        HTTPHeaderFields{{"Content-Type", "application/json; charset=utf-8"},
                         {"Content-Length", "21"}});
    auto data = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(response));
    ASSERT_TRUE(data);
    auto back = std::dynamic_pointer_cast<NSHTTPURLResponse>(
        NSKeyedUnarchiver::unarchivedObjectOfClass<NSURLResponse>(*data));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->statusCode(), 400);
    EXPECT_EQ(back->MIMEType(), "application/json");
    EXPECT_EQ(back->textEncodingName(), "utf-8");
    EXPECT_EQ(back->expectedContentLength(), 21);
    EXPECT_EQ(back->URL().absoluteString(), "http://example.com/vesk/getfeeds");
}
