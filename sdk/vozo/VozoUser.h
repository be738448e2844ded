#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// One Vozo account as the open API's user objects describe it. Every value is kept as
// the text the service sent (numbers as their decimal text; anything else as none);
// flags are the truth of a number or text, NO otherwise. A plain model.
class VozoUser {
public:
    std::optional<std::string> userID;  // "id", only when it is a number
    std::optional<std::string> userClass, screenName, name, province, city, location,
        userDescription, url, profileImageUrl, coverImageUrl, coverImageForPhoneUrl, profileUrl,
        userDomain, weihao, gender, followersCount, friendsCount, pageFriendsCount, statusesCount,
        favouritesCount, createdTime, verifiedType, remark, statusID, ptype, avatarLargeUrl,
        avatarHDUrl, verifiedReason, verifiedTrade, verifiedReasonUrl, verifiedSource,
        verifiedSourceUrl, verifiedState, verifiedLevel, onlineStatus, biFollowersCount, language,
        mbtype, mbrank, block_word, block_app, credit_score, star;
    bool isFollowingMe = false, isFollowingByMe = false, isAllowAllActMsg = false,
         isAllowAllComment = false, isGeoEnabled = false, isVerified = false;
    // The whole dictionary of the last update.
    Value originParaDict;

    // A record of the dictionary, or nullptr when it is no dictionary or has no "id".
    static std::shared_ptr<VozoUser> userWithDictionary(const Value& dictionary);
    // A value (null included) under "id".
    static bool isValidForDictionary(const Value& dictionary);
    // Sets every field from the dictionary (a missing key clears it); false, changing
    // nothing, when it is no dictionary or has no "id".
    bool updateWithDictionary(const Value& dictionary);
    // "VozoUser: " and a line break, then "name=value" of each text field and the flags
    // as 0 or 1, separated by commas and line breaks.
    std::string debugDescription() const;
};
