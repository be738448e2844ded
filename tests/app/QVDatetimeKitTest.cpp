// Groups: reading server dates (the ".0" tail, the device's time zone, refusals) and writing
// them with the one shared formatter.
#include <gtest/gtest.h>

#include "app/QVDatetimeKit.h"
#include "platform/foundation/NSTimeZone.h"
#include "tests/support/TemporaryDevice.h"

// The default time zone is shared by the whole process, so the fixture sets it to Shanghai for
// expected values that hold on any machine, and puts the old one back afterwards.
class QVDatetimeKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousZone_ = NSTimeZone::defaultTimeZone();
        NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    }
    void TearDown() override { NSTimeZone::setDefaultTimeZone(*previousZone_); }
    // Filled in SetUp, because TearDown dereferences it without a check.
    std::optional<NSTimeZone> previousZone_;
};

TEST_F(QVDatetimeKitTest, ReadsServerDatesInTheDevicesZone) {
    // 2015-06-01 08:30:00 in Shanghai (UTC+8) is 00:30:00 UTC.
    const NSDate expected{1433118600};
    struct Case {
        const char* name;
        const char* text;
        std::optional<NSDate> date;
    };
    // The fraction is dropped, not rounded: ".987" gives the same instant as no tail. Texts in any
    // other form give nullopt.
    const Case cases[] = {
        {.name = "plain", .text = "2015-06-01 08:30:00", .date = expected},
        {.name = "tenths", .text = "2015-06-01 08:30:00.0", .date = expected},
        {.name = "milliseconds", .text = "2015-06-01 08:30:00.987", .date = expected},
        {.name = "empty", .text = "", .date = std::nullopt},
        {.name = "date only", .text = "2015-06-01", .date = std::nullopt},
        {.name = "other form", .text = "2015/06/01 08:30:00", .date = std::nullopt},
        {.name = "dot first", .text = ".2015-06-01 08:30:00", .date = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVDatetimeKit::getDateFromString(c.text), c.date);
    }

    // The zone changes after dates were already read, so it must not be fixed at first use. The
    // same text now means 8 hours later: 1433118600 + 28800 = 1433147400.
    NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("UTC"));
    EXPECT_EQ(QVDatetimeKit::getDateFromString("2015-06-01 08:30:00"), NSDate{1433147400});
}

TEST_F(QVDatetimeKitTest, OneSharedFormatterWritesTheServerForm) {
    NSDateFormatter& formatter = QVDatetimeKit::sharedDateFormatter();
    EXPECT_EQ(&formatter, &QVDatetimeKit::sharedDateFormatter());
    EXPECT_EQ(formatter.dateFormat(), "yyyy-MM-dd HH:mm:ss");
    // The extra 0.75 s must not round up to 08:30:01.
    EXPECT_EQ(formatter.stringFromDate(NSDate{1433118600.75}), "2015-06-01 08:30:00");
}
