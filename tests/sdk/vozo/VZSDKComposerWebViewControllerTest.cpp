// Sharing without the Vozo app, end to end: the application sends a share request, the
// facade presents the composer, the fake service takes the picture upload and serves the
// composer page, and a tap on the page's close link answers through the application's URL
// hook. The share host is a server that keeps the upload's multipart body byte for byte.
// Groups: a text-only share (no upload); a share with a picture (the upload's wire
// form, then the page with "picinfo"); uploads that fail.
#include <gtest/gtest.h>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "sdk/vozo/NSData+VZSDKBase64.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZImageObject.h"
#include "sdk/vozo/VZMessageObject.h"
#include "sdk/vozo/VZSendMessageToVozoRequest.h"
#include "sdk/vozo/ui/VZSDKComposerWebViewController.h"
#include "tests/sdk/vozo/VozoWebScreenTest.h"
#include "tests/support/RawHTTPServer.h"

namespace {

// Shares a message through the composer page and follows it from the request to the answer. The
// share host's responder gives the upload path the text in uploadReply_, the page path
// composerPage_ and other paths a 404. send() presents the screen, composerLoaded() waits for its
// requests, close() taps one of the page's two links and answer() reads the response. A picture is
// uploaded before the page is asked for, and its reference goes into the page's query; when the
// upload fails, the page is not requested. The boundary is fixed, so header and body can both be
// compared with it.
constexpr const char* kComposerBoundary = "293iosfksdfkiowjksdf31jsiuwq003s02dsaffafass3qw";

// The text fields of a multipart body, by name.
Value::Dictionary composerFormFields(const std::string& body) {
    Value::Dictionary fields;
    // A part starts after two hyphens, the boundary and a line break. The closing delimiter has
    // two more hyphens before its line break, so it is not taken for the start of another part.
    const std::string delimiter = std::string("--") + kComposerBoundary + "\r\n";
    size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        const size_t start = at + delimiter.size();
        const size_t next = body.find(delimiter, start);
        const std::string part =
            body.substr(start, next == std::string::npos ? std::string::npos : next - start);
        const std::string head = "Content-Disposition: form-data; name=\"";
        // Parts whose first header is not exactly this one are passed over, so a missing field can
        // also mean a field written in another form.
        if (part.starts_with(head)) {
            const size_t quote = part.find('"', head.size());
            const size_t value = part.find("\r\n\r\n");
            // The value starts 4 bytes past the blank line's position and ends before the part's
            // last line break, hence the 6 taken off. With the blank line at 50 and the value
            // "xy", the part is 56 + 2 = 58 bytes long, and 58 - 50 - 6 gives 2.
            if (quote != std::string::npos && value != std::string::npos && part.ends_with("\r\n"))
                fields.set(part.substr(head.size(), quote - head.size()),
                           part.substr(value + 4, part.size() - value - 6));
        }
        at = next;
    }
    return fields;
}

// One request as the share host saw it.
struct ComposerHit {
    // The path is kept without its query, and the query stays percent-encoded; headers are read
    // from the raw request.
    std::string method, path, query, body;
    RawHTTPServer::Request raw;
};

ComposerHit composerHitOf(const RawHTTPServer::Request& raw) {
    ComposerHit hit;
    hit.raw = raw;
    // The request line is split at its first two spaces. For "GET /p?x=1 HTTP/1.1" they are at 3
    // and 10, so the target is the 6 characters from 4 on, the path "/p" and the query "x=1".
    const size_t space = raw.head.find(' ');
    const size_t end = raw.head.find(' ', space + 1);
    hit.method = raw.head.substr(0, space);
    const std::string target = raw.head.substr(space + 1, end - space - 1);
    const size_t question = target.find('?');
    // Without a question mark the position is npos, and substr then returns the whole target.
    hit.path = target.substr(0, question);
    if (question != std::string::npos) hit.query = target.substr(question + 1);
    hit.body = raw.body;
    return hit;
}

std::string composerRawReply(const std::string& contentType, const std::string& body,
                             int status = 200, size_t announced = 0) {
    // An announced length of 0 stands for the body's real size. A larger one promises more bytes
    // than are sent, so the client sees the connection close in the middle of the answer.
    return "HTTP/1.1 " + std::to_string(status) + " OK\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(announced ? announced : body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::shared_ptr<UIImage> composerPicture(double width, double height) {
    UIGraphics::beginImageContext(CGSize{width, height});
    auto context = UIGraphics::getCurrentContext();
    context->setFillColorWithColor(UIColor::colorWithRed(0.9, 0.4, 0.1, 1)->CGColor());
    context->fillRect(CGRect::make(0, 0, width, height));
    // The image must be taken before the context is ended, since ending it removes the current
    // context.
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return image;
}

}  // namespace

