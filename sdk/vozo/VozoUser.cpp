/*
 * Fills a user record from a service dictionary and prints it as text. Two constant tables pair a
 * dictionary key and a printed label with a pointer to the member, and updateWithDictionary() and
 * debugDescription() both walk them. userID is the exception: it is printed from its row but
 * loaded by a stricter rule. Loading starts with isValidForDictionary(), so a rejected dictionary
 * leaves the record untouched.
 */
#include "sdk/vozo/VozoUser.h"

#include "sdk/vozo/NSDictionary+VozovAVATypeCastUtl.h"

namespace {

using VozoUserText = std::optional<std::string> VozoUser::*;
using VozoUserFlag = bool VozoUser::*;

// The text fields by their keys, in the order of the description ("label" is the name
// the description gives them).
struct VozoUserTextField {
    const char* label;
    const char* key;
    // Pointer to the member itself; this->*field reaches it in whichever record is being loaded or
    // printed.
    VozoUserText field;
};
// Row order is print order. A text member without a row here is neither loaded nor printed.
constexpr VozoUserTextField kVozoUserTexts[] = {
    {"userID", "id", &VozoUser::userID},
    {"userClass", "class", &VozoUser::userClass},
    {"screenName", "screen_name", &VozoUser::screenName},
    {"name", "name", &VozoUser::name},
    {"province", "province", &VozoUser::province},
    {"city", "city", &VozoUser::city},
    {"location", "location", &VozoUser::location},
    {"userDescription", "description", &VozoUser::userDescription},
    {"url", "url", &VozoUser::url},
    {"profileImageUrl", "profile_image_url", &VozoUser::profileImageUrl},
    {"coverImageUrl", "cover_image", &VozoUser::coverImageUrl},
    {"coverImageForPhoneUrl", "cover_image_phone", &VozoUser::coverImageForPhoneUrl},
    {"profileUrl", "profile_url", &VozoUser::profileUrl},
    {"userDomain", "domain", &VozoUser::userDomain},
    {"weihao", "weihao", &VozoUser::weihao},
    {"gender", "gender", &VozoUser::gender},
    {"followersCount", "followers_count", &VozoUser::followersCount},
    {"friendsCount", "friends_count", &VozoUser::friendsCount},
    {"pageFriendsCount", "pagefriends_count", &VozoUser::pageFriendsCount},
    {"statusesCount", "statuses_count", &VozoUser::statusesCount},
    {"favouritesCount", "favourites_count", &VozoUser::favouritesCount},
    {"createdTime", "created_at", &VozoUser::createdTime},
    {"verifiedType", "verified_type", &VozoUser::verifiedType},
    {"remark", "remark", &VozoUser::remark},
    {"statusID", "status_id", &VozoUser::statusID},
    {"ptype", "ptype", &VozoUser::ptype},
    {"avatarLargeUrl", "avatar_large", &VozoUser::avatarLargeUrl},
    {"avatarHDUrl", "avatar_hd", &VozoUser::avatarHDUrl},
    {"verifiedReason", "verified_reason", &VozoUser::verifiedReason},
    {"verifiedTrade", "verified_trade", &VozoUser::verifiedTrade},
    {"verifiedReasonUrl", "verified_reason_url", &VozoUser::verifiedReasonUrl},
    {"verifiedSource", "verified_source", &VozoUser::verifiedSource},
    {"verifiedSourceUrl", "verified_source_url", &VozoUser::verifiedSourceUrl},
    {"verifiedState", "verified_state", &VozoUser::verifiedState},
    {"verifiedLevel", "verified_level", &VozoUser::verifiedLevel},
    {"onlineStatus", "online_status", &VozoUser::onlineStatus},
    {"biFollowersCount", "bi_followers_count", &VozoUser::biFollowersCount},
    {"language", "lang", &VozoUser::language},
    {"mbtype", "mbtype", &VozoUser::mbtype},
    {"mbrank", "mbrank", &VozoUser::mbrank},
    {"block[_word", "block_word", &VozoUser::block_word},
    {"block_app", "block_app", &VozoUser::block_app},
    {"credit_score", "credit_score", &VozoUser::credit_score},
};

// Flags have their own row type because a pointer to a bool member cannot share a table with
// pointers to text members, and they load through a different converter.
struct VozoUserFlagField {
    const char* label;
    const char* key;
    VozoUserFlag field;
};
constexpr VozoUserFlagField kVozoUserFlags[] = {
    {"isFollowingMe", "follow_me", &VozoUser::isFollowingMe},
    {"isFollowingByMe", "following", &VozoUser::isFollowingByMe},
    {"isAllowAllActMsg", "allow_all_act_msg", &VozoUser::isAllowAllActMsg},
    {"isAllowAllComment", "allow_all_comment", &VozoUser::isAllowAllComment},
    {"isGeoEnabled", "geo_enabled", &VozoUser::isGeoEnabled},
    {"isVerified", "verified", &VozoUser::isVerified},
};

}  // namespace

bool VozoUser::isValidForDictionary(const Value& dictionary) {
    // The kind test comes first, so find() is asked of dictionaries alone. Presence is enough
    // here: a text "id" passes, although updateWithDictionary() will not store it.
    return dictionary.isDictionary() && dictionary.find("id");
}

std::shared_ptr<VozoUser> VozoUser::userWithDictionary(const Value& dictionary) {
    if (!isValidForDictionary(dictionary)) return nullptr;
    auto user = std::make_shared<VozoUser>();
    // The result can be ignored, since the same check has just passed on the same dictionary.
    user->updateWithDictionary(dictionary);
    return user;
}

bool VozoUser::updateWithDictionary(const Value& dictionary) {
    if (!isValidForDictionary(dictionary)) return false;
    for (const auto& [label, key, field] : kVozoUserTexts) {
        // Skipped here because the general text conversion would be too lenient for it. The step
        // after the loop takes numbers but not booleans: 42 is stored as "42", while true leaves
        // the old ID in place.
        if (field == &VozoUser::userID) continue;
        this->*field = vozovava_stringForKey(dictionary, key);
    }
    // "id" only as a number; a text "id" leaves the field as it was.
    if (const Value* id = dictionary.find("id"); id && id->isNumber() && !id->isBool())
        userID = id->stringValue();
    // Flags are overwritten on each accepted update too, so a flag set by an earlier dictionary
    // does not linger.
    for (const auto& [label, key, field] : kVozoUserFlags)
        this->*field = vozovava_boolForKey(dictionary, key);
    // Keeps the keys that have no row in the tables reachable as well.
    originParaDict = dictionary;
    return true;
}

std::string VozoUser::debugDescription() const {
    std::string text = "VozoUser: \n";
    // The separator is written ahead of each entry but the first, so the text ends without a
    // comma: "userID=42", then ",", a line break and "userClass=(null)".
    bool first = true;
    auto add = [&](const char* label, const std::string& value) {
        if (!first) text += ",\n";
        first = false;
        text += std::string(label) + "=" + value;
    };
    for (const auto& [label, key, field] : kVozoUserTexts)
        add(label, (this->*field).value_or("(null)"));
    for (const auto& [label, key, field] : kVozoUserFlags) add(label, this->*field ? "1" : "0");
    return text;
}
