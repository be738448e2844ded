// Groups: a whole Lumechat login (the app's grant, the code traded once, the profile and
// its pictures, the server login and session check of the user the account belongs to);
// Lumechat's refusals ("errorcode" and "errmsg"); a whole Vozo login, a first login that
// registers, Vozo's refusals; tokens bound to their identity at the application server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <cstdio>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/CCDigest.h"
#include "tests/support/TemporaryDirectory.h"
#include "tools/devserver/DevOutsideLogin.h"
#include "tools/devserver/DevServer.h"

namespace {

using OutsideParams = std::vector<std::pair<std::string, std::string>>;

// The app id and secret that trade() sends by default; the refusal cases replace one of them at a
// time.
constexpr const char* kOutsideAppId = "lm5a17c03e9b42d6f8";
constexpr const char* kOutsideSecret = "9c9da7c50ad8d87a5d76d94cfa37a860";

// Builds the query with its leading "?", or an empty string for no parameters. The pair "a" and "x
// y" gives "?a=x%20y". Text outside ASCII is escaped byte by byte, as UTF-8 needs.
std::string outsideQuery(const OutsideParams& params) {
    std::string query;
    for (const auto& [key, value] : params) {
        query += query.empty() ? "?" : "&";
        for (const std::string* text : {&key, &value}) {
            // Read as unsigned, so a byte such as 0xE6 is a valid argument for isalnum() and
            // prints as "%E6" and not as a sign-extended number.
            for (unsigned char c : *text) {
                if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
                    query += static_cast<char>(c);
                } else {
                    // Room for the percent sign, two hex digits and the closing null.
                    char escaped[4];
                    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                    query += escaped;
                }
            }
            // The key is told from the value by its address, so a pair with equal texts still gets
            // one "=".
            if (text == &key) query += "=";
        }
    }
    return query;
}

// One reply in the forms the tests need. A status of 0 means that no reply came at all.
struct OutsideAnswer {
    int status = 0;
    Value body;
    std::string bytes;
    std::string cookie;  // the session token a login set
};

std::string outsideMd5(const std::string& text) { return CCDigest::md5(text).hexString(); }

}  // namespace

