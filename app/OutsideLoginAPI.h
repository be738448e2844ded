#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/ServerAPI.h"

// The calls the login screen makes to the two outside login services before it logs the user
// in at the application server: Vozo's user profile, and Lumechat's exchange of an
// authorization code for an access token followed by its user information. Each is a GET of an
// absolute URL on the service's host (the settings AppSettings::kVozoAPIBaseURL and
// kLumechatAPIBaseURL) through httpGetJsonFromUrlByGET, which also adds "v" = 2: the Vozo call
// on QVHttpJsonOperationManager::commonJsonManager(), the Lumechat calls on
// commonHttpManager(), whose raw reply is decoded as JSON here.
//
// Outcomes as ServerAPI's: one block, on the main queue, never inside the call; success
// receives the reply object as the service sent it. A service that reports an error inside a
// reply it delivers (Lumechat's "errorcode" with "errmsg") still succeeds here: the caller reads
// those keys. Transport failures, refused status codes and replies that are not a JSON object
// fail. The app's Lumechat secret travels in the token request's query: never log the URLs.
// Thread: as ServerAPI.
class OutsideLoginAPI {
public:
    // The three calls: the service path, its parameters ("v" aside) and the reply keys read.
    static const std::vector<ServerAPI::Endpoint>& catalogue();

    // Vozo "/2/users/show.json" with "access_token" and "uid". Reply keys read: "name",
    // "gender", "profile_image_url", "avatar_large".
    static void vozoUserShow(std::string_view accessToken, std::string_view uid,
                             ServerAPI::SuccessBlock success, ServerAPI::FailureBlock failure);
    // Lumechat "/sns/oauth2/access_token" with "appid" and "secret" (the settings
    // kLumechatAppId and kLumechatAppSecret), "code" and "grant_type" =
    // "authorization_code". Reply keys read: "errorcode", "errmsg", "access_token", "openid".
    static void lumechatAccessToken(std::string_view code, ServerAPI::SuccessBlock success,
                                    ServerAPI::FailureBlock failure);
    // Lumechat "/sns/userinfo" with "access_token" and "openid". Reply keys read: "errorcode",
    // "errmsg", "unionid", "nickname", "sex", "headimgurl".
    static void lumechatUserInfo(std::string_view accessToken, std::string_view openId,
                                 ServerAPI::SuccessBlock success, ServerAPI::FailureBlock failure);

    // The absolute URL of a service path on a host setting: the setting's address without a
    // trailing "/", then the path.
    static std::string serviceURL(std::string_view hostSetting, std::string_view path);
};
