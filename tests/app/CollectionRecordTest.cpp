// Groups: a collection record from JSON, present keys only.
#include <gtest/gtest.h>

#include "app/Book.h"
#include "app/CollectionRecord.h"
#include "app/User.h"

// Fills one record from a full dictionary and another from a nearly empty one, checking that
// absent parts stay unset.
TEST(CollectionRecordTest, FillsThePartsThatArePresent) {
    CollectionRecord record;
    record.initWithDictionary(Value::dictionary({
        {"collector", Value::dictionary({{"uid", "1"}})},
        {"book", Value::dictionary({{"bookid", "b1"}, {"picpath", "c.jpg"}})},
        {"datetime", "2015-06-01 08:30:00"},
    }));
    ASSERT_TRUE(record.collector && record.book);
    EXPECT_EQ(record.collector->uid, "1");
    EXPECT_EQ(record.book->picPath(), "http://c.jpg");
    EXPECT_TRUE(record.datetime);

    CollectionRecord empty;
    // Neither "collector" nor "book" is given, so no empty objects may be made for them.
    empty.initWithDictionary(Value::dictionary({{"datetime", "yesterday"}}));
    EXPECT_FALSE(empty.collector);
    EXPECT_FALSE(empty.book);
    EXPECT_FALSE(empty.datetime);  // present but unreadable: no date
}
