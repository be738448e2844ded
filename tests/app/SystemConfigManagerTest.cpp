// Groups: first-run defaults; flags surviving a restart; sign-out and the defaults coming
// back; damaged saved flags.
#include <gtest/gtest.h>

#include "app/SystemConfigManager.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/VirtualClock.h"
#include "tests/support/TemporaryDevice.h"

using SCM = SystemConfigManager;

// Checks the manager's flags as a caller sees them: the defaults, what a restart keeps, what
// clearing removes and what unreadable saved data leads to. Each test asks for the shared manager
// after SetUp has pinned the time zone, because one default is the current time written as local
// text. The virtual clock moves that time by known amounts, and a restart of the temporary device
// makes the manager load again from the user defaults.
class SystemConfigManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousZone_ = NSTimeZone::defaultTimeZone();
        NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Asia/Shanghai"));
    }
    void TearDown() override { NSTimeZone::setDefaultTimeZone(*previousZone_); }

    VirtualClock clock_;  // 2015-01-01 08:00:00 in Shanghai
    TemporaryDevice device_;
    std::optional<NSTimeZone> previousZone_;
};

TEST_F(SystemConfigManagerTest, FirstRunHasTheDefaults) {
    auto flags = SCM::sharedManager();
    EXPECT_EQ(flags, SCM::sharedManager());
    EXPECT_EQ(flags->getConfig(SCM::kLCNTime), Value("2015-01-01 08:00:00"));
    EXPECT_EQ(flags->getConfig(SCM::kHasShowHintDetailPage), Value(0));
    EXPECT_EQ(flags->getConfig(SCM::kHSHEditBook), Value(0));
    // These four have no default. They answer nullopt, not 0, so a caller can tell a flag that was
    // not set from one set to 0.
    for (const char* key : {SCM::kHasShowHintFollowMe, SCM::kHasShowDotEdit,
                            SCM::kHasShowHintSwipeDeleteComment, SCM::kHasShowHintClickComment}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(flags->getConfig(key), std::nullopt);
    }
    EXPECT_EQ(flags->dic().size(), 3u);
}

TEST_F(SystemConfigManagerTest, FlagsSurviveARestart) {
    SCM::sharedManager()->setConfig(SCM::kHasShowHintFollowMe, 1);
    SCM::sharedManager()->setConfig(SCM::kHasShowHintDetailPage, 1, false);
    // An hour later a renewed default would read 09:00:00, so the 08:00:00 below shows that the
    // saved one was kept.
    clock_.advanceBy(3600);
    device_.restart();
    auto flags = SCM::sharedManager();
    EXPECT_EQ(flags->getConfig(SCM::kHasShowHintFollowMe), Value(1));
    EXPECT_EQ(flags->getConfig(SCM::kHasShowHintDetailPage), Value(1));
    // A default already there is not renewed at start.
    EXPECT_EQ(flags->getConfig(SCM::kLCNTime), Value("2015-01-01 08:00:00"));
}

TEST_F(SystemConfigManagerTest, SignOutClearsFlagsAndTheDefaultsReturnFresh) {
    auto flags = SCM::sharedManager();
    flags->setConfig(SCM::kHasShowHintClickComment, 1);
    flags->setConfig(SCM::kHSHEditBook, 1);
    clock_.advanceBy(90);

    // Clearing removes the defaults too. They come back when initDefaultsConfigs() is called, here
    // 90 seconds after the start, hence 08:01:30.
    flags->clearData();
    EXPECT_TRUE(flags->dic().empty());
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(SCM::kSysConfigsKey));

    flags->initDefaultsConfigs();
    EXPECT_EQ(flags->getConfig(SCM::kLCNTime), Value("2015-01-01 08:01:30"));
    EXPECT_EQ(flags->getConfig(SCM::kHSHEditBook), Value(0));
    EXPECT_EQ(flags->getConfig(SCM::kHasShowHintClickComment), std::nullopt);

    device_.restart();
    EXPECT_EQ(SCM::sharedManager()->getConfig(SCM::kLCNTime), Value("2015-01-01 08:01:30"));
}

TEST_F(SystemConfigManagerTest, DamagedSavedFlagsGiveTheDefaults) {
    // A sound archive whose root is an array, so decoding works but the type is wrong.
    const std::optional<Data> notADictionary =
        NSKeyedArchiver::archivedDataWithRootObject(Value::array({1, 2}));
    ASSERT_TRUE(notADictionary);
    const Data garbage{0x62, 0x70, 0x6C, 0x00, 0xFF};
    for (const Data& saved : {garbage, *notADictionary, Data()}) {
        SCOPED_TRACE(saved.length());
        NSUserDefaults::standardUserDefaults()->setObject(Value(saved), SCM::kSysConfigsKey);
        device_.restart();
        // Capturing has to start before sharedManager(), which reads the saved data after the
        // restart.
        LogCapture log;
        auto flags = SCM::sharedManager();
        // Empty data gives the defaults quietly; the other two must also leave a log line.
        EXPECT_EQ(log.contains("damaged"), !saved.empty());
        EXPECT_EQ(flags->dic().size(), 3u);
        EXPECT_EQ(flags->getConfig(SCM::kHasShowHintDetailPage), Value(0));
    }
}
