// Groups: each call reaches its service at the configured host with its parameters and hands
// back the reply keys the login screen reads; the app id and secret are settings; failures
// (refused status, a reply that is no JSON object, no service) against a service's own
// error report, which is a reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/AppSettings.h"
#include "app/OutsideLoginAPI.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/urlloading/SCNetworkReachability.h"
#include "tests/app/ServerCallTesting.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/TestHTTPServer.h"

namespace {

using Params = std::map<std::string, std::string>;
using Call = std::function<void(ServerAPI::SuccessBlock, ServerAPI::FailureBlock)>;
using Reply = TestHTTPServer::Reply;

// Cuts at "&" before decoding, so an escaped "&" inside a value survives:
// "access_token=vz-token%261&uid=5820014" gives "vz-token&1" and "5820014". Only the first "=" of
// a pair separates key from value. A pair without "=" gets an empty value, empty pairs are
// skipped, and a repeated key keeps its last value.
Params outsideLoginPairs(std::string_view text) {
    auto decode = [](std::string_view s) {
        // The plus signs go first: after percent decoding, a real plus sent as "%2B" could no
        // longer be told from one that means a space.
        const std::string spaced = NSString::stringByReplacingOccurrencesOfString(s, "+", " ");
        return NSString::stringByRemovingPercentEncoding(spaced).value_or(spaced);
    };
    Params result;
    for (const std::string& pair : NSString::componentsSeparatedByString(text, "&")) {
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        result[decode(pair.substr(0, equals))] =
            equals == std::string::npos ? "" : decode(pair.substr(equals + 1));
    }
    return result;
}

// Two local servers take the place of the two services, and the host settings lead the calls to
// them. Settings outlast a test, so every change here goes through set(), which remembers what
// TearDown has to put back.
class OutsideLoginAPITest : public ServerCallTest {
protected:
    void SetUp() override {
        ServerCallTest::SetUp();
        SCNetworkReachability::setSimulatedFlags(kSCNetworkReachabilityFlagsReachable);
        // A trailing "/" on a host setting does not double the path's.
        set(AppSettings::kLumechatAPIBaseURL, lumechat_.baseURL() + "/");
        set(AppSettings::kVozoAPIBaseURL, vozo_.baseURL());
    }
    void TearDown() override {
        // A key that had no value before is put back with nullopt, so a test leaves no setting of
        // its own behind.
        for (auto& [key, value] : previous_) AppSettings::setString(key, value);
        SCNetworkReachability::setSimulatedFlags(std::nullopt);
        ServerCallTest::TearDown();
    }
    void set(const char* key, std::string value) {
        auto before = AppSettings::setString(key, std::move(value));
        // Only the value from before the first change is kept. A second set() of the same key gets
        // the test's own value back from setString, and storing that would lose the original.
        if (!previous_.count(key)) previous_[key] = std::move(before);
    }

    TemporaryDevice device_;
    TestHTTPServer lumechat_, vozo_;
    std::map<std::string, std::optional<std::string>> previous_;
};

}  // namespace

