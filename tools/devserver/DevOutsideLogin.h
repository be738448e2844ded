#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/devserver/DevEndpoints.h"

class DevStore;

// Stand-ins for the two outside login services, served beside the application server:
// Lumechat under "/lumechat" and Vozo under "/vozo". Their accounts are the seeded
// outside accounts (DevSeed::outsideAccounts), each tied to the user it signs in.
//
// What the app calls (GET, "v" ignored):
//   Lumechat "/sns/oauth2/access_token" with "appid", "secret", "code" and "grant_type" =
//     "authorization_code": {"access_token", "expires_in", "refresh_token", "openid",
//     "scope", "unionid"}. The app id and secret must be the app's registration; a code
//     counts once, for the app it was given to, within kCodeLifetime.
//   Lumechat "/sns/userinfo" with "access_token" and "openid": {"openid", "nickname",
//     "sex" (1 male, 2 female), "province", "city", "country", "headimgurl", "privilege",
//     "unionid"}. The picture address ends in "/0"; the same address ending in "/132"
//     gives the small picture.
//   Vozo "/2/users/show.json" with "access_token" and "uid": {"id", "idstr", "screen_name",
//     "name", "gender" ("m" or "f"), "profile_image_url", "avatar_large"}.
// Lumechat refuses as Lumechat does, with status 200 and {"errorcode", "errmsg"}; Vozo
// with status 400 (403 for a bad token) and {"error", "error_code", "request"}.
//
// What the services' own apps on the phone call when their user approves a login
// (POST, form): "/lumechat/app/authorize" with "appid" and "account" (the name the app
// is signed in as): {"code"}; "/vozo/app/authorize" with "appkey" and "account":
// {"access_token", "uid", "expires_in", "refresh_token"}. An access token either service
// gives out is also what "loginfromotherplatform" accepts for that identity. Each service
// grants only to the apps registered with it (Settings).
//
// Codes and tokens are kept only as digests. Nothing here logs them.
// Thread: one call at a time (the server serialises them with the application server's).
class DevOutsideLogin {
public:
    struct Settings {
        // The app's registration with Lumechat.
        std::string lumechatAppId;
        std::string lumechatAppSecret;
        // The apps registered with Vozo: each app key with the one address its logins on
        // Vozo's login page are sent back to.
        std::map<std::string, std::string, std::less<>> vozoApps;
    };
    // One call: its query or form parameters, and the scheme, host and port the caller
    // reached the server at ("http://127.0.0.1:8080"), for picture addresses.
    struct Call {
        std::map<std::string, std::string, std::less<>> params;
        std::string origin;
    };

    static constexpr int64_t kCodeLifetime = 300;
    static constexpr int64_t kLumechatTokenLifetime = 7200;
    static constexpr int64_t kVozoTokenLifetime = 30 * 24 * 3600;

    // Lumechat's error codes.
    static constexpr int kInvalidCredential = 71401;
    static constexpr int kInvalidGrantType = 71402;
    static constexpr int kInvalidOpenId = 71403;
    static constexpr int kInvalidAppId = 71404;
    static constexpr int kInvalidCode = 71405;
    static constexpr int kInvalidAppSecret = 71406;
    static constexpr int kCodeUsed = 71407;
    static constexpr int kMissingParameter = 71408;
    static constexpr int kUnknownAccount = 71409;
    // Vozo's error codes.
    static constexpr int kVozoMissingParameter = 36101;
    static constexpr int kVozoUnknownUser = 36102;
    static constexpr int kVozoTokenNotKnown = 36103;
    // The user closed Vozo's login page without choosing an account.
    static constexpr int kVozoAccessDenied = 36106;
    static constexpr int kVozoAppNotKnown = 36107;

    DevOutsideLogin(DevStore& store, Settings settings);

    // Each runs in one transaction; a failed statement answers status 500.
    DevReply lumechatAccessToken(const Call& call);
    DevReply lumechatUserInfo(const Call& call);
    DevReply lumechatAuthorize(const Call& call);
    DevReply vozoUsersShow(const Call& call);
    DevReply vozoAuthorize(const Call& call);
    // The Vozo accounts, as (account, nickname), in the order they were added.
    std::vector<std::pair<std::string, std::string>> vozoAccounts();
    // Whether the key is a registered Vozo app's; and whether the address is the one its
    // logins are sent back to, compared whole. Any thread (they read the settings alone).
    bool isVozoApp(std::string_view appKey) const;
    bool isVozoRedirect(std::string_view appKey, std::string_view address) const;
    // The picture name behind a Lumechat picture address ("<openid>/0" or "/132").
    std::optional<std::string> lumechatPicture(std::string_view openid, bool small);

    // Whether a token one of the services gave out stands for the identity now.
    static bool acceptsToken(DevStore& store, int64_t actype, std::string_view platuid,
                             std::string_view token, int64_t now);

private:
    DevReply inTransaction(const std::function<DevReply()>& body);
    // A fresh code or token, stored as a digest; the token itself is answered.
    std::string grant(std::string_view kind, int64_t actype, const std::string& platuid,
                      const std::string& client, int64_t lifetime);
    int64_t now() const;

    DevStore& store_;
    Settings settings_;
};
