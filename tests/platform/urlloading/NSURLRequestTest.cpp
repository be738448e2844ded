// Groups: defaults; headers (case-insensitive names, order, joining); bodies (bytes
// or a stream, never both); copies (a mutable copy leaves the original alone).
#include <gtest/gtest.h>

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/urlloading/NSInputStream.h"
#include "platform/urlloading/NSURLRequest.h"

namespace {
NSURL requestURL(const char* text) { return *NSURL::URLWithString(text); }
}  // namespace

TEST(NSURLRequestTest, HasThePlatformDefaults) {
    NSURLRequest request(requestURL("http://example.com/a"));
    EXPECT_EQ(request.HTTPMethod(), "GET");
    EXPECT_EQ(request.timeoutInterval(), 60);
    EXPECT_EQ(request.cachePolicy(), NSURLRequestUseProtocolCachePolicy);
    EXPECT_TRUE(request.HTTPShouldHandleCookies());
    EXPECT_FALSE(request.HTTPShouldUsePipelining());
    EXPECT_TRUE(request.allowsCellularAccess());
    EXPECT_EQ(request.HTTPBody(), nullptr);
    EXPECT_EQ(request.HTTPBodyStream(), nullptr);
}

TEST(NSURLRequestTest, HeaderNamesIgnoreCaseAndKeepFirstSpelling) {
    NSMutableURLRequest request(requestURL("http://example.com/"));
    request.setValue("text/plain", "Content-Type");
    request.setValue("application/json", "content-type");
    request.addValue("a", "X-List");
    request.addValue("b", "x-list");
    EXPECT_EQ(request.valueForHTTPHeaderField("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(request.valueForHTTPHeaderField("X-List"), "a,b");
    ASSERT_EQ(request.allHTTPHeaderFields().size(), 2u);
    EXPECT_EQ(request.allHTTPHeaderFields().begin()->first, "Content-Type");
    request.removeValueForHTTPHeaderField("content-TYPE");
    EXPECT_FALSE(request.valueForHTTPHeaderField("Content-Type"));
}

TEST(NSURLRequestTest, BodyIsBytesOrStreamNeverBoth) {
    NSMutableURLRequest request(requestURL("http://example.com/"));
    request.setHTTPBody(Data::fromString("abc"));
    request.setHTTPBodyStream(NSInputStream::inputStreamWithData(Data::fromString("xyz")));
    EXPECT_EQ(request.HTTPBody(), nullptr);
    ASSERT_NE(request.HTTPBodyStream(), nullptr);
    request.setHTTPBody(Data::fromString("abc"));
    EXPECT_EQ(request.HTTPBodyStream(), nullptr);
    ASSERT_NE(request.HTTPBody(), nullptr);
    EXPECT_EQ(request.HTTPBody()->toString(), "abc");
}

TEST(NSURLRequestTest, MutableCopyLeavesOriginalAlone) {
    NSMutableURLRequest original(requestURL("http://example.com/"));
    original.setValue("1", "X-A");
    const NSURLRequest frozen = original;
    NSMutableURLRequest copy(frozen);
    copy.setHTTPMethod("POST");
    copy.setValue("2", "X-A");
    copy.setTimeoutInterval(5);
    EXPECT_EQ(frozen.HTTPMethod(), "GET");
    EXPECT_EQ(frozen.valueForHTTPHeaderField("X-A"), "1");
    EXPECT_EQ(frozen.timeoutInterval(), 60);
}

TEST(NSURLRequestTest, DescriptionLeavesOutQueryAndUser) {
    NSURLRequest request(requestURL("https://user:secret@example.com:8443/p?access_token=t"));
    const std::string text = request.description();
    EXPECT_NE(text.find("https://example.com:8443/p"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(text.find("access_token"), std::string::npos);
}

TEST(NSURLRequestTest, ArchivesEverythingButABodyStream) {
    NSMutableURLRequest request(requestURL("https://example.com/vesk/newcomment?v=2"));
    request.setHTTPMethod("POST");
    request.setValue("application/json", "Content-Type");
    request.setHTTPBody(Data::fromString("{\"a\":1}"));
    request.setTimeoutInterval(180);
    request.setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    request.setHTTPShouldHandleCookies(false);
    auto data = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(std::make_shared<const NSURLRequest>(request)));
    ASSERT_TRUE(data);
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<NSURLRequest>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->URL()->absoluteString(), "https://example.com/vesk/newcomment?v=2");
    EXPECT_EQ(back->HTTPMethod(), "POST");
    EXPECT_EQ(back->valueForHTTPHeaderField("content-type"), "application/json");
    ASSERT_NE(back->HTTPBody(), nullptr);
    EXPECT_EQ(back->HTTPBody()->toString(), "{\"a\":1}");
    EXPECT_EQ(back->timeoutInterval(), 180);
    EXPECT_EQ(back->cachePolicy(), NSURLRequestReloadIgnoringLocalCacheData);
    EXPECT_FALSE(back->HTTPShouldHandleCookies());
}
