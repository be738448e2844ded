// Groups: filling from server JSON (presence rules, gender, counters, commercial tags, the
// blocked flag); the keyed archive (round trip, keys written only when set); the signed-in
// user's counts; request parameters and their digests.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/QVDatetimeKit.h"
#include "app/User.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/VirtualClock.h"
#include "tests/support/TemporaryDevice.h"

namespace {

// Counters and flags come as text here, as the tests need: "7 new" has words after its number, and
// the tag list "3_7__12" has an empty piece between two separators.
Value userObject() {
    return Value::dictionary({
        {"uid", "1024"},
        {"username", "读者"},
        {"gender", "m"},
        {"smallavatar", "http://img/s.jpg"},
        {"largeavatar", "http://img/l.jpg"},
        {"followcnt", "12"},
        {"fanscnt", "7 new"},
        {"followdatetime", "2015-06-01 08:30:00.0"},
        {"commercialtags", "3_7__12"},
        {"b", "1"},
    });
}

// Archives a copy, so the caller's user is untouched, and decodes it by way of the class
// registered for "User". Returns nullptr when archiving gives no data.
std::shared_ptr<User> userArchivedAndBack(const User& user) {
    auto data = NSKeyedArchiver::archivedDataWithRootObject(
        std::shared_ptr<const NSCoding>(std::make_shared<User>(user)));
    if (!data) return nullptr;
    return NSKeyedUnarchiver::unarchivedObjectOfClass<User>(*data);
}

}  // namespace

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default zone belongs to the whole process, so it is remembered here and put back in
        // TearDown. Server times carry no zone, and fixing one makes the expected dates the same
        // on every machine.
        previousZone_ = NSTimeZone::defaultTimeZone();
        NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    }
    void TearDown() override { NSTimeZone::setDefaultTimeZone(*previousZone_); }

    TemporaryDevice device_;
    // Empty until SetUp fills it; TearDown dereferences it without a check.
    std::optional<NSTimeZone> previousZone_;
};

TEST_F(UserTest, StartsEmptyWithUnknownCounts) {
    User user;
    EXPECT_EQ(user.gender, 0);
    EXPECT_FALSE(user.isEditor);
    // -1 stands for a count not known yet, which differs from the 0 of a user restored from an
    // archive.
    EXPECT_EQ(user.bookCount(), -1);
    EXPECT_EQ(user.textCardCount(), -1);
    EXPECT_FALSE(user.mail);
    EXPECT_FALSE(user.platUid);
}

TEST_F(UserTest, FillsFromAServerUserObject) {
    User user;
    user.initWithDictionary(userObject());
    EXPECT_EQ(user.uid, "1024");
    EXPECT_EQ(user.userName, "读者");
    EXPECT_EQ(user.gender, 'M');
    EXPECT_EQ(user.smallAvatarPath, "http://img/s.jpg");
    EXPECT_EQ(user.largeAvatarPath, "http://img/l.jpg");
    EXPECT_EQ(user.followCount, 12);
    // The leading digits of "7 new" are read and the rest is ignored.
    EXPECT_EQ(user.fansCount, 7);
    // 08:30 in Shanghai is 00:30 UTC on 2015-06-01, which is 1433118600 seconds after 1970.
    EXPECT_EQ(user.followDatetime, NSDate{1433118600});
    EXPECT_EQ(user.commercialTags, (std::vector<double>{3, 7, 12}));  // the empty piece skipped
    EXPECT_TRUE(user.isBlackUser);
    EXPECT_FALSE(user.hasFollowed);
    EXPECT_FALSE(user.isEditor);
}

TEST_F(UserTest, AbsentKeysLeaveFieldsAndFlagsCountByPresence) {
    User user;
    user.initWithDictionary(userObject());
    // The second fill goes into the same user, so whatever this dictionary leaves out must still
    // hold the value from the first.
    user.initWithDictionary(Value::dictionary({
        {"hasfollowed", "0"},  // present: YES, whatever it says
        {"edi", Value()},
        {"gender", ""},     // empty: unchanged
        {"followcnt", ""},  // empty: unchanged
        {"fanscnt", 3},     // a JSON number reads the same
        {"b", "2"},         // not 1: never set back either
        {"commercialtags", ""},
    }));
    EXPECT_TRUE(user.hasFollowed);
    EXPECT_TRUE(user.isEditor);
    EXPECT_EQ(user.gender, 'M');
    EXPECT_EQ(user.followCount, 12);
    EXPECT_EQ(user.fansCount, 3);
    EXPECT_TRUE(user.isBlackUser);
    // An empty tag text clears the list, whereas an empty gender or counter leaves its field
    // alone.
    EXPECT_TRUE(user.commercialTags.empty());
    // The second dictionary has no uid or username, so both stay from the first fill.
    EXPECT_EQ(user.uid, "1024");
    EXPECT_EQ(user.userName, "读者");

    // Flags set by presence are never cleared by a later fill.
    user.initWithDictionary(Value::emptyDictionary());
    EXPECT_TRUE(user.hasFollowed);
    EXPECT_TRUE(user.isEditor);
}

