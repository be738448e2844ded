// VozovAVAStatistics, the facade's statistics entry points. Groups: the setters and
// their keys; the upload frequency (refusal, the notification for a higher, equal and
// lower value, the timer that follows); recording only while statistics are on,
// registration included.
#include <gtest/gtest.h>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSTimer.h"
#include "sdk/vozo/stats/VozovAVA+Statistics.h"
#include "tests/sdk/vozo/VZSDKStatisticsTestSupport.h"

namespace {

using EntryManager = VZSDKStatisticsRecordManager;

// Drives the statistics facade and checks the stored defaults, the upload timer and the record
// store behind it. Setters write to NSUserDefaults, so a test can compare the raw value under a
// key with what the manager's getter answers; the two differ where a default steps in. The shared
// manager is there only once statistics are on, so the timer and recording tests enable them
// before relying on it. Page durations come from clock_, which the test advances by hand.
class VozovAVAStatisticsTest : public VozoStatisticsTest {
protected:
    // Reads the raw stored value, without the fallbacks of the manager's getters.
    static std::optional<Value> storedSetting(const char* key) {
        return NSUserDefaults::standardUserDefaults()->objectForKey(key);
    }
};

}  // namespace

TEST_F(VozovAVAStatisticsTest, SettersWriteTheirKeys) {
    VozovAVAStatistics::setStatisticsEnabled(true);
    EXPECT_EQ(storedSetting(EntryManager::kEnabledKey), Value(true));
    VozovAVAStatistics::setStatisticsEnabled(false);
    // Spelled out here instead of using kEnabledKey, so changing the constant's text fails the
    // test.
    EXPECT_EQ(storedSetting("VZSDKStatisticsManagerEnabled"), Value(false));
    VozovAVAStatistics::setStatisticsLogEnabled(true);
    EXPECT_EQ(storedSetting("VZSDKStatisticsManagerDebugLogEnabled"), Value(true));
    EXPECT_TRUE(EntryManager::enableDebugLog());

    // Nothing is stored yet, so the getter answers its default.
    EXPECT_EQ(EntryManager::channelID(), "AppStore");
    VozovAVAStatistics::setChannelID("beta");
    VozovAVAStatistics::setChannelID(std::nullopt);  // changes nothing
    EXPECT_EQ(storedSetting("VZSDKStatisticsManagerChannelID"), Value("beta"));
    EXPECT_EQ(EntryManager::channelID(), "beta");
    // Unlike nullopt, an empty string is stored and replaces "beta"; the getter then treats it as
    // no channel and falls back to "AppStore".
    VozovAVAStatistics::setChannelID("");
    EXPECT_EQ(storedSetting("VZSDKStatisticsManagerChannelID"), Value(""));
    EXPECT_EQ(EntryManager::channelID(), "AppStore");

    VozovAVAStatistics::setVersion("2.1.0");
    VozovAVAStatistics::setVersion(std::nullopt);
    EXPECT_EQ(storedSetting("VZSDKStatisticsManagerVersionString"), Value("2.1.0"));
    EXPECT_EQ(EntryManager::versionString(), "2.1.0");

    // The integer argument is stored as a double, hence the comparison with 600.0.
    VozovAVAStatistics::setUploadFrequecy(600);
    EXPECT_EQ(storedSetting("VZSDKStatisticsManagerFrquency"), Value(600.0));
}

