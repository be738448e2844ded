/*
 * Fills a user from server JSON, builds the parameters for logins and session checks, and saves
 * and restores the user through a keyed archive. initWithDictionary merges into the fields already
 * there, so it can be applied repeatedly to one user. isMyself compares with the account manager's
 * own user and decides whether the book and card counts come from the live book list or from the
 * stored numbers. encodeWithCoder and initWithCoder must agree on every key and on what an absent
 * key means.
 */
#include "app/User.h"

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/QVDatetimeKit.h"
#include "app/QVSecurity.h"
#include "app/ServerJson.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"

// Initialising this constant is what registers the class, so the archive name "User" is tied to
// this type without any explicit call.
const bool User::kArchiveClassRegistered = [] {
    NSKeyedUnarchiver::setClass<User>("User");
    return true;
}();

void User::initWithDictionary(const Value& dictionary) {
    if (const Value* v = dictionary.find("uid")) uid = ServerJson::text(*v);
    if (const Value* v = dictionary.find("username")) userName = ServerJson::text(*v);
    if (const Value* v = dictionary.find("smallavatar")) smallAvatarPath = ServerJson::text(*v);
    if (const Value* v = dictionary.find("largeavatar")) largeAvatarPath = ServerJson::text(*v);
    if (const Value* v = dictionary.find("gender")) {
        const std::string text = ServerJson::text(*v);
        // An empty text keeps the gender already known; passed on, it would become 'F'.
        if (!text.empty()) setGenderWithStr(text);
    }
    // An empty text counts as no news and keeps the old number, here and for the fans count below.
    if (const Value* v = dictionary.find("followcnt"); v && !ServerJson::text(*v).empty())
        followCount = ServerJson::integer(*v);
    if (const Value* v = dictionary.find("fanscnt"); v && !ServerJson::text(*v).empty())
        fansCount = ServerJson::integer(*v);
    if (dictionary.find("hasfollowed")) hasFollowed = true;
    if (dictionary.find("edi")) isEditor = true;
    if (const Value* v = dictionary.find("followdatetime")) followDatetime = ServerJson::date(*v);
    // A present key replaces the whole list, and empty pieces are dropped: "3__7" gives 3 and 7,
    // and an empty text leaves no tags.
    if (const Value* v = dictionary.find("commercialtags")) {
        commercialTags.clear();
        for (const std::string& piece :
             NSString::componentsSeparatedByString(ServerJson::text(*v), "_"))
            if (!piece.empty()) commercialTags.push_back(NSString::doubleValue(piece));
    }
    // Only the value 1 sets the flag. Any other value leaves it as it was, so a flag once set is
    // not cleared here.
    if (const Value* v = dictionary.find("b"); v && ServerJson::integer(*v) == 1)
        isBlackUser = true;
}

void User::setGenderWithStr(std::string_view text) {
    gender = NSString::uppercaseString(text) == "M" ? 'M' : 'F';
}

std::string User::getGender_TA() const { return gender == 'M' ? "他" : "她"; }

bool User::isMyself() const {
    if (uid.empty()) return false;  // a blank user is nobody, not the signed-out self
    return uid == AccountManager::sharedAccountManager()->mySelf()->uid;
}

// For the signed-in user the stored number is bypassed, so setBookCount doesn't change what this
// returns.
int32_t User::bookCount() const {
    if (!isMyself()) return bookCount_;
    return static_cast<int32_t>(AccountManager::sharedAccountManager()->myBooks().size());
}

int32_t User::textCardCount() const {
    if (!isMyself()) return textCardCount_;
    int32_t sum = 0;
    // Sums on each call, so changes to the own books show at once; books with 3 and 4 cards give
    // 7, and null entries are skipped.
    for (const auto& book : AccountManager::sharedAccountManager()->myBooks())
        if (book) sum += book->cardCount;
    return sum;
}

namespace {

// MD5 of A + platUid + A, where A is the account type in decimal.
std::string accountDigest(int32_t acType, const std::optional<std::string>& platUid) {
    // The type goes on both sides of the id: type 2 with id "77" digests "2772", and a missing id
    // counts as empty, giving "22".
    const std::string type = NSString::format("%d", acType);
    return QVSecurity::md5OfStringWithSaltStr(platUid.value_or(""), type).value_or("");
}

}  // namespace

