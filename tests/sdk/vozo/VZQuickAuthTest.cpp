// The quick authorization's outcome handling (its flow is switched off) and the redirect
// reader it shares with the authorization screen. Groups: reading redirects (the last "#",
// then "?", whole pairs only); the flow's answers through the application's URL hook for
// redirects, other replies and failures; the switched-off entry points.
#include <gtest/gtest.h>

#include "platform/security/SecItem.h"
#include "platform/urlloading/NSURLResponse.h"
#include "sdk/vozo/VZAuthorizeRequest.h"
#include "sdk/vozo/VZOAuthRedirect.h"
#include "sdk/vozo/VZQuickAuth.h"
#include "tests/sdk/vozo/VozoWebScreenTest.h"

// The table's rows fix the search order. The text after the last "#" is tried first, and the query
// counts only when that text holds no whole pair. A pair is access_token with expires_in, or error
// with error_code; info then holds the parameters of the part that was read and nothing from the
// other part.
TEST(VZOAuthRedirectTest, ReadsWholePairsFromTheFragmentThenTheQuery) {
    using Kind = VZOAuthRedirect::Kind;
    struct Case {
        const char* url;
        Kind kind;
        Value::Dictionary info;
    };
    // Two rows mark the edges. With "?expires_in=60#access_token=T" each part has half a pair, and
    // halves are not joined, so the kind is None. With "#access_token=T&expires_in=5#tail" the
    // last "#" leaves just "tail", and there is no query to fall back on, so the token in front of
    // it is not seen.
    const Case cases[] = {
        {"https://a.example/cb#access_token=T&expires_in=60&uid=9",
         Kind::Token,
         {{"access_token", "T"}, {"expires_in", "60"}, {"uid", "9"}}},
        {"https://a.example/cb?error=e&error_code=1&error_description=%E6%8B%92",
         Kind::Error,
         {{"error", "e"}, {"error_code", "1"}, {"error_description", "拒"}}},
        {"https://a.example/cb?error=e&error_code=1#access_token=T&expires_in=60",
         Kind::Token,
         {{"access_token", "T"}, {"expires_in", "60"}}},
        {"https://a.example/cb?access_token=T&expires_in=60#uid=9",
         Kind::Token,
         {{"access_token", "T"}, {"expires_in", "60"}}},
        {"https://a.example/cb?expires_in=60#access_token=T", Kind::None, {}},
        {"https://a.example/cb#x=1#access_token=T&expires_in=5",
         Kind::Token,
         {{"access_token", "T"}, {"expires_in", "5"}}},
        {"https://a.example/cb#access_token=T&expires_in=5#tail", Kind::None, {}},
        {"https://a.example/cb?access_token=T", Kind::None, {}},
        {"https://a.example/cb?error=e", Kind::None, {}},
        {"no split at all", Kind::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const VZOAuthRedirect answer = VZOAuthRedirect::read(c.url);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.info, c.info);
    }
    EXPECT_EQ(VZOAuthRedirect::fixedUrlStringFromURL("https://a/b?c#d#e=1", "#"),
              "http://vozo.redirect/?e=1");
    EXPECT_EQ(VZOAuthRedirect::fixedUrlStringFromURL("https://a/b?c=1", "#"), std::nullopt);
    EXPECT_EQ(VZOAuthRedirect::fixedUrlStringFromURL("https://a/b?c=1", ""), std::nullopt);
}

class VZQuickAuthTest : public UIKitTest {
protected:
    // The application is launched before registerApp is called. If registration fails, the fatal
    // assertion ends the set-up and googletest skips the test body, so tests can use request_
    // without checking it.
    void SetUp() override {
        UIKitTest::SetUp();
        quietVozoAid();
        VozovAVA::hooks().statisticsStartApp = nullptr;
        app_ = std::make_shared<VozoWebAppDelegate>();
        app_->self = app_;
        UIApplication::launchApplication(app_);
        ASSERT_TRUE(VozovAVA::registerApp("3718"));
        request_ = VZAuthorizeRequest::request();
        request_->redirectURI = "https://a.example/cb";
    }
    // The hooks outlive a single test, so they are put back to their defaults here; otherwise the
    // change made in SetUp would reach whichever test runs next.
    void TearDown() override {
        VozovAVA::hooks() = {};
        UIKitTest::TearDown();
    }
    // The answer the flow hands the application for the event.
    std::shared_ptr<VZAuthorizeResponse> answerTo(const std::function<void(VZQuickAuth&)>& event) {
        // A test may call this several times, so answers left by the previous call are dropped
        // first. The event is sent twice to one flow and exactly one answer may arrive once
        // settle() has run. With no answer, or one of another class, the result is null, which is
        // why callers assert it before reading a field.
        app_->responses.clear();
        auto flow = std::make_shared<VZQuickAuth>(request_);
        event(*flow);
        event(*flow);  // a flow answers once
        settle();
        EXPECT_EQ(app_->responses.size(), 1u);
        return app_->responses.empty()
                   ? nullptr
                   : std::dynamic_pointer_cast<VZAuthorizeResponse>(app_->responses[0]);
    }

