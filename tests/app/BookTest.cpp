// Groups: filling from server JSON (picture path rules, counters as numbers or text, absent
// keys, a reply's list of books); the keyed archive (round trip with the creator, the stored
// picture path kept as it is); display text and parameters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/Book.h"
#include "app/User.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSTimeZone.h"

namespace {

std::shared_ptr<Book> bookArchivedAndBack(const std::shared_ptr<Book>& book) {
    auto data = NSKeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const NSCoding>(book));
    if (!data) return nullptr;
    return NSKeyedUnarchiver::unarchivedObjectOfClass<Book>(*data);
}

// Writes a "Book" archive as another program might have: a picture path without a scheme.
class ForeignBook : public NSCoding {
public:
    std::string classForKeyedArchiver() const override { return "Book"; }
    void encodeWithCoder(NSKeyedArchiver& coder) const override {
        coder.encodeString("b1", "bookid");
        coder.encodeString("covers/1.jpg", "picpath");
        coder.encodeObject(Value("12"), "zijucnt");  // a number object in spirit
    }
    bool initWithCoder(NSKeyedUnarchiver&) override { return true; }
};

}  // namespace

TEST(BookTest, PicturePathsGetASchemeOnlyWhenTheyLackOne) {
    struct Case {
        const char* name;
        const char* path;
        const char* stored;
    };
    const Case cases[] = {
        {.name = "server path", .path = "covers/1.jpg", .stored = "http://covers/1.jpg"},
        {.name = "http", .path = "http://img.vesk.cn/1.jpg", .stored = "http://img.vesk.cn/1.jpg"},
        {.name = "https",
         .path = "https://img.vesk.cn/1.jpg",
         .stored = "https://img.vesk.cn/1.jpg"},
        {.name = "upper-case scheme", .path = "HTTP://IMG/1.JPG", .stored = "HTTP://IMG/1.JPG"},
        {.name = "short", .path = "a.jpg", .stored = "http://a.jpg"},
        {.name = "one character", .path = "h", .stored = "http://h"},
        {.name = "scheme cut short", .path = "http:/", .stored = "http://http:/"},
        {.name = "empty", .path = "", .stored = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Book book;
        book.setPicPath(c.path);
        EXPECT_EQ(book.picPath(), c.stored);
    }
}

TEST(BookTest, FillsFromAServerBookObject) {
    NSTimeZone previous = NSTimeZone::defaultTimeZone();
    NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    Book book;
    book.fillDataWithDictionary(Value::dictionary({
        {"bookid", "b7"},
        {"bookname", "夜读"},
        {"creator", Value::dictionary({{"uid", "1024"}, {"username", "读者"}})},
        {"picpath", "covers/7.jpg"},
        {"b_picpath", "big/7.jpg"},
        {"cardcnt", 12},
        {"followcnt", "3"},
        {"datetime", "2015-06-01 08:30:00.0"},
    }));
    NSTimeZone::setDefaultTimeZone(previous);
    EXPECT_EQ(book.bookId, "b7");
    EXPECT_EQ(book.bookName, "夜读");
    ASSERT_TRUE(book.creator);
    EXPECT_EQ(book.creator->userName, "读者");
    EXPECT_EQ(book.picPath(), "http://big/7.jpg");  // "b_picpath" wins
    EXPECT_EQ(book.cardCount, 12);
    EXPECT_EQ(book.followCount, 3);
    EXPECT_EQ(book.createTime, NSDate{1433118600});

    // A second fill without the keys: ids, name and picture go; the rest stays.
    book.fillDataWithDictionary(Value::dictionary({{"cardcnt", "4"}}));
    EXPECT_EQ(book.bookId, "");
    EXPECT_EQ(book.bookName, "");
    EXPECT_EQ(book.picPath(), "");
    EXPECT_EQ(book.cardCount, 4);
    EXPECT_EQ(book.followCount, 3);
    EXPECT_TRUE(book.creator);
    EXPECT_TRUE(book.createTime);
}

// A list keeps every element in its place: one of another kind gives an empty book, so the
// books still line up with the server's list.
TEST(BookTest, MakesOneBookPerListElementInOrder) {
    struct Case {
        const char* name;
        std::optional<Value> list;  // nullopt: the reply has no list
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {.name = "absent", .list = std::nullopt, .ids = {}},
        {.name = "null", .list = Value(), .ids = {}},
        {.name = "a dictionary", .list = Value::dictionary({{"bookid", "1"}}), .ids = {}},
        {.name = "empty", .list = Value::emptyArray(), .ids = {}},
        {.name = "books in order",
         .list = Value::array(
             {Value::dictionary({{"bookid", "9"}}), Value::dictionary({{"bookid", "2"}})}),
         .ids = {"9", "2"}},
        {.name = "elements of other kinds",
         .list = Value::array({"3", Value::dictionary({{"bookid", "4"}}), 5, Value()}),
         .ids = {"", "4", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ids;
        for (const auto& book : Book::booksFromList(c.list ? &*c.list : nullptr))
            ids.push_back(book->bookId);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(BookTest, ArchivesWithItsCreatorAndKeepsThePathAsStored) {
    auto book = std::make_shared<Book>();
    book->bookId = "b7";
    book->bookName = "夜读";
    book->setPicPath("https://img/7.jpg");
    book->cardCount = 12;
    book->followCount = 3;
    book->createTime = NSDate{1433118600};
    book->creator = std::make_shared<User>();
    book->creator->uid = "1024";
    book->creator->mail = "reader@vesk.cn";

    auto back = bookArchivedAndBack(book);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bookId, "b7");
    EXPECT_EQ(back->bookName, "夜读");
    EXPECT_EQ(back->picPath(), "https://img/7.jpg");
    EXPECT_EQ(back->cardCount, 12);
    EXPECT_EQ(back->followCount, 3);
    EXPECT_EQ(back->createTime, NSDate{1433118600});
    ASSERT_TRUE(back->creator);
    EXPECT_EQ(back->creator->uid, "1024");
    EXPECT_EQ(back->creator->mail, "reader@vesk.cn");

    // A stored path is taken exactly as archived, without the setter's prefix; a count stored
    // as text is read by its integer value.
    auto data = NSKeyedArchiver::archivedDataWithRootObject(
        std::shared_ptr<const NSCoding>(std::make_shared<ForeignBook>()));
    ASSERT_TRUE(data);
    auto foreign = NSKeyedUnarchiver::unarchivedObjectOfClass<Book>(*data);
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->picPath(), "covers/1.jpg");
    EXPECT_EQ(foreign->cardCount, 12);
    EXPECT_FALSE(foreign->creator);
}

TEST(BookTest, GivesItsCountTextAndNewBookParameters) {
    Book book;
    book.cardCount = 12;
    book.bookName = "夜读";
    EXPECT_EQ(book.getCountString(), "12 字句");
    EXPECT_EQ(book.newBookParameters(), Value::dictionary({{"bookname", "夜读"}}));
}
