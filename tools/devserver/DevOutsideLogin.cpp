/*
 * Issues and checks grants for two outside services, told apart in the tables by actype: 2 for
 * Lumechat, 3 for Vozo. The calls that issue or use a grant run through inTransaction, and grant
 * is the one place that writes new rows. outside_accounts supplies the profiles, with platuid as
 * the identity that links a grant to its account. The picture and account lookups only read and go
 * without a transaction.
 */
#include "tools/devserver/DevOutsideLogin.h"

#include <charconv>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "tools/devserver/DevSecrets.h"
#include "tools/devserver/DevStore.h"

// How a login through an outside service runs here, as the real services run it:
//  (1) The service's app on the phone, signed in as an account, asks for a grant for the
//      app that wants the login (lumechatAuthorize, vozoAuthorize). Lumechat gives a
//      short-lived code, which the app hands back to the requesting app through a URL;
//      Vozo gives an access token at once.
//  (2) The requesting app trades the code, with its app id and secret, for an access
//      token (lumechatAccessToken). The code is spent by the first trade, right or wrong
//      app aside: a second trade with it is refused as used.
//  (3) With the token it reads the profile (lumechatUserInfo, vozoUsersShow), and logs in
//      at the application server with the identity and the token, which
//      "loginfromotherplatform" checks through acceptsToken.
// Grants are rows of outside_grants keyed by the SHA-256 of the code or token.

