#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/vozo/VZHttpRequest.h"

class NSOperationQueue;
class VZImageObject;
class VozoUser;

// Ready-made calls of the Vozo open API (the categories VozoUser, VozoShare, VozoGame
// and VozoToken of the HTTP request). Each starts a signed handler-form request on the
// hosts of VZSDKSettings and hands the caller the reply, converted where the call says:
//  - as is: `reply` holds the decoded reply;
//  - user list: `entries` holds the reply dictionary's entries but "users", and `users`
//    one record per element of its "users" array that gives one (others are skipped);
//  - user: `user` is the record of the reply dictionary (none without "id");
//  - invitation: `entries` holds the reply's entries, and `sender` and `recipient` the
//    records of those entries when they give one (the entry then leaves `entries`).
// A failure (transfer error or the service's error object) passes the error and an
// empty result. Parameters: the other properties first, then "access_token" and the
// call's own (a caller's entry under the same name is replaced; a missing argument
// leaves its parameter out).
struct VozoAPIResult {
    VZSDKJNObject reply;
    std::optional<Value> entries;
    std::vector<std::shared_ptr<VozoUser>> users;
    std::shared_ptr<VozoUser> user, sender, recipient;
};
using VozoAPIHandler =
    std::function<void(const std::shared_ptr<VZHttpRequest>& request, const VozoAPIResult& result,
                       const std::optional<NSError>& error)>;
using VozoText = std::optional<std::string>;

class VZHttpRequestVozoUser {
public:
#define VOZO_USER_CALL(name)                                                                   \
    static std::shared_ptr<VZHttpRequest> name(                                                \
        const VozoText& uid, const VozoText& accessToken, const VZHttpParams& otherProperties, \
        std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler);
    VOZO_USER_CALL(requestForFriendsListOfUser)
    VOZO_USER_CALL(requestForFriendsUserIDListOfUser)
    VOZO_USER_CALL(requestForBilateralFriendsListOfUser)
    VOZO_USER_CALL(requestForFollowersListOfUser)
    VOZO_USER_CALL(requestForFollowersUserIDListOfUser)
    VOZO_USER_CALL(requestForActiveFollowersListOfUser)
    VOZO_USER_CALL(requestForBilateralFollowersListOfUser)
    VOZO_USER_CALL(requestForFollowAUser)
    VOZO_USER_CALL(requestForCancelFollowAUser)
    VOZO_USER_CALL(requestForRemoveFollowerUser)
    VOZO_USER_CALL(requestForUserProfile)
#undef VOZO_USER_CALL
    static std::shared_ptr<VZHttpRequest> requestForCommonFriendsListBetweenUser(
        const VozoText& uid, const VozoText& suid, const VozoText& accessToken,
        const VZHttpParams& otherProperties, std::shared_ptr<NSOperationQueue> queue,
        VozoAPIHandler handler);
    static std::shared_ptr<VZHttpRequest> requestForFriendshipDetailBetweenTargetUser(
        const VozoText& targetID, const VozoText& sourceID, const VozoText& accessToken,
        const VZHttpParams& otherProperties, std::shared_ptr<NSOperationQueue> queue,
        VozoAPIHandler handler);
    // "data": the JSON text of {"text", "url", "invite_logo"} for those given.
    static std::shared_ptr<VZHttpRequest> requestForInviteBilateralFriend(
        const VozoText& uid, const VozoText& accessToken, const VozoText& inviteText,
        const VozoText& inviteUrl, const VozoText& inviteLogoUrl,
        std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler);
};

class VZHttpRequestVozoShare {
public:
    static std::shared_ptr<VZHttpRequest> requestForRepostAStatus(
        const VozoText& statusID, const VozoText& repostText, const VozoText& accessToken,
        const VZHttpParams& otherProperties, std::shared_ptr<NSOperationQueue> queue,
        VozoAPIHandler handler);
    static std::shared_ptr<VZHttpRequest> requestForStatusIDsFromCurrentUser(
        const VozoText& uid, const VozoText& accessToken, const VZHttpParams& otherProperties,
        std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler);
    // A picture's bytes go as the file "pic" to the picture host's upload; else a link to
    // "upload_url_text"; else a text status. The link travels as "url" whenever given.
    static std::shared_ptr<VZHttpRequest> requestForShareAStatus(
        const VozoText& text, const std::shared_ptr<VZImageObject>& picture,
        const VozoText& pictureUrl, const VozoText& accessToken,
        const VZHttpParams& otherProperties, std::shared_ptr<NSOperationQueue> queue,
        VozoAPIHandler handler);
};

class VZHttpRequestVozoGame {
public:
#define VOZO_GAME_CALL(name)                                                                   \
    static std::shared_ptr<VZHttpRequest> name(                                                \
        const VozoText& uid, const VozoText& accessToken, const VZHttpParams& otherProperties, \
        std::shared_ptr<NSOperationQueue> queue, VozoAPIHandler handler);
    VOZO_GAME_CALL(addGameObject)
    VOZO_GAME_CALL(addGameAchievementObject)
    VOZO_GAME_CALL(addGameAchievementGain)
    VOZO_GAME_CALL(addGameScoreGain)
    VOZO_GAME_CALL(requestForGameScore)
    VOZO_GAME_CALL(requestForFriendsGameScore)
    VOZO_GAME_CALL(requestForGameAchievementGain)
#undef VOZO_GAME_CALL
};

class VZHttpRequestVozoToken {
public:
    // Nothing is sent, and the handler never called, without a refresh token.
    static std::shared_ptr<VZHttpRequest> requestForRenewAccessTokenWithRefreshToken(
        const VozoText& refreshToken, std::shared_ptr<NSOperationQueue> queue,
        VozoAPIHandler handler);
};