TEST_F(VozovAVAStatisticsTest, FrequencyIsRefusedOutsideItsBoundsAndAnnouncedOtherwise) {
    int posts = 0;
    // The callback holds a reference to the local counter, so the observer has to be removed
    // before this test returns.
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [&posts](const NSNotification&) { ++posts; },
        EntryManager::kFrequencyDidChangeNotification);
    struct Case {
        const char* name;
        double seconds;
        bool accepted;
    };
    // The order matters: "higher", "equal" and "lower" are relative to the value the case before
    // left stored. Both bounds, 30 and 28800, are themselves accepted.
    const Case cases[] = {
        {.name = "just below", .seconds = 29.99, .accepted = false},
        {.name = "first", .seconds = 180, .accepted = true},
        {.name = "higher", .seconds = 600, .accepted = true},
        {.name = "equal", .seconds = 600, .accepted = true},
        {.name = "lower", .seconds = 60, .accepted = true},
        {.name = "lowest", .seconds = 30, .accepted = true},
        {.name = "highest", .seconds = 28800, .accepted = true},
        {.name = "just above", .seconds = 28800.01, .accepted = false},
    };
    // doubleForKey gives 0 for a key never written, which is what the refused 29.99 has to leave
    // behind.
    double stored = 0;
    int expectedPosts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        VozovAVAStatistics::setUploadFrequecy(c.seconds);
        if (c.accepted) {
            stored = c.seconds;
            ++expectedPosts;
        }
        // A refusal is logged, keeps the old value and posts nothing: 28800.01 leaves 28800 stored
        // and the count at 6. Setting 600 twice still posts twice.
        EXPECT_EQ(log.contains(VozovAVAStatistics::kFrequencyRefusal), !c.accepted);
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->doubleForKey(EntryManager::kFrequencyKey),
                  stored);
        EXPECT_EQ(posts, expectedPosts);
    }
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

TEST_F(VozovAVAStatisticsTest, ManagerTimerFollowsALowerFrequency) {
    VozovAVAStatistics::setStatisticsEnabled(true);
    auto manager = EntryManager::sharedManager();
    ASSERT_TRUE(manager);
    VozovAVAStatistics::setUploadFrequecy(600);
    // The timer is asked for anew after each change, so the check holds whether it was adjusted or
    // replaced.
    EXPECT_EQ(manager->uploadTimer()->timeInterval(), 600);
    VozovAVAStatistics::setUploadFrequecy(60);
    EXPECT_EQ(manager->uploadTimer()->timeInterval(), 60);
}

TEST_F(VozovAVAStatisticsTest, RecordsOnlyWhileStatisticsAreOn) {
    // Asks for the manager on each call; while statistics are off it is null and the result is
    // empty.
    const auto recordsNow = [] {
        auto manager = EntryManager::sharedManager();
        return storedRecords(manager);
    };
    ASSERT_TRUE(VozovAVA::registerApp("4719305862"));
    VozovAVAStatistics::event("off");
    VozovAVAStatistics::event("off", "page", Value::dictionary({{"a", "b"}}));
    VozovAVAStatistics::beginLogPageView("off");
    VozovAVAStatistics::endLogPageView("off");
    EXPECT_FALSE(EntryManager::sharedManager());
    EXPECT_TRUE(recordsNow().empty());

    VozovAVAStatistics::setStatisticsEnabled(true);
    ASSERT_TRUE(VozovAVA::registerApp("4719305862"));  // registration tells of a start
    VozovAVAStatistics::event("tap");
    VozovAVAStatistics::event("share", "card", Value::dictionary({{"to", "vozo"}}));
    VozovAVAStatistics::beginLogPageView("home");
    clock_.advanceBy(3);
    VozovAVAStatistics::endLogPageView("home");
    // Timed events leave no record, with or without a page: the count below stays at four, made up
    // of the start, "tap", "share" and the "home" page view.
    VozovAVAStatistics::beginLogEvent("timed");
    VozovAVAStatistics::endLogEvent("timed");
    VozovAVAStatistics::beginLogEvent("timed", "card", std::nullopt);
    VozovAVAStatistics::endLogEvent("timed", "card", std::nullopt);

    const auto records = recordsNow();
    // An assertion, since the lines below index into the list.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]->recordType, VZSDKStatisticsRecord::AppStart);
    EXPECT_EQ(records[1]->eventID, "tap");
    EXPECT_EQ(records[1]->pageID, "");
    EXPECT_EQ(records[2]->eventID, "share");
    EXPECT_EQ(records[2]->userInfo, Value::dictionary({{"to", "vozo"}}));
    EXPECT_EQ(records[3]->pageID, "home");
    // Begin and end make one record, whose duration is the 3 seconds the clock was advanced
    // between them.
    EXPECT_EQ(records[3]->duration, 3);

    VozovAVAStatistics::setStatisticsEnabled(false);
    VozovAVAStatistics::event("off again");
    // Statistics go back on so that the records can be read: the four earlier ones survived the
    // switch, and the event sent while off was dropped, not held back.
    VozovAVAStatistics::setStatisticsEnabled(true);
    EXPECT_EQ(recordsNow().size(), 4u);
}
