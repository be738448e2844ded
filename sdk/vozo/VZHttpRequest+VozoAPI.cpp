/*
 * Builds the HTTP requests for Vozo's user, status, game and token services and shapes their JSON
 * replies for the caller. A public method collects its parameters, picks host, path and HTTP
 * method, and names a conversion; vozoAPICall adds the access token and creates the request. When
 * the reply arrives, a wrapper around the caller's handler runs that conversion and passes on the
 * result with the error. Parameters follow one precedence: the caller's otherProperties go in
 * first, and the method's own arguments replace entries of the same name.
 */
#include "platform/foundation/NSOperationQueue.h"
#include "sdk/vozo/VZHttpRequest+VozoAPI.h"
#include "sdk/vozo/VZImageObject.h"
#include "sdk/vozo/VZSDKSettings.h"
#include "sdk/vozo/VozoUser.h"
#include "sdk/vozo/VozovAVA3rdApp.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"

namespace {

// Selects which fields of VozoAPIResult are filled: AsIs sets reply, User sets user, UserList sets
// users and entries, and Invitation sets sender, recipient and entries. A handler must read the
// fields that belong to its method's conversion.
enum class VozoAPIConversion { AsIs, UserList, User, Invitation };

// Whatever a conversion cannot use leaves its fields at their defaults; no error is raised here.
// For the two list-like kinds, entries holds what remains of the reply once the converted users
// are taken out.
VozoAPIResult vozoAPIConvert(VozoAPIConversion conversion, const VZSDKJNObject& reply) {
    VozoAPIResult result;
    if (conversion == VozoAPIConversion::AsIs) {
        result.reply = reply;
        return result;
    }
    const Value value = reply.toValue();
    if (conversion == VozoAPIConversion::User) {
        // The whole reply is the user here, so entries stays unset.
        result.user = VozoUser::userWithDictionary(value);
        return result;
    }
    // A user list that is no dictionary gives an empty result. An invitation reply of that sort
    // goes on instead and ends with an empty dictionary in entries.
    if (conversion == VozoAPIConversion::UserList && !value.isDictionary()) return result;
    Value entries = value.isDictionary() ? value : Value::emptyDictionary();
    if (conversion == VozoAPIConversion::UserList) {
        // Elements that yield no user are dropped, so users may be shorter than the array in the
        // reply; the order of the rest is kept.
        if (const Value* users = entries.find("users"); users && users->isArray())
            for (const Value& element : users->asArray())
                if (auto user = VozoUser::userWithDictionary(element)) result.users.push_back(user);
        // Must follow the loop, because the array being walked lives inside entries. A reply
        // {"users": [...], "count": 2} leaves {"count": 2}. The key goes even when its value was
        // no array.
        entries.mutableDictionary().remove("users");
    } else {
        // Both parties are handled alike: each key is paired with the result field it fills.
        for (auto [key, slot] :
             {std::pair{"sender", &result.sender}, std::pair{"recipient", &result.recipient}}) {
            const Value* party = entries.find(key);
            if (!party) continue;
            // A party that cannot be converted stays in entries, so the handler can still see the
            // raw value.
            if (auto user = VozoUser::userWithDictionary(*party)) {
                *slot = user;
                // Comes after the conversion, since party points into entries and must not be used
                // once its key is removed.
                entries.mutableDictionary().remove(key);
            }
        }
    }
    result.entries = std::move(entries);
    return result;
}

// Common path of the methods below. Host and path are joined as they stand, so a path has to begin
// with its slash.
std::shared_ptr<VZHttpRequest> vozoAPICall(const std::string& host, const char* path,
                                           const char* method, VZHttpParams params,
                                           const VozoText& accessToken,
                                           std::shared_ptr<NSOperationQueue> queue,
                                           VozoAPIConversion conversion, VozoAPIHandler handler) {
    // Set last, so a given token replaces an "access_token" from otherProperties. Without a token,
    // an entry supplied there stays in force.
    if (accessToken) params.set("access_token", *accessToken);
    // The wrapper owns the conversion and the handler by value, because it can run after this
    // function has returned.
    return VZHttpRequest::requestWithURL(
        host + path, method, params, std::move(queue),
        [conversion, handler = std::move(handler)](const std::shared_ptr<VZHttpRequest>& request,
                                                   const VZSDKJNObject& reply,
                                                   const std::optional<NSError>& error) {
            // Without a handler the reply is not converted at all.
            if (!handler) return;
            // A nil reply becomes a default result, while the error is passed on unchanged.
            // Handlers should look at the error before relying on the result.
            handler(request, reply.isNil() ? VozoAPIResult() : vozoAPIConvert(conversion, reply),
                    error);
        });
}

// Merges a method's own arguments into a copy of the caller's parameters. With {uid: "1", count:
// "5"} and an own uid of "2" the outcome is {uid: "2", count: "5"}, the uid keeping its place. The
// list holds pointers, so the texts must live until this returns.
VZHttpParams vozoAPIParams(VZHttpParams params,
                           std::initializer_list<std::pair<const char*, const VozoText*>> own) {
    // An unset argument is skipped and not sent as an empty text, so a caller's entry of that name
    // survives.
    for (const auto& [name, value] : own)
        if (*value) params.set(name, **value);
    return params;
}

// Settings are looked up for each request and not cached here.
std::string vozoOpenAPIHost() { return VZSDKSettings::current().openAPIHost; }

}  // namespace

