// Groups: range (edges with insets, offsets brought back into range, animated offsets);
// dragging (the content follows the finger, rubber band, axes that do not scroll, nested
// scroll views); release (deceleration by rate on the virtual clock, delegate order and
// chosen resting points, springing back, edges that move while it springs, paging); touches
// that stop motion; scroll to top; content-size observers; insets from the bars;
// indicators.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewController.h"
#include "tests/platform/uikit/ListTestSupport.h"

namespace {

// Drives one scroll view, 320 by 480 points with content 4000 tall, so its offsets run from 0 to
// 3520 unless a test changes the size or insets. SetUp puts scroll_ in the window with log_ as its
// delegate. A test then moves it through setters or a synthetic finger, steps the virtual clock
// and compares the offset with the calls the log recorded. Motion advances with clock_, so a test
// has to run the clock before it checks a resting place. Where several cases share scroll_, the
// loops set the offset again, because it carries over from one round to the next.
class UIScrollViewTest : public ControlTest {
protected:
    // The base set-up comes first because the last step adds the scroll view to the inherited
    // window_.
    void SetUp() override {
        ControlTest::SetUp();
        scroll_ = std::make_shared<UIScrollView>(CGRect::make(0, 0, 320, 480));
        scroll_->setContentSize({320, 4000});
        scroll_->setDelegate(log_);
        window_->addSubview(scroll_);
    }
    // Lets go of scroll_ before the base tears down, the reverse of the order in SetUp.
    void TearDown() override {
        scroll_.reset();
        ControlTest::TearDown();
    }
    // Runs the clock until the content rests (at most limit seconds).
    void runUntilRest(NSTimeInterval limit = 10) {
        // Rest is noticed at the end of a 0.1 s step, so up to 0.1 s late; a test that measures
        // time has to allow for that. The loop watches isDecelerating(), so the tests of animated
        // offsets step the clock themselves.
        for (NSTimeInterval t = 0; t < limit && scroll_->isDecelerating(); t += 0.1)
            clock_.advanceBy(0.1);
    }

    std::shared_ptr<UIScrollView> scroll_;
    // gtest builds a new fixture for each test, so the log starts empty every time.
    std::shared_ptr<ScrollLog> log_ = std::make_shared<ScrollLog>();
};

TEST_F(UIScrollViewTest, RangeRunsFromTheTopInsetToTheBottomOfContentAndInset) {
    struct Case {
        const char* name;
        CGSize content;
        UIEdgeInsets inset;
        CGPoint min, max;
    };
    // The minimum is the negated left and top inset. The maximum is content plus the far inset
    // less the view's size: 1000 + 49 - 480 = 569 down, 1000 + 5 - 320 = 685 across. For the short
    // content that gives 100 - 480 = -380, below the minimum of -64, so the maximum is raised to
    // the minimum and there is no range to scroll.
    const Case cases[] = {
        {.name = "tall content",
         .content = {320, 1000},
         .inset = {},
         .min = {0, 0},
         .max = {0, 520}},
        {.name = "insets",
         .content = {320, 1000},
         .inset = {64, 0, 49, 0},
         .min = {0, -64},
         .max = {0, 569}},
        {.name = "short content rests at the start",
         .content = {320, 100},
         .inset = {64, 0, 0, 0},
         .min = {0, -64},
         .max = {0, -64}},
        {.name = "wide content",
         .content = {1000, 480},
         .inset = {0, 10, 0, 5},
         .min = {-10, 0},
         .max = {685, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll_->setContentSize(c.content);
        scroll_->setContentInset(c.inset);
        EXPECT_EQ(scroll_->minimumContentOffset(), c.min);
        EXPECT_EQ(scroll_->maximumContentOffset(), c.max);
    }
}

TEST_F(UIScrollViewTest, ShrinkingContentOrInsetsBringsARestingOffsetBackIntoRange) {
    scroll_->setContentOffset({0, 3000});
    // The end moves from 3520 to 1000 - 480 = 520, which leaves 3000 out of range.
    scroll_->setContentSize({320, 1000});
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 520));
    // A refresh control holding itself open lets go: the list comes back up.
    scroll_->setContentInset({65, 0, 0, 0});
    scroll_->setContentOffset({0, -65});
    scroll_->setContentInset({0, 0, 0, 0});
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 0));
    // Growing insets leave a resting offset alone.
    scroll_->setContentInset({100, 0, 0, 0});
    // The range now starts at -100, and 0 still lies inside it, so there is nothing to correct.
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 0));
}