Value User::veskLoginParamsWithAccount(std::string_view account, std::string_view password) const {
    return Value::dictionary({{"username", userName}, {"ac", account}, {"p", password}});
}

Value User::thirdPartyLoginParams() const {
    Value params = Value::dictionary({
        {"username", userName},
        {"gender", gender ? std::string(1, gender) : std::string()},
        {"actype", NSString::format("%d", acType)},
        {"ac", accountDigest(acType, platUid)},
        {"platuid", platUid.value_or("")},
    });
    if (!smallAvatarPath.empty()) params.set("smallavatar", smallAvatarPath);
    if (!largeAvatarPath.empty()) params.set("largeavatar", largeAvatarPath);
    return params;
}

// Uses the same digest as "ac" in thirdPartyLoginParams, so both requests name the account by the
// same value; a change to accountDigest alters both.
Value User::checkSessionParams() const {
    return Value::dictionary(
        {{"a", accountDigest(acType, platUid)}, {"t", NSString::format("%d", acType)}});
}

Value User::veskCheckSessionParams() const {
    const std::string now = QVDatetimeKit::sharedDateFormatter().stringFromDate(NSDate::date());
    return Value::dictionary(
        {{"e", mail.value_or("")}, {"a", QVSecurity::md5OfStringWithSalt(now, 1)}});
}

void User::encodeWithCoder(NSKeyedArchiver& coder) const {
    coder.encodeString(uid, "uid");
    coder.encodeString(userName, "username");
    // One bit can't hold the unset state, so a gender of 0 is saved like 'F' and comes back as
    // 'F'.
    coder.encodeBool(gender == 'M', "gender");
    coder.encodeString(smallAvatarPath, "smallavatarpath");
    coder.encodeString(largeAvatarPath, "largeavatarpath");
    coder.encodeInt32(acType, "actype");
    coder.encodeString(accessToken, "accesstoken");
    if (expirationDate)
        coder.encodeObject(Value::date(expirationDate->timeIntervalSince1970), "expirationdate");
    // Written only when present, as is mail below, because even an empty value marks the user as
    // signed in with that kind of account.
    if (platUid) coder.encodeString(*platUid, "platuid");
    coder.encodeInt32(followCount, "followcnt");
    coder.encodeInt32(fansCount, "fanscnt");
    if (mail) coder.encodeString(*mail, "mail");
    if (isEditor) coder.encodeBool(true, "edi");
    if (!commercialTags.empty()) {
        Value::Array tags(commercialTags.begin(), commercialTags.end());
        coder.encodeObject(Value(std::move(tags)), "commercialtags");
    }
}

bool User::initWithCoder(NSKeyedUnarchiver& coder) {
    uid = coder.decodeStringForKey("uid").value_or("");
    userName = coder.decodeStringForKey("username").value_or("");
    gender = coder.decodeBoolForKey("gender") ? 'M' : 'F';
    smallAvatarPath = coder.decodeStringForKey("smallavatarpath").value_or("");
    largeAvatarPath = coder.decodeStringForKey("largeavatarpath").value_or("");
    acType = coder.decodeInt32ForKey("actype");
    accessToken = coder.decodeStringForKey("accesstoken").value_or("");
    // The type check leaves the expiry unset when the archive holds something other than a date
    // under this key.
    if (auto date = coder.decodeObjectForKey("expirationdate"); date && date->isDate())
        expirationDate = NSDate{date->dateValue()};
    // Kept as an optional, without the empty default used for uid, so that an absent id stays
    // absent; mail is treated the same way.
    platUid = coder.decodeStringForKey("platuid");
    followCount = coder.decodeInt32ForKey("followcnt");
    fansCount = coder.decodeInt32ForKey("fanscnt");
    mail = coder.decodeStringForKey("mail");
    isEditor = coder.decodeBoolForKey("edi");
    // Tags are appended without clearing, so this expects a newly made user whose list is still
    // empty.
    if (auto tags = coder.decodeObjectForKey("commercialtags"))
        for (const Value& tag : tags->asArray()) commercialTags.push_back(tag.doubleValue());
    // Counts of books and cards are not archived; a restored user starts them at 0.
    bookCount_ = 0;
    textCardCount_ = 0;
    return true;
}
