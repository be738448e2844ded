// Groups: tags from JSON text and dictionaries, and the stored dictionary form.
#include <gtest/gtest.h>

#include "app/QVJsonKit.h"
#include "app/VeskTag.h"

TEST(VeskTagTest, ReadsTagsFromJson) {
    VeskTag tag;
    tag.initWithJson(R"({"tagid":"0.1","tagname":"诗","tagtype":"1"})");
    // The float 0.1f widens to about 0.10000000149, so comparing with the double 0.1 would fail.
    EXPECT_EQ(tag.tagId, static_cast<double>(0.1f));  // single precision
    EXPECT_EQ(tag.tagName, "诗");
    EXPECT_EQ(tag.tagType, 1);

    // The same tag is filled again, so the absent tagname has to clear the "诗" left by the first
    // fill.
    tag.initWithDic(Value::dictionary({{"tagid", 5}, {"tagtype", 2}}));
    EXPECT_EQ(tag.tagId, 5);
    EXPECT_EQ(tag.tagName, "");
    EXPECT_EQ(tag.tagType, 2);

    for (const char* text : {"not json", "", "[1,2]"}) {
        SCOPED_TRACE(text);
        // Starting from non-zero fields shows that a failed read resets them; "[1,2]" is valid
        // JSON but not a dictionary.
        VeskTag broken(9, "x", 9);
        broken.initWithJson(text);
        EXPECT_EQ(broken.tagId, 0);
        EXPECT_EQ(broken.tagName, "");
        EXPECT_EQ(broken.tagType, 0);
    }
}

TEST(VeskTagTest, StoresItsDictionaryForm) {
    VeskTag tag(2, "X", 1);
    Value dictionary = tag.toDictionary();
    EXPECT_EQ(dictionary, Value::dictionary({{"tagid", 2.0}, {"tagname", "X"}, {"tagtype", 1}}));
    // The id is stored as a real even when it is whole, as 2 is here, while the type stays an
    // integer.
    EXPECT_TRUE(dictionary["tagid"].isReal());
    EXPECT_TRUE(dictionary["tagtype"].isInteger());
    // The stored text reads back as the same tag.
    VeskTag back;
    back.initWithJson(*QVJsonKit::dictionaryToJsonString(dictionary));
    EXPECT_EQ(back.tagId, 2);
    EXPECT_EQ(back.tagName, "X");
    EXPECT_EQ(back.tagType, 1);
}