class VZSDKComposerWebViewControllerTest : public VozoWebScreenTest {
protected:
    void SetUp() override {
        VozoWebScreenTest::SetUp();
        // Both links are close links and differ in their code: 0 comes with a new token, 36107
        // with a message. Just the body is kept, because the raw server writes its own headers.
        composerPage_ =
            page("分享到Vozo", {{"sent",
                                 "rezazorer://browser/close?code=0&uid=9&access_token=2.00new"
                                 "&expires_in=60&refresh_token=rr"},
                                {"failed", "rezazorer://browser/close?code=36107&msg=x"}})
                .body;
        uploadReply_ = std::make_shared<std::string>(
            composerRawReply("application/json", R"({"data":"pic-ref-1"})"));
        share_ = std::make_unique<RawHTTPServer>(systemTrustedChain());
        // The page is captured as a copy, but the upload reply as a shared pointer. A test can
        // therefore put another text behind uploadReply_ while the server runs, and the next
        // upload gets it.
        share_->setResponder(
            [page = composerPage_, upload = uploadReply_](const RawHTTPServer::Request& r) {
                const ComposerHit hit = composerHitOf(r);
                if (hit.path == "/share/mobilesdk_uppic.php") return *upload;
                if (hit.path == "/share/mobilesdk.php")
                    return composerRawReply("text/html; charset=utf-8", page);
                return composerRawReply("text/plain", "not found", 404);
            });
        VZSDKSettings settings = VZSDKSettings::current();
        const std::string base = share_->url("");
        // A slash at the end is cut off because the paths start with one. The responder compares
        // whole paths, so "//share/mobilesdk.php" would get the 404.
        settings.shareHost = base.ends_with("/") ? base.substr(0, base.size() - 1) : base;
        VZSDKSettings::setOverride(settings);
    }
    // The share host goes last, so it still exists while the base takes its own part down.
    void TearDown() override {
        VozoWebScreenTest::TearDown();
        share_.reset();
    }

    size_t hitCount() const { return share_->requests().size(); }
    // The request lines the share host has seen, for failure messages.
    std::string hitHeads() const {
        std::string heads;
        for (const auto& r : share_->requests())
            heads += "\n  " + r.head.substr(0, r.head.find("\r\n"));
        return heads;
    }
    std::vector<ComposerHit> hitsFor(const std::string& path) const {
        std::vector<ComposerHit> found;
        for (const auto& r : share_->requests())
            if (composerHitOf(r).path == path) found.push_back(composerHitOf(r));
        return found;
    }
    // Runs until the share host has had count requests and the page is loaded.
    ::testing::AssertionResult composerLoaded(VZSDKWebView& web, size_t count) {
        // The count covers uploads and pages together: 1 for a text, 2 with a picture. It has to
        // be waited for first, because the web view is not loading while the picture is still
        // being uploaded and the second wait alone could end too early.
        if (!clock_.runUntil([&] { return hitCount() >= count; }, kEngineWait))
            return ::testing::AssertionFailure()
                   << "no request " << count << " (had " << hitCount() << ")";
        if (!clock_.runUntil([&] { return !web.internalWebView()->isLoading(); }, kEngineWait))
            return ::testing::AssertionFailure() << "still loading";
        settle();
        return ::testing::AssertionSuccess();
    }

    std::string composerPage_;
    std::shared_ptr<std::string> uploadReply_;
    std::unique_ptr<RawHTTPServer> share_;

    std::shared_ptr<VZSendMessageToVozoRequest> share(bool withPicture) {
        auto message = VZMessageObject::message();
        // The spaces and the ampersand test the encoding: an unescaped "&" would end the title
        // early in the page's query.
        message->text = "一张卡片 & 更多";
        if (withPicture) {
            message->imageObject = VZImageObject::object();
            // 2400 by 1200 is over the upload's limit of 1600 a side, so the picture has to be
            // scaled down on its way.
            message->imageObject->imageData = composerPicture(2400, 1200)->PNGRepresentation();
        }
        auto login = VZAuthorizeRequest::request();
        login->redirectURI = "https://app.example/cb";
        return VZSendMessageToVozoRequest::requestWithMessage(message, login, "2.00T");
    }
    std::shared_ptr<VZSDKComposerWebViewController> send(
        const std::shared_ptr<VZSendMessageToVozoRequest>& request) {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(VozovAVA::sendRequest(request));
        clock_.advanceBy(1);  // the presentation slides in
        return presented<VZSDKComposerWebViewController>();
    }
    // Taps the close link and lets the screen go.
    void close(VZSDKComposerWebViewController& screen, const std::string& id) {
        ASSERT_TRUE(tapElement(*screen.webView(), id));
        ASSERT_TRUE(clock_.runUntil([&] { return screen.isLeaving(); }, kEngineWait)) << id;
        finishLeaving();
    }
    std::shared_ptr<VZSendMessageToVozoResponse> answer(size_t index) const {
        // Null stands both for an index past the end and for a response of another class, so one
        // ASSERT_TRUE on the result covers the two.
        return index < app_->responses.size()
                   ? std::dynamic_pointer_cast<VZSendMessageToVozoResponse>(app_->responses[index])
                   : nullptr;
    }
};