// Generates a method for the calls that take just a uid besides the common arguments. The
// conversion argument is pasted behind VozoAPIConversion::, so it must be the bare name of an
// enumerator.
#define VOZO_USER_CALL(name, method, path, conversion)                                           \
    std::shared_ptr<VZHttpRequest> VZHttpRequestVozoUser::name(                                  \
        const VozoText& uid, const VozoText& accessToken, const VZHttpParams& otherProperties,   \
        std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler) {                       \
        return vozoAPICall(vozoOpenAPIHost(), path, method,                                      \
                           vozoAPIParams(otherProperties, {{"uid", &uid}}), accessToken,         \
                           std::move(queue), VozoAPIConversion::conversion, std::move(handler)); \
    }
// The last argument has to suit the reply. The id lists use AsIs because they hold no user
// dictionaries: UserList would look for "users", find none and leave the ids in entries instead of
// reply.
VOZO_USER_CALL(requestForFriendsListOfUser, "GET", "/2/friendships/friends.json", UserList)
VOZO_USER_CALL(requestForFriendsUserIDListOfUser, "GET", "/2/friendships/friends/ids.json", AsIs)
VOZO_USER_CALL(requestForBilateralFriendsListOfUser, "GET", "/2/friendships/friends/bilateral.json",
               UserList)
VOZO_USER_CALL(requestForFollowersListOfUser, "GET", "/2/friendships/followers.json", UserList)
VOZO_USER_CALL(requestForFollowersUserIDListOfUser, "GET", "/2/friendships/followers/ids.json",
               AsIs)
VOZO_USER_CALL(requestForActiveFollowersListOfUser, "GET", "/2/friendships/followers/active.json",
               UserList)
VOZO_USER_CALL(requestForBilateralFollowersListOfUser, "GET",
               "/2/friendships/friends_chain/followers.json", UserList)
VOZO_USER_CALL(requestForFollowAUser, "POST", "/2/friendships/create.json", User)
VOZO_USER_CALL(requestForCancelFollowAUser, "POST", "/2/friendships/destroy.json", User)
VOZO_USER_CALL(requestForRemoveFollowerUser, "POST", "/2/friendships/followers/destroy.json",
               UserList)
VOZO_USER_CALL(requestForUserProfile, "GET", "/2/users/show.json", User)
#undef VOZO_USER_CALL

