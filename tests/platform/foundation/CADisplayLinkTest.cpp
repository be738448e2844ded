// Groups: frames (60 per second of the clock, on a grid, with timestamps); pausing;
// invalidation and release; modes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/CADisplayLink.h"
#include "platform/foundation/NSRunLoop.h"
#include "tests/support/VirtualTimeTest.h"

class CADisplayLinkTest : public VirtualTimeTest {
protected:
    // The block keeps a reference to stamps, so the vector must outlive the link's last frame;
    // each test invalidates its link before returning. Times are stored relative to the clock's
    // start.
    std::shared_ptr<CADisplayLink> addLink(std::vector<double>& stamps) {
        auto link = CADisplayLink::displayLinkWithBlock([&stamps](const auto& l) {
            stamps.push_back(l->timestamp() - VirtualClock::kStartTime);
        });
        link->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
        return link;
    }
};

TEST_F(CADisplayLinkTest, DeliversSixtyFramesPerSecondOnItsGrid) {
    std::vector<double> stamps;
    auto link = addLink(stamps);
    clock_.advanceBy(1);
    ASSERT_EQ(stamps.size(), 60u);
    // The first frame comes one interval after the start, not at zero, so index 0 holds 1/60 and
    // index 59 holds 1.
    for (size_t i = 0; i < stamps.size(); ++i) EXPECT_NEAR(stamps[i], double(i + 1) / 60, 1e-9);
    EXPECT_DOUBLE_EQ(link->duration(), 1.0 / 60);
    EXPECT_DOUBLE_EQ(link->targetTimestamp(), link->timestamp() + 1.0 / 60);
    EXPECT_EQ(CACurrentMediaTime(), Clock::now());
    link->invalidate();
}

TEST_F(CADisplayLinkTest, DeliversNoFrameWhilePausedAndResumesOnTheGrid) {
    std::vector<double> stamps;
    auto link = addLink(stamps);
    clock_.advanceBy(0.5);
    EXPECT_EQ(stamps.size(), 30u);
    link->setPaused(true);
    // The clock now stands at 0.5 + 1 + 1/120 s, which is 90.5/60, so resuming happens off the
    // grid.
    clock_.advanceBy(1.0 / 120 + 1);  // half-way between two frames
    EXPECT_EQ(stamps.size(), 30u);
    link->setPaused(false);
    // This ends at 105.5/60, so grid points 91 to 105 pass and add 15 frames to the 30. Frames
    // missed during the pause are not made up.
    clock_.advanceBy(0.25);
    ASSERT_EQ(stamps.size(), 45u);
    EXPECT_NEAR(stamps[30], 91.0 / 60, 1e-9);  // the next grid point after resuming
    link->invalidate();
}

TEST_F(CADisplayLinkTest, InvalidateStopsFramesAndReleasesTheTarget) {
    struct Animator {
        int frames = 0;
        void render(const std::shared_ptr<CADisplayLink>&) { ++frames; }
    };
    auto animator = std::make_shared<Animator>();
    // Observes the animator without owning it, so expiry shows that no strong reference is left.
    std::weak_ptr<Animator> watch = animator;
    auto link = CADisplayLink::displayLinkWithTarget(animator, &Animator::render);
    link->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    clock_.advanceBy(0.1);
    EXPECT_EQ(animator->frames, 6);
    link->invalidate();
    clock_.advanceBy(0.1);
    EXPECT_EQ(animator->frames, 6);
    animator.reset();
    // The link object is still alive here, so invalidation itself must have dropped its hold on
    // the target.
    EXPECT_TRUE(watch.expired());
}

// Added in the common modes, frames continue while the loop runs a common tracking mode
// (a scroll), unlike a link added in the default mode only.
TEST_F(CADisplayLinkTest, FramesRunInTheModesTheLinkWasAddedTo) {
    auto main = NSRunLoop::mainRunLoop();
    main->addCommonMode("UITrackingRunLoopMode");
    std::vector<double> common;
    std::vector<double> defaultOnly;
    auto commonLink = addLink(common);
    // Only the number of calls matters for this link, so its block pushes a dummy zero.
    auto defaultLink =
        CADisplayLink::displayLinkWithBlock([&](const auto&) { defaultOnly.push_back(0); });
    defaultLink->addToRunLoop(main, NSDefaultRunLoopMode);
    clock_.advanceBy(0.25);
    // Both links gained 15 frames in the first quarter second; this second one runs in tracking
    // mode and adds 15 to the common link alone, giving 30 against 15.
    main->runMode("UITrackingRunLoopMode", NSDate::dateWithTimeIntervalSinceNow(0.25));
    EXPECT_EQ(common.size(), 30u);
    EXPECT_EQ(defaultOnly.size(), 15u);
    commonLink->invalidate();
    defaultLink->invalidate();
}
