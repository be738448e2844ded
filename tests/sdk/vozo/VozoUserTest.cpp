// Groups: which values fill a field ("id" as number and text, counts, flags), a full
// update replacing the record, and the description.
#include <gtest/gtest.h>

#include "sdk/vozo/VozoUser.h"

TEST(VozoUserTest, FieldsTakeTextsAndNumbersAndFlagsTheirTruth) {
    // Creation needs a dictionary that has an "id" key; the key's presence is enough, so a null
    // "id" still gives a user.
    EXPECT_FALSE(VozoUser::userWithDictionary(Value::dictionary({{"name", "x"}})));
    EXPECT_FALSE(VozoUser::userWithDictionary(Value::array({})));
    ASSERT_TRUE(VozoUser::userWithDictionary(Value::dictionary({{"id", Value()}})));

    auto user = VozoUser::userWithDictionary(Value::dictionary({
        {"id", int64_t(123)},
        {"screen_name", "卡片"},
        {"followers_count", int64_t(42)},
        {"friends_count", "42"},
        {"verified_type", int64_t(-1)},
        {"city", Value::array({})},
        {"following", true},
        {"follow_me", int64_t(1)},
        {"verified", "1"},
        {"geo_enabled", Value()},
    }));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userID, "123");
    EXPECT_EQ(user->screenName, "卡片");
    EXPECT_EQ(user->followersCount, "42");
    EXPECT_EQ(user->friendsCount, "42");
    EXPECT_EQ(user->verifiedType, "-1");
    // An array is neither text nor number, so the field stays empty instead of failing the whole
    // record.
    EXPECT_FALSE(user->city);
    EXPECT_TRUE(user->isFollowingByMe);
    EXPECT_TRUE(user->isFollowingMe);
    EXPECT_TRUE(user->isVerified);
    // A null flag reads as false, and so does the next one, whose key the dictionary lacks.
    EXPECT_FALSE(user->isGeoEnabled);
    EXPECT_FALSE(user->isAllowAllComment);

    // A text "id" leaves the identifier as it was; every other field is replaced.
    EXPECT_TRUE(user->updateWithDictionary(Value::dictionary({{"id", "999"}, {"name", "n"}})));
    EXPECT_EQ(user->userID, "123");
    EXPECT_FALSE(user->screenName);
    EXPECT_FALSE(user->isFollowingByMe);
    // The source dictionary is kept whole, so its "id" of 999 can differ from userID, still 123.
    EXPECT_EQ(user->originParaDict, Value::dictionary({{"id", "999"}, {"name", "n"}}));
    // Without "id" the update is refused before it changes anything: name stays "n", not "m".
    EXPECT_FALSE(user->updateWithDictionary(Value::dictionary({{"name", "m"}})));
    EXPECT_EQ(user->name, "n");
    // A new record has no earlier identifier to keep, so a text "id" gives a user whose userID is
    // empty.
    EXPECT_FALSE(VozoUser::userWithDictionary(Value::dictionary({{"id", "1"}}))->userID);
}

TEST(VozoUserTest, DebugDescriptionListsFieldsThenFlags) {
    auto user = VozoUser::userWithDictionary(
        Value::dictionary({{"id", int64_t(7)}, {"block_word", int64_t(1)}, {"verified", true}}));
    const std::string text = user->debugDescription();
    // Empty fields print as (null) and flags as 0 or 1; order and separators are part of the
    // expected text.
    EXPECT_TRUE(text.starts_with("VozoUser: \nuserID=7,\nuserClass=(null),\nscreenName=")) << text;
    EXPECT_NE(
        text.find(",\nblock[_word=1,\nblock_app=(null),\ncredit_score=(null),\nisFollowingMe=0"),
        std::string::npos);
    EXPECT_TRUE(text.ends_with(",\nisGeoEnabled=0,\nisVerified=1")) << text;
    // This searches the whole description, so a field name or value containing "star" would fail
    // it.
    EXPECT_EQ(text.find("star"), std::string::npos);
}
