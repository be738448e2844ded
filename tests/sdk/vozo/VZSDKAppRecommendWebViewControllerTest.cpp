// Inviting friends without the Vozo app: the facade presents the invitation screen on the
// fake service's pages. Groups: the page and title with and without users to invite; the
// close link's and the close button's answers.
#include <gtest/gtest.h>

#include "sdk/vozo/VZSDKAppRecommendRequest.h"
#include "sdk/vozo/ui/VZSDKAppRecommendWebViewController.h"
#include "tests/sdk/vozo/VozoWebScreenTest.h"

// Fixture whose fake server gives both invitation pages the same body, with a "done" link to the
// close address, so only the recorded request's path tells which page was chosen. A test calls
// invite(), acts on the screen it returns, and reads the answers from app_->responses.
class VZSDKAppRecommendWebViewControllerTest : public VozoWebScreenTest {
protected:
    void SetUp() override {
        VozoWebScreenTest::SetUp();
        for (const char* path : {"/invitation/app.php", "/invitation/appinfo.php"})
            server_->setReply(path,
                              page("邀请", {{"done", "rezazorer://browser/close?code=0&uid=11"}}));
    }
    // Sends a request through the facade and returns the screen it brought up, which callers must
    // check for null. request_ is replaced on each call and kept so that an answer's requestID can
    // be compared with it.
    std::shared_ptr<VZSDKAppRecommendWebViewController> invite(std::vector<std::string> uids) {
        request_ = VZSDKAppRecommendRequest::requestWithUIDs(std::move(uids), "2.00T");
        EXPECT_TRUE(VozovAVA::sendRequest(request_));
        clock_.advanceBy(1);  // the presentation slides in
        return presented<VZSDKAppRecommendWebViewController>();
    }
    std::shared_ptr<VZSDKAppRecommendRequest> request_;
};

TEST_F(VZSDKAppRecommendWebViewControllerTest, UsersToInviteChooseThePageAndTitle) {
    struct Case {
        const char* name;
        std::vector<std::string> uids;
        const char* path;
        const char* title;
        const char* uidsSent;
    };
    const Case cases[] = {
        {"two users", {"1", "2"}, "/invitation/appinfo.php", "邀请好友", "1%2C2"},
        {"none", {}, "/invitation/app.php", "应用请求", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server counts on through both cases, so each round waits for one request more than
        // it started with.
        const size_t before = server_->requestCount();
        auto screen = invite(c.uids);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(pageLoaded(*screen->webView(), before + 1));
        EXPECT_EQ(screen->navigationItem()->title(), c.title);
        const TestHTTPServer::Request asked = server_->requests().back();
        EXPECT_EQ(asked.path, c.path);
        EXPECT_EQ(asked.header("X-User-Agent"), VZSDKUserAgentString());
        // The comparison runs from "uids=" to the end of the query, so it also holds uids to being
        // the last parameter. The comma between the two ids must arrive escaped, as %2C.
        const size_t at = asked.query.find("uids=");
        if (c.uidsSent)
            EXPECT_EQ(asked.query.substr(at), std::string("uids=") + c.uidsSent);
        else
            EXPECT_EQ(at, std::string::npos);
        const auto query = VozovAVA::queryDictionaryOfURLQuery(asked.query, NSUTF8StringEncoding);
        EXPECT_EQ(query.find("source")->stringValue(), kAppKey);
        EXPECT_EQ(query.find("access_token")->stringValue(), "2.00T");
        // Each round closes its own screen before the next invite(), which leaves one answer per
        // case for the count below.
        screen->closeBtnClicked();
        finishLeaving();
    }
    // The close button answered -1 each time, without values.
    ASSERT_EQ(app_->responses.size(), 2u);
    for (const auto& response : app_->responses) {
        EXPECT_STREQ(response->className(), "VZSDKAppRecommendResponse");
        EXPECT_EQ(response->statusCode, VZResponseStatusCodeUserCancel);
        EXPECT_FALSE(response->userInfo());
    }
}

TEST_F(VZSDKAppRecommendWebViewControllerTest, TheCloseLinkAnswersWithTheCode) {
    auto screen = invite({"7"});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(pageLoaded(*screen->webView(), 1));
    ASSERT_TRUE(tapElement(*screen->webView(), "done"));
    // The tap returns before the link has been followed, so the clock runs until the screen starts
    // to leave, for kEngineWait at most.
    ASSERT_TRUE(clock_.runUntil([&] { return screen->isLeaving(); }, kEngineWait));
    finishLeaving();
    ASSERT_EQ(app_->responses.size(), 1u);
    EXPECT_STREQ(app_->responses[0]->className(), "VZSDKAppRecommendResponse");
    EXPECT_EQ(app_->responses[0]->statusCode, VZResponseStatusCodeSuccess);
    EXPECT_EQ(app_->responses[0]->requestID, request_->requestID);
    // The link's query comes back whole and as text: code=0 gives the success status and also
    // stays in the values as "0".
    EXPECT_EQ(app_->responses[0]->userInfo(), Value::dictionary({{"code", "0"}, {"uid", "11"}}));
}