namespace {

// Treats an empty value as missing. The pointer leads into call.params, so it must not outlive the
// call.
const std::string* outsideParam(const DevOutsideLogin::Call& call, std::string_view key) {
    auto it = call.params.find(key);
    return it == call.params.end() || it->second.empty() ? nullptr : &it->second;
}

DevReply outsideReply(Value body, int status = 200) {
    DevReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// Sent with HTTP status 200, so a client recognises a refusal by "errorcode" in the body. Vozo's
// refusals below set the HTTP status as well.
DevReply lumechatRefusal(int code, std::string message) {
    return outsideReply(Value::dictionary({{"errorcode", code}, {"errmsg", std::move(message)}}));
}

// request is the path of the refused call, which the body repeats to the client.
DevReply vozoRefusal(int status, int code, std::string error, std::string_view request) {
    return outsideReply(
        Value::dictionary(
            {{"error", std::move(error)}, {"error_code", code}, {"request", std::string(request)}}),
        status);
}

constexpr std::string_view kVozoShowPath = "/2/users/show.json";
constexpr std::string_view kVozoAuthorizePath = "/app/authorize";

}  // namespace

DevOutsideLogin::DevOutsideLogin(DevStore& store, Settings settings)
    : store_(store), settings_(std::move(settings)) {}

// Whole seconds, rounded down. Lifetimes and the expires column are in the same unit.
int64_t DevOutsideLogin::now() const { return static_cast<int64_t>(std::floor(Clock::wallTime())); }

// Runs body between begin and commit. The reply's status is not looked at; only a failed statement
// or commit undoes the writes and replaces the answer with a server error.
DevReply DevOutsideLogin::inTransaction(const std::function<DevReply()>& body) {
    // Clears what an earlier call left, so that failed() below speaks for this body alone.
    store_.clearFailure();
    if (!store_.begin(true)) return DevEndpoints::serverError();
    DevReply reply = body();
    // Refusals commit too: a refused trade still spends its code.
    if (store_.failed() || !store_.commit()) {
        store_.rollback();
        return DevEndpoints::serverError();
    }
    return reply;
}

// Makes a new secret and returns it in clear, while the table gets only its digest; it can't be
// read back later, so the caller must hand it out now. kind is "code", "token" or "refresh", and
// client is the app it was issued to. Lifetime is in seconds: issued at 1000 for 600, it expires
// at 1600.
std::string DevOutsideLogin::grant(std::string_view kind, int64_t actype,
                                   const std::string& platuid, const std::string& client,
                                   int64_t lifetime) {
    std::string secret = DevSecrets::newToken();
    // Clears out expired grants of both services on each new one, so the table doesn't grow
    // without end. The bound fits the readers: a grant with expires equal to now is already dead
    // for them.
    store_.run("DELETE FROM outside_grants WHERE expires <= ?1", {now()});
    store_.run(
        "INSERT INTO outside_grants(digest, kind, actype, platuid, client, expires)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
        {DevSecrets::tokenDigest(secret), std::string(kind), actype, platuid, client,
         now() + lifetime});
    return secret;
}

// The platuid must be the one the token was issued for, so a token can't log in as another
// account. The kind test keeps codes and refresh tokens from passing as access tokens. It is given
// the store and the time, as it runs without an object of this class.
bool DevOutsideLogin::acceptsToken(DevStore& store, int64_t actype, std::string_view platuid,
                                   std::string_view token, int64_t now) {
    return store
        .row(
            "SELECT 1 FROM outside_grants WHERE digest = ?1 AND kind = 'token' AND actype = ?2"
            " AND platuid = ?3 AND expires > ?4",
            {DevSecrets::tokenDigest(token), actype, std::string(platuid), now})
        .has_value();
}

// ---- Lumechat ----

DevReply DevOutsideLogin::lumechatAuthorize(const Call& call) {
    return inTransaction([&] {
        const std::string* appid = outsideParam(call, "appid");
        const std::string* account = outsideParam(call, "account");
        if (!appid || !account) return lumechatRefusal(kMissingParameter, "a parameter is missing");
        if (!DevSecrets::equalInConstantTime(*appid, settings_.lumechatAppId))
            return lumechatRefusal(kInvalidAppId, "appid not known");
        // The account name serves only to find the row; the grant records its platuid, which the
        // later steps go by.
        std::optional<Value> row = store_.row(
            "SELECT platuid FROM outside_accounts WHERE actype = 2 AND account = ?1", {*account});
        if (!row) return lumechatRefusal(kUnknownAccount, "account not known");
        const std::string code =
            grant("code", 2, (*row)["platuid"].asString(), *appid, kCodeLifetime);
        return outsideReply(Value::dictionary({{"code", code}}));
    });
}

DevReply DevOutsideLogin::lumechatAccessToken(const Call& call) {
    return inTransaction([&] {
        const std::string* appid = outsideParam(call, "appid");
        const std::string* secret = outsideParam(call, "secret");
        const std::string* code = outsideParam(call, "code");
        const std::string* grantType = outsideParam(call, "grant_type");
        if (!appid || !secret || !grantType)
            return lumechatRefusal(kMissingParameter, "a parameter is missing");
        // A missing code is answered like a wrong one, not as a missing parameter.
        if (!code) return lumechatRefusal(kInvalidCode, "code not accepted");
        if (!DevSecrets::equalInConstantTime(*appid, settings_.lumechatAppId))
            return lumechatRefusal(kInvalidAppId, "appid not known");
        if (!DevSecrets::equalInConstantTime(*secret, settings_.lumechatAppSecret))
            return lumechatRefusal(kInvalidAppSecret, "appsecret does not match");
        if (*grantType != "authorization_code")
            return lumechatRefusal(kInvalidGrantType, "grant_type not supported");
        // The table holds digests, so the code is hashed the same way grant did before it is
        // looked up.
        const std::string digest = DevSecrets::tokenDigest(*code);
        std::optional<Value> row = store_.row(
            "SELECT platuid, client, expires, used FROM outside_grants"
            " WHERE digest = ?1 AND kind = 'code' AND actype = 2",
            {digest});
        // Expired and unknown codes get the same answer. They have to, since grant deletes expired
        // rows at some later time and the answer must not change when it does.
        if (!row || (*row)["expires"].integerValue() <= now())
            return lumechatRefusal(kInvalidCode, "code not accepted");
        if ((*row)["used"].integerValue() != 0)
            return lumechatRefusal(kCodeUsed, "code already traded");
        // Marked before the client is compared. As inTransaction commits refusals, a code
        // presented by the wrong app is spent too and can't be tried again.
        store_.run("UPDATE outside_grants SET used = 1 WHERE digest = ?1", {digest});
        if ((*row)["client"].asString() != *appid)
            return lumechatRefusal(kInvalidCode, "code not accepted");
        const std::string platuid = (*row)["platuid"].asString();
        // The grant knows only the platuid; the openid for the answer comes from the account,
        // which may be gone by now.
        std::optional<Value> account = store_.row(
            "SELECT openid FROM outside_accounts WHERE actype = 2 AND platuid = ?1", {platuid});
        if (!account) return lumechatRefusal(kInvalidCode, "code not accepted");
        const std::string token = grant("token", 2, platuid, *appid, kLumechatTokenLifetime);
        // 30 days, or 2,592,000 seconds. Its own kind keeps it from being taken for an access
        // token.
        const std::string refresh = grant("refresh", 2, platuid, *appid, 30 * 24 * 3600);
        // "unionid" is the platuid, the identity acceptsToken compares with the token; "openid" is
        // a separate id, needed for lumechatUserInfo and the picture address.
        return outsideReply(Value::dictionary({{"access_token", token},
                                               {"expires_in", kLumechatTokenLifetime},
                                               {"refresh_token", refresh},
                                               {"openid", (*account)["openid"]},
                                               {"scope", "snsapi_userinfo"},
                                               {"unionid", platuid}}));
    });
}

DevReply DevOutsideLogin::lumechatUserInfo(const Call& call) {
    return inTransaction([&] {
        const std::string* token = outsideParam(call, "access_token");
        const std::string* openid = outsideParam(call, "openid");
        if (!token) return lumechatRefusal(kMissingParameter, "access_token is missing");
        // The token leads to its grant and the grant to the account, so the profile is always that
        // of the token's own account. A token whose account no longer exists finds no row and is
        // refused like an expired one.
        std::optional<Value> row = store_.row(
            "SELECT a.* FROM outside_grants g JOIN outside_accounts a"
            " ON a.actype = g.actype AND a.platuid = g.platuid"
            " WHERE g.digest = ?1 AND g.kind = 'token' AND g.actype = 2 AND g.expires > ?2",
            {DevSecrets::tokenDigest(*token), now()});
        if (!row) return lumechatRefusal(kInvalidCredential, "access_token not accepted");
        // The openid doesn't choose the profile, it only has to agree with it. A missing one is
        // answered here, as a mismatch.
        if (!openid || *openid != (*row)["openid"].asString())
            return lumechatRefusal(kInvalidOpenId, "openid does not match");
        // The two branches differ in type, so the result is a new string, which the const
        // reference keeps alive to the end of the lambda. A null avatar becomes an empty string.
        const std::string& picture = (*row)["avatar"].isString() ? (*row)["avatar"].asString() : "";
        // Any gender but "M" is reported as 2. The picture's address is built from the openid, not
        // the stored file name, and stays empty when there is no avatar.
        return outsideReply(Value::dictionary(
            {{"openid", (*row)["openid"]},
             {"nickname", (*row)["nickname"]},
             {"sex", (*row)["gender"].asString() == "M" ? 1 : 2},
             {"province", ""},
             {"city", ""},
             {"country", "CN"},
             {"headimgurl", picture.empty() ? std::string()
                                            : call.origin + "/lumechat/headimg/" +
                                                  (*row)["openid"].asString() + "/0"},
             {"privilege", Value::emptyArray()},
             {"unionid", (*row)["platuid"]}}));
    });
}

// Returns the stored name of the picture, not its bytes. An unknown openid and an account without
// that picture both give nullopt.
std::optional<std::string> DevOutsideLogin::lumechatPicture(std::string_view openid, bool small) {
    store_.clearFailure();
    std::optional<Value> row = store_.row(
        "SELECT avatar, small_avatar FROM outside_accounts WHERE actype = 2 AND openid = ?1",
        {std::string(openid)});
    const Value* name = row ? row->find(small ? "small_avatar" : "avatar") : nullptr;
    if (!name || !name->isString()) return std::nullopt;
    return name->asString();
}

// ---- Vozo ----

std::vector<std::pair<std::string, std::string>> DevOutsideLogin::vozoAccounts() {
    store_.clearFailure();
    std::vector<std::pair<std::string, std::string>> accounts;
    for (const Value& row : store_.rows("SELECT account, nickname FROM outside_accounts"
                                        " WHERE actype = 3 ORDER BY rowid"))
        accounts.emplace_back(row["account"].asString(), row["nickname"].asString());
    return accounts;
}

bool DevOutsideLogin::isVozoApp(std::string_view appKey) const {
    return settings_.vozoApps.find(appKey) != settings_.vozoApps.end();
}

// The address must equal the registered one exactly, so a trailing slash is enough to fail. An
// unknown app key gives false.
bool DevOutsideLogin::isVozoRedirect(std::string_view appKey, std::string_view address) const {
    auto app = settings_.vozoApps.find(appKey);
    return app != settings_.vozoApps.end() && app->second == address;
}

DevReply DevOutsideLogin::vozoAuthorize(const Call& call) {
    return inTransaction([&] {
        const std::string* appkey = outsideParam(call, "appkey");
        const std::string* account = outsideParam(call, "account");
        if (!appkey || !account)
            return vozoRefusal(400, kVozoMissingParameter, "parameter_missing", kVozoAuthorizePath);
        if (!isVozoApp(*appkey))
            return vozoRefusal(400, kVozoAppNotKnown, "appkey_not_known", kVozoAuthorizePath);
        std::optional<Value> row = store_.row(
            "SELECT platuid FROM outside_accounts WHERE actype = 3 AND account = ?1", {*account});
        if (!row) return vozoRefusal(400, kVozoUnknownUser, "user_not_known", kVozoAuthorizePath);
        const std::string uid = (*row)["platuid"].asString();
        // Two separate secrets with the same lifetime; only their kind tells them apart, and the
        // profile call accepts just the first.
        const std::string token = grant("token", 3, uid, *appkey, kVozoTokenLifetime);
        const std::string refresh = grant("refresh", 3, uid, *appkey, kVozoTokenLifetime);
        return outsideReply(Value::dictionary({{"access_token", token},
                                               {"uid", uid},
                                               {"expires_in", kVozoTokenLifetime},
                                               {"refresh_token", refresh}}));
    });
}

DevReply DevOutsideLogin::vozoUsersShow(const Call& call) {
    return inTransaction([&] {
        const std::string* token = outsideParam(call, "access_token");
        const std::string* uid = outsideParam(call, "uid");
        if (!token || !uid)
            return vozoRefusal(400, kVozoMissingParameter, "parameter_missing", kVozoShowPath);
        // An expired or unknown token, or a Lumechat one, is answered with 403; the other refusals
        // here use 400.
        if (!store_.row("SELECT 1 FROM outside_grants WHERE digest = ?1 AND kind = 'token'"
                        " AND actype = 3 AND expires > ?2",
                        {DevSecrets::tokenDigest(*token), now()}))
            return vozoRefusal(403, kVozoTokenNotKnown, "token_not_known", kVozoShowPath);
        std::optional<Value> row =
            store_.row("SELECT * FROM outside_accounts WHERE actype = 3 AND platuid = ?1", {*uid});
        if (!row) return vozoRefusal(400, kVozoUnknownUser, "user_not_known", kVozoShowPath);
        // Takes the column to read and gives the full address of that picture, or an empty string
        // when the column holds none.
        auto picture = [&](const char* column) {
            const Value& name = (*row)[column];
            return name.isString() ? call.origin + "/vesk/pic/" + name.asString() : std::string();
        };
        const std::string& idstr = (*row)["platuid"].asString();
        int64_t id = 0;
        // The number is the same id as idstr: "1234" gives 1234. from_chars leaves id at 0 when
        // the text doesn't begin with a number or the number doesn't fit, so idstr is the form
        // that always holds the id in full.
        std::from_chars(idstr.data(), idstr.data() + idstr.size(), id);
        return outsideReply(
            Value::dictionary({{"id", id},
                               {"idstr", idstr},
                               {"screen_name", (*row)["nickname"]},
                               {"name", (*row)["nickname"]},
                               {"gender", (*row)["gender"].asString() == "M" ? "m" : "f"},
                               {"profile_image_url", picture("small_avatar")},
                               {"avatar_large", picture("avatar")}}));
    });
}