TEST_F(UIScrollViewTest, AnimatedOffsetMovesFrameByFrameAndEndsWithTheScrollingAnimationCall) {
    scroll_->setContentOffset({0, 300}, true);
    // The call itself does not move the content; the first change comes with a frame of the clock.
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 0));
    clock_.advanceBy(UIScrollView::kScrollAnimationDuration / 2);
    const CGFloat halfway = scroll_->contentOffset().y;
    // The middle of the way is 150; the wide bounds leave room for the easing curve and for where
    // the frames fall.
    EXPECT_GT(halfway, 100);
    EXPECT_LT(halfway, 200);
    // The extra 0.02 s is longer than one frame at 60 a second, so the closing frame falls within
    // the step.
    clock_.advanceBy(UIScrollView::kScrollAnimationDuration / 2 + 0.02);
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 300));
    // The log folds a run of scroll calls into one "scroll" entry and counts the single calls in
    // scrolls.
    EXPECT_EQ(log_->calls, (std::vector<std::string>{"scroll", "endAnimation"}));
    EXPECT_GE(log_->scrolls, 17);  // one per frame

    // The same offset again: no animation and no call.
    log_->calls.clear();
    scroll_->setContentOffset({0, 300}, true);
    clock_.advanceBy(1);
    EXPECT_TRUE(log_->calls.empty());
}

TEST_F(UIScrollViewTest, MotionsShowTheContentOnWholePixelsAndEndWhereTheyWereGoing) {
    // Every offset a motion shows on its way, and where it ends.
    class OffsetLog : public ScrollLog {
    public:
        std::vector<CGPoint> offsets;
        void scrollViewDidScroll(UIScrollView& scrollView) override {
            // Passing the call on keeps the base log's own record going.
            ScrollLog::scrollViewDidScroll(scrollView);
            offsets.push_back(scrollView.contentOffset());
        }
    };
    auto log = std::make_shared<OffsetLog>();
    scroll_->setDelegate(log);
    const CGFloat scale = scroll_->contentScaleFactor();
    auto expectWholePixelsThenEnd = [&](CGPoint end) {
        // At least two offsets on the way are needed for the pixel check to mean something. A
        // failed ASSERT leaves the lambda, not the whole test.
        ASSERT_GE(log->offsets.size(), 3u);
        // Stops before the last offset, since the end may lie between pixels. At a scale of 2,
        // 300.5 is 601 pixels and passes, while 600.3 would be 1200.6 and is accepted as the end
        // alone.
        for (size_t i = 0; i + 1 < log->offsets.size(); ++i) {
            const CGFloat pixels = log->offsets[i].y * scale;
            EXPECT_EQ(pixels, std::round(pixels)) << "offset " << i << ": " << log->offsets[i].y;
        }
        EXPECT_EQ(log->offsets.back(), end);
        EXPECT_EQ(scroll_->contentOffset(), end);
    };
    {
        SCOPED_TRACE("a fling, its resting point moved between pixels by the delegate");
        log->overrideTarget = CGPoint{0, 600.3};
        dragFinger({160, 400}, {160, 200});
        log->offsets.clear();  // a drag follows the finger exactly
        runUntilRest();
        expectWholePixelsThenEnd({0, 600.3});
    }
    {
        SCOPED_TRACE("an animated offset");
        log->offsets.clear();
        // Starts from 600.3, where the fling above came to rest.
        scroll_->setContentOffset({0, 100.3}, true);
        clock_.advanceBy(1);
        expectWholePixelsThenEnd({0, 100.3});
    }
}

