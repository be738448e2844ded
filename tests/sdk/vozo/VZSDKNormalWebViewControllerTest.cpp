// The plain service page screen, on pages of the fake service in the real browser engine.
// Groups: the page's address and the user-agent reload; values gathered from data-transfer
// links, the status at close, the answer to the screen's own delegate only; links on a
// page of another host; no delegate.
#include <gtest/gtest.h>

#include "sdk/vozo/VZSDKNormalWebRequest.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/ui/VZSDKNormalWebViewController.h"
#include "tests/sdk/vozo/VozoWebScreenTest.h"

namespace {

// Presents the screen on a page of a test server, taps links in that page and follows the values
// they carry. Each data-transfer link merges its query into resultResponseInfo, and the close link
// or the close button then ends the screen and turns the gathered values into one response for the
// delegate. The page runs in real time, so the tests wait with clock_.runUntil for a link to take
// effect, and call finishLeaving before they look for the answer. app_->urls must stay empty where
// it is checked, since the answer goes to the screen's own delegate.
class NormalWebRecorder : public VZSDKNormalWebRequestDelegate {
public:
    void didFinishBrowsingWithResultResponse(
        const std::shared_ptr<VZSDKNormalWebResponse>& response) override {
        responses.push_back(response);
    }
    // Kept in order of arrival, so a test can check both that nothing came early and that exactly
    // one answer came in the end.
    std::vector<std::shared_ptr<VZSDKNormalWebResponse>> responses;
};

}  // namespace

class VZSDKNormalWebViewControllerTest : public VozoWebScreenTest {
protected:
    void SetUp() override {
        VozoWebScreenTest::SetUp();
        // The "done" link is written in mixed case, so closing through it also shows that the
        // scheme, host and path are matched without regard to case.
        server_->setReply(
            "/relationship/followsdk.php",
            page("关注", {{"ok", "rezazorer://browser/datatransfer?code=0&uid=5"},
                          {"bad", "rezazorer://browser/datatransfer?code=1&msg=%E5%A4%B1"},
                          {"done", "RezaZorer://Browser/Close?followed=1"}}));
        recorder_ = std::make_shared<NormalWebRecorder>();
    }

    // Builds the request, wraps the screen in a navigation controller and presents it without
    // animation. The request is kept in request_ so that a test can match the response's requestID
    // with it.
    std::shared_ptr<VZSDKNormalWebViewController> open(const std::string& url) {
        auto request = VZSDKNormalWebRequest::request();
        request->url = url;
        // The "version" given here clashes with one the library adds, so the page must be asked
        // for with 003133000 and not with "old".
        request->setUserInfo(
            Value::dictionary({{"access_token", "2.00T"}, {"fuid", "42"}, {"version", "old"}}));
        request_ = request;
        auto screen = std::make_shared<VZSDKNormalWebViewController>(request);
        screen->setDelegate(recorder_);
        root_->presentViewController(std::make_shared<UINavigationController>(screen), false);
        settle();
        return screen;
    }
    // Taps the link and waits until the screen has taken what it carried.
    ::testing::AssertionResult transfer(VZSDKNormalWebViewController& screen, const std::string& id,
                                        const char* key, const char* value) {
        // A failed tap is returned at once, so the test reports the tap itself and not a wait that
        // ran out.
        auto ok = tapElement(*screen.webView(), id);
        if (!ok) return ok;
        const bool taken = clock_.runUntil(
            [&] {
                // There is no info before the first transfer, so both the dictionary and the key
                // may be missing while waiting.
                const auto& info = screen.resultResponseInfo();
                const Value* v = info ? info->find(key) : nullptr;
                // The value is compared, not just the key's presence: after "ok" the key "code"
                // already holds 0, and a wait for the key alone would end before "bad" had brought
                // its 1.
                return v && v->stringValue() == value;
            },
            kEngineWait);
        return taken ? ::testing::AssertionSuccess()
                     : ::testing::AssertionFailure() << id << " not taken";
    }

    std::shared_ptr<NormalWebRecorder> recorder_;
    std::shared_ptr<VZSDKNormalWebRequest> request_;
};

