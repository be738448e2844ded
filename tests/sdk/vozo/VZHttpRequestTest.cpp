// VZHttpRequest against a loopback HTTPS server whose chain the process trusts.
// Groups: the URL (escapes, the joiner); bodies (text only, one file, a picture, several
// files; the method's spelling); the delegate form's events; the handler form's results
// and the service's error object; the guest cookie; the signed token requests of the
// facade (logout, invitation).
#include <gtest/gtest.h>

#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/urlloading/NSHTTPCookie.h"
#include "platform/urlloading/NSHTTPCookieStorage.h"
#include "platform/urlloading/NSURLResponse.h"
#include "platform/urlloading/URLLoader.h"
#include "sdk/vozo/VZHttpRequest.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VZSDKSignature.h"
#include "sdk/vozo/VozovAVA.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/TrustedTestChain.h"

namespace {

constexpr const char* kHttpBoundary = "293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw";

// Writes down what a request tells its delegate, in order.
class HttpEventLog : public VZHttpRequestDelegate {
public:
    // Each event is one string, tag first, so a whole run compares as a list of texts such as "t
    // response 404". A response that is not HTTP is logged with status 0.
    void requestDidReceiveResponse(const std::shared_ptr<VZHttpRequest>& request,
                                   const std::shared_ptr<const NSURLResponse>& response) override {
        auto http = std::dynamic_pointer_cast<const NSHTTPURLResponse>(response);
        events.push_back(request->tag() + " response " +
                         std::to_string(http ? http->statusCode() : 0));
    }
    void requestDidFailWithError(const std::shared_ptr<VZHttpRequest>& request,
                                 const NSError& error) override {
        events.push_back(request->tag() + " fail " + error.domain);
        lastError = error;
    }
    void requestDidFinishLoadingWithResult(const std::shared_ptr<VZHttpRequest>& request,
                                           const std::optional<std::string>& result) override {
        // No text means the bytes could not be decoded; the log shows "(none)" for that, which
        // keeps it apart from an empty reply.
        events.push_back(request->tag() + " text " + result.value_or("(none)"));
    }
    void requestDidFinishLoadingWithDataResult(const std::shared_ptr<VZHttpRequest>& request,
                                               const Data& result) override {
        events.push_back(request->tag() + " data " + std::to_string(result.length()));
    }
    std::vector<std::string> events;
    NSError lastError;
    // Done once a request has finished or failed.
    bool done() const {
        // Looks at the last event only: after "t response 404" and "t data 6" the answer is still
        // false, and "t text héllo" makes it true. An old closing event keeps it true, so the log
        // has to be cleared before the next request is awaited.
        return !events.empty() && (events.back().find(" text ") != std::string::npos ||
                                   events.back().find(" fail ") != std::string::npos);
    }
};

// The query of a request as the server saw it, decoded.
Value::Dictionary httpQueryOf(const TestHTTPServer::Request& request) {
    return VozovAVA::queryDictionaryOfURLQuery(request.query, NSUTF8StringEncoding);
}

std::shared_ptr<UIImage> httpTinyPicture() {
    UIGraphics::beginImageContext(CGSize{4, 3});
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return image;
}

class VZHttpRequestTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        quietVozoAid();
        systemTrustedChain();  // the process trusts it from now on
        server_ = std::make_unique<TestHTTPServer>(systemTrustedChain());
        server_->setDefaultHandler([](const TestHTTPServer::Request&) {
            return TestHTTPServer::Reply::json(R"({"ok":1})");
        });
        // Points the API hosts at the loopback server, so the facade's own paths arrive there too.
        // The cookie domain has to match that address, or the guest cookie would not be sent to
        // it.
        VZSDKSettings settings;
        settings.oauth2APIHost = settings.openAPIHost = settings.messagesAPIHost =
            server_->baseURL();
        settings.cookieDomain = "127.0.0.1";
        VZSDKSettings::setOverride(settings);
        // The shared storage belongs to the process, so cookies left by an earlier test would
        // upset the exact counts below.
        cookies().removeCookiesSinceDate(NSDate::distantPast());
        log_ = std::make_shared<HttpEventLog>();
    }
    // The settings override, the cookies and the facade's hooks outlive a fixture, so they are put
    // back here for the next test.
    void TearDown() override {
        cookies().removeCookiesSinceDate(NSDate::distantPast());
        VZSDKSettings::setOverride(std::nullopt);
        VozovAVA::hooks() = {};
        server_.reset();
        VirtualTimeTest::TearDown();
    }
    static NSHTTPCookieStorage& cookies() { return NSHTTPCookieStorage::sharedHTTPCookieStorage(); }

    // An unsigned delegate-form request, run to its end; the request the server saw.
    TestHTTPServer::Request send(const std::string& pathAndQuery, const std::string& method,
                                 const VZHttpParams& params) {
        const size_t before = server_->requestCount();
        auto request = std::make_shared<VZHttpRequest>();
        // initWithURL() also starts the transfer; nothing else is called before waiting. The
        // delegate is the shared log, and the last argument is the tag its lines begin with.
        request->initWithURL(server_->url(pathAndQuery), method, params, log_, "t");
        EXPECT_TRUE(clock_.runUntil([&] { return log_->done(); }));
        EXPECT_EQ(server_->requestCount(), before + 1)
            << ::testing::PrintToString(log_->events) << " " << log_->lastError.code << " "
            << log_->lastError.localizedDescription();
        // Cleared before returning, as done() would otherwise be true at once for the next
        // request.
        log_->events.clear();
        // When the server saw nothing new, back() would give an older request or, on an empty
        // list, be undefined.
        if (server_->requestCount() == before) return {};
        return server_->requests().back();
    }

    TemporaryDevice device_;
    std::unique_ptr<TestHTTPServer> server_;
    std::shared_ptr<HttpEventLog> log_;
};

}  // namespace