TEST_F(UIScrollViewTest, AnOffsetSetWithoutAnimationStopsAnAnimatedScrollSilently) {
    scroll_->setContentOffset({0, 300}, true);
    clock_.advanceBy(0.1);
    // Setting the offset outright ends the running animation, so the second that follows must not
    // carry the content on to 300.
    scroll_->setContentOffset({0, 50}, false);
    clock_.advanceBy(1);
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 50));
    // There is no "endAnimation", because the animation was cut off and did not finish.
    EXPECT_EQ(log_->calls, (std::vector<std::string>{"scroll"}));
}

TEST_F(UIScrollViewTest, ContentFollowsTheFingerOnceThePanBegins) {
    TouchDriver finger;
    finger.touchDown({160, 400});
    EXPECT_TRUE(scroll_->isTracking());
    EXPECT_FALSE(scroll_->isDragging());
    // These 20 points start the pan and are not scrolled: the offset stays 0, and later offsets
    // are measured from y = 380. Hence 380 - 280 = 100 in the next move, then 380 - 300 = 80.
    finger.touchMove({160, 380});  // past the pan's hysteresis: the drag starts here
    EXPECT_TRUE(scroll_->isDragging());
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 0));
    finger.touchMove({160, 280});
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 100));
    finger.touchMove({150, 300});  // sideways movement does not scroll a vertical list
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 80));
    // Holding still lets the finger's speed drop to nothing, so the release starts no deceleration
    // and the log shows "endDrag:0".
    TouchDriver::wait(0.2);
    finger.touchUp({150, 300});
    EXPECT_FALSE(scroll_->isTracking());
    EXPECT_EQ(log_->calls,
              (std::vector<std::string>{"beginDrag", "scroll", "willEnd", "endDrag:0"}));
}

TEST_F(UIScrollViewTest, PastAnEdgeTheContentFollowsByARubberBandOrNotAtAllWithoutBounces) {
    for (bool bounces : {true, false}) {
        SCOPED_TRACE(bounces ? "bounces" : "no bounces");
        scroll_->setBounces(bounces);
        // Both rounds use the same view, so each one starts again from the top.
        scroll_->setContentOffset({0, 0});
        TouchDriver finger;
        finger.touchDown({160, 100});
        // Uses up the movement that starts the pan, so that the next move counts in full.
        finger.touchMove({160, 120});
        finger.touchMove({160, 220});  // 100 points down from the top
        // Beyond the top the offset is negative; the sign is turned to give the distance the
        // content was pulled down.
        const CGFloat shown = -scroll_->contentOffset().y;
        if (bounces) {
            // The band takes the distance past the edge and the view's height. For 100 points in
            // 480 it shows roughly half, which the two bounds below check without the formula.
            EXPECT_NEAR(shown, detail::scroll::rubberBand(100, 480), 1e-9);
            EXPECT_GT(shown, 40);
            EXPECT_LT(shown, 60);
        } else {
            EXPECT_EQ(shown, 0);
        }
        finger.touchUp();
        runUntilRest();
        EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 0));
    }
}

TEST_F(UIScrollViewTest, AScrollViewInsideAnotherLeavesItTheDragAlongTheOtherAxis) {
    // A horizontal pager holding a vertical list, as the collect screen does.
    auto pager = std::make_shared<UIScrollView>(CGRect::make(0, 0, 320, 480));
    pager->setContentSize({640, 480});
    auto pagerLog = std::make_shared<ScrollLog>();
    pager->setDelegate(pagerLog);
    // The list has to leave the window first, as it becomes a child of the pager.
    scroll_->removeFromSuperview();
    pager->addSubview(scroll_);
    window_->addSubview(pager);

    dragFinger({300, 240}, {100, 240});  // sideways: the pager moves
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 0));
    // The finger travels 200 points and the first 20 go to starting the pan, which leaves 180.
    EXPECT_EQ(pager->contentOffset(), CGPoint::make(180, 0));
    EXPECT_TRUE(log_->calls.empty());

    // Lets the pager finish its own motion before it is put back to 0.
    clock_.advanceBy(3);
    pager->setContentOffset({0, 0});
    // Cleared after the reset, so a call caused by the reset is not taken for one caused by the
    // vertical drag.
    pagerLog->calls.clear();
    dragFinger({100, 400}, {100, 200});  // up and down: the list moves, the pager does not
    EXPECT_EQ(scroll_->contentOffset().y, 180);
    EXPECT_TRUE(pagerLog->calls.empty());
}