TEST_F(VZSDKNormalWebViewControllerTest, GathersValuesAndAnswersItsDelegateOnly) {
    auto screen = open(server_->url("/relationship/followsdk.php"));
    ASSERT_TRUE(pageLoaded(*screen->webView(), 1));

    // The page was asked for once, with the user agent, the request's values and the
    // library's (which win over equal names).
    ASSERT_EQ(server_->requestCount(), 1u);
    const TestHTTPServer::Request asked = server_->requests()[0];
    EXPECT_EQ(asked.header("X-User-Agent"), VZSDKUserAgentString());
    const Value::Dictionary query =
        VozovAVA::queryDictionaryOfURLQuery(asked.query, NSUTF8StringEncoding);
    EXPECT_EQ(query.find("access_token")->stringValue(), "2.00T");
    EXPECT_EQ(query.find("fuid")->stringValue(), "42");
    EXPECT_EQ(query.find("version")->stringValue(), "003133000");
    EXPECT_EQ(query.find("key_hash")->stringValue(), VozovAVA::hashKey());
    EXPECT_EQ(query.find("source")->stringValue(), kAppKey);
    EXPECT_FALSE(query.contains("aid"));

    // Data-transfer links: the screen stays, nothing loads, the values gather.
    ASSERT_TRUE(transfer(*screen, "ok", "code", "0"));
    EXPECT_EQ(*screen->resultResponseInfo(), (Value::Dictionary{{"code", "0"}, {"uid", "5"}}));
    // The second link merges into the first: code goes from 0 to 1, uid stays 5 and msg is added.
    ASSERT_TRUE(transfer(*screen, "bad", "code", "1"));
    EXPECT_EQ(*screen->resultResponseInfo(),
              (Value::Dictionary{{"code", "1"}, {"uid", "5"}, {"msg", "失"}}));
    settle();
    EXPECT_EQ(server_->requestCount(), 1u);
    EXPECT_TRUE(root_->presentedViewController());
    EXPECT_TRUE(recorder_->responses.empty());

    // The close link ends it with everything gathered; code 1 makes it -8.
    ASSERT_TRUE(tapElement(*screen->webView(), "done"));
    // isLeaving turns true when the close link is taken, while the screen is still going away;
    // finishLeaving below completes that.
    ASSERT_TRUE(clock_.runUntil([&] { return screen->isLeaving(); }, kEngineWait));
    EXPECT_TRUE(recorder_->responses.empty());  // only once the screen has gone
    finishLeaving();
    EXPECT_FALSE(root_->presentedViewController());
    ASSERT_EQ(recorder_->responses.size(), 1u);
    const auto& answer = recorder_->responses[0];
    EXPECT_EQ(answer->statusCode, VZResponseStatusCodeWebOperationFailed);
    EXPECT_EQ(answer->requestID, request_->requestID);
    // The close link's own query, followed=1, joins the values gathered before it.
    EXPECT_EQ(
        answer->userInfo(),
        Value(Value::Dictionary{{"code", "1"}, {"uid", "5"}, {"msg", "失"}, {"followed", "1"}}));
    EXPECT_TRUE(app_->urls.empty());  // never through the facade
}

TEST_F(VZSDKNormalWebViewControllerTest, TheCloseButtonAnswersWithWhatWasGathered) {
    auto screen = open(server_->url("/relationship/followsdk.php"));
    ASSERT_TRUE(pageLoaded(*screen->webView(), 1));
    ASSERT_TRUE(transfer(*screen, "ok", "code", "0"));
    // No close link is involved here, so the status rests on the gathered code 0 alone.
    screen->closeBtnClicked();
    finishLeaving();
    ASSERT_EQ(recorder_->responses.size(), 1u);
    EXPECT_EQ(recorder_->responses[0]->statusCode, VZResponseStatusCodeSuccess);
    EXPECT_EQ(recorder_->responses[0]->userInfo(),
              Value(Value::Dictionary{{"code", "0"}, {"uid", "5"}}));
    EXPECT_TRUE(app_->urls.empty());
}

TEST_F(VZSDKNormalWebViewControllerTest, LinksOnAPageOfAnotherHostCountForNothing) {
    TestHTTPServer elsewhere(systemTrustedChain());
    // These links have the same scheme, host and path as those on the service page, letter case
    // aside, so only the page they stand on can make the screen ignore them.
    elsewhere.setReply("/page",
                       page("别处", {{"steal", "rezazorer://browser/close?code=0&access_token=x"},
                                     {"feed", "rezazorer://browser/datatransfer?code=0"}}));
    auto screen = open(elsewhere.url("/page"));
    // Waits for the request first, because isLoading could also be false before loading has begun.
    ASSERT_TRUE(clock_.runUntil([&] { return elsewhere.requestCount() >= 1; }, kEngineWait));
    ASSERT_TRUE(clock_.runUntil([&] { return !screen->webView()->internalWebView()->isLoading(); },
                                kEngineWait));
    settle();
    ASSERT_TRUE(tapElement(*screen->webView(), "feed"));
    ASSERT_TRUE(tapElement(*screen->webView(), "steal"));
    // The condition never holds, so the full second passes. Nothing signals that a link was
    // ignored, so the test can only leave time for a wrong reaction to show.
    clock_.runUntil([] { return false; }, 1.0);  // real time for the engine to ask
    EXPECT_FALSE(screen->resultResponseInfo());
    EXPECT_FALSE(screen->isLeaving());
    EXPECT_TRUE(root_->presentedViewController());
}

TEST_F(VZSDKNormalWebViewControllerTest, WithoutADelegateItClosesSilently) {
    auto screen = open(server_->url("/relationship/followsdk.php"));
    // Takes away the delegate that open() set, before a link is tapped. The recorder lives on in
    // the fixture, so its empty list proves that it was no longer told.
    screen->setDelegate(nullptr);
    ASSERT_TRUE(pageLoaded(*screen->webView(), 1));
    ASSERT_TRUE(tapElement(*screen->webView(), "done"));
    ASSERT_TRUE(clock_.runUntil([&] { return screen->isLeaving(); }, kEngineWait));
    finishLeaving();
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_TRUE(recorder_->responses.empty());
    EXPECT_TRUE(app_->urls.empty());
}
