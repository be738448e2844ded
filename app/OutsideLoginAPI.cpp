/*
 * Sends the GET requests of the outside login services and describes them in a table of endpoints.
 * Each call joins a host setting to a path constant, packs its arguments into a dictionary, wraps
 * the caller's blocks through ServerBlocks and hands all of it to one of the shared clients that
 * have no base URL. The table and the calls share the path constants but spell the parameter names
 * separately, so a changed parameter has to be edited in both.
 */
#include "app/OutsideLoginAPI.h"

#include "app/AppSettings.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/detail/ServerBlocks.h"

namespace {

constexpr const char* kVozoUserShowPath = "/2/users/show.json";
constexpr const char* kLumechatAccessTokenPath = "/sns/oauth2/access_token";
constexpr const char* kLumechatUserInfoPath = "/sns/userinfo";

}  // namespace

const std::vector<ServerAPI::Endpoint>& OutsideLoginAPI::catalogue() {
    using Method = ServerAPI::Method;
    // Built on the first call and kept for the process, so the returned reference stays valid
    // between calls.
    static const std::vector<ServerAPI::Endpoint> calls = {
        {kVozoUserShowPath,
         Method::GET,
         {"access_token", "uid"},
         {},
         {"name", "gender", "profile_image_url", "avatar_large"},
         {},
         std::nullopt},
        {kLumechatAccessTokenPath,
         Method::GET,
         {"appid", "secret", "code", "grant_type"},
         {},
         {"errorcode", "errmsg", "access_token", "openid"},
         {},
         std::nullopt},
        {kLumechatUserInfoPath,
         Method::GET,
         {"access_token", "openid"},
         {},
         {"errorcode", "errmsg", "unionid", "nickname", "sex", "headimgurl"},
         {},
         std::nullopt},
    };
    return calls;
}

std::string OutsideLoginAPI::serviceURL(std::string_view hostSetting, std::string_view path) {
    // A missing setting counts as an empty address, which leaves just the path. The loop strips
    // every trailing slash because the path brings its own: "host//" with "/sns/userinfo" gives
    // "host/sns/userinfo".
    std::string address = AppSettings::stringForKey(hostSetting).value_or("");
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address + std::string(path);
}

void OutsideLoginAPI::vozoUserShow(std::string_view accessToken, std::string_view uid,
                                   ServerAPI::SuccessBlock success,
                                   ServerAPI::FailureBlock failure) {
    // failure is passed here without a move because it is used again for the failure wrapper
    // below; moving it twice could leave that wrapper with an emptied block.
    auto done = ServerBlocks::success(ServerBlocks::Reply::Decoded, std::move(success), failure);
    QVHttpJsonOperationManager::commonJsonManager()->httpGetJsonFromUrlByGET(
        serviceURL(AppSettings::kVozoAPIBaseURL, kVozoUserShowPath),
        Value::dictionary({{"access_token", std::string(accessToken)}, {"uid", std::string(uid)}}),
        std::move(done), ServerBlocks::failure(std::move(failure)));
}

void OutsideLoginAPI::lumechatAccessToken(std::string_view code, ServerAPI::SuccessBlock success,
                                          ServerAPI::FailureBlock failure) {
    // The client used below delivers undecoded bytes, so the wrapper is told RawJSON, while the
    // JSON client goes with Decoded. Change the client and this argument together.
    auto done = ServerBlocks::success(ServerBlocks::Reply::RawJSON, std::move(success), failure);
    // An app id or secret that is not set goes out as an empty string; the request is still sent.
    QVHttpJsonOperationManager::commonHttpManager()->httpGetJsonFromUrlByGET(
        serviceURL(AppSettings::kLumechatAPIBaseURL, kLumechatAccessTokenPath),
        Value::dictionary(
            {{"appid", AppSettings::stringForKey(AppSettings::kLumechatAppId).value_or("")},
             {"secret", AppSettings::stringForKey(AppSettings::kLumechatAppSecret).value_or("")},
             {"code", std::string(code)},
             {"grant_type", "authorization_code"}}),
        std::move(done), ServerBlocks::failure(std::move(failure)));
}

void OutsideLoginAPI::lumechatUserInfo(std::string_view accessToken, std::string_view openId,
                                       ServerAPI::SuccessBlock success,
                                       ServerAPI::FailureBlock failure) {
    auto done = ServerBlocks::success(ServerBlocks::Reply::RawJSON, std::move(success), failure);
    QVHttpJsonOperationManager::commonHttpManager()->httpGetJsonFromUrlByGET(
        serviceURL(AppSettings::kLumechatAPIBaseURL, kLumechatUserInfoPath),
        Value::dictionary(
            {{"access_token", std::string(accessToken)}, {"openid", std::string(openId)}}),
        std::move(done), ServerBlocks::failure(std::move(failure)));
}
