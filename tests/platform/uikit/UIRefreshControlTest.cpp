// Groups: a pull (past the trigger while the finger holds the list: one value-changed
// event; short of it: none); holding open (the top inset while refreshing, given back by
// endRefreshing in its animation); refreshing from code (no event, no scroll); a new pull
// only after the list came back to its top; leaving the scroll view.
#include <gtest/gtest.h>

#include <memory>

#include "platform/uikit/UIRefreshControl.h"
#include "platform/uikit/UIScrollView.h"
#include "tests/platform/uikit/ListTestSupport.h"

namespace {

struct Counter {
    int pulls = 0;
    void pulled() { ++pulls; }
};

class UIRefreshControlTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        list_ = std::make_shared<UIScrollView>(CGRect::make(0, 0, 320, 480));
        list_->setContentSize({320, 2000});
        list_->setContentInset({64, 0, 0, 0});
        list_->setContentOffset({0, -64});
        list_->setDelegate(log_);
        window_->addSubview(list_);
        control_ = std::make_shared<UIRefreshControl>();
        control_->addTarget(counter_, &Counter::pulled, UIControlEventValueChanged);
        list_->addSubview(control_);
    }
    void TearDown() override {
        control_.reset();
        list_.reset();
        ControlTest::TearDown();
    }
    // Pulls the list down by about distance points (the content follows nine tenths of
    // the finger, less past the edge by the rubber band) and lets go after holding still.
    void pull(CGFloat finger) { dragFinger({160, 100}, {160, 100 + finger}, 0.2); }
    void runUntilRest() {
        for (int i = 0; i < 100 && list_->isDecelerating(); ++i) clock_.advanceBy(0.1);
    }

    std::shared_ptr<UIScrollView> list_;
    std::shared_ptr<UIRefreshControl> control_;
    std::shared_ptr<ScrollLog> log_ = std::make_shared<ScrollLog>();
    std::shared_ptr<Counter> counter_ = std::make_shared<Counter>();
    const int& pulls_ = counter_->pulls;
};

TEST_F(UIRefreshControlTest, APullPastTheTriggerRefreshesOnceAndHoldsTheListOpen) {
    EXPECT_EQ(list_->refreshControl(), control_.get());
    EXPECT_EQ(control_->frame(),
              CGRect::make(0, -64 - UIRefreshControl::kHeight, 320, UIRefreshControl::kHeight));

    pull(80);  // not far enough
    runUntilRest();
    EXPECT_EQ(pulls_, 0);
    EXPECT_FALSE(control_->isRefreshing());
    EXPECT_EQ(list_->contentOffset().y, -64);

    pull(400);
    EXPECT_EQ(pulls_, 1);
    EXPECT_TRUE(control_->isRefreshing());
    runUntilRest();
    // Held open: the list rests with the control in sight above the first row.
    EXPECT_EQ(list_->contentInset().top, 64 + UIRefreshControl::kHeight);
    EXPECT_EQ(list_->contentOffset().y, -64 - UIRefreshControl::kHeight);
    EXPECT_EQ(control_->frame().origin.y, -64 - UIRefreshControl::kHeight);

    // Pulling again while it refreshes sends nothing more.
    pull(400);
    runUntilRest();
    EXPECT_EQ(pulls_, 1);

    control_->endRefreshing();
    EXPECT_FALSE(control_->isRefreshing());
    EXPECT_EQ(list_->contentInset().top, 64);
    clock_.advanceBy(UIRefreshControl::kEndDuration);
    runUntilRest();
    EXPECT_EQ(list_->contentOffset().y, -64);

    // The list came back to its top: the next pull refreshes again.
    pull(400);
    EXPECT_EQ(pulls_, 2);
    control_->endRefreshing();
}

TEST_F(UIRefreshControlTest, AListLetGoBeforeItCameBackDoesNotRefreshAgain) {
    pull(400);
    EXPECT_EQ(pulls_, 1);
    // The refresh ends while the finger is still down on a pulled list.
    TouchDriver finger;
    finger.touchDown({160, 100});
    for (int i = 1; i <= 10; ++i) {
        TouchDriver::wait(0.01);
        finger.touchMove({160, 100 + 40.0 * i});
        if (i == 5) control_->endRefreshing();
    }
    finger.touchUp();
    runUntilRest();
    clock_.advanceBy(1);
    EXPECT_EQ(pulls_, 1);  // not re-armed: it did not come back to the top in between
    EXPECT_FALSE(control_->isRefreshing());
    EXPECT_EQ(list_->contentOffset().y, -64);
    pull(400);
    EXPECT_EQ(pulls_, 2);
    control_->endRefreshing();
}

TEST_F(UIRefreshControlTest, RefreshingFromCodeSendsNothingAndDoesNotScroll) {
    list_->setContentOffset({0, 300});
    control_->beginRefreshing();
    EXPECT_TRUE(control_->isRefreshing());
    EXPECT_EQ(pulls_, 0);
    EXPECT_EQ(list_->contentInset().top, 64 + UIRefreshControl::kHeight);
    EXPECT_EQ(list_->contentOffset().y, 300);
    control_->beginRefreshing();  // twice: the inset grows once
    EXPECT_EQ(list_->contentInset().top, 64 + UIRefreshControl::kHeight);

    // Taken off the list while refreshing, it gives the inset back.
    control_->removeFromSuperview();
    EXPECT_EQ(list_->contentInset().top, 64);
    EXPECT_EQ(list_->refreshControl(), nullptr);
    control_->endRefreshing();
    EXPECT_EQ(list_->contentInset().top, 64);
}

}  // namespace
