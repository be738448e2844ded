// Groups: creation from a drawing file (small, missing, uneven); the bars by progress; the
// release and the programmatic start; the loading wave; finishing and the departure (the
// waves ending with the refresh).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/uikit/CALayer.h"
#include "tests/ui/LineArtTesting.h"
#include "ui/QVVerticalCharRefreshControl.h"

namespace {

using VerticalHost = RefreshHost<QVVerticalCharRefreshControl>;

class QVVerticalCharRefreshControlTest : public LineArtTest {
protected:
    // A list with a control of the drawing on it, as the application's screens make them.
    void attach(const LineArtPoints& points, bool reverse = false, double dropHeight = 65) {
        writeDrawing("drawing", points);
        list_ = makeList();
        list_->setDelegate(host_);
        host_->control = QVVerticalCharRefreshControl::attachToScrollView(
            list_, LineArtRefreshBase::refreshAction(host_, &VerticalHost::onRefresh), "drawing",
            UIColor::colorWithWhite(74 / 255.0, 1), 2.0, dropHeight, 1.0, 150, reverse, 0.7);
    }
    QVVerticalCharRefreshControl& control() { return *host_->control; }
    void pullTo(double y) { list_->setContentOffset({0, y}); }
    // Pulls beyond the drop height and lets go: the refresh starts.
    void refresh() {
        pullTo(-65.5);
        control().scrollViewDidEndDragging();
        ASSERT_EQ(control().state(), LineArtRefreshBase::kStateRefreshing);
    }
    static double shownAlphaOf(const BarItem& bar) {
        return bar.layer()->presentationLayer()->opacity();
    }

