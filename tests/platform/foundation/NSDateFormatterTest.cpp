// Groups: formatting and parsing with fixed and default zones; errors.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSLog.h"

TEST(NSDateFormatterTest, FormatsAndParsesInAGivenZone) {
    NSDateFormatter f("yyyy-MM-dd HH:mm:ss");
    f.setTimeZone(*NSTimeZone::timeZoneWithName("UTC"));
    const NSDate date{1418000000.0};  // 2014-12-08 00:53:20 UTC
    EXPECT_EQ(f.stringFromDate(date), "2014-12-08 00:53:20");
    f.setTimeZone(*NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    EXPECT_EQ(f.stringFromDate(date), "2014-12-08 08:53:20");
    EXPECT_EQ(f.dateFromString("2014-12-08 08:53:20"), date);
    // The text has to match the whole format. A missing time, fields out of range and trailing
    // characters each give no date, rather than a partly read or rolled-over one.
    EXPECT_FALSE(f.dateFromString("2014-12-08"));
    EXPECT_FALSE(f.dateFromString("2014-13-40 99:00:00"));
    EXPECT_FALSE(f.dateFromString("2014-12-08 08:53:20 tail"));

    // A new format leaves the zone as it was: 08:53 is still Shanghai time. The Chinese characters
    // pass through as literals.
    f.setDateFormat("MM月dd日 HH:mm");
    EXPECT_EQ(f.stringFromDate(date), "12月08日 08:53");
    EXPECT_EQ(NSTimeZone::timeZoneWithName("Asia/Shanghai")->secondsFromGMTForDate(date), 8 * 3600);
    // An unknown name gives no zone, so only names known to exist may be dereferenced as above.
    EXPECT_FALSE(NSTimeZone::timeZoneWithName("Nowhere/Atlantis"));
}

TEST(NSDateFormatterTest, FollowsTheDeviceZoneWhenNoneIsSet) {
    // The default zone is shared by the whole process, so it is put back at the end. The checks in
    // between are EXPECTs, which do not return early and skip that.
    const NSTimeZone saved = NSTimeZone::defaultTimeZone();
    NSDateFormatter f("HH:mm");
    NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("UTC"));
    EXPECT_EQ(f.stringFromDate(NSDate{0}), "00:00");
    // The offset is -19800 seconds, or -5:30, so midnight UTC shows as 18:30 of the day before. f
    // was made earlier, which shows that the zone is looked up on each use.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(-5 * 3600 - 1800));
    EXPECT_EQ(f.stringFromDate(NSDate{0}), "18:30");
    NSTimeZone::setDefaultTimeZone(saved);
}

TEST(NSDateFormatterTest, IsSafeToShareBetweenThreads) {
    NSDateFormatter f("yyyy-MM-dd HH:mm:ss");
    f.setTimeZone(*NSTimeZone::timeZoneWithName("UTC"));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread has its own span of dates, such as 200005 for t = 2 and i = 5, so a
                // result mixed up between threads shows as a mismatch. Whole seconds are used
                // because the format has no fractions.
                const NSDate d{double(t * 100000 + i)};
                if (f.dateFromString(f.stringFromDate(d)) != d) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

TEST(NSErrorAndLogTest, DescribeAndCapture) {
    NSError plain("com.example", 7);
    // Without a description of its own, the error builds the text from its domain and code.
    EXPECT_EQ(plain.localizedDescription(),
              "The operation couldn\u2019t be completed. (com.example error 7.)");
    NSError outer = NSError::withDescription(NSURLErrorDomain, -1001, "The request timed out.");
    outer.setObject(NSUnderlyingErrorKey, plain);
    ASSERT_TRUE(outer.underlyingError());
    EXPECT_EQ(outer.underlyingError()->code, 7);
    EXPECT_EQ(outer.localizedDescription(), "The request timed out.");
    EXPECT_EQ(outer.objectForKey<int>(NSLocalizedDescriptionKey), nullptr);  // wrong type asked

    // The capture has to be in place before the line is logged.
    LogCapture capture;
    NSLog("[%s] %d", "Vesk", 3);
    EXPECT_TRUE(capture.contains("[Vesk] 3"));
}