// Starts a development server of its own for each test, on virtual time, and talks to it over real
// HTTP. Members are destroyed in reverse order, so the server goes before the picture folder and
// the clock it was started with.
class DevOutsideLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        DevServer::Options options;
        options.pictureFolder = dir_.file("pictures");
        server_ = std::make_unique<DevServer>(options);
        std::string error;
        // Port 0 lets the system choose a free one, which start() returns.
        port_ = server_->start(0, &error);
        ASSERT_GT(port_, 0) << error;
    }

    // The parameters are taken by value because one is added to them. Even a call with none
    // therefore sends "?v=2".
    OutsideAnswer get(const std::string& path, OutsideParams params, std::string cookie = {}) {
        params.emplace_back("v", "2");  // the app's client adds it everywhere
        httplib::Client client("127.0.0.1", port_);
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", "vesksid=" + cookie);
        return answer(client.Get(path + outsideQuery(params), headers));
    }
    // Sends the parameters as a form. Unlike get() it adds no "v", so calls to the application
    // server's own paths pass it themselves.
    OutsideAnswer post(const std::string& path, const OutsideParams& params,
                       std::string cookie = {}) {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60);
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", "vesksid=" + cookie);
        return answer(client.Post(path, headers, httplib::Params(params.begin(), params.end())));
    }
    static OutsideAnswer answer(const httplib::Result& result) {
        OutsideAnswer a;
        // Without a reply the status stays 0, which fails the caller's status check instead of
        // reading an absent result.
        if (!result) return a;
        a.status = result->status;
        a.bytes = result->body;
        // A body that is not JSON, such as a picture, leaves an empty value here; its content is
        // still in bytes.
        a.body = NSJSONSerialization::JSONObjectWithData(result->body).value_or(Value());
        // The 8 is the length of "vesksid=". In "vesksid=ab12; Path=/" the semicolon is at 12, so
        // 4 characters are taken and the token is "ab12". Without a semicolon the count is larger
        // than what is left, and substr() takes the rest.
        const std::string setCookie = result->get_header_value("Set-Cookie");
        if (setCookie.starts_with("vesksid="))
            a.cookie = setCookie.substr(8, setCookie.find(';') - 8);
        return a;
    }

    // What the Lumechat app gets for the app when its user approves.
    std::string lumechatCode(const std::string& account) {
        OutsideAnswer a =
            post("/lumechat/app/authorize", {{"appid", kOutsideAppId}, {"account", account}});
        EXPECT_EQ(a.status, 200);
        EXPECT_FALSE(a.body["code"].asString().empty()) << a.body;
        return a.body["code"].asString();
    }
    // Trades a code for a token. The defaults make a correct request, so a refusal case changes
    // just the argument it is about.
    OutsideAnswer trade(const std::string& code, const char* appid = kOutsideAppId,
                        const char* secret = kOutsideSecret,
                        const char* grantType = "authorization_code") {
        return get(
            "/lumechat/sns/oauth2/access_token",
            {{"appid", appid}, {"secret", secret}, {"code", code}, {"grant_type", grantType}});
    }
    // Signs in at the application server with an outside identity: actype 2 for Lumechat, 3 for
    // Vozo. The "ac" field is the MD5 of the identity between two copies of the type, so type 2
    // with "lmu-lin-0001" hashes "2lmu-lin-00012".
    OutsideAnswer outsideLogin(int actype, const std::string& platuid, const std::string& name,
                               const std::string& token) {
        const std::string type = std::to_string(actype);
        return post("/vesk/loginfromotherplatform", {{"username", name},
                                                     {"gender", "F"},
                                                     {"actype", type},
                                                     {"ac", outsideMd5(type + platuid + type)},
                                                     {"platuid", platuid},
                                                     {"accesstoken", token},
                                                     {"v", "2"}});
    }

    VirtualClock clock_;
    TemporaryDirectory dir_;
    std::unique_ptr<DevServer> server_;
    int port_ = 0;
};

// ---- Lumechat ----

TEST_F(DevOutsideLoginTest, LumechatLoginAsAnOwnAccountSignsInThatUser) {
    OutsideAnswer token = trade(lumechatCode("lin"));
    ASSERT_EQ(token.status, 200);
    // Lumechat's refusals also come with status 200, so only the absence of "errorcode" shows that
    // the trade worked.
    ASSERT_EQ(token.body.find("errorcode"), nullptr) << token.body;
    const std::string accessToken = token.body["access_token"].asString();
    const std::string openid = token.body["openid"].asString();
    EXPECT_FALSE(accessToken.empty());
    EXPECT_EQ(token.body["expires_in"].integerValue(), DevOutsideLogin::kLumechatTokenLifetime);

    OutsideAnswer info =
        get("/lumechat/sns/userinfo", {{"access_token", accessToken}, {"openid", openid}});
    ASSERT_EQ(info.status, 200);
    EXPECT_EQ(info.body.find("errorcode"), nullptr) << info.body;
    EXPECT_EQ(info.body["nickname"].asString(), "林间");
    EXPECT_EQ(info.body["sex"].integerValue(), 2);
    // The token reply and the profile must agree on this id, as it is the identity the application
    // server is given below.
    const std::string unionid = info.body["unionid"].asString();
    EXPECT_EQ(unionid, token.body["unionid"].asString());

    // The picture address ends in "0"; with "132" in its place it is the small picture.
    const std::string head = info.body["headimgurl"].asString();
    ASSERT_TRUE(head.ends_with("/0")) << head;
    const std::string path = head.substr(head.find('/', head.find("//") + 2));
    // Drops the final "0" and adds the other size, so "/x/0" becomes "/x/132".
    const std::string smallPath = path.substr(0, path.size() - 1) + "132";
    std::shared_ptr<UIImage> large, small;
    // Pairs each path with the pointer to fill, so both pictures go through the same checks and
    // remain for the comparison after the loop.
    for (auto [p, image] : {std::pair{&path, &large}, {&smallPath, &small}}) {
        OutsideAnswer picture = get(*p, {});
        ASSERT_EQ(picture.status, 200) << *p;
        *image = UIImage::imageWithData(Data::fromString(picture.bytes));
        ASSERT_TRUE(*image) << *p;
    }
    EXPECT_GT(large->size().width, small->size().width);
    EXPECT_EQ(get("/lumechat/headimg/nobody/0", {}).status, 404);

    // The application server takes the token for the identity and signs in 林间 (uid 1),
    // whose session check then passes as a Lumechat login's.
    OutsideAnswer login = outsideLogin(2, unionid, "whatever", accessToken);
    ASSERT_EQ(login.status, 200) << login.body;
    EXPECT_EQ(login.body["user"]["uid"].stringValue(), "1");
    // The name sent with the login was "whatever"; an existing user keeps the name it has.
    EXPECT_EQ(login.body["user"]["username"].asString(), "林间");
    // The same digest that outsideLogin() sent as "ac"; the session check compares it again,
    // together with the type.
    const std::string a = outsideMd5("2" + unionid + "2");
    EXPECT_EQ(post("/vesk/checksession", {{"a", a}, {"t", "2"}, {"v", "2"}}, login.cookie).status,
              200);
    // The cookie and digest are those that just passed. Only the type differs, which is enough for
    // a refusal.
    EXPECT_EQ(post("/vesk/checksession", {{"a", a}, {"t", "3"}, {"v", "2"}}, login.cookie).status,
              400);
}