std::shared_ptr<VZHttpRequest> VZHttpRequestVozoUser::requestForCommonFriendsListBetweenUser(
    const VozoText& uid, const VozoText& suid, const VozoText& accessToken,
    const VZHttpParams& otherProperties, std::shared_ptr<NSOperationQueue> queue,
    VozoAPIHandler handler) {
    // The two ids go under separate names, and an unset one is left out of the query.
    return vozoAPICall(vozoOpenAPIHost(), "/2/friendships/friends/in_common.json", "GET",
                       vozoAPIParams(otherProperties, {{"uid", &uid}, {"suid", &suid}}),
                       accessToken, std::move(queue), VozoAPIConversion::UserList,
                       std::move(handler));
}

std::shared_ptr<VZHttpRequest> VZHttpRequestVozoUser::requestForFriendshipDetailBetweenTargetUser(
    const VozoText& targetID, const VozoText& sourceID, const VozoText& accessToken,
    const VZHttpParams& otherProperties, std::shared_ptr<NSOperationQueue> queue,
    VozoAPIHandler handler) {
    // The target comes first in the argument list, the source second; swapping them asks about the
    // opposite direction. The reply describes a relation and not a user, so it is handed over
    // unconverted.
    return vozoAPICall(
        vozoOpenAPIHost(), "/2/friendships/show.json", "GET",
        vozoAPIParams(otherProperties, {{"target_id", &targetID}, {"source_id", &sourceID}}),
        accessToken, std::move(queue), VozoAPIConversion::AsIs, std::move(handler));
}

std::shared_ptr<VZHttpRequest> VZHttpRequestVozoUser::requestForInviteBilateralFriend(
    const VozoText& uid, const VozoText& accessToken, const VozoText& inviteText,
    const VozoText& inviteUrl, const VozoText& inviteLogoUrl,
    std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler) {
    // The invitation's texts travel together as one JSON text in "data", not as separate
    // parameters. With inviteText "Hi" and the others unset, the dictionary is {"text": "Hi"}.
    Value data = Value::emptyDictionary();
    if (inviteText) data.set("text", *inviteText);
    if (inviteUrl) data.set("url", *inviteUrl);
    if (inviteLogoUrl) data.set("invite_logo", *inviteLogoUrl);
    VZHttpParams params = vozoAPIParams({}, {{"uid", &uid}});
    // "data" is sent in every case: if no JSON text can be made, an empty object takes its place.
    params.set("data", vozovava_VZSDKJSONString(data).value_or("{}"));
    // Invitations go to the messages host, unlike the other user calls, which use the open API
    // host.
    return vozoAPICall(VZSDKSettings::current().messagesAPIHost, "/2/messages/invite.json", "POST",
                       std::move(params), accessToken, std::move(queue),
                       VozoAPIConversion::Invitation, std::move(handler));
}

std::shared_ptr<VZHttpRequest> VZHttpRequestVozoShare::requestForRepostAStatus(
    const VozoText& statusID, const VozoText& repostText, const VozoText& accessToken,
    const VZHttpParams& otherProperties, std::shared_ptr<NSOperationQueue> queue,
    VozoAPIHandler handler) {
    // repostText is sent as "status", and "id" names the status being reposted.
    return vozoAPICall(vozoOpenAPIHost(), "/2/statuses/repost.json", "POST",
                       vozoAPIParams(otherProperties, {{"id", &statusID}, {"status", &repostText}}),
                       accessToken, std::move(queue), VozoAPIConversion::AsIs, std::move(handler));
}

std::shared_ptr<VZHttpRequest> VZHttpRequestVozoShare::requestForStatusIDsFromCurrentUser(
    const VozoText& uid, const VozoText& accessToken, const VZHttpParams& otherProperties,
    std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler) {
    // The reply lists ids and not users, so it goes to the handler as it is.
    return vozoAPICall(vozoOpenAPIHost(), "/2/statuses/user_timeline/ids.json", "GET",
                       vozoAPIParams(otherProperties, {{"uid", &uid}}), accessToken,
                       std::move(queue), VozoAPIConversion::AsIs, std::move(handler));
}