TEST_F(VZHttpRequestTest, URLCarriesEscapedTextsAfterTheRightJoiner) {
    struct Case {
        const char* name;
        std::string url;
        VZHttpParams params;
        std::string expected;
    };
    VZHttpParams withFile{{"a", "1"}};
    withFile.set("pic", Data::fromString("bytes"));
    // Values are escaped byte by byte in UTF-8, so 中 is the bytes E4 B8 AD and is written
    // %E4%B8%AD. A space turns into %20 and not +, and + itself into %2B, which keeps the two
    // apart on the server. Parameter names are copied raw, as a[] shows.
    const Case cases[] = {
        {.name = "no query, no parameters: a bare ?",
         .url = "https://h/p",
         .params = {},
         .expected = "https://h/p?"},
        {.name = "a query: &",
         .url = "https://h/p?x=1",
         .params = {{"a", "b"}},
         .expected = "https://h/p?x=1&a=b"},
        {.name = "reserved characters escaped, name kept",
         .url = "https://h/p",
         .params = {{"a[]", "a&b=c/d%e f+g?#!*'()"}},
         .expected = "https://h/p?a[]=a%26b%3Dc%2Fd%25e%20f%2Bg%3F%23%21%2A%27%28%29"},
        {.name = "UTF-8, upper-case digits",
         .url = "https://h/p",
         .params = {{"t", "中"}},
         .expected = "https://h/p?t=%E4%B8%AD"},
        {.name = "order kept",
         .url = "https://h/p",
         .params = {{"z", "1"}, {"a", "2"}},
         .expected = "https://h/p?z=1&a=2"},
        {.name = "files stay out",
         .url = "https://h/p",
         .params = withFile,
         .expected = "https://h/p?a=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VZHttpRequest::serializeURL(c.url, c.params, "POST"), c.expected);
    }
    // The escapes reach the server as they were sent.
    const auto seen = send("/q", "GET", {{"v", "a&b=c d"}});
    EXPECT_EQ(seen.method, "GET");
    // Compared as raw text, not through httpQueryOf(), because decoding would hide a wrong choice
    // of escapes.
    EXPECT_EQ(seen.query, "v=a%26b%3Dc%20d");
}

// Bodies are read byte for byte by a raw HTTPS server (the shared one parses multipart
// bodies itself, and refuses verbs it does not know).
TEST_F(VZHttpRequestTest, PostBodiesForTextsFilesAndPictures) {
    RawHTTPServer raw(systemTrustedChain());
    // The request's own Content-Type, as built (the loader adds the platform's default for
    // a body without one).
    class ContentTypeWatchingRequest : public VZHttpRequest {
    public:
        // Keeps a reference, so the caller's variable must outlive the request. The hook below
        // overwrites it for each request.
        explicit ContentTypeWatchingRequest(std::optional<std::string>& seen) : seen_(seen) {}
        void setHttpHeaderForRequest(NSMutableURLRequest& request) override {
            seen_ = request.valueForHTTPHeaderField("Content-Type");
        }
        std::optional<std::string>& seen_;
    };
    std::optional<std::string> contentType;
    auto post = [&](const std::string& method, const VZHttpParams& params) {
        const size_t before = raw.requests().size();
        auto request = std::make_shared<ContentTypeWatchingRequest>(contentType);
        request->initWithURL(raw.url("/p"), method, params, log_, "t");
        EXPECT_TRUE(clock_.runUntil([&] { return log_->done(); }));
        log_->events.clear();
        EXPECT_EQ(raw.requests().size(), before + 1);
        // back() on an empty list is undefined, and a failed EXPECT does not leave the lambda, so
        // an empty request is returned instead.
        return raw.requests().empty() ? RawHTTPServer::Request() : raw.requests().back();
    };
    const std::string B = kHttpBoundary;
    // Every text part ends with the delimiter that would open the next part. A text-only body
    // therefore stops at that delimiter and a line break, and a file part can follow this text
    // directly.
    const std::string textParts = "--" + B + "\r\n" +
                                  "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + B +
                                  "\r\n";

    // Texts only: in the query and in a body without a Content-Type or closing line.
    auto seen = post("post", {{"a", "1"}});
    // Lower-case "post" is taken as POST: the verb goes out in capitals and a body is built.
    EXPECT_TRUE(seen.head.starts_with("POST /p?a=1 HTTP/1.1\r\n")) << seen.head;
    EXPECT_EQ(seen.body, textParts);
    // Two views of the header: the client itself set none, while on the wire a default may appear
    // as long as it is not multipart.
    EXPECT_EQ(contentType, std::nullopt);
    EXPECT_FALSE(seen.header("Content-Type").starts_with("multipart/"));

    // One file: the long-standing body byte for byte, out of the query.
    VZHttpParams oneFile{{"a", "1"}};
    // The line break inside the file data must come through untouched, since parts are split by
    // the boundary and not by lines.
    oneFile.set("pic", Data::fromString("RAW\r\nBYTES"));
    seen = post("POST", oneFile);
    EXPECT_TRUE(seen.head.starts_with("POST /p?a=1 HTTP/1.1\r\n")) << seen.head;
    EXPECT_EQ(seen.header("Content-Type"), "multipart/form-data; boundary=" + B);
    EXPECT_EQ(contentType, "multipart/form-data; boundary=" + B);
    EXPECT_EQ(seen.body,
              textParts +
                  "Content-Disposition: form-data; name=\"pic\"; filename=\"file\"\r\n"
                  "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n"
                  "RAW\r\nBYTES\r\n--" +
                  B + "--\r\n");

    // A picture travels as PNG.
    VZHttpParams picture;
    picture.set("image", httpTinyPicture());
    seen = post("POST", picture);
    const std::string pictureHead = "--" + B +
                                    "\r\nContent-Disposition: form-data; name=\"image\"; "
                                    "filename=\"file\"\r\nContent-Type: image/png\r\n"
                                    "Content-Transfer-Encoding: binary\r\n\r\n";
    const std::string tail = "\r\n--" + B + "--\r\n";
    // Both ends are checked first: the slice below subtracts their lengths from the body's, which
    // would wrap around on a shorter body.
    ASSERT_TRUE(seen.body.starts_with(pictureHead));
    ASSERT_TRUE(seen.body.ends_with(tail));
    const std::string png =
        seen.body.substr(pictureHead.size(), seen.body.size() - pictureHead.size() - tail.size());
    auto decoded = UIImage::imageWithData(Data::fromString(png));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size().width, 4);

    // Several files: each part after its own delimiter, one closing delimiter.
    VZHttpParams twoFiles;
    // Set as f1, t, f2 but expected as t, f1, f2: texts are written first and the files follow in
    // their own order.
    twoFiles.set("f1", Data::fromString("one"));
    twoFiles.set("t", "x");
    twoFiles.set("f2", Data::fromString("two"));
    seen = post("POST", twoFiles);
    const std::string fileHead =
        "\"; filename=\"file\"\r\nContent-Type: content/unknown\r\n"
        "Content-Transfer-Encoding: binary\r\n\r\n";
    EXPECT_EQ(seen.body, "--" + B +
                             "\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nx\r\n--" + B +
                             "\r\nContent-Disposition: form-data; name=\"f1" + fileHead +
                             "one\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"f2" +
                             fileHead + "two\r\n--" + B + "--\r\n");

    // "Post" is another verb to the client: sent as written, without a body.
    seen = post("Post", {{"a", "1"}});
    // Unlike "post", this spelling is not turned into POST. The parameters still reach the query,
    // which does not depend on a body being built.
    EXPECT_TRUE(seen.head.starts_with("Post /p?a=1 HTTP/1.1\r\n")) << seen.head;
    EXPECT_EQ(seen.body, "");
}