TEST_F(VZSDKComposerWebViewControllerTest, ATextIsSharedOnTheComposerPageWithoutAnUpload) {
    auto request = share(false);
    auto screen = send(request);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->navigationItem()->title(), "Vozo分享");
    ASSERT_TRUE(composerLoaded(*screen->webView(), 1));

    // One page request, made with the user agent; the login request's app stands in.
    ASSERT_EQ(hitCount(), 1u) << hitHeads();
    const ComposerHit asked = composerHitOf(share_->requests()[0]);
    EXPECT_EQ(asked.path, "/share/mobilesdk.php");
    // The page request carries the library's user agent in this extra header.
    EXPECT_EQ(asked.raw.header("X-User-Agent"), VZSDKUserAgentString());
    const auto query = VozovAVA::queryDictionaryOfURLQuery(asked.query, NSUTF8StringEncoding);
    EXPECT_EQ(query.find("version")->stringValue(), "003133000");
    EXPECT_EQ(query.find("source")->stringValue(), kAppKey);
    EXPECT_EQ(query.find("access_token")->stringValue(), "2.00T");
    // The title comes back whole after decoding, ampersand included, so it was escaped when the
    // address was built.
    EXPECT_EQ(query.find("title")->stringValue(), "一张卡片 & 更多");
    EXPECT_EQ(query.find("key_hash")->stringValue(), VozovAVA::hashKey());
    EXPECT_FALSE(query.contains("picinfo"));

    // Read before the tap, because expires_in=60 counts from the moment the link is caught; the
    // expected expiry is this time plus 60.
    const NSTimeInterval caught = clock_.wallTime();
    close(*screen, "sent");
    EXPECT_FALSE(root_->presentedViewController());
    ASSERT_TRUE(answer(0));
    EXPECT_EQ(answer(0)->statusCode, VZResponseStatusCodeSuccess);
    EXPECT_EQ(answer(0)->requestID, request->requestID);
    // The token in the close link reaches the application as a login answer nested in the share
    // answer.
    ASSERT_TRUE(answer(0)->authResponse);
    EXPECT_EQ(answer(0)->authResponse->userID, "9");
    EXPECT_EQ(answer(0)->authResponse->accessToken, "2.00new");
    EXPECT_EQ(answer(0)->authResponse->refreshToken, "rr");
    ASSERT_TRUE(answer(0)->authResponse->expirationDate);
    EXPECT_DOUBLE_EQ(answer(0)->authResponse->expirationDate->timeIntervalSince1970, caught + 60);
    EXPECT_TRUE(hitsFor("/share/mobilesdk_uppic.php").empty());
}

