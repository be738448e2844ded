// Groups: the sideways pull (progress, release, the left inset); where the drawing stands;
// the programmatic starts (through the scroll, or at once); the waves ending with the refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "platform/uikit/TouchDriver.h"
#include "tests/ui/LineArtTesting.h"
#include "ui/QVHorizontalCharRefreshControl.h"

namespace {

using SidewaysHost = RefreshHost<QVHorizontalCharRefreshControl>;

class QVHorizontalCharRefreshControlTest : public LineArtTest {
protected:
    void SetUp() override {
        LineArtTest::SetUp();
        writeDrawing("sideways", uprightStrokes(6));
        list_ = makeList(CGRect::make(0, 100, 375, 300));
        list_->setContentSize({3000, 300});
        list_->setContentInset({0, 10, 0, 0});
        list_->setDelegate(host_);
        host_->control = QVHorizontalCharRefreshControl::attachToScrollView(
            list_, LineArtRefreshBase::refreshAction(host_, &SidewaysHost::onRefresh), "sideways",
            UIColor::blackColor(), 2.0, 65, 1.0, 150, false, 0.7);
    }
    QVHorizontalCharRefreshControl& control() { return *host_->control; }

    std::shared_ptr<SidewaysHost> host_ = std::make_shared<SidewaysHost>();
    std::shared_ptr<UIScrollView> list_;
};

TEST_F(QVHorizontalCharRefreshControlTest, PulledSidewaysItRefreshesBeyondTheDropHeight) {
    EXPECT_EQ(control().center(), (CGPoint{0, 150}));  // half the list's height
    const CGAffineTransform turn = control().transform();
    EXPECT_NEAR(turn.a, 0, 1e-12);
    EXPECT_NEAR(turn.b, -1, 1e-12);  // a quarter turn anticlockwise on screen

    list_->setContentOffset({-10 - 65, 0});
    EXPECT_DOUBLE_EQ(control().originalLeftContentInset(), 10);
    EXPECT_DOUBLE_EQ(control().animationProgress(), 1);
    EXPECT_EQ(control().center(), (CGPoint{-32.5, 150}));
    control().scrollViewDidEndDragging();
    EXPECT_EQ(host_->refreshes, 0);

    list_->setContentOffset({-10 - 66, 0});
    control().scrollViewDidEndDragging();
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateRefreshing);
    EXPECT_EQ(host_->refreshes, 1);
    EXPECT_EQ(list_->contentInset(), (UIEdgeInsets{0, 10 + 65, 0, 0}));
    control().finishingLoading();
    clock_.advanceBy(1.3);
    EXPECT_EQ(list_->contentInset().left, 10);
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
}

// As for the vertical control: a refresh's flashes end with it, so a pull that follows a
// quick finish on a list scrolled away from its left end runs one wave.
TEST_F(QVHorizontalCharRefreshControlTest, AFinishedRefreshsFlashesEndWithIt) {
    const auto release = [&] {
        list_->setContentOffset({-10 - 66, 0});
        control().scrollViewDidEndDragging();
        ASSERT_EQ(control().state(), LineArtRefreshBase::kStateRefreshing);
    };
    release();
    clock_.advanceBy(0.05);
    list_->setContentOffset({300, 0});
    control().finishingLoading();
    clock_.advanceBy(0.01);
    ASSERT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
    clock_.advanceBy(0.2);
    release();
    clock_.advanceBy(3 * 0.5 + 0.05);  // 6 bars: a wave every 0.5 s
    EXPECT_EQ(flashesOver(control(), 1.0), 12) << "each bar twice in two waves' time";
    control().finishingLoading();
    EXPECT_EQ(flashesOver(control(), 2), 0);
}

// Scrolled down the cross axis, the host's own start goes back to y 0 on its way to 10
// points beyond the drop height.
TEST_F(QVHorizontalCharRefreshControlTest, StartRefreshSetsTheCrossAxisToZero) {
    list_->setContentSize({3000, 900});
    list_->setContentOffset({200, 40});
    control().startRefresh();
    clock_.advanceBy(0.5);
    EXPECT_EQ(list_->contentOffset().y, 0);
    EXPECT_EQ(host_->refreshes, 1);
    EXPECT_EQ(list_->contentInset().left, 10 + 65);
}

// A finger that stops the host's start on its way holds the list still: no end of scrolling
// comes, so the start through the scroll refreshes nothing, while the start at once has
// already begun its refresh, and shows its drawing where the finger left the list.
TEST_F(QVHorizontalCharRefreshControlTest, ATouchDuringTheStartLeavesOnlyTheStartAtOnceRunning) {
    struct Case {
        const char* name;
        void (QVHorizontalCharRefreshControl::*start)();
        int refreshes;
        int state;
        double leftInset;
    };
    const Case cases[] = {
        {"through the scroll", &QVHorizontalCharRefreshControl::startRefresh, 0,
         LineArtRefreshBase::kStateIdle, 10},
        {"at once", &QVHorizontalCharRefreshControl::beginRefreshing, 1,
         LineArtRefreshBase::kStateRefreshing, 10 + 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_->refreshes = 0;
        (control().*c.start)();
        clock_.advanceBy(0.1);  // a third of the way
        const double stoppedAt = list_->contentOffset().x;
        EXPECT_LT(stoppedAt, 0);
        EXPECT_GT(stoppedAt, -10 - 65);
        TouchDriver(window_).tap({187, 250});
        clock_.advanceBy(1);
        EXPECT_EQ(host_->refreshes, c.refreshes);
        EXPECT_EQ(control().state(), c.state);
        EXPECT_EQ(list_->contentInset().left, c.leftInset);
        if (c.state == LineArtRefreshBase::kStateRefreshing) {
            for (const auto& bar : control().barItems())
                EXPECT_TRUE(bar->transform().isIdentity()) << "the drawing stands whole";
            control().finishingLoading();
        }
        clock_.advanceBy(1.3);
        EXPECT_EQ(control().state(), LineArtRefreshBase::kStateIdle);
        EXPECT_EQ(list_->contentInset().left, 10);
        EXPECT_EQ(list_->contentOffset().x, -10) << "back at rest";
    }
}

// Started at once, the refresh has begun before the list moves: the inset has grown by the
// drop height, the bars stand in place, and the list then scrolls to show them.
TEST_F(QVHorizontalCharRefreshControlTest, BeginRefreshingRefreshesAtOnceThenShowsTheDrawing) {
    control().beginRefreshing();
    EXPECT_EQ(host_->refreshes, 1);
    EXPECT_EQ(control().state(), LineArtRefreshBase::kStateRefreshing);
    EXPECT_EQ(list_->contentInset().left, 10 + 65);
    for (const auto& bar : control().barItems()) {
        EXPECT_TRUE(bar->transform().isIdentity());
        EXPECT_FLOAT_EQ(bar->alpha(), LineArtRefreshBase::kBarAlpha);
    }
    control().beginRefreshing();  // refreshing: nothing more
    clock_.advanceBy(0.5);
    EXPECT_EQ(host_->refreshes, 1);
    EXPECT_EQ(list_->contentOffset().x, -10 - 65);
}

}  // namespace
