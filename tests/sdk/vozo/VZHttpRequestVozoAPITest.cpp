// The open-API calls against a fake service on loopback HTTPS. Groups: what each call
// sends (method, path, parameters); the reply conversions; the share call's choice of
// endpoint; renewal without a refresh token.
#include <gtest/gtest.h>

#include "sdk/vozo/VZHttpRequest+VozoAPI.h"
#include "sdk/vozo/VZImageObject.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozoUser.h"
#include "sdk/vozo/VozovAVA.h"
#include "tests/sdk/vozo/VozoTestSupport.h"
#include "tests/support/RawHTTPServer.h"
#include "tests/support/TestHTTPServer.h"
#include "tests/support/TrustedTestChain.h"

namespace {

// Runs the open-API calls against an HTTPS server on loopback and checks both what goes out and
// what comes back. SetUp puts the server's address into the process-wide settings, so a call needs
// no special argument to reach it. A test starts a call through run(), which drives the virtual
// clock until the handler fires, and then reads the newest entry in the server's request list.
// Settings and hooks are shared by the whole process, which is why TearDown puts both back before
// the next test.
class VZHttpRequestVozoAPITest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        quietVozoAid();
        systemTrustedChain();
        server_ = std::make_unique<TestHTTPServer>(systemTrustedChain());
        // Answers paths that have no reply of their own, so calls checked just for what they send
        // still complete and reach their handler.
        server_->setDefaultHandler([](const TestHTTPServer::Request&) {
            return TestHTTPServer::Reply::json(R"({"ok":1})");
        });
        VZSDKSettings settings;
        // With one address for three hosts, it is the path that tells which endpoint a call chose.
        // The last test moves the picture host away to tell the servers apart.
        settings.openAPIHost = settings.pictureUploadHost = settings.messagesAPIHost =
            server_->baseURL();
        VZSDKSettings::setOverride(settings);
    }
    void TearDown() override {
        // Cleared before the server goes, so the settings no longer name its address once it has
        // stopped listening.
        VZSDKSettings::setOverride(std::nullopt);
        VozovAVA::hooks() = {};
        server_.reset();
        VirtualTimeTest::TearDown();
    }
    // Starts the call, waits for its handler and answers the result.
    template <class Start>
    std::optional<VozoAPIResult> run(Start start) {
        // Stays empty until the handler runs, so it serves both as the wait condition and as the
        // return value. A handler that never fires leaves a recorded failure and an empty
        // optional. The handler's error argument is dropped here, so a test that needs the error
        // has to start its call directly.
        std::optional<VozoAPIResult> result;
        start([&](const auto&, const VozoAPIResult& r, const auto&) { result = r; });
        EXPECT_TRUE(clock_.runUntil([&] { return result.has_value(); }));
        return result;
    }
    // Decodes the query of the newest request, so at least one must have arrived. POST calls are
    // read the same way: their parameters are expected in the URL, not in the body.
    Value::Dictionary lastQuery() const {
        return VozovAVA::queryDictionaryOfURLQuery(server_->requests().back().query,
                                                   NSUTF8StringEncoding);
    }

    TemporaryDevice device_;
    std::unique_ptr<TestHTTPServer> server_;
};

// The middle entry has no id and must be skipped by the conversion, so three entries give two
// users. The cursor beside the list must survive in the raw entries.
const char* const kTwoUsers =
    R"({"users":[{"id":1,"name":"a"},{"name":"no id"},{"id":2,"name":"b"}],"next_cursor":5})";

}  // namespace

