// Groups: system generation from the Foundation version number (the exact numbers of 6.1 and
// 7.1 answer NO); screen width classes in both orientations; the kept answer of a screen check
// (later calls do not look again; a new run does).
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "tests/support/TemporaryDevice.h"
#include "ui/QVDeviceChecks.h"
#include "ui/detail/FoundationVersion.h"

namespace {

// ASSERT_TRUE needs a function returning void and leaves only this helper, so after a refused
// update the calling test is marked failed but carries on.
void setFacts(const std::function<void(DeviceFacts&)>& change) {
    NSError error;
    ASSERT_TRUE(DeviceFacts::update(change, &error)) << error.localizedDescription();
}

}  // namespace

TEST(QVDeviceChecksTest, SystemGenerationFollowsTheFoundationVersionNumber) {
    struct Case {
        const char* version;
        double number;
        bool ios7;
        bool ios8;
    };
    // The numbers of 6.1 and 7.1 are themselves the limits, and both comparisons are strict:
    // 993.00 is not yet generation 7, while 1047.20 is. In the same way 1047.25 is not yet
    // generation 8, but 1140.11 is. A version without a number gives 0, which lies below both
    // limits, so both answers are false.
    const Case cases[] = {
        {.version = "6.0", .number = 992.00, .ios7 = false, .ios8 = false},
        {.version = "6.1", .number = 993.00, .ios7 = false, .ios8 = false},  // exactly 993.0
        {.version = "6.1.6", .number = 993.00, .ios7 = false, .ios8 = false},
        {.version = "7.0", .number = 1047.20, .ios7 = true, .ios8 = false},
        {.version = "7.1", .number = 1047.25, .ios7 = true, .ios8 = false},  // exactly 1047.25
        {.version = "7.1.2", .number = 1047.25, .ios7 = true, .ios8 = false},
        {.version = "8.0", .number = 1140.11, .ios7 = true, .ios8 = true},
        {.version = "8.1", .number = 1141.1, .ios7 = true, .ios8 = true},
        {.version = "8.5", .number = 1144.17, .ios7 = true, .ios8 = true},  // between releases
        {.version = "13.4", .number = 1348.0, .ios7 = true, .ios8 = true},  // past the table
        {.version = "1.0", .number = 0, .ios7 = false, .ios8 = false},
        {.version = "", .number = 0, .ios7 = false, .ios8 = false},
    };
    // One device serves all cases, because these two checks read the version afresh at each call.
    TemporaryDevice device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Checking the number apart from the two answers shows whether a failure comes from the
        // lookup or from the comparison.
        EXPECT_EQ(FoundationVersion::numberForSystemVersion(c.version), c.number);
        setFacts([&](DeviceFacts& facts) { facts.systemVersion = c.version; });
        // Nothing is kept: every call reads the system again.
        EXPECT_EQ(QVIsIos7OrLater(), c.ios7);
        EXPECT_EQ(QVIsIos8OrLater(), c.ios8);
    }
}

TEST(QVDeviceChecksTest, ScreenClassesCompareThePortraitWidth) {
    struct Case {
        const char* name;
        double width, height;
        bool iPhone6, iPhone6Plus;
    };
    // The smaller side counts as the width, so 667 by 375 is classed like 375 by 667. The match is
    // exact, with no rounding: 375.5 belongs to neither class.
    const Case cases[] = {
        {.name = "320", .width = 320, .height = 568, .iPhone6 = false, .iPhone6Plus = false},
        {.name = "375", .width = 375, .height = 667, .iPhone6 = true, .iPhone6Plus = false},
        {.name = "414", .width = 414, .height = 736, .iPhone6 = false, .iPhone6Plus = true},
        {.name = "375 in landscape",
         .width = 667,
         .height = 375,
         .iPhone6 = true,
         .iPhone6Plus = false},
        {.name = "414 in landscape",
         .width = 736,
         .height = 414,
         .iPhone6 = false,
         .iPhone6Plus = true},
        {.name = "375.5 is not 375",
         .width = 375.5,
         .height = 667,
         .iPhone6 = false,
         .iPhone6Plus = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a device of its own because the screen answers are kept for a run. With
        // a shared one, the first case's two false answers would be returned for all the later
        // sizes.
        TemporaryDevice device;
        setFacts([&](DeviceFacts& facts) {
            facts.screenWidth = c.width;
            facts.screenHeight = c.height;
        });
        EXPECT_EQ(QVIsIPhone6Screen(), c.iPhone6);
        EXPECT_EQ(QVIsIPhone6PlusScreen(), c.iPhone6Plus);
    }
}

TEST(QVDeviceChecksTest, KeepsTheFirstAnswerForTheRun) {
    TemporaryDevice device;
    setFacts([](DeviceFacts& facts) { facts.screenWidth = 414, facts.screenHeight = 736; });
    // These first calls fix the answers for the run, so both checks have to be made before the
    // screen changes.
    EXPECT_FALSE(QVIsIPhone6Screen());
    EXPECT_TRUE(QVIsIPhone6PlusScreen());

    // If the screen were read again, both answers would swap, so neither check can pass by chance.
    setFacts([](DeviceFacts& facts) { facts.screenWidth = 375, facts.screenHeight = 667; });
    EXPECT_FALSE(QVIsIPhone6Screen()) << "the screen is not asked again";
    EXPECT_TRUE(QVIsIPhone6PlusScreen());

    // The restart drops the kept answers but not the facts, so the 375 by 667 set above is what
    // the new run sees.
    device.restart();  // a new run of the app on the same phone
    EXPECT_TRUE(QVIsIPhone6Screen());
    EXPECT_FALSE(QVIsIPhone6PlusScreen());
}
