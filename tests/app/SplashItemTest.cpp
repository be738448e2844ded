// Groups: reading an entry (times as text or seconds, counts, flags, what is not an entry);
// writing it back (every key, the address only when there is one).
#include <gtest/gtest.h>

#include "app/QVDatetimeKit.h"
#include "app/SplashItem.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Every test gets its own `device_`, since gtest builds a new fixture for each one. The inherited
// `clock_` matters only to the expiry test, which moves it by hand.
class SplashItemTest : public VirtualTimeTest {
protected:
    TemporaryDevice device_;
};

}  // namespace

// The server may send times as date texts or as numbers of seconds; both mean the same moment,
// and anything else is no time at all.
TEST_F(SplashItemTest, ReadsTimesAsDateTextOrSeconds) {
    // The expected moment comes from the kit's own parser, so the table doesn't depend on the time
    // zone the text is read in.
    const std::optional<NSDate> date = QVDatetimeKit::getDateFromString("2015-03-08 20:15:00");
    ASSERT_TRUE(date);
    const double seconds = date->timeIntervalSince1970;
    // 1.4e9 falls in May 2014, before the date above. Without this check a parser answering 0
    // would make the good rows look just like the rejected ones.
    ASSERT_GT(seconds, 1.4e9);

    struct Case {
        const char* name;
        Value time;
        double expected;
    };
    // A fraction in a text is dropped, while a real number keeps its half second. Digits count as
    // seconds only when sent as a number, not as text.
    const Case cases[] = {
        {.name = "date text", .time = Value("2015-03-08 20:15:00"), .expected = seconds},
        {.name = "date text with a fraction",
         .time = Value("2015-03-08 20:15:00.250"),
         .expected = seconds},
        {.name = "integer seconds", .time = Value(int64_t(seconds)), .expected = seconds},
        {.name = "real seconds", .time = Value(seconds + 0.5), .expected = seconds + 0.5},
        {.name = "text that is no date", .time = Value("tomorrow"), .expected = 0},
        {.name = "digits as text", .time = Value("1425816900"), .expected = 0},
        {.name = "an array", .time = Value::emptyArray(), .expected = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unreadable time doesn't reject the entry: the item is still made, with 0 in that
        // field.
        const auto item = SplashItem::initFromDic(
            Value::dictionary({{"starttime", c.time}, {"endtime", c.time}}));
        ASSERT_TRUE(item);
        EXPECT_DOUBLE_EQ(item->startTime, c.expected);
        EXPECT_DOUBLE_EQ(item->endTime, c.expected);
    }
}

TEST_F(SplashItemTest, ReadsCountsFlagsAndTexts) {
    // The types are mixed on purpose: the number 42 must become the text "42", and the text "3"
    // the count 3.
    const auto item = SplashItem::initFromDic(Value::dictionary({
        {"splashid", int64_t(42)},
        {"imageurl", "http://pics.vesk.test/a.png"},
        {"showtimes", "3"},
        {"hasshowtimes", int64_t(1)},
        {"finishdownload", true},
    }));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->splashId, "42");
    EXPECT_EQ(item->imageUrl, "http://pics.vesk.test/a.png");
    EXPECT_EQ(item->showTimes, 3);
    EXPECT_EQ(item->hasShowTimes, 1);
    EXPECT_TRUE(item->finishDownload);
    EXPECT_TRUE(item->needShow());

    const auto bare = SplashItem::initFromDic(Value::emptyDictionary());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->showTimes, 0);
    EXPECT_FALSE(bare->finishDownload);
    EXPECT_FALSE(bare->needShow()) << "an entry that may be shown 0 times never is";

    // Being empty is not what rejects these, as the empty dictionary above is accepted; they are
    // not dictionaries.
    EXPECT_FALSE(SplashItem::initFromDic(Value("splash")));
    EXPECT_FALSE(SplashItem::initFromDic(Value::emptyArray()));
}

TEST_F(SplashItemTest, WritesEveryKeyAndReadsBackTheSame) {
    SplashItem item;
    item.splashId = "7";
    item.imageUrl = "https://pics.vesk.test/7.jpg";
    item.startTime = 1420070400;
    item.endTime = 1420156800.5;
    item.finishDownload = true;
    item.showTimes = 4;
    item.hasShowTimes = 2;

    const Value dictionary = item.toDic();
    EXPECT_EQ(dictionary["starttime"], Value(1420070400.0));
    EXPECT_EQ(dictionary["showtimes"], Value(int64_t(4)));
    EXPECT_EQ(dictionary["finishdownload"], Value(true));
    const auto back = SplashItem::initFromDic(dictionary);
    ASSERT_TRUE(back);
    // No field set above is zero, false or empty, so a key lost in reading would come back as a
    // default and differ here.
    EXPECT_EQ(back->toDic(), dictionary);

    item.imageUrl.clear();
    EXPECT_EQ(item.toDic().find("imageurl"), nullptr);
    // Seven fields less the address leave six keys.
    EXPECT_EQ(item.toDic().size(), 6u);
}

TEST_F(SplashItemTest, ExpiresAfterItsEndTime) {
    SplashItem item;
    // Counted from the virtual clock, so the real date has no effect: 10 seconds on is the end
    // itself, 10.5 is past it.
    item.endTime = clock_.wallTime() + 10;
    EXPECT_FALSE(item.isExpirated());
    clock_.advanceBy(10);
    EXPECT_FALSE(item.isExpirated()) << "the end time itself still counts";
    clock_.advanceBy(0.5);
    EXPECT_TRUE(item.isExpirated());
}