TEST_F(VZHttpRequestVozoAPITest, CallsSendTheirMethodPathAndParameters) {
    using Start = std::function<void(VozoAPIHandler)>;
    // params lists what must be present. Parameters beyond it go unnoticed, so a row names the
    // ones that matter to its call.
    struct Case {
        const char* method;
        const char* path;
        Start start;
        std::vector<std::pair<const char*, const char*>> params;
    };
    // count must pass through to the request, while this uid must lose to the user ID given as an
    // argument: the first row expects "11".
    const VZHttpParams other{{"count", "5"}, {"uid", "caller's"}};
    const Case cases[] = {
        {"GET",
         "/2/friendships/friends.json",
         [&](VozoAPIHandler h) {
             VZHttpRequestVozoUser::requestForFriendsListOfUser("11", "T", other, nullptr, h);
         },
         {{"uid", "11"}, {"count", "5"}, {"access_token", "T"}}},
        {"GET",
         "/2/friendships/friends/in_common.json",
         [&](VozoAPIHandler h) {
             // The first user becomes uid and the second suid. Distinct values make a swap show.
             VZHttpRequestVozoUser::requestForCommonFriendsListBetweenUser("1", "2", "T", {},
                                                                           nullptr, h);
         },
         {{"uid", "1"}, {"suid", "2"}}},
        {"GET",
         "/2/friendships/show.json",
         [&](VozoAPIHandler h) {
             // Here the first argument is the target and the second the source, so target_id is
             // "1" and source_id "2".
             VZHttpRequestVozoUser::requestForFriendshipDetailBetweenTargetUser("1", "2", "T", {},
                                                                                nullptr, h);
         },
         {{"target_id", "1"}, {"source_id", "2"}}},
        {"POST",
         "/2/friendships/create.json",
         [&](VozoAPIHandler h) {
             VZHttpRequestVozoUser::requestForFollowAUser("9", "T", {}, nullptr, h);
         },
         {{"uid", "9"}}},
        {"GET",
         "/2/users/show.json",
         [&](VozoAPIHandler h) {
             // Without a user ID, the user is named by the caller's own parameters. The Chinese
             // name also has to survive percent-encoding and decoding.
             VZHttpRequestVozoUser::requestForUserProfile(std::nullopt, "T",
                                                          {{"screen_name", "卡片"}}, nullptr, h);
         },
         {{"screen_name", "卡片"}}},
        {"POST",
         "/2/statuses/repost.json",
         [&](VozoAPIHandler h) {
             VZHttpRequestVozoShare::requestForRepostAStatus("7", "好", "T", {}, nullptr, h);
         },
         {{"id", "7"}, {"status", "好"}}},
        {"GET",
         "/2/proxy/darwin/graph/game/score/read_player.json",
         [&](VozoAPIHandler h) {
             VZHttpRequestVozoGame::requestForGameScore("3", "T", {}, nullptr, h);
         },
         {{"uid", "3"}}},
        {"POST",
         "/2/proxy/darwin/graph/game/object/add.json",
         [&](VozoAPIHandler h) { VZHttpRequestVozoGame::addGameObject("3", "T", {}, nullptr, h); },
         {{"uid", "3"}}},
        {"POST",
         "/2/messages/invite.json",
         [&](VozoAPIHandler h) {
             // The text and the logo travel together as one JSON string in data. The address left
             // out in between must leave no key behind, which the exact comparison of that string
             // checks.
             VZHttpRequestVozoUser::requestForInviteBilateralFriend("5", "T", "来", std::nullopt,
                                                                    "https://l/o.png", nullptr, h);
         },
         {{"uid", "5"}, {"data", R"({"invite_logo":"https://l/o.png","text":"来"})"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(run(c.start));
        const auto request = server_->requests().back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        const Value::Dictionary query = lastQuery();
        for (const auto& [name, value] : c.params) {
            // find gives null for a missing name, so the assertion has to come before the
            // dereference below.
            const Value* sent = query.find(name);
            ASSERT_TRUE(sent) << name;
            EXPECT_EQ(sent->stringValue(), value) << name;
        }
        EXPECT_TRUE(query.contains("oauth_sign") == false);  // not registered
    }
    EXPECT_FALSE(lastQuery().contains("url"));
}

TEST_F(VZHttpRequestVozoAPITest, RepliesAreConvertedToRecords) {
    server_->setReply("/2/friendships/friends.json", TestHTTPServer::Reply::json(kTwoUsers));
    auto list = run([](VozoAPIHandler h) {
        VZHttpRequestVozoUser::requestForFriendsListOfUser("1", "T", {}, nullptr, h);
    });
    ASSERT_EQ(list->users.size(), 2u);
    EXPECT_EQ(list->users[0]->name, "a");
    // The service sends the id as the number 2, and the record holds it as a string.
    EXPECT_EQ(list->users[1]->userID, "2");
    EXPECT_EQ((*list->entries)["next_cursor"], Value(int64_t(5)));

    // This reply looks like a user but is not turned into one: users stays empty and the fields
    // are reached through entries.
    server_->setReply("/2/friendships/followers/destroy.json",
                      TestHTTPServer::Reply::json(R"({"id":8,"name":"gone"})"));
    auto removed = run([](VozoAPIHandler h) {
        VZHttpRequestVozoUser::requestForRemoveFollowerUser("8", "T", {}, nullptr, h);
    });
    EXPECT_TRUE(removed->users.empty());
    EXPECT_EQ((*removed->entries)["name"], Value("gone"));

    server_->setReply("/2/users/show.json",
                      TestHTTPServer::Reply::json(R"({"id":8,"following":true})"));
    auto user = run([](VozoAPIHandler h) {
        VZHttpRequestVozoUser::requestForUserProfile("8", "T", {}, nullptr, h);
    });
    ASSERT_TRUE(user->user);
    EXPECT_TRUE(user->user->isFollowingByMe);

    // The sender is a dictionary and becomes a user, while the recipient is a bare number and does
    // not. The number can still be read from entries.
    server_->setReply(
        "/2/messages/invite.json",
        TestHTTPServer::Reply::json(R"({"sender":{"id":1},"recipient":2,"type":"invite"})"));
    auto invitation = run([](VozoAPIHandler h) {
        VZHttpRequestVozoUser::requestForInviteBilateralFriend("2", "T", std::nullopt, std::nullopt,
                                                               std::nullopt, nullptr, h);
    });
    ASSERT_TRUE(invitation->sender);
    EXPECT_EQ(invitation->sender->userID, "1");
    EXPECT_FALSE(invitation->recipient);
    EXPECT_EQ((*invitation->entries)["recipient"], Value(int64_t(2)));
    // With text, address and logo all left out, data is still sent, as an empty JSON object. The
    // query is wrapped in a Value to index it by key.
    EXPECT_EQ(Value(lastQuery())["data"], Value("{}"));

    // The service's error: no conversion, the error.
    server_->setReply(
        "/2/friendships/friends.json",
        TestHTTPServer::Reply::json(R"({"error":"token_out_of_date","error_code":36104})", 400));
    std::optional<NSError> error;
    bool called = false;
    VZHttpRequestVozoUser::requestForFriendsListOfUser(
        "1", "T", {}, nullptr, [&](const auto&, const VozoAPIResult& r, const auto& e) {
            // The wait watches this flag and not the error, so a call that wrongly succeeds ends
            // the wait and fails on the assertion after it.
            called = true;
            EXPECT_TRUE(r.users.empty());
            error = e;
        });
    ASSERT_TRUE(clock_.runUntil([&] { return called; }));
    ASSERT_TRUE(error);
    // The code comes from error_code in the body, not from the HTTP status 400.
    EXPECT_EQ(error->code, 36104);
}

TEST_F(VZHttpRequestVozoAPITest, PictureBeatsLinkAndRenewalNeedsARefreshToken) {
    // The upload is multipart: a raw server reads it (the shared one parses such bodies).
    RawHTTPServer uploads(systemTrustedChain());
    // Starts from the current settings and changes one host, so the other calls still go to the
    // shared server.
    VZSDKSettings settings = VZSDKSettings::current();
    settings.pictureUploadHost = uploads.url("");
    VZSDKSettings::setOverride(settings);
    auto picture = std::make_shared<VZImageObject>();
    picture->imageData = Data::fromString("JPEGBYTES");
    ASSERT_TRUE(run([&](VozoAPIHandler h) {
        // Both a picture and a link are given. The picture decides the endpoint, and the link goes
        // along as an ordinary parameter.
        VZHttpRequestVozoShare::requestForShareAStatus("文字", picture, "https://p/x.jpg", "T", {},
                                                       nullptr, h);
    }));
    ASSERT_EQ(uploads.requests().size(), 1u);
    const RawHTTPServer::Request upload = uploads.requests()[0];
    EXPECT_TRUE(upload.head.starts_with("POST /2/statuses/upload.json?")) << upload.head;
    EXPECT_NE(upload.head.find("url=https%3A%2F%2Fp%2Fx.jpg"), std::string::npos);
    // The picture's bytes belong in the multipart body, so nothing named pic may appear in the
    // request line or headers.
    EXPECT_EQ(upload.head.find("pic="), std::string::npos);
    // Position 0 means the value starts with this type; the boundary that follows it is left open.
    EXPECT_EQ(upload.header("Content-Type").find("multipart/form-data"), 0u);
    EXPECT_NE(
        upload.body.find("name=\"pic\"; filename=\"file\"\r\nContent-Type: content/unknown\r\n"
                         "Content-Transfer-Encoding: binary\r\n\r\nJPEGBYTES"),
        std::string::npos);

    // The same call without a picture falls to the link's endpoint, on the shared server.
    ASSERT_TRUE(run([&](VozoAPIHandler h) {
        VZHttpRequestVozoShare::requestForShareAStatus("文字", nullptr, "https://p/x.jpg", "T", {},
                                                       nullptr, h);
    }));
    EXPECT_EQ(server_->requests().back().path, "/2/statuses/upload_url_text.json");

    bool called = false;
    // Without a refresh token the call reports false at once and must not call the handler either,
    // now or later.
    EXPECT_FALSE(VZHttpRequestVozoToken::requestForRenewAccessTokenWithRefreshToken(
        std::nullopt, nullptr, [&](const auto&, const auto&, const auto&) { called = true; }));
    // The condition is never true, so this runs the clock for the full 0.2 seconds and gives a
    // late handler its chance to show up.
    clock_.runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(called);
    const size_t before = server_->requestCount();
    // Registration supplies the client_id expected below. The calls in the table test run without
    // it and carry no oauth_sign.
    ASSERT_TRUE(VozovAVA::registerApp("4719305862"));
    ASSERT_TRUE(run([](VozoAPIHandler h) {
        VZHttpRequestVozoToken::requestForRenewAccessTokenWithRefreshToken("RT", nullptr, h);
    }));
    EXPECT_EQ(server_->requestCount(), before + 1);
    EXPECT_EQ(server_->requests().back().path, "/oauth2/access_token");
    const Value::Dictionary query = lastQuery();
    EXPECT_EQ(query.find("client_id")->stringValue(), "4719305862");
    EXPECT_EQ(query.find("grant_type")->stringValue(), "refresh_token");
    EXPECT_TRUE(query.contains("oauth_sign"));  // the refresh token signs
}
