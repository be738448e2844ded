// Groups: filling a card from server JSON (counters and flags as text, dates with a ".0"
// tail, objects always made, fields a later fill clears or keeps, the kept JSON text).
#include <gtest/gtest.h>

#include "app/Book.h"
#include "app/QVJsonKit.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "platform/foundation/NSTimeZone.h"

TEST(TextCardTest, ReadsCountersAndFlagsFromText) {
    struct Case {
        const char* name;
        Value commentcnt;
        int32_t count;
    };
    const Case cases[] = {
        {.name = "text", .commentcnt = "12", .count = 12},
        {.name = "empty", .commentcnt = "", .count = 0},
        {.name = "absent", .commentcnt = Value(), .count = 0},
        {.name = "trailing words", .commentcnt = "7 new", .count = 7},
        {.name = "JSON number", .commentcnt = 5, .count = 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextCard card;
        card.commentCount = 99;
        Value object = Value::dictionary({{"textcardid", "t1"}});
        if (!c.commentcnt.isNull()) object.set("commentcnt", c.commentcnt);
        card.fillDataWithDictionary(object);
        EXPECT_EQ(card.commentCount, c.count);
    }

    struct Liked {
        Value hasliked;
        bool liked;
    };
    for (const Liked& c : {Liked{"1", true}, Liked{"true", true}, Liked{true, true},
                           Liked{"0", false}, Liked{false, false}}) {
        SCOPED_TRACE(c.hasliked.description());
        TextCard card;
        card.hasLiked = !c.liked;
        card.fillDataWithDictionary(Value::dictionary({{"hasliked", c.hasliked}}));
        EXPECT_EQ(card.hasLiked, c.liked);
    }
}

TEST(TextCardTest, FillsAndRefillsAsTheServerSays) {
    NSTimeZone previous = NSTimeZone::defaultTimeZone();
    NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    Value object = Value::dictionary({
        {"feedid", "f1"},
        {"textcardid", "t1"},
        {"content", "月光"},
        {"title", "夜"},
        {"from", "李白"},
        {"picpath", "p/1.jpg"},
        {"commercialtag", "3"},
        {"category", "2"},
        {"creator", Value::dictionary({{"uid", "1024"}})},
        {"datetime", "2015-06-01 08:30:00.0"},
        {"originbook", Value::dictionary({{"bookid", "b1"}})},
        {"collectcnt", "3"},
        {"dislikecnt", "1"},
        {"rec", "1"},
        {"original", "1"},
        {"priv", "1"},
        {"f_c_user", Value::dictionary({{"uid", "7"}})},
        {"f_c_book", Value::dictionary({{"bookid", "b2"}})},
        {"cibdatetime", "2015-06-02 09:00:00"},
        {"hasliked", "1"},
    });
    TextCard card;
    card.fillDataWithDictionary(object, true);
    EXPECT_EQ(card.feedId, "f1");
    EXPECT_EQ(card.title, "夜");
    EXPECT_EQ(card.fromString, "李白");
    EXPECT_EQ(card.picPath, "p/1.jpg");
    EXPECT_EQ(card.commercialTag, 3);
    EXPECT_EQ(card.category, 2);
    EXPECT_EQ(card.creator->uid, "1024");
    EXPECT_EQ(card.createDate, NSDate{1433118600});
    EXPECT_EQ(card.originBook->bookId, "b1");
    EXPECT_EQ(card.collectCount, 3);
    EXPECT_EQ(card.disLikeCount, 1);
    EXPECT_EQ(card.rec + card.original + card.priv, 3);
    ASSERT_TRUE(card.feed_collection_user && card.feed_collection_book);
    EXPECT_EQ(card.feed_collection_book->bookId, "b2");
    EXPECT_TRUE(card.cibDatetime);
    EXPECT_TRUE(card.hasLiked);
    EXPECT_EQ(QVJsonKit::jsonStringToDictionary(card.json), object);
    EXPECT_EQ(card.shortLayoutVerticalTitleOffset, -1);

    // The server stops sending the title and the feed parts: texts are cleared, counters go
    // to 0, the creator and book are made anew, dates, feed parts and the like are kept.
    card.fillDataWithDictionary(Value::dictionary({{"textcardid", "t1"}}));
    NSTimeZone::setDefaultTimeZone(previous);
    EXPECT_EQ(card.title, "");
    EXPECT_EQ(card.content, "");
    EXPECT_EQ(card.collectCount, 0);
    ASSERT_TRUE(card.creator && card.originBook);
    EXPECT_EQ(card.creator->uid, "");
    EXPECT_EQ(card.originBook->bookId, "");
    EXPECT_TRUE(card.createDate);
    EXPECT_TRUE(card.feed_collection_user);
    EXPECT_TRUE(card.hasLiked);
    EXPECT_FALSE(card.json.empty());  // only a fill asked to keep JSON replaces it
}
