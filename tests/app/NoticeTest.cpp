// Groups: filling from a server notice (present keys only, nested card, user and book) and the
// JSON text kept for the notice cache.
#include <gtest/gtest.h>

#include "app/Book.h"
#include "app/Notice.h"
#include "app/QVJsonKit.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "platform/foundation/NSTimeZone.h"

// Notices are filled from dictionaries shaped like server replies, then their fields and the JSON
// text they keep are checked against the input. The fixture fixes the default time zone around
// each test, since the date strings name no zone. One test fills every part at once; the other
// fills the same notice twice to show what a partial dictionary leaves behind.
class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the override, because TearDown dereferences it to put the process-wide zone
        // back for later tests.
        previousZone_ = NSTimeZone::defaultTimeZone();
        NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    }
    void TearDown() override { NSTimeZone::setDefaultTimeZone(*previousZone_); }
    std::optional<NSTimeZone> previousZone_;
};

TEST_F(NoticeTest, FillsEveryPartThatIsPresent) {
    Value object = Value::dictionary({
        {"notiid", "n9"},
        {"notitype", "4"},
        {"noti_datetime", "2015-06-01 08:30:00.0"},
        {"creator", Value::dictionary({{"uid", "2048"}, {"username", "林"}})},
        {"textcard",
         Value::dictionary({{"textcardid", "t1"}, {"content", "月光"}, {"commentcnt", "2"}})},
        {"content", "写得好"},
        {"collectbook", Value::dictionary({{"bookid", "b7"}, {"picpath", "covers/7.jpg"}})},
    });
    Notice notice;
    notice.fillDataWithDictionary(object);
    EXPECT_EQ(notice.notiId, "n9");
    EXPECT_EQ(notice.notiType, 4);
    // 08:30 in Shanghai (UTC+8) is 00:30 UTC, 1433118600 seconds after 1970 began; another default
    // zone would shift it.
    EXPECT_EQ(notice.datetime, NSDate{1433118600});
    ASSERT_TRUE(notice.creator);
    EXPECT_EQ(notice.creator->userName, "林");
    ASSERT_TRUE(notice.textCard);
    EXPECT_EQ(notice.textCard->textCardId, "t1");
    EXPECT_EQ(notice.textCard->content, "月光");
    EXPECT_EQ(notice.textCard->commentCount, 2);
    EXPECT_EQ(notice.content, "写得好");
    ASSERT_TRUE(notice.book);
    EXPECT_EQ(notice.book->picPath(), "http://covers/7.jpg");
    // Parsed before comparing, so key order and spacing in the text do not matter.
    EXPECT_EQ(QVJsonKit::jsonStringToDictionary(notice.json), object);
}

TEST_F(NoticeTest, KeepsTheWholeDictionaryEvenWithoutACard) {
    Value object =
        Value::dictionary({{"notiid", "n10"}, {"notitype", "3"}, {"extra", Value::array({1})}});
    Notice notice;
    notice.fillDataWithDictionary(object);
    EXPECT_FALSE(notice.textCard);
    EXPECT_FALSE(notice.book);
    EXPECT_EQ(notice.notiType, 3);
    EXPECT_EQ(QVJsonKit::jsonStringToDictionary(notice.json), object);

    // A later fill leaves absent parts alone but always replaces the JSON text.
    notice.fillDataWithDictionary(Value::dictionary({{"content", "新"}}));
    EXPECT_EQ(notice.notiId, "n10");
    EXPECT_EQ(notice.content, "新");
    // The text now lacks "notiid" though notiId is still "n10": after a partial fill, fields and
    // JSON can differ.
    EXPECT_EQ(notice.json, R"({"content":"新"})");
}