    std::shared_ptr<VerticalHost> host_ = std::make_shared<VerticalHost>();
    std::shared_ptr<UIScrollView> list_;
};

TEST_F(QVVerticalCharRefreshControlTest, CreationFromASmallDrawing) {
    attach({.starts = {"{0, 0}", "{10, 5}"}, .ends = {"{40, 20}", "{30, 12}"}});
    ASSERT_EQ(control().barItems().size(), 2u);
    EXPECT_EQ(control().bounds().size, (CGSize{40, 20}));  // the largest x and y
    EXPECT_EQ(control().center(), (CGPoint{187.5, 0}));
    EXPECT_EQ(control().superview(), list_);
    for (size_t i = 0; i < 2; ++i) {
        const BarItem& bar = *control().barItems()[i];
        EXPECT_EQ(bar.tag(), static_cast<int64_t>(i));
        EXPECT_EQ(bar.alpha(), 0);
        EXPECT_EQ(bar.frame().size, (CGSize{40, 20}));
        EXPECT_EQ(bar.transform(), CGAffineTransform::makeTranslation(bar.translationX(), -65));
    }
    EXPECT_EQ(control().barItems()[0]->middlePoint(), (CGPoint{20, 10}));
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
}

// Drawing files are outside data: the shorter array wins, pairs that are not points are
// skipped, and with no usable drawing the control has no bars but still refreshes.
TEST_F(QVVerticalCharRefreshControlTest, UnevenOrMissingDrawingsStillMakeAWorkingControl) {
    struct Case {
        const char* name;
        LineArtPoints points;
        bool writeFile;
        size_t bars;
    };
    const Case cases[] = {
        {.name = "uneven arrays",
         .points = {.starts = {"{0, 0}", "{4, 4}", "{8, 8}"}, .ends = {"{2, 9}", "{6, 9}"}},
         .writeFile = true,
         .bars = 2},
        {.name = "strings that are not points",
         .points = {.starts = {"{0, 0}", "zero", "{1, 2, 3}"},
                    .ends = {"{9, 9}", "{1, 1}", "{2, 2}"}},
         .writeFile = true,
         .bars = 1},
        {.name = "missing file", .points = {}, .writeFile = false, .bars = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_ = std::make_shared<VerticalHost>();
        if (c.writeFile) {
            attach(c.points);
        } else {
            writeDrawing("another", uprightStrokes(1));
            list_ = makeList();
            list_->setDelegate(host_);
            host_->control = QVVerticalCharRefreshControl::attachToScrollView(
                list_, LineArtRefreshBase::refreshAction(host_, &VerticalHost::onRefresh),
                "nosuchdrawing");
        }
        EXPECT_EQ(control().barItems().size(), c.bars);
        if (c.bars == 0) {
            EXPECT_EQ(control().bounds().size, (CGSize{0, 0}));
        }
        pullTo(-90);
        control().scrollViewDidEndDragging();
        EXPECT_EQ(host_->refreshes, 1);
        control().finishingLoading();
        clock_.advanceBy(1.3);
        EXPECT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
        list_->removeFromSuperview();
    }
}

// Drop height 65, pulled by 32.5: progress 0.5. With f = 0.7 and 10 bars, bar i starts at
// s = 0.03 i and has q = (0.5 - s) / 0.7, shown as alpha q x 0.4.
TEST_F(QVVerticalCharRefreshControlTest, BarsFollowTheProgressOfThePull) {
    attach(uprightStrokes(10));
    pullTo(-32.5);
    EXPECT_DOUBLE_EQ(control().animationProgress(), 0.5);
    EXPECT_EQ(control().center(), (CGPoint{187.5, -16.25}));
    const auto& bars = control().barItems();
    struct Case {
        size_t bar;
        double q;
    };
    for (const Case c : {Case{0, 0.5 / 0.7}, Case{5, 0.5}, Case{9, (0.5 - 0.27) / 0.7}}) {
        SCOPED_TRACE(c.bar);
        const BarItem& bar = *bars[c.bar];
        EXPECT_NEAR(bar.alpha(), c.q * 0.4, 1e-6);
        const CGAffineTransform t = bar.transform();
        EXPECT_NEAR(std::hypot(t.a, t.b), c.q, 1e-9);  // scaled by q, turned by pi x q
        EXPECT_NEAR(t.tx, bar.translationX() * (1 - c.q), 1e-9);
        EXPECT_NEAR(t.ty, -65 * (1 - c.q), 1e-9);
    }
    pullTo(-65 * 0.965);  // the last bar lands at 0.97
    EXPECT_NE(bars[9]->transform(), CGAffineTransformIdentity);
    pullTo(-65 * 0.975);
    EXPECT_EQ(bars[9]->transform(), CGAffineTransformIdentity);
    pullTo(-80);
    for (const auto& bar : bars) {
        EXPECT_EQ(bar->transform(), CGAffineTransformIdentity);
        EXPECT_NEAR(bar->alpha(), 0.4, 1e-6);
    }
    // Back at rest: scattered anew, out of sight.
    pullTo(0);
    EXPECT_EQ(control().animationProgress(), 0);
    EXPECT_EQ(bars[3]->transform(),
              CGAffineTransform::makeTranslation(bars[3]->translationX(), -65));
}

TEST_F(QVVerticalCharRefreshControlTest, ReleasesRefreshOnlyBeyondTheDropHeight) {
    attach(uprightStrokes(10));
    list_->setContentInset({20, 0, 0, 0});
    pullTo(-20 - 65);  // exactly at the drop height
    EXPECT_DOUBLE_EQ(control().originalTopContentInset(), 20);
    EXPECT_DOUBLE_EQ(control().animationProgress(), 1);
    control().scrollViewDidEndDragging();
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
    EXPECT_EQ(host_->refreshes, 0);

    pullTo(-20 - 65.5);
    control().scrollViewDidEndDragging();
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateRefreshing);
    EXPECT_EQ(list_->contentInset().top, 20 + 65);
    EXPECT_EQ(list_->contentOffset().y, -20 - 65.5);  // the list does not jump
    EXPECT_EQ(host_->refreshes, 1);
    control().scrollViewDidEndDragging();  // refreshing: nothing more
    control().startRefresh();
    clock_.advanceBy(0.5);
    EXPECT_EQ(host_->refreshes, 1);
}

// The host's own start scrolls 10 points beyond the drop height; the forwarded end of that
// scrolling starts the refresh.
TEST_F(QVVerticalCharRefreshControlTest, StartRefreshGoesThroughTheForwardedEndOfScrolling) {
    attach(uprightStrokes(10));
    control().startRefresh();
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
    clock_.advanceBy(0.5);
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateRefreshing);
    EXPECT_EQ(host_->refreshes, 1);
    EXPECT_EQ(list_->contentInset().top, 65);
}