TEST_F(VZSDKComposerWebViewControllerTest, APictureIsUploadedFirstAndTheComposerGetsItsReference) {
    auto request = share(true);
    auto screen = send(request);
    ASSERT_TRUE(screen);
    // Two requests are expected, the upload and then the page.
    ASSERT_TRUE(composerLoaded(*screen->webView(), 2));

    // One unsigned multipart POST, without a query, with the user agent twice.
    const auto uploads = hitsFor("/share/mobilesdk_uppic.php");
    ASSERT_EQ(uploads.size(), 1u);
    const auto& upload = uploads[0];
    EXPECT_EQ(upload.method, "POST");
    // The fields travel in the body, so the upload's address has no query to look at.
    EXPECT_EQ(upload.query, "");
    EXPECT_TRUE(upload.raw.complete);
    EXPECT_EQ(upload.raw.header("User-Agent"), VZSDKUserAgentString());
    EXPECT_EQ(upload.raw.header("X-User-Agent"), VZSDKUserAgentString());
    EXPECT_EQ(upload.raw.header("Content-Type"),
              std::string("multipart/form-data; boundary=") + kComposerBoundary);
    const Value::Dictionary fields = composerFormFields(upload.body);
    EXPECT_EQ(fields.find("title")->stringValue(), "一张卡片 & 更多");
    EXPECT_EQ(fields.find("access_token")->stringValue(), "2.00T");
    for (const char* signature : {"aid", "oauth_timestamp", "oauth_sign"})
        EXPECT_FALSE(fields.contains(signature));

    // "img": Base64 of a JPEG at most 1600 pixels a side.
    ASSERT_TRUE(fields.contains("img"));
    const Data jpeg = vzsdk_dataFromBase64String(fields.find("img")->stringValue());
    // The two bytes read next exist only if this holds, so it has to stop the test. FF D8 is the
    // marker a JPEG starts with, which shows that the PNG given to the message was encoded anew.
    ASSERT_GT(jpeg.length(), 2u);
    EXPECT_EQ(jpeg.bytes()[0], 0xFF);
    EXPECT_EQ(jpeg.bytes()[1], 0xD8);
    auto sent = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(sent);
    // The longer side goes from 2400 to 1600, a factor of 2/3, and 1200 becomes 800, so the
    // proportions are kept.
    EXPECT_EQ(sent->size(), (CGSize{1600, 800}));

    // Then the composer page with the service's reference.
    const auto pages = hitsFor("/share/mobilesdk.php");
    ASSERT_EQ(pages.size(), 1u);
    const auto query = VozovAVA::queryDictionaryOfURLQuery(pages[0].query, NSUTF8StringEncoding);
    // This is the text under "data" in the upload's reply, passed on unchanged.
    EXPECT_EQ(query.find("picinfo")->stringValue(), "pic-ref-1");
    EXPECT_EQ(query.find("title")->stringValue(), "一张卡片 & 更多");

    // Another code: -8, with the page's values.
    close(*screen, "failed");
    ASSERT_TRUE(answer(0));
    // Any link code but 0 would be no success; 36107 gives this status, and the link's pairs are
    // handed on as texts.
    EXPECT_EQ(answer(0)->statusCode, VZResponseStatusCodeWebOperationFailed);
    EXPECT_EQ(answer(0)->userInfo(), Value::dictionary({{"code", "36107"}, {"msg", "x"}}));
}

TEST_F(VZSDKComposerWebViewControllerTest, AFailedUploadEndsTheScreenWithMinusEight) {
    struct Case {
        const char* name;
        std::string reply;
        bool connectionError;
    };
    // The first three replies arrive whole but hold no text under "data": a number, another key,
    // or no JSON at all. The last announces 400 bytes and sends 4, so the transfer itself fails.
    const Case cases[] = {
        {"data not a text", composerRawReply("application/json", R"({"data":5})"), false},
        {"no data", composerRawReply("application/json", R"({"error":"busy"})"), false},
        {"not JSON", composerRawReply("text/html", "<html>busy</html>", 502), false},
        {"connection dropped", composerRawReply("application/json", R"({"da)", 200, 400), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is counted afresh in each case. The reply set next takes effect at once,
        // since the responder reads it through the shared pointer on each upload.
        app_->responses.clear();
        *uploadReply_ = c.reply;
        // The share host's list runs on through the cases, so the page count is compared with this
        // one and not with 0.
        const size_t pagesBefore = hitsFor("/share/mobilesdk.php").size();
        auto request = share(true);
        EXPECT_TRUE(VozovAVA::sendRequest(request));
        // Taken before time moves: the upload may fail, and the screen leave, while it
        // still slides in.
        auto screen = presented<VZSDKComposerWebViewController>();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(clock_.runUntil([&] { return screen->isLeaving(); }, kEngineWait));
        clock_.advanceBy(1);  // the rest of the slide-in, when the failure came first
        finishLeaving();
        EXPECT_FALSE(root_->presentedViewController());
        ASSERT_EQ(app_->responses.size(), 1u);
        ASSERT_TRUE(answer(0));
        EXPECT_EQ(answer(0)->statusCode, VZResponseStatusCodeWebOperationFailed);
        EXPECT_EQ(answer(0)->requestID, request->requestID);
        EXPECT_FALSE(answer(0)->authResponse);
        // Details come only with a failed connection. A reply that arrived but cannot be used
        // gives the bare status.
        EXPECT_EQ(answer(0)->userInfo().has_value(), c.connectionError);
        // Without a reference the composer page is not asked for, not even to share the text
        // alone.
        EXPECT_EQ(hitsFor("/share/mobilesdk.php").size(), pagesBefore);
    }
}