TEST_F(UserTest, ReadsGenderAndTheBlockedFlag) {
    struct Case {
        const char* text;
        char gender;
    };
    // Only the single letter m, in either case, gives 'M'. Other non-empty text gives 'F', "male"
    // included, so the whole text counts and not its first letter.
    for (const Case& c : {Case{"m", 'M'}, Case{"M", 'M'}, Case{"f", 'F'}, Case{"x", 'F'},
                          Case{"女", 'F'}, Case{"male", 'F'}}) {
        SCOPED_TRACE(c.text);
        User user;
        user.initWithDictionary(Value::dictionary({{"gender", c.text}}));
        EXPECT_EQ(user.gender, c.gender);
        EXPECT_EQ(user.getGender_TA(), c.gender == 'M' ? "他" : "她");
    }
    // A gender never set is 0, not 'M', and so takes the same pronoun as 'F'.
    EXPECT_EQ(User().getGender_TA(), "她");

    struct Blocked {
        Value b;
        bool blocked;
    };
    // The flag is set by the value 1, as text or as a number; each case uses a new user because a
    // later fill does not clear it.
    for (const Blocked& c : {Blocked{"1", true}, Blocked{1, true}, Blocked{"2", false},
                             Blocked{"0", false}, Blocked{"", false}}) {
        SCOPED_TRACE(c.b.description());
        User user;
        user.initWithDictionary(Value::dictionary({{"b", c.b}}));
        EXPECT_EQ(user.isBlackUser, c.blocked);
    }
}

TEST_F(UserTest, ArchivesWhatItKeepsAndRestoresIt) {
    User user;
    user.initWithDictionary(userObject());
    user.acType = User::kAccountVozo;
    user.mail = "reader@vesk.cn";
    user.platUid = "vz-7701";
    user.accessToken = "token-secret";
    user.expirationDate = NSDate{1500000000};
    user.isEditor = true;
    // This flag and the book count below are set only to show that the archive drops them.
    user.hasFollowed = true;
    user.setBookCount(5);

    auto back = userArchivedAndBack(user);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uid, "1024");
    EXPECT_EQ(back->userName, "读者");
    EXPECT_EQ(back->gender, 'M');
    EXPECT_EQ(back->smallAvatarPath, user.smallAvatarPath);
    EXPECT_EQ(back->largeAvatarPath, user.largeAvatarPath);
    // The account type is stored as its number, and 3 is the value of kAccountVozo.
    EXPECT_EQ(back->acType, 3);
    EXPECT_EQ(back->mail, "reader@vesk.cn");
    EXPECT_EQ(back->platUid, "vz-7701");
    EXPECT_EQ(back->accessToken, "token-secret");
    EXPECT_EQ(back->expirationDate, NSDate{1500000000});
    EXPECT_EQ(back->followCount, 12);
    EXPECT_EQ(back->fansCount, 7);
    EXPECT_TRUE(back->isEditor);
    EXPECT_EQ(back->commercialTags, (std::vector<double>{3, 7, 12}));
    // Not archived: back to blank (counts start at 0 on a restored user).
    EXPECT_FALSE(back->hasFollowed);
    EXPECT_FALSE(back->followDatetime);
    EXPECT_FALSE(back->isBlackUser);
    EXPECT_EQ(back->bookCount(), 0);
    EXPECT_EQ(back->textCardCount(), 0);
}