TEST_F(UIScrollViewTest, AFlingDeceleratesByTheRateAndCallsTheDelegateInOrder) {
    struct Case {
        const char* name;
        double rate;
        CGFloat rest;  // 180 dragged + 2 points per millisecond projected
    };
    // A speed in points per millisecond is projected by rate / (1 - rate): 0.998 / 0.002 = 499 for
    // normal and 0.99 / 0.01 = 99 for fast. At 2 points a millisecond the content rests at 180 +
    // 998 = 1178 or 180 + 198 = 378.
    const Case cases[] = {
        {.name = "normal", .rate = UIScrollViewDecelerationRateNormal, .rest = 180 + 2 * 499.0},
        {.name = "fast", .rate = UIScrollViewDecelerationRateFast, .rest = 180 + 2 * 99.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll_->setContentOffset({0, 0});
        scroll_->setDecelerationRate(c.rate);
        log_->calls.clear();
        dragFinger({160, 400}, {160, 200});  // 200 points in 0.1 s: 2 points a millisecond
        EXPECT_NEAR(log_->releaseVelocity.y, 2.0, 1e-4);
        EXPECT_EQ(log_->releaseVelocity.x, 0);
        EXPECT_NEAR(log_->proposedTarget.y, c.rest, 1e-2);
        EXPECT_TRUE(scroll_->isDecelerating());
        const NSTimeInterval released = clock_.now();
        clock_.advanceBy(0.2);
        // After 200 ms the normal rate has covered 998 * (1 - 0.998^200), about 329 points, and
        // the fast one about 171, so one bound serves both.
        EXPECT_GT(scroll_->contentOffset().y, 180 + 100);  // well on its way
        runUntilRest();
        EXPECT_FALSE(scroll_->isDecelerating());
        // Exact equality holds because the motion ends on the target itself and not on the last
        // decayed position.
        EXPECT_EQ(scroll_->contentOffset(), log_->proposedTarget);
        // It slows down by the rate: rest comes when less than half a point is left,
        // ln(0.5 / distance) / ln(rate) milliseconds after the release.
        const double expected = std::log(0.5 / (c.rest - 180)) / std::log(c.rate) / 1000;
        // The normal fling takes ln(0.5 / 998) / ln(0.998), about 3800 ms, and the fast one about
        // 600 ms. The tolerance covers the 0.1 s steps of runUntilRest().
        EXPECT_NEAR(clock_.now() - released, expected, 0.11);
        EXPECT_EQ(log_->calls,
                  (std::vector<std::string>{"beginDrag", "scroll", "willEnd", "endDrag:1",
                                            "beginDecel", "scroll", "endDecel"}));
    }
}

TEST_F(UIScrollViewTest, TheDelegateChoosesWhereAFlingComesToRest) {
    // The log hands this point back when the drag is about to end, and it replaces the projected
    // 1178.
    log_->overrideTarget = CGPoint::make(0, 250);
    dragFinger({160, 400}, {160, 200});
    runUntilRest();
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 250));
    EXPECT_EQ(log_->calls.back(), "endDecel");
    // A resting point past the end is brought into range.
    scroll_->setContentOffset({0, 3000});
    log_->overrideTarget = CGPoint::make(0, 9000);
    dragFinger({160, 400}, {160, 300});
    runUntilRest();
    // The end of the content is 4000 - 480 = 3520, so a wish for 9000 is cut to that.
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 3520));
}