TEST_F(DevOutsideLoginTest, LumechatRefusesAsLumechatDoes) {
    // Granted before the clock moves one second past a code's lifetime. The codes below are
    // granted after the move, so they are still in time when the table uses them.
    const std::string expiring = lumechatCode("kestrel");
    clock_.advanceBy(DevOutsideLogin::kCodeLifetime + 1);
    // Traded successfully once on the next line, so that the table's attempt is the second use.
    const std::string spent = lumechatCode("kestrel");
    ASSERT_EQ(trade(spent).body.find("errorcode"), nullptr);
    const std::string fresh = lumechatCode("kestrel");
    const std::string late = lumechatCode("kestrel");
    struct Case {
        const char* name;
        OutsideAnswer answer;
        int errorcode;
    };
    // The requests are sent while this table is being built, in the order of its rows; the loop
    // below only looks at the stored answers. A new row that uses up a code would affect the rows
    // after it and the checks after the loop.
    const Case cases[] = {
        {"wrong app id", trade(fresh, "lm0000000000000000"), DevOutsideLogin::kInvalidAppId},
        {"wrong secret", trade(fresh, kOutsideAppId, "0000"), DevOutsideLogin::kInvalidAppSecret},
        {"wrong grant type", trade(fresh, kOutsideAppId, kOutsideSecret, "refresh_token"),
         DevOutsideLogin::kInvalidGrantType},
        {"no code", trade(""), DevOutsideLogin::kInvalidCode},
        {"made-up code", trade("0123456789abcdef"), DevOutsideLogin::kInvalidCode},
        {"code used before", trade(spent), DevOutsideLogin::kCodeUsed},
        {"code past its time", trade(expiring), DevOutsideLogin::kInvalidCode},
        {"no secret",
         get("/lumechat/sns/oauth2/access_token",
             {{"appid", kOutsideAppId}, {"code", late}, {"grant_type", "authorization_code"}}),
         DevOutsideLogin::kMissingParameter},
        {"unknown account",
         post("/lumechat/app/authorize", {{"appid", kOutsideAppId}, {"account", "nobody"}}),
         DevOutsideLogin::kUnknownAccount},
        {"grant for another app",
         post("/lumechat/app/authorize", {{"appid", "lm0000000000000000"}, {"account", "lin"}}),
         DevOutsideLogin::kInvalidAppId},
        {"profile with a made-up token",
         get("/lumechat/sns/userinfo", {{"access_token", "made-up"}, {"openid", "olm-7c1e9a0002"}}),
         DevOutsideLogin::kInvalidCredential},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal is in the body alone; the HTTP status is that of a success.
        EXPECT_EQ(c.answer.status, 200);
        EXPECT_EQ(c.answer.body["errorcode"].integerValue(), c.errorcode) << c.answer.body;
        EXPECT_FALSE(c.answer.body["errmsg"].asString().empty());
        EXPECT_EQ(c.answer.body.find("access_token"), nullptr);
    }
    // The code that was only tried with wrong app credentials still counts once.
    OutsideAnswer token = trade(fresh);
    ASSERT_EQ(token.body.find("errorcode"), nullptr) << token.body;
    // The successful trade just above used the code up, so the same request is now refused.
    EXPECT_EQ(trade(fresh).body["errorcode"].integerValue(), DevOutsideLogin::kCodeUsed);
    // A token answers only for its own openid.
    OutsideAnswer other = get(
        "/lumechat/sns/userinfo",
        {{"access_token", token.body["access_token"].asString()}, {"openid", "olm-7c1e9a0001"}});
    EXPECT_EQ(other.body["errorcode"].integerValue(), DevOutsideLogin::kInvalidOpenId);
}