TEST_F(UserTest, WritesOptionalKeysOnlyWhenSet) {
    // Decode through a probe that reports which keys the archive holds.
    std::vector<std::string> present;
    // Replaces the decoder for the class name "User" with one that only notes which keys exist and
    // returns a blank user. The keys are noted in the order of the loop, which the expected list
    // must follow.
    NSKeyedUnarchiver::setClass("User", [&present](NSKeyedUnarchiver& coder) {
        for (const char* key : {"edi", "commercialtags", "mail", "platuid", "expirationdate", "uid",
                                "gender", "actype"})
            if (coder.containsValueForKey(key)) present.push_back(key);
        return std::shared_ptr<NSCoding>(std::make_shared<User>());
    });
    User plain;  // never an editor, no tags, no mail, no platform id, no expiry; gender unset
    userArchivedAndBack(plain);
    // Puts the real decoder back before the next round trip needs it, and before the lambda's
    // reference to the local vector goes stale.
    NSKeyedUnarchiver::setClass<User>("User");
    EXPECT_EQ(present, (std::vector<std::string>{"uid", "gender", "actype"}));

    auto back = userArchivedAndBack(plain);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isEditor);
    EXPECT_EQ(back->gender, 'F');  // an unset gender comes back as 'F'
    EXPECT_FALSE(back->mail);
    EXPECT_FALSE(back->platUid);
    // An empty e-mail is still an e-mail: it is kept as present.
    plain.mail = "";
    back = userArchivedAndBack(plain);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mail, "");
}

TEST_F(UserTest, CountsTheSignedInUsersOwnBooks) {
    auto manager = AccountManager::sharedAccountManager();
    // The account's user and the users below are separate objects; only the equal uid makes one of
    // them "myself".
    manager->mySelf()->uid = "1024";
    for (int cards : {4, 5}) {
        auto book = std::make_shared<Book>();
        book->cardCount = cards;
        manager->myBooks().push_back(book);
    }
    User me;
    me.uid = "1024";
    me.setBookCount(7);
    me.setTextCardCount(70);
    EXPECT_TRUE(me.isMyself());
    // For the signed-in user the stored 7 and 70 are ignored: there are two books, and their cards
    // add up to 4 + 5 = 9.
    EXPECT_EQ(me.bookCount(), 2);
    EXPECT_EQ(me.textCardCount(), 9);

    User other;
    other.uid = "2048";
    other.setBookCount(7);
    other.setTextCardCount(70);
    EXPECT_FALSE(other.isMyself());
    // Another uid gets back the counts that were set, whatever books the account holds.
    EXPECT_EQ(other.bookCount(), 7);
    EXPECT_EQ(other.textCardCount(), 70);

    manager->myBooks().clear();
    // With the books gone the sum is 0; it does not return to the stored 70.
    EXPECT_EQ(me.textCardCount(), 0);
    // Signed out: a blank user is not "myself".
    manager->setMySelf(nullptr);
    EXPECT_FALSE(User().isMyself());
}

TEST_F(UserTest, BuildsLoginAndSessionParameters) {
    // The last digest depends on the current time, so the clock has to stand still at a known
    // moment for the expected text to hold.
    VirtualClock clock;  // 2015-01-01 00:00:00 UTC, 08:00:00 in Shanghai
    User user;
    user.userName = "读者";
    user.gender = 'F';
    user.acType = User::kAccountVozo;
    user.platUid = "vz-7701";
    user.mail = "reader@vesk.cn";

    EXPECT_EQ(user.veskLoginParamsWithAccount("reader@vesk.cn", "pw 1"),
              Value::dictionary({{"username", "读者"}, {"ac", "reader@vesk.cn"}, {"p", "pw 1"}}));

    // "ac" hashes "3" + platform id + "3".
    const char* digest = "475f6efd950c81ef68e3279627b68b4a";
    // No avatar is set yet, so the dictionary has five keys. Each path set afterwards adds one,
    // which makes seven.
    Value third = user.thirdPartyLoginParams();
    EXPECT_EQ(third, Value::dictionary({{"username", "读者"},
                                        {"gender", "F"},
                                        {"actype", "3"},
                                        {"ac", digest},
                                        {"platuid", "vz-7701"}}));
    user.smallAvatarPath = "http://img/s.jpg";
    user.largeAvatarPath = "http://img/l.jpg";
    third = user.thirdPartyLoginParams();
    EXPECT_EQ(third.size(), 7u);
    EXPECT_EQ(third["smallavatar"], Value("http://img/s.jpg"));
    EXPECT_EQ(third["largeavatar"], Value("http://img/l.jpg"));

    // The same digest as in the login travels under "a", with the account type as text under "t".
    EXPECT_EQ(user.checkSessionParams(), Value::dictionary({{"a", digest}, {"t", "3"}}));

    // "a" is the salted MD5 of the local time now.
    EXPECT_EQ(
        user.veskCheckSessionParams(),
        Value::dictionary({{"e", "reader@vesk.cn"}, {"a", "f2b3db0af4e420ad9bd1e5bcc77e406d"}}));
}