TEST_F(UIScrollViewTest, AFlingPastTheEndSpringsBackToTheEdge) {
    scroll_->setContentOffset({0, 3400});
    // 280 of the 300 points scroll, so the finger itself takes the content past 3520 before it
    // lets go.
    dragFinger({160, 400}, {160, 100});  // 3 points a millisecond: far past the end
    // The delegate is offered the edge, already in range, even though the motion will run beyond
    // it first.
    EXPECT_EQ(log_->proposedTarget, CGPoint::make(0, 3520));
    CGFloat furthest = 0;
    // Steps one frame at a time to catch the peak, which the 0.1 s steps of runUntilRest() could
    // skip.
    for (int i = 0; i < 60 && scroll_->isDecelerating(); ++i) {
        clock_.advanceBy(1.0 / 60);
        furthest = std::max(furthest, scroll_->contentOffset().y);
    }
    EXPECT_GT(furthest, 3520 + 20);  // it overshot
    runUntilRest();
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, 3520));
}

TEST_F(UIScrollViewTest, APulledListSpringsBackToAnEdgeMovedWhileItWasReleased) {
    // What the pull-to-refresh controls do: in didEndDragging the top inset grows and the
    // offset is put back, so the list settles with the control in sight.
    scroll_->setAlwaysBounceVertical(true);
    log_->onEndDragging = [](UIScrollView& sv) {
        // Read before the inset changes and set again afterwards, so the list stays where the
        // finger left it and springs from there.
        const CGPoint offset = sv.contentOffset();
        UIEdgeInsets inset = sv.contentInset();
        inset.top += 65;
        sv.setContentInset(inset);
        sv.setContentOffset(offset);
    };
    TouchDriver finger;
    finger.touchDown({160, 100});
    finger.touchMove({160, 120});
    finger.touchMove({160, 420});
    // The finger rests before it lifts, so what moves the list afterwards is the pull back to the
    // edge and not a fling.
    TouchDriver::wait(0.2);
    finger.touchUp();
    const CGFloat pulled = scroll_->contentOffset().y;
    // The pull has to reach beyond the new edge at -65, or there would be no way left to spring
    // back.
    EXPECT_LT(pulled, -65);
    EXPECT_EQ(log_->calls.back(), "beginDecel");
    runUntilRest();
    // The edge is the one set during the release, not the 0 that held when the drag began.
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, -65));
}

TEST_F(UIScrollViewTest, PagingStopsOnPageBoundaries) {
    scroll_->setPagingEnabled(true);
    struct Case {
        const char* name;
        CGFloat start;
        CGPoint from, to;
        // Time the finger rests before lifting: with a hold the nearest page wins, without one the
        // direction of the flick decides.
        NSTimeInterval hold;
        CGFloat rest;
    };
    // A page is the view's height, 480, and the first 20 points of a drag do not scroll. The slow
    // drags end at 480 + 180 = 660, or 1.4 pages, which rounds to 480, and at 480 + 340 = 820, or
    // 1.7 pages, which rounds to 960. The flick reaches just 610 yet goes on to 960. From 3520 the
    // next boundary would be 3840, past the end, so the content returns to 3520.
    const Case cases[] = {
        {.name = "slow drag under half a page springs back",
         .start = 480,
         .from = {160, 400},
         .to = {160, 200},
         .hold = 0.3,
         .rest = 480},
        {.name = "slow drag over half a page turns it",
         .start = 480,
         .from = {160, 460},
         .to = {160, 100},
         .hold = 0.3,
         .rest = 960},
        {.name = "flick turns one page",
         .start = 480,
         .from = {160, 400},
         .to = {160, 250},
         .hold = 0,
         .rest = 960},
        {.name = "flick back",
         .start = 960,
         .from = {160, 200},
         .to = {160, 350},
         .hold = 0,
         .rest = 480},
        {.name = "fast flick still turns one page",
         .start = 0,
         .from = {160, 470},
         .to = {160, 10},
         .hold = 0,
         .rest = 480},
        {.name = "not past the end (the last page is shorter)",
         .start = 3520,
         .from = {160, 400},
         .to = {160, 200},
         .hold = 0,
         .rest = 3520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll_->setContentOffset({0, c.start});
        dragFinger(c.from, c.to, c.hold);
        runUntilRest();
        EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, c.rest));
    }
}

