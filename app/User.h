#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"

// One member of the community: the author of a card, a commenter, a follower, or the signed-in
// user. Filled from the server's JSON user objects, and archived (class name "User") as the
// saved own user of the login state. A plain model shared as shared_ptr<User>; used on the main
// thread, or on the queue that parses a reply before handing it over. No lock.
class User final : public NSCoding {
public:
    // Account types (acType).
    static constexpr int32_t kAccountOwn = 1;  // e-mail and password
    static constexpr int32_t kAccountLumechat = 2;
    static constexpr int32_t kAccountVozo = 3;

    std::string uid;              // "uid"
    std::string userName;         // "username"
    char gender = 0;              // 'M' or 'F'; 0 until set
    std::string smallAvatarPath;  // "smallavatar"
    std::string largeAvatarPath;  // "largeavatar"
    int32_t acType = 0;           // set by the sign-in screens
    // The e-mail of an own account, and the user's id on the outside login platform. Present
    // (even when empty) means signed in with that kind of account (AccountManager::hasLogined).
    std::optional<std::string> mail;
    std::optional<std::string> platUid;
    // The outside platform's access token and its expiry (a secret: never log it).
    std::string accessToken;
    std::optional<NSDate> expirationDate;
    bool isEditor = false;  // "edi"
    int32_t followCount = 0;
    int32_t fansCount = 0;
    bool hasFollowed = false;              // "hasfollowed"; not archived
    std::optional<NSDate> followDatetime;  // "followdatetime"; not archived
    int32_t commentCount = 0;              // carried; nothing fills it
    std::vector<double> commercialTags;    // "commercialtags", ids joined by "_"
    bool isBlackUser = false;              // "b" == 1; not archived

    User() = default;

    // Fills this user from a server user object, key by key; an absent key leaves its field
    // as it was. "hasfollowed" and "edi" count by presence and are never set back to NO here.
    void initWithDictionary(const Value& dictionary);

    // 'M' when the upper-cased text is "M", else 'F'.
    void setGenderWithStr(std::string_view text);
    // "他" for 'M', "她" otherwise (also for an unset gender).
    std::string getGender_TA() const;
    // Whether this is the signed-in user (same non-empty uid as AccountManager's mySelf).
    bool isMyself() const;

    // For the signed-in user: the number of own books, and the sum of their card counts; for
    // anyone else the stored numbers (-1 = unknown for a new user).
    int32_t bookCount() const;
    void setBookCount(int32_t count) { bookCount_ = count; }
    int32_t textCardCount() const;
    void setTextCardCount(int32_t count) { textCardCount_ = count; }

    // Request parameters (all values text; the JSON client adds "v").
    // Own-account login: "username", "ac" (the account), "p" (the password as typed).
    Value veskLoginParamsWithAccount(std::string_view account, std::string_view password) const;
    // Lumechat or Vozo login: "username", "gender", "actype", "ac" (MD5 of A + platUid + A
    // with A the account type in decimal), "platuid", and "smallavatar", "largeavatar" when
    // set.
    Value thirdPartyLoginParams() const;
    // Session check of a Lumechat or Vozo account: "a" (as "ac" above), "t" (the type).
    Value checkSessionParams() const;
    // Session check of an own account: "e" (mail), "a" (salted MD5 of the local time
    // "yyyy-MM-dd HH:mm:ss" now).
    Value veskCheckSessionParams() const;

    // Keyed archive: "uid", "username", "gender" (YES for 'M'), "smallavatarpath",
    // "largeavatarpath", "actype", "accesstoken", "expirationdate", "platuid", "followcnt",
    // "fanscnt", "mail", "edi" (only when an editor), "commercialtags" (only when any).
    // A restored user has gender 'F' unless archived as 'M', and counts of books and cards 0.
    std::string classForKeyedArchiver() const override { return "User"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override;
    bool initWithCoder(NSKeyedUnarchiver& coder) override;

private:
    static const bool kArchiveClassRegistered;
    int32_t bookCount_ = -1;
    int32_t textCardCount_ = -1;
};
