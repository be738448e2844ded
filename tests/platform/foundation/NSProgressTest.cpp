// Groups: counts and the fraction (unknown totals); pause and cancel handlers (how often
// they run, and from inside themselves).
#include <gtest/gtest.h>

#include "platform/foundation/NSProgress.h"

TEST(NSProgressTest, FractionNeedsAPositiveTotal) {
    auto progress = NSProgress::progressWithTotalUnitCount(-1);
    progress->setCompletedUnitCount(50);
    EXPECT_EQ(progress->fractionCompleted(), 0.0);
    progress->setTotalUnitCount(200);
    EXPECT_EQ(progress->fractionCompleted(), 0.25);
}

TEST(NSProgressTest, HandlersRunOncePerPauseAndOnceForCancel) {
    auto progress = NSProgress::progressWithTotalUnitCount(10);
    int pauses = 0, cancels = 0;
    progress->setPausingHandler([&] { ++pauses; });
    progress->setCancellationHandler([&] {
        ++cancels;
        progress->cancel();  // from inside: no second run
    });
    progress->pause();
    progress->pause();
    EXPECT_EQ(pauses, 1);
    progress->resume();
    progress->pause();
    EXPECT_EQ(pauses, 2);
    progress->cancel();
    progress->cancel();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(progress->isCancelled());
    progress->resume();
    progress->pause();  // a cancelled progress no longer pauses
    EXPECT_EQ(pauses, 2);
}