    std::shared_ptr<VozoWebAppDelegate> app_;
    std::shared_ptr<VZAuthorizeRequest> request_;
};

TEST_F(VZQuickAuthTest, ARedirectAnswersWithItsTokenOrItsError) {
    // The expiry is expected at this reading plus expires_in, that is now + 3600. The comparison
    // allows for rounding only, so the clock must stand still between this line and the moment the
    // flow works out the date.
    const NSTimeInterval now = clock_.wallTime();
    auto granted = answerTo([](VZQuickAuth& flow) {
        flow.requestDidReciveRedirectResponseWithURI(
            nullptr,
            *NSURL::URLWithString("https://a.example/cb?x=1#access_token=T&expires_in=3600&uid=U"
                                  "&refresh_token=R"));
    });
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->statusCode, VZResponseStatusCodeSuccess);
    EXPECT_EQ(granted->requestID, request_->requestID);
    EXPECT_EQ(granted->userID, "U");
    EXPECT_EQ(granted->accessToken, "T");
    EXPECT_EQ(granted->refreshToken, "R");
    ASSERT_TRUE(granted->expirationDate);
    EXPECT_DOUBLE_EQ(granted->expirationDate->timeIntervalSince1970, now + 3600);

    auto denied = answerTo([](VZQuickAuth& flow) {
        flow.requestDidReciveRedirectResponseWithURI(
            nullptr,
            *NSURL::URLWithString("https://a.example/cb?error=invalid&error_code=36104&x=1"));
    });
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->statusCode, VZResponseStatusCodeAuthDeny);
    // The parameters are handed on whole, so x, which plays no part in choosing the outcome, is
    // expected next to the error pair.
    EXPECT_EQ(denied->userInfo(),
              Value::dictionary({{"error", "invalid"}, {"error_code", "36104"}, {"x", "1"}}));
    EXPECT_FALSE(denied->accessToken);

    // A token without expires_in is not a whole pair, so the reader finds nothing. The flow still
    // has to answer: it denies and passes the full address under "URL".
    const std::string half = "https://a.example/cb?access_token=T";
    auto unread = answerTo([&](VZQuickAuth& flow) {
        flow.requestDidReciveRedirectResponseWithURI(nullptr, *NSURL::URLWithString(half));
    });
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->statusCode, VZResponseStatusCodeAuthDeny);
    EXPECT_EQ(unread->userInfo(), Value::dictionary({{"URL", half}}));
}

TEST_F(VZQuickAuthTest, OtherRepliesAndFailuresAnswerMinusThree) {
    const NSURL page = *NSURL::URLWithString("https://a.example/oauth2");
    // A 200 means the page loaded instead of redirecting, so there is neither a token nor an error
    // to read, and the denial carries no user info.
    auto ok = answerTo([&](VZQuickAuth& flow) {
        flow.requestDidReceiveResponse(nullptr, std::make_shared<NSHTTPURLResponse>(
                                                    page, 200, "HTTP/1.1", HTTPHeaderFields()));
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->statusCode, VZResponseStatusCodeAuthDeny);
    EXPECT_FALSE(ok->userInfo());

    auto failed = answerTo([](VZQuickAuth& flow) {
        flow.requestDidFailWithError(
            nullptr, NSError::withDescription("NSURLErrorDomain", -1004, "refused"));
    });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->statusCode, VZResponseStatusCodeAuthDeny);
    // The error's description is stored under the same "URL" key as an unreadable redirect, with a
    // prefix that tells the two apart. The spacing around the colon is part of the expected text.
    EXPECT_EQ(
        failed->userInfo(),
        Value::dictionary(
            {{"URL", "didFailWithError :Error Domain=NSURLErrorDomain Code=-1004 \"refused\""}}));

    // A redirect reply is what the flow waits for: no answer yet.
    auto flow = std::make_shared<VZQuickAuth>(request_);
    app_->responses.clear();
    flow->requestDidReceiveResponse(
        nullptr, std::make_shared<NSHTTPURLResponse>(page, 302, "HTTP/1.1", HTTPHeaderFields()));
    // Pending work is run before the check, so an empty list means that no answer was given, not
    // that one is still on its way.
    settle();
    EXPECT_TRUE(app_->responses.empty());
}

TEST_F(VZQuickAuthTest, StaysSwitchedOff) {
    VZQuickAuth flow(request_);
    EXPECT_FALSE(flow.load());
    EXPECT_FALSE(flow.tokenFromKeyChain());
    EXPECT_FALSE(flow.realRequest());
    // The accounts must differ: a second generic password with the same service and account would
    // be refused as a duplicate, and the add would not return errSecSuccess.
    for (const char* account : {"a", "b"})
        ASSERT_EQ(SecItem::add(Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                                  {kSecAttrService, "quick"},
                                                  {kSecAttrAccount, account},
                                                  {kSecValueData, Data::fromString("secret")}})),
                  errSecSuccess);
    // The result matches the two items just added, so the count holds only if the keychain starts
    // without other generic passwords.
    EXPECT_EQ(flow.test(), 2u);
    settle();
    EXPECT_TRUE(app_->urls.empty());
}