// Every row goes through the same steps: the reply reaches the success block as parsed JSON,
// exactly one GET arrives with exactly the expected parameters, and the catalogue entry for the
// path agrees with both. The error report in the last row comes with a normal status, so it must
// arrive as a reply and not as a failure.
TEST_F(OutsideLoginAPITest, CallsEachServiceAndHandsBackTheKeysTheLoginReads) {
    struct Case {
        const char* name;
        TestHTTPServer* service;
        const char* path;
        Call call;
        Reply reply;
        Params sent;  // "v" aside
    };
    // The values "vz-token&1" and "code 42" hold characters that a query cannot carry as they are,
    // so these rows also show that parameters are escaped on the way out.
    const Case cases[] = {
        {.name = "Vozo user profile",
         .service = &vozo_,
         .path = "/2/users/show.json",
         .call = [](auto s,
                    auto f) { OutsideLoginAPI::vozoUserShow("vz-token&1", "5820014", s, f); },
         .reply =
             Reply::json(R"({"name":"Orion","gender":"m","profile_image_url":"http://v/s.jpg",)"
                         R"("avatar_large":"http://v/l.jpg","id":5820014})"),
         .sent = {{"access_token", "vz-token&1"}, {"uid", "5820014"}}},
        {.name = "Lumechat access token, a raw reply",
         .service = &lumechat_,
         .path = "/sns/oauth2/access_token",
         .call = [](auto s, auto f) { OutsideLoginAPI::lumechatAccessToken("code 42", s, f); },
         .reply = Reply::text(R"({"access_token":"lm-token","openid":"o-7","expires_in":7200})"),
         .sent = {{"appid", "lm5a17c03e9b42d6f8"},
                  {"secret", "9c9da7c50ad8d87a5d76d94cfa37a860"},
                  {"code", "code 42"},
                  {"grant_type", "authorization_code"}}},
        {.name = "Lumechat user information",
         .service = &lumechat_,
         .path = "/sns/userinfo",
         .call = [](auto s, auto f) { OutsideLoginAPI::lumechatUserInfo("lm-token", "o-7", s, f); },
         .reply = Reply::text(R"({"unionid":"u-9","nickname":"南风","sex":1,)"
                              R"("headimgurl":"http://l/0"})"),
         .sent = {{"access_token", "lm-token"}, {"openid", "o-7"}}},
        {.name = "Lumechat's own error report is a reply the caller reads",
         .service = &lumechat_,
         .path = "/sns/userinfo",
         .call = [](auto s, auto f) { OutsideLoginAPI::lumechatUserInfo("old", "o-7", s, f); },
         .reply = Reply::text(R"({"errorcode":71401,"errmsg":"access_token not accepted"})"),
         .sent = {{"access_token", "old"}, {"openid", "o-7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.service->setReply(c.path, c.reply);
        // The rows share the servers and their request logs, so the count is compared with the one
        // just before the call and not with 1.
        const size_t before = c.service->requestCount();
        Outcome outcome = run(c.call);
        ASSERT_TRUE(outcome.reply);
        // The expected value is parsed from the very body the server sent. The Lumechat rows use
        // Reply::text, so they show that JSON is read from a reply sent as plain text too.
        EXPECT_EQ(*outcome.reply, NSJSONSerialization::JSONObjectWithData(c.reply.body));

        ASSERT_EQ(c.service->requestCount(), before + 1);
        const TestHTTPServer::Request request = c.service->requests().back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, c.path);
        // The whole maps are compared, so an unexpected extra parameter fails the row just as a
        // missing one does.
        Params expected = c.sent;
        expected["v"] = "2";
        EXPECT_EQ(outsideLoginPairs(request.query), expected);

        // The table lists the parameters sent and every key of the reply the login reads.
        const ServerAPI::Endpoint* entry = nullptr;
        for (const ServerAPI::Endpoint& e : OutsideLoginAPI::catalogue())
            if (e.name == c.path) entry = &e;
        ASSERT_NE(entry, nullptr);
        // A parameter listed in the table must be among those the row sends; "v" is not in c.sent,
        // so an entry that listed it would fail here.
        for (std::string_view key : entry->parameters) EXPECT_TRUE(c.sent.count(std::string(key)));
        for (const auto& [key, value] : outcome.reply->asDictionary()) {
            // The two keys "id" and "expires_in" may be absent from the table. Any other key in a
            // row's reply must be listed, which includes "errorcode" and "errmsg" for the user
            // information call.
            const bool read = std::find(entry->replyKeys.begin(), entry->replyKeys.end(), key) !=
                              entry->replyKeys.end();
            EXPECT_TRUE(read || key == "id" || key == "expires_in") << key;
        }
    }
}

// The settings change after SetUp and before the call, so the call has to use the values in force
// when it is made.
TEST_F(OutsideLoginAPITest, TheAppsLumechatRegistrationComesFromTheSettings) {
    set(AppSettings::kLumechatAppId, "lm0000000000000001");
    set(AppSettings::kLumechatAppSecret, "another-secret");
    lumechat_.setReply("/sns/oauth2/access_token", Reply::text(R"({"access_token":"t"})"));
    ASSERT_TRUE(run([](auto s, auto f) { OutsideLoginAPI::lumechatAccessToken("c", s, f); }).reply);
    const Params sent = outsideLoginPairs(lumechat_.requests().back().query);
    EXPECT_EQ(sent.at("appid"), "lm0000000000000001");
    EXPECT_EQ(sent.at("secret"), "another-secret");
}

TEST_F(OutsideLoginAPITest, FailsOnRefusalsRepliesThatAreNoObjectAndMissingServices) {
    struct Case {
        const char* name;
        Reply reply;
        std::optional<int64_t> replyError =
            std::nullopt;  // ServerAPI's error, when the reply itself is wrong
    };
    // The first row names no error because only the failure itself is checked for a refused
    // status. The other three arrive with a good status and fail because of their body alone.
    const Case cases[] = {
        {.name = "refused status", .reply = Reply::text(R"({"errorcode":1})", 500)},
        {.name = "not JSON",
         .reply = Reply::text("<html>busy</html>"),
         .replyError = ServerAPI::kReplyNotAnObjectError},
        {.name = "a JSON array",
         .reply = Reply::text("[1,2]"),
         .replyError = ServerAPI::kReplyNotAnObjectError},
        {.name = "empty",
         .reply = Reply::text(""),
         .replyError = ServerAPI::kReplyNotAnObjectError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumechat_.setReply("/sns/oauth2/access_token", c.reply);
        Outcome outcome =
            run([](auto s, auto f) { OutsideLoginAPI::lumechatAccessToken("c", s, f); });
        // Stops the test here when no failure came, since the next step dereferences it.
        ASSERT_TRUE(outcome.failure);
        if (c.replyError) {
            EXPECT_TRUE(outcome.failure->error.is(ServerAPI::kErrorDomain, *c.replyError));
        }
    }

    // The body is a proper JSON object, yet status 400 makes the call fail, and the status stays
    // readable from the failure.
    vozo_.setReply("/2/users/show.json", Reply::json(R"({"error":"token_out_of_date"})", 400));
    Outcome refused = run([](auto s, auto f) { OutsideLoginAPI::vozoUserShow("t", "1", s, f); });
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->statusCode(), 400);

    // Stopping the server comes last, as no later call could reach it. With no reply there is no
    // status, which shows as 0.
    vozo_.stop();
    Outcome gone = run([](auto s, auto f) { OutsideLoginAPI::vozoUserShow("t", "1", s, f); });
    ASSERT_TRUE(gone.failure);
    EXPECT_EQ(gone.failure->statusCode(), 0);
}