TEST_F(UIScrollViewTest, ATouchStopsMovingContentWithoutReportingAnEnd) {
    dragFinger({160, 400}, {160, 200});
    clock_.advanceBy(0.3);
    ASSERT_TRUE(scroll_->isDecelerating());
    TouchDriver finger;
    finger.touchDown({160, 240});
    EXPECT_FALSE(scroll_->isDecelerating());
    // Taken while the finger is down; the content must stay here through the hold and after the
    // lift.
    const CGPoint held = scroll_->contentOffset();
    clock_.advanceBy(1);
    EXPECT_EQ(scroll_->contentOffset(), held);
    finger.touchUp();
    clock_.advanceBy(1);
    EXPECT_EQ(scroll_->contentOffset(), held);
    // The stopped motion did not reach its target, so the delegate hears no "endDecel".
    EXPECT_EQ(std::count(log_->calls.begin(), log_->calls.end(), "endDecel"), 0);
}

TEST_F(UIScrollViewTest, ATouchOnAPageBeingTurnedLetsItFinishTheTurn) {
    scroll_->setPagingEnabled(true);
    dragFinger({160, 400}, {160, 250});
    clock_.advanceBy(0.05);
    TouchDriver finger;
    finger.touchDown({160, 240});
    const CGFloat held = scroll_->contentOffset().y;
    // The drag alone gives 150 - 20 = 130, so a value above 135 shows that the page was already
    // turning when touched.
    EXPECT_GT(held, 135);
    EXPECT_LT(held, 480);
    // The finger lifts without dragging, and the page still goes on to 480 and is not left between
    // two pages.
    finger.touchUp();
    runUntilRest();
    EXPECT_EQ(scroll_->contentOffset().y, 480);
}

TEST_F(UIScrollViewTest, TheStatusBarTapScrollsTheOneEligibleScrollViewToItsTop) {
    scroll_->setContentInset({20, 0, 0, 0});
    scroll_->setContentOffset({0, 900});
    EXPECT_TRUE(UIScrollView::scrollToTopForStatusBarTap());
    clock_.advanceBy(0.5);
    // The top includes the inset, so it lies at -20 and not at 0.
    EXPECT_EQ(scroll_->contentOffset(), CGPoint::make(0, -20));
    EXPECT_EQ(log_->calls.back(), "toTop");

    // Two eligible scroll views: neither moves.
    auto other = std::make_shared<UIScrollView>(CGRect::make(0, 0, 100, 100));
    window_->addSubview(other);
    scroll_->setContentOffset({0, 900});
    EXPECT_FALSE(UIScrollView::scrollToTopForStatusBarTap());
    // One of them opts out: the other scrolls.
    other->setScrollsToTop(false);
    EXPECT_TRUE(UIScrollView::scrollToTopForStatusBarTap());
    // A hidden one does not count either.
    other->setScrollsToTop(true);
    other->setHidden(true);
    // Lets the scroll begun by the previous tap finish, so it does not run on after the offset is
    // set to 900.
    clock_.advanceBy(0.5);
    scroll_->setContentOffset({0, 900});
    EXPECT_TRUE(UIScrollView::scrollToTopForStatusBarTap());
}