TEST_F(VZHttpRequestTest, DelegateHearsHeadThenBytesThenTextOrAFailure) {
    // é takes two bytes in UTF-8, so the five letters of héllo arrive as 6 bytes. The 404 does not
    // make the transfer fail: the delegate still gets data and text.
    server_->setReply("/ok", TestHTTPServer::Reply::text("héllo", 404));
    // These two bytes are not valid UTF-8, so the data event comes as usual and the text event
    // carries no value.
    server_->setReply("/bytes", TestHTTPServer::Reply::text(std::string("\xff\xfe", 2)));
    TestHTTPServer::Reply dropped = TestHTTPServer::Reply::text(std::string(4000, 'x'));
    // The transfer breaks after the head, so the status is heard and then a failure. No data event
    // is expected for a partial body: the delegate gets the data only once the reply is complete.
    dropped.stopAfterBytes = 10;
    server_->setReply("/dropped", dropped);
    struct Case {
        const char* path;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"/ok", {"t response 404", "t data 6", "t text héllo"}},
        {"/bytes", {"t response 200", "t data 2", "t text (none)"}},
        {"/dropped", {"t response 200", "t fail NSURLErrorDomain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = std::make_shared<VZHttpRequest>();
        request->initWithURL(server_->url(c.path), "GET", {}, log_, "t");
        ASSERT_TRUE(clock_.runUntil([&] { return log_->done(); }));
        EXPECT_EQ(log_->events, c.events);
        log_->events.clear();
    }

    // No server: a failure alone.
    const std::string gone = server_->url("/gone");
    server_->stop();
    auto request = std::make_shared<VZHttpRequest>();
    request->initWithURL(gone, "GET", {}, log_, "t");
    ASSERT_TRUE(clock_.runUntil([&] { return log_->done(); }));
    EXPECT_EQ(log_->events, std::vector<std::string>{"t fail NSURLErrorDomain"});

    // Disconnected before the reply: the delegate hears nothing.
    log_->events.clear();
    TestHTTPServer slow(systemTrustedChain());
    TestHTTPServer::Reply held = TestHTTPServer::Reply::text("late");
    // Holding the head keeps the reply from arriving until it is released, so disconnect() surely
    // comes first.
    held.holdHead = true;
    slow.setReply("/held", held);
    request = std::make_shared<VZHttpRequest>();
    request->initWithURL(slow.url("/held"), "GET", {}, log_, "t");
    // The request has to reach the server before it is cut off; otherwise the test would cover
    // only a request that never left.
    ASSERT_TRUE(clock_.runUntil([&] { return slow.requestCount() == 1; }));
    request->disconnect();
    slow.releaseHeldReplies();
    // The condition is never true, so the loop turns for the full 0.2 and gives a late event time
    // to show up. The returned false is expected and ignored.
    clock_.runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(log_->events.empty());
}

TEST_F(VZHttpRequestTest, HandlerGetsDecodedRepliesAndTheServiceErrorAsAnError) {
    struct Case {
        const char* name;
        TestHTTPServer::Reply reply;
        std::string result;  // description of the decoded result; "nil" for none
        std::optional<std::pair<std::string, int64_t>> error;
    };
    // The "error" key decides, not the HTTP status: "denied" comes with the default status and is
    // an error, while error_code alone is a success. The text becomes the error's domain and
    // error_code its code, 0 when missing. " -21 later" gives -21, as integerValue skips leading
    // spaces and stops at the first character that is no digit.
    const Case cases[] = {
        {.name = "error with a code",
         .reply = TestHTTPServer::Reply::json(R"({"error":"token_out_of_date","error_code":36104})",
                                              400),
         .result = "nil",
         .error = std::pair<std::string, int64_t>{"token_out_of_date", 36104}},
        // A code sent as text counts as the platform's integerValue reads it.
        {.name = "error with a code as text",
         .reply = TestHTTPServer::Reply::json(
             R"({"error":"token_out_of_date","error_code":"36104"})", 400),
         .result = "nil",
         .error = std::pair<std::string, int64_t>{"token_out_of_date", 36104}},
        {.name = "error with a code as text and words",
         .reply = TestHTTPServer::Reply::json(R"({"error":"busy","error_code":" -21 later"})", 400),
         .result = "nil",
         .error = std::pair<std::string, int64_t>{"busy", -21}},
        {.name = "error without a code",
         .reply = TestHTTPServer::Reply::json(R"({"error":"denied"})"),
         .result = "nil",
         .error = std::pair<std::string, int64_t>{"denied", 0}},
        {.name = "a code alone is a success",
         .reply = TestHTTPServer::Reply::json(R"({"error_code":5})"),
         .result = VZSDKJNObject::fromValue(Value::dictionary({{"error_code", int64_t(5)}}))
                       .description(),
         .error = std::nullopt},
        {.name = "an array",
         .reply = TestHTTPServer::Reply::json("[1,2]"),
         .result = VZSDKJNObject::fromValue(Value::array({int64_t(1), int64_t(2)})).description(),
         .error = std::nullopt},
        {.name = "not JSON",
         .reply = TestHTTPServer::Reply::text("<html>"),
         .result = "nil",
         .error = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->setReply("/h", c.reply);
        // Empty until the handler has run. A nil result is stored as the text "nil", so it can be
        // told from a handler not yet called.
        std::optional<std::string> result;
        std::optional<NSError> error;
        std::shared_ptr<VZHttpRequest> seenRequest;
        auto request = VZHttpRequest::requestWithURL(
            server_->url("/h"), "GET", {}, nullptr,
            [&](const std::shared_ptr<VZHttpRequest>& r, const VZSDKJNObject& value,
                const std::optional<NSError>& e) {
                seenRequest = r;
                result = value.isNil() ? "nil" : value.description();
                error = e;
            });
        ASSERT_TRUE(clock_.runUntil([&] { return result.has_value(); }));
        EXPECT_EQ(seenRequest, request);
        EXPECT_EQ(*result, c.result);
        if (c.error) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, c.error->first);
            EXPECT_EQ(error->code, c.error->second);
            const Value* whole = error->objectForKey<Value>("error");
            ASSERT_TRUE(whole);
            EXPECT_EQ(whole->stringValue(), c.error->first);
        } else {
            // For the reply that is not JSON this means nil without an error, so a caller cannot
            // take a missing error as proof of a result.
            EXPECT_FALSE(error);
        }
    }
    // A failed transfer: nil and the platform's error.
    const std::string gone = server_->url("/h");
    server_->stop();
    std::optional<NSError> error;
    bool called = false;
    VZHttpRequest::requestWithURL(gone, "GET", {}, nullptr,
                                  [&](const auto&, const VZSDKJNObject& value, const auto& e) {
                                      called = true;
                                      EXPECT_TRUE(value.isNil());
                                      error = e;
                                  });
    ASSERT_TRUE(clock_.runUntil([&] { return called; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
}

TEST_F(VZHttpRequestTest, GuestCookieIsSentThenClearedAndTokenRequestsCarryTheToken) {
    // The last argument marks a guest: the token travels in the SUB cookie and is left out of the
    // query.
    auto request = VZHttpRequest::requestWithAccessToken("2.00GUEST", server_->url("/g"), "GET", {},
                                                         log_, "guest", true);
    // Stored for the service's domain, for https only and out of pages' reach.
    auto stored = cookies().cookies();
    // Checked before the run loop turns, so the cookie must be stored during the call itself,
    // ahead of the transfer.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->name(), "SUB");
    EXPECT_EQ(stored[0]->value(), "2.00GUEST");
    EXPECT_EQ(stored[0]->path(), "/");
    EXPECT_TRUE(stored[0]->isSecure());
    EXPECT_TRUE(stored[0]->isHTTPOnly());
    ASSERT_TRUE(clock_.runUntil([&] { return log_->done(); }));
    const auto seen = server_->requests().back();
    EXPECT_EQ(seen.header("Cookie"), "SUB=2.00GUEST");
    EXPECT_FALSE(httpQueryOf(seen).contains("access_token"));
    EXPECT_TRUE(cookies().cookies().empty());  // the reply's head cleared it

    // A request that is no guest clears the cookie before it goes, and sends the token
    // (empty for none).
    log_->events.clear();
    // Puts the cookie back for the next step. The empty delegate keeps g2 out of the log, so
    // done() can only speak of "t".
    VZHttpRequest::requestWithAccessToken("2.00GUEST", server_->url("/g"), "GET", {},
                                          std::weak_ptr<VZHttpRequestDelegate>(), "g2", true);
    ASSERT_EQ(cookies().cookies().size(), 1u);
    VZHttpRequest::requestWithAccessToken(std::nullopt, server_->url("/t"), "GET", {}, log_, "t");
    // Again before the loop turns: the call for no guest has to clear the cookie at once, or its
    // request might carry it.
    EXPECT_TRUE(cookies().cookies().empty());
    // Three requests in all: guest, g2 and t. The log tells only that t has ended, so the count is
    // awaited too, in case g2 reaches the server later.
    ASSERT_TRUE(clock_.runUntil([&] { return log_->done() && server_->requestCount() == 3; }));
    // The order in which g2 and t arrive is not fixed, so the request is picked by its path.
    for (const auto& r : server_->requests()) {
        if (r.path != "/t") continue;
        const Value::Dictionary query = httpQueryOf(r);
        const Value* token = query.find("access_token");
        ASSERT_TRUE(token);
        EXPECT_EQ(token->stringValue(), "");
        EXPECT_FALSE(r.header("Cookie"));
    }
    // "g2" has no delegate to say it is over: its reply is awaited here, so that its
    // connection ends (and lets go of itself) before the test does.
    ASSERT_TRUE(clock_.runUntil([] { return URLLoader::shared().transfersUnderWay() == 0; }));
    clock_.settle();
}

TEST_F(VZHttpRequestTest, LogoutForgetsThePagesCookiesAndRevokesTheSignedToken) {
    // Starts from the settings made in SetUp(), so the API hosts still lead to the loopback server
    // and only the page hosts, which decide which cookies go, change.
    VZSDKSettings settings = VZSDKSettings::current();
    settings.authorizePageHost = "https://open.vozo.test";
    settings.widgetHost = "https://widget.vozo.test";
    settings.shareHost = "https://share.vozo.test";
    VZSDKSettings::setOverride(settings);
    auto cookie = [](const char* domain, const char* path, const char* name) {
        return NSHTTPCookie::cookieWithProperties(Value::dictionary({{NSHTTPCookieName, name},
                                                                     {NSHTTPCookieValue, "v"},
                                                                     {NSHTTPCookieDomain, domain},
                                                                     {NSHTTPCookiePath, path}}));
    };
    // Logout goes by the addresses of the pages: a cookie is dropped when its domain and path fit
    // one of them. "wide" fits because .vozo.test covers the subdomains and / covers their paths;
    // "kept" has a page's host but a path of none; "other" has another domain.
    for (const auto& c :
         {cookie("open.vozo.test", "/oauth2", "auth"), cookie(".vozo.test", "/", "wide"),
          cookie("widget.vozo.test", "/relationship", "follow"),
          cookie("widget.vozo.test", "/distribution", "comments"),
          cookie("share.vozo.test", "/share", "share"),
          cookie("widget.vozo.test", "/elsewhere", "kept"), cookie("other.test", "/", "other")})
        cookies().setCookie(c);
    ASSERT_TRUE(VozovAVA::registerApp("4719305862"));
    VozovAVA::hooks().vozoAid = [] { return std::optional<std::string>("01AID"); };
    // The expected timestamp 1420070430 is the virtual clock's 1420070400 plus these 30 seconds,
    // which shows that the clock's present time is used and not its starting value.
    clock_.advanceBy(30);

    auto request = VozovAVA::logOutWithToken("2.00TOKEN", log_, "logout");
    std::vector<std::string> left;
    for (const auto& c : cookies().cookies()) left.push_back(c->name());
    // Read before any reply is awaited, so the cookies must go during the call, whether or not the
    // revocation succeeds.
    EXPECT_EQ(left, (std::vector<std::string>{"kept", "other"}));

    ASSERT_TRUE(clock_.runUntil([&] { return log_->done(); }));
    EXPECT_EQ(log_->events.front(), "logout response 200");
    const auto seen = server_->requests().back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/oauth2/revokeoauth2");
    const Value::Dictionary query = httpQueryOf(seen);
    const std::string timestamp = "1420070430";
    EXPECT_EQ(query.find("oauth_timestamp")->stringValue(), timestamp);
    EXPECT_EQ(query.find("aid")->stringValue(), "01AID");
    EXPECT_EQ(query.find("access_token")->stringValue(), "2.00TOKEN");
    // The signed text is aid, token, app key, salt and timestamp joined without separators:
    // "01AID", "2.00TOKEN", "4719305862", then the salt and "1420070430". The order matters, and
    // the timestamp must be the one sent as oauth_timestamp.
    EXPECT_EQ(query.find("oauth_sign")->stringValue(),
              VZSDKSignature::signOfText("01AID2.00TOKEN4719305862" +
                                         VZSDKSettings::current().signatureSalt + timestamp));
}

TEST_F(VZHttpRequestTest, InvitationPostsTheUserAndData) {
    auto request =
        VozovAVA::inviteFriend(R"({"text":"来看看"})", "1404376560", "2.00T", log_, "invite");
    ASSERT_TRUE(clock_.runUntil([&] { return log_->done(); }));
    EXPECT_EQ(log_->events.back(), R"(invite text {"ok":1})");
    const auto seen = server_->requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/2/messages/invite.json");
    const Value::Dictionary query = httpQueryOf(seen);
    EXPECT_EQ(query.find("uid")->stringValue(), "1404376560");
    EXPECT_EQ(query.find("data")->stringValue(), R"({"text":"来看看"})");
    EXPECT_FALSE(query.contains("oauth_sign"));  // not registered
    // A POST sends its texts twice, in the query and as parts. In the body they stand as raw UTF-8
    // without escapes, each followed by a line break.
    EXPECT_NE(seen.body.find("name=\"data\"\r\n\r\n{\"text\":\"来看看\"}\r\n"), std::string::npos);
    EXPECT_NE(seen.body.find("name=\"access_token\"\r\n\r\n2.00T\r\n"), std::string::npos);
}
