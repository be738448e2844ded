// Groups: filling a comment (present objects, texts cleared when absent, the comment type).
#include <gtest/gtest.h>

#include "app/TextCard.h"
#include "app/User.h"
#include "app/VeskComment.h"

TEST(VeskCommentTest, FillsFromAServerComment) {
    VeskComment comment;
    comment.initDataWithDictionary(Value::dictionary({
        {"commentid", "c3"},
        {"textcard", Value::dictionary({{"textcardid", "t1"}})},
        {"creator", Value::dictionary({{"uid", "1"}})},
        {"receiver", Value::dictionary({{"uid", "2"}})},
        {"content", "同感"},
        {"datetime", "2015-06-01 08:30:00.0"},
        {"type", "1"},
    }));
    EXPECT_EQ(comment.commentId, "c3");
    ASSERT_TRUE(comment.textCard);
    EXPECT_EQ(comment.textCard->textCardId, "t1");
    ASSERT_TRUE(comment.creator && comment.receiver);
    EXPECT_EQ(comment.creator->uid, "1");
    EXPECT_EQ(comment.receiver->uid, "2");
    EXPECT_EQ(comment.content, "同感");
    EXPECT_EQ(comment.datetime, "2015-06-01 08:30:00.0");  // kept as received
    EXPECT_EQ(comment.commentType, 1);

    // Absent "type" is 0; absent texts are cleared; absent objects and id stay.
    comment.initDataWithDictionary(Value::dictionary({{"content", Value()}}));
    EXPECT_EQ(comment.commentType, 0);
    EXPECT_EQ(comment.content, "");
    EXPECT_EQ(comment.datetime, "");
    EXPECT_EQ(comment.commentId, "c3");
    EXPECT_TRUE(comment.receiver);
}