TEST_F(UIScrollViewTest, ContentSizeObserversHearOldAndNewSizes) {
    std::vector<std::pair<CGSize, CGSize>> heard;
    // The token is the handle for removal. The lambda refers to the local vector, so the observer
    // is removed before the test ends.
    const uint64_t token = scroll_->addContentSizeObserver(
        [&](CGSize oldSize, CGSize newSize) { heard.emplace_back(oldSize, newSize); });
    scroll_->setContentSize({320, 500});
    scroll_->setContentSize({320, 500});  // unchanged: nothing
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, CGSize::make(320, 4000));
    EXPECT_EQ(heard[0].second, CGSize::make(320, 500));
    EXPECT_TRUE(scroll_->removeContentSizeObserver(token));
    // A token works once; the second removal finds nothing and says so.
    EXPECT_FALSE(scroll_->removeContentSizeObserver(token));
    scroll_->setContentSize({320, 600});
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(UIScrollViewTest, AScreenThatAdjustsInsetsGetsTheBarsAsInsetsAndStartsBelowThem) {
    class ListScreen : public UIViewController {
    public:
        void loadView() override {
            // The scroll view is the screen's own root view, the one that receives the insets
            // checked below.
            setView(std::make_shared<UIScrollView>(CGRect::make(0, 0, 320, 480)));
        }
    };
    auto screen = std::make_shared<ListScreen>();
    auto nav = std::make_shared<UINavigationController>(screen);
    window_->setRootViewController(nav);
    nav->view()->layoutIfNeeded();
    auto* list = dynamic_cast<UIScrollView*>(screen->view().get());
    ASSERT_NE(list, nullptr);
    // 20 points of status bar and 44 of navigation bar.
    EXPECT_EQ(list->contentInset().top, 64);
    EXPECT_EQ(list->scrollIndicatorInsets().top, 64);
    // An offset of minus the inset puts the first line of content just under the bars.
    EXPECT_EQ(list->contentOffset(), CGPoint::make(0, -64));
}

TEST_F(UIScrollViewTest, IndicatorsShowWhileTheContentMovesAndFadeAfterwards) {
    auto visibleBars = [this] {
        int n = 0;
        // The test adds no subviews of its own, so any visible one is an indicator.
        for (const auto& sub : scroll_->subviews()) {
            if (sub->alpha() > 0) ++n;
        }
        return n;
    };
    EXPECT_EQ(visibleBars(), 0);
    TouchDriver finger;
    finger.touchDown({160, 400});
    finger.touchMove({160, 380});
    finger.touchMove({160, 300});
    EXPECT_EQ(visibleBars(), 1);  // vertical only: the content is as wide as the view
    const auto& bar = scroll_->subviews().back();
    EXPECT_NEAR(bar->frame().maxX(), 320 - 2.5, 1e-9);
    // The bar is a subview, so its frame is in content coordinates and has to move along with the
    // offset, here 80, to stay in sight.
    EXPECT_GE(bar->frame().minY(), scroll_->contentOffset().y);
    // The track is the height less 2.5 points at each end, and the bar takes the visible share of
    // it: 475 * 480 / 4000 = 57.
    EXPECT_NEAR(bar->frame().height(), (480 - 5) * 480.0 / 4000, 1e-9);
    TouchDriver::wait(0.2);
    finger.touchUp();
    clock_.advanceBy(1);
    EXPECT_EQ(visibleBars(), 0);
    scroll_->setShowsVerticalScrollIndicator(false);
    // Flashing must not bring back an indicator that was switched off.
    scroll_->flashScrollIndicators();
    EXPECT_EQ(visibleBars(), 0);
}

TEST_F(UIScrollViewTest, ZoomScaleStaysBetweenTheMinimumAndTheMaximum) {
    scroll_->setZoomScale(2);
    EXPECT_EQ(scroll_->zoomScale(), 1);  // the default range is 1 to 1
    // The limit is raised first, because a scale is clamped to the limits in force when it is set.
    scroll_->setMaximumZoomScale(3);
    scroll_->setZoomScale(2);
    EXPECT_EQ(scroll_->zoomScale(), 2);
    scroll_->setZoomScale(5);
    EXPECT_EQ(scroll_->zoomScale(), 3);
    scroll_->setMinimumZoomScale(0.5);
    scroll_->setZoomScale(0.1);
    EXPECT_EQ(scroll_->zoomScale(), 0.5);
    scroll_->setMaximumZoomScale(0.25);  // below the minimum: the minimum holds
    EXPECT_EQ(scroll_->zoomScale(), 0.5);
}

}  // namespace