// The content decides the endpoint. Text alone goes to update.json, a picture URL to
// upload_url_text.json, and picture data to upload.json on the upload host.
std::shared_ptr<VZHttpRequest> VZHttpRequestVozoShare::requestForShareAStatus(
    const VozoText& text, const std::shared_ptr<VZImageObject>& picture, const VozoText& pictureUrl,
    const VozoText& accessToken, const VZHttpParams& otherProperties,
    std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler) {
    // One copy serves both hosts, so they come from the same settings.
    const VZSDKSettings settings = VZSDKSettings::current();
    std::string host = settings.openAPIHost;
    const char* path = "/2/statuses/update.json";
    VZHttpParams params = vozoAPIParams(otherProperties, {{"status", &text}});
    if (pictureUrl) {
        path = "/2/statuses/upload_url_text.json";
        params.set("url", *pictureUrl);
    }
    // Tested after the URL, so picture data wins when both are given; "url" then still travels as
    // a parameter. A picture object without imageData counts as no picture.
    if (picture && picture->imageData) {
        host = settings.pictureUploadHost;
        path = "/2/statuses/upload.json";
        params.set("pic", *picture->imageData);
    }
    return vozoAPICall(host, path, "POST", std::move(params), accessToken, std::move(queue),
                       VozoAPIConversion::AsIs, std::move(handler));
}

// Like the user macro but without a conversion argument, since the game replies are passed on
// unconverted in reply.
#define VOZO_GAME_CALL(name, method, path)                                                     \
    std::shared_ptr<VZHttpRequest> VZHttpRequestVozoGame::name(                                \
        const VozoText& uid, const VozoText& accessToken, const VZHttpParams& otherProperties, \
        std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler) {                     \
        return vozoAPICall(vozoOpenAPIHost(), path, method,                                    \
                           vozoAPIParams(otherProperties, {{"uid", &uid}}), accessToken,       \
                           std::move(queue), VozoAPIConversion::AsIs, std::move(handler));     \
    }
// The calls that add objects or gains use POST, those that read scores or achievements use GET.
VOZO_GAME_CALL(addGameObject, "POST", "/2/proxy/darwin/graph/game/object/add.json")
VOZO_GAME_CALL(addGameAchievementObject, "POST", "/2/proxy/darwin/graph/game/achievement/add.json")
VOZO_GAME_CALL(addGameAchievementGain, "POST",
               "/2/proxy/darwin/graph/game/achievement/gain/add.json")
VOZO_GAME_CALL(addGameScoreGain, "POST", "/2/proxy/darwin/graph/game/score/add.json")
VOZO_GAME_CALL(requestForGameScore, "GET", "/2/proxy/darwin/graph/game/score/read_player.json")
VOZO_GAME_CALL(requestForFriendsGameScore, "GET",
               "/2/proxy/darwin/graph/game/score/read_player_friends.json")
VOZO_GAME_CALL(requestForGameAchievementGain, "GET",
               "/2/proxy/darwin/graph/game/achievement/user_gain.json")
#undef VOZO_GAME_CALL

std::shared_ptr<VZHttpRequest> VZHttpRequestVozoToken::requestForRenewAccessTokenWithRefreshToken(
    const VozoText& refreshToken, std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler) {
    // Without a refresh token no request is made and the handler is never called, so callers must
    // check for nullptr.
    if (!refreshToken) return nullptr;
    // Named locals are needed because vozoAPIParams takes pointers to the texts.
    const VozoText clientID = VozovAVA3rdApp::currentApp()->appKey;
    const VozoText grantType = std::string("refresh_token");
    // No access token is passed: the refresh token in the parameters takes its place. An unset app
    // key would leave "client_id" out.
    return vozoAPICall(vozoOpenAPIHost(), "/oauth2/access_token", "POST",
                       vozoAPIParams({}, {{"refresh_token", &refreshToken},
                                          {"client_id", &clientID},
                                          {"grant_type", &grantType}}),
                       std::nullopt, std::move(queue), VozoAPIConversion::AsIs, std::move(handler));
}