// ---- Vozo ----

TEST_F(DevOutsideLoginTest, VozoLoginShowsTheProfileAndSignsInItsUser) {
    struct Case {
        const char* account;
        const char* name;
        const char* gender;
        // False for an account that has no user on the server yet, so its first login creates one.
        bool registered;
    };
    const Case cases[] = {
        {"orion", "Orion", "m", true}, {"lin", "林间", "f", true}, {"comet", "Comet", "m", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        // Vozo's grant returns the access token and uid directly; there is no code to trade as
        // with Lumechat.
        OutsideAnswer grant =
            post("/vozo/app/authorize", {{"appkey", "4719305862"}, {"account", c.account}});
        ASSERT_EQ(grant.status, 200) << grant.body;
        const std::string token = grant.body["access_token"].asString();
        const std::string uid = grant.body["uid"].asString();
        EXPECT_GT(grant.body["expires_in"].integerValue(), 0);

        OutsideAnswer show =
            get("/vozo/2/users/show.json", {{"access_token", token}, {"uid", uid}});
        ASSERT_EQ(show.status, 200) << show.body;
        EXPECT_EQ(show.body["name"].asString(), c.name);
        EXPECT_EQ(show.body["gender"].asString(), c.gender);
        const std::string large = show.body["avatar_large"].asString();
        const std::string small = show.body["profile_image_url"].asString();
        // The picture address must be absolute and carry the port this server really got, since
        // the port differs from run to run.
        ASSERT_TRUE(large.starts_with("http://127.0.0.1:" + std::to_string(port_) + "/vesk/pic/"))
            << large;
        // Only the part from "/vesk/" on is passed, as get() already connects to this server.
        EXPECT_EQ(get(large.substr(large.find("/vesk/")), {}).status, 200);
        EXPECT_NE(small, large);

        // The uid from the grant serves as the identity, and the login must come with the token
        // granted for it.
        OutsideAnswer login = outsideLogin(3, uid, c.name, token);
        ASSERT_EQ(login.status, 200) << login.body;
        EXPECT_EQ(login.body["user"]["username"].asString(), c.name);
        if (!c.registered) {
            // A first login registers once; the next one signs in the same user.
            OutsideAnswer again = outsideLogin(3, uid, c.name, token);
            // Equal uids show that the second login found the user made by the first and did not
            // register another.
            EXPECT_EQ(again.body["user"]["uid"], login.body["user"]["uid"]);
        }
    }
}

TEST_F(DevOutsideLoginTest, VozoRefusesWithItsErrorObject) {
    OutsideAnswer grant =
        post("/vozo/app/authorize", {{"appkey", "4719305862"}, {"account", "orion"}});
    // A valid token for orion, so the rows that use it can be refused only for their uid
    // parameter.
    const std::string token = grant.body["access_token"].asString();
    struct Case {
        const char* name;
        OutsideAnswer answer;
        int status;
        int errorCode;
    };
    // Vozo reports a refusal in the HTTP status as well, so each row expects a status and a code:
    // 403 for a token it does not know, 400 for the other cases. The requests run while the table
    // is built, including a whole Lumechat grant and trade for the row that offers a Lumechat
    // token.
    const Case cases[] = {
        {"made-up token",
         get("/vozo/2/users/show.json", {{"access_token", "made-up"}, {"uid", "5820014"}}), 403,
         DevOutsideLogin::kVozoTokenNotKnown},
        {"a Lumechat token",
         get("/vozo/2/users/show.json",
             {{"access_token", trade(lumechatCode("lin")).body["access_token"].asString()},
              {"uid", "5820001"}}),
         403, DevOutsideLogin::kVozoTokenNotKnown},
        {"no uid", get("/vozo/2/users/show.json", {{"access_token", token}}), 400,
         DevOutsideLogin::kVozoMissingParameter},
        {"unknown uid", get("/vozo/2/users/show.json", {{"access_token", token}, {"uid", "999"}}),
         400, DevOutsideLogin::kVozoUnknownUser},
        {"unknown account",
         post("/vozo/app/authorize", {{"appkey", "4719305862"}, {"account", "nobody"}}), 400,
         DevOutsideLogin::kVozoUnknownUser},
        {"no app key", post("/vozo/app/authorize", {{"account", "orion"}}), 400,
         DevOutsideLogin::kVozoMissingParameter},
        {"an app not registered",
         post("/vozo/app/authorize", {{"appkey", "5100000001"}, {"account", "orion"}}), 400,
         DevOutsideLogin::kVozoAppNotKnown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.answer.status, c.status) << c.answer.body;
        EXPECT_EQ(c.answer.body["error_code"].integerValue(), c.errorCode);
        EXPECT_FALSE(c.answer.body["error"].asString().empty());
    }
}

// ---- Tokens at the application server ----

TEST_F(DevOutsideLoginTest, TokensStandOnlyForTheirOwnIdentity) {
    // Both tokens are genuine and in time, so the refusals below must come from the identity or
    // type they are paired with.
    const std::string lumechat = trade(lumechatCode("lin")).body["access_token"].asString();
    const std::string vozo =
        post("/vozo/app/authorize", {{"appkey", "4719305862"}, {"account", "orion"}})
            .body["access_token"]
            .asString();
    struct Case {
        const char* name;
        int actype;
        const char* platuid;
        std::string token;
    };
    // Two rows offer a token for another account of the same service, and two offer it under the
    // other service's type with its own account's id.
    const Case cases[] = {
        {"lin's token for kestrel", 2, "lmu-kestrel-0002", lumechat},
        {"a Lumechat token as Vozo", 3, "lmu-lin-0001", lumechat},
        {"orion's token for comet", 3, "5820099", vozo},
        {"a Vozo token as Lumechat", 2, "5820014", vozo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutsideAnswer login = outsideLogin(c.actype, c.platuid, "X", c.token);
        EXPECT_EQ(login.status, 400) << login.body;
        // A refused login must not leave a session behind, whatever its body says.
        EXPECT_TRUE(login.cookie.empty());
    }
    // Past its lifetime a token signs in nobody.
    clock_.advanceBy(DevOutsideLogin::kLumechatTokenLifetime + 1);
    // Identity and type are right this time, so the token's age is the only reason left for the
    // refusal.
    EXPECT_EQ(outsideLogin(2, "lmu-lin-0001", "X", lumechat).status, 400);
    // The Vozo token outlives the Lumechat one and still signs in. It also shows that orion's
    // token works with its own id, unlike in the rows above.
    EXPECT_EQ(outsideLogin(3, "5820014", "X", vozo).status, 200);
}