// Bar i flashes (alpha 1, back to 0.4 over 0.8 s) at i x 0.1 s; the flash of the last bar
// starts the next wave. The reverse wave starts at the last bar.
TEST_F(QVVerticalCharRefreshControlTest, TheWaveStepsByATenthAndRestartsOnItsLastBar) {
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        host_ = std::make_shared<VerticalHost>();
        attach(uprightStrokes(10), reverse);
        refresh();
        const auto& bars = control().barItems();
        const auto barAt = [&](int k) { return bars[static_cast<size_t>(reverse ? 9 - k : k)]; };
        for (int k = 0; k < 10; ++k) {
            clock_.advanceBy(k == 0 ? 0.01 : 0.1);
            EXPECT_GT(shownAlphaOf(*barAt(k)), 0.95) << k;
            if (k < 9) {
                EXPECT_NEAR(shownAlphaOf(*barAt(k + 1)), 0.4, 1e-6) << k;
            }
        }
        clock_.advanceBy(0.005);  // the next wave's first flash, with the last one
        EXPECT_GT(shownAlphaOf(*barAt(0)), 0.95);
        clock_.advanceBy(0.1);
        EXPECT_GT(shownAlphaOf(*barAt(1)), 0.95);
        control().finishingLoading();
        clock_.advanceBy(1.3);
        list_->removeFromSuperview();
    }
}

TEST_F(QVVerticalCharRefreshControlTest, FinishingStopsTheFlashesAndTheDepartureEndsIdle) {
    attach(uprightStrokes(10));
    refresh();
    clock_.advanceBy(0.25);
    control().finishingLoading();
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateDisappearing);
    EXPECT_EQ(control().disappearProgress(), 1);
    ASSERT_TRUE(control().displayLink());
    for (const auto& bar : control().barItems()) EXPECT_NEAR(shownAlphaOf(*bar), 0.4, 1e-6);

    // One display frame takes 1/60 of 1.2 s (in single precision) off the progress.
    clock_.advanceBy(CADisplayLink::kFrameDuration * 1.0001);
    EXPECT_EQ(control().disappearProgress(), 1 - 0.013888889613250893);
    clock_.advanceBy(0.2);  // flashes due now find the control disappearing
    for (const auto& bar : control().barItems()) EXPECT_LE(shownAlphaOf(*bar), 0.4 + 1e-6);
    EXPECT_LT(control().disappearProgress(), 1);

    clock_.advanceBy(1.0);
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
    EXPECT_FALSE(control().displayLink());
    EXPECT_EQ(control().disappearProgress(), 1);
    EXPECT_EQ(list_->contentInset().top, 0);
}

// A list scrolled away from its top when the reload ends does not move back, so the
// departure ends at once; the flashes of the refresh end with it. A new pull within the
// wave's length then runs one wave, not a second one beside it that never ends.
TEST_F(QVVerticalCharRefreshControlTest, AFinishedRefreshsFlashesEndWithIt) {
    attach(uprightStrokes(10));
    refresh();
    clock_.advanceBy(0.05);
    pullTo(300);  // the user scrolls down the list while it reloads
    control().finishingLoading();
    clock_.advanceBy(0.01);
    ASSERT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
    clock_.advanceBy(0.39);
    refresh();                         // half a wave after the first one began
    clock_.advanceBy(3 * 0.9 + 0.05);  // between two flashes of the wave
    EXPECT_EQ(flashesOver(control(), 1.8), 20) << "each bar twice in two waves' time";
    control().finishingLoading();
    EXPECT_EQ(flashesOver(control(), 2), 0);
}

// A second finishingLoading during the departure ends the first one's display link at
// once, and the second's when its inset animation completes: no link is left running.
TEST_F(QVVerticalCharRefreshControlTest, NoDisplayLinkOutlivesADoubleFinish) {
    attach(uprightStrokes(10));
    refresh();
    control().finishingLoading();
    std::weak_ptr<CADisplayLink> first = control().displayLink();
    clock_.advanceBy(0.1);
    control().finishingLoading();
    std::weak_ptr<CADisplayLink> second = control().displayLink();
    EXPECT_TRUE(first.expired());
    clock_.advanceBy(1.3);
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
    EXPECT_TRUE(second.expired());
}

TEST_F(QVVerticalCharRefreshControlTest, ADropHeightOfZeroCountsAsFullyPulledOncePulled) {
    attach(uprightStrokes(3), false, 0);
    pullTo(0);
    EXPECT_EQ(control().animationProgress(), 0);
    pullTo(-1);
    EXPECT_EQ(control().animationProgress(), 1);
    control().scrollViewDidEndDragging();
    EXPECT_EQ(host_->refreshes, 1);
}

}  // namespace
