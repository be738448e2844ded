// Groups: the overlay's frames and look; showing the shared overlay (fade-in, moving it
// between windows); hiding it (one fade-out for two presses, a show during the fade-out
// that leaves it dismissible).
#include <gtest/gtest.h>

#include "platform/graphics/UIFont.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVHint.h"

namespace {

class QVHintTest : public WidgetTest {
protected:
    void TearDown() override {
        // The overlay outlives the test; leave it hidden for the next one.
        if (hint_) hint_->removeFromSuperview();
        hint_.reset();
        WidgetTest::TearDown();
    }
    // How many times the overlay lies in the window.
    size_t copiesIn(const UIWindow& window) const {
        size_t n = 0;
        for (const auto& v : window.subviews()) n += v == hint_;
        return n;
    }
    std::shared_ptr<QVHint> hint_;
};

}  // namespace

TEST_F(QVHintTest, FramesFollowTheScreen) {
    QVHint hint(CGRect::make(0, 0, 320, 568));
    EXPECT_EQ(hint.centerLabel->frame(), CGRect::make(0, 124, 320, 320));
    EXPECT_EQ(hint.knowButton->frame(), CGRect::make(124, 476, 72, 32));
    EXPECT_EQ(hint.knowButton->currentTitle(), "知道了");
    EXPECT_EQ(hint.knowButton->titleLabel()->font()->pointSize(), 14);
    EXPECT_EQ(hint.knowButton->layer()->cornerRadius(), 3.0);
    EXPECT_EQ(hint.centerLabel->font()->pointSize(), 16);
    EXPECT_EQ(hint.centerLabel->numberOfLines(), 0);
    CGFloat alpha = 0;
    hint.backgroundColor()->getRed(nullptr, nullptr, nullptr, &alpha);
    EXPECT_NEAR(alpha, 0.6, 1e-9);
}

TEST_F(QVHintTest, ShowFadesTheSharedOverlayInAndMovesItBetweenWindows) {
    hint_ = QVHint::showInWindow(window_, "左右滑动切换卡片");
    EXPECT_EQ(hint_->frame(), UIScreen::mainScreen()->bounds());
    EXPECT_EQ(hint_->superview(), window_);
    EXPECT_EQ(hint_->centerLabel->text(), "左右滑动切换卡片");
    EXPECT_EQ(shownAlpha(*hint_), 0);
    clock_.advanceBy(0.25);
    EXPECT_EQ(shownAlpha(*hint_), 1);

    // A second hint while the first is up: same overlay, new text, fading in again.
    auto other = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    other->makeKeyAndVisible();
    EXPECT_EQ(QVHint::showInWindow(other, "点击头像查看主页"), hint_);
    EXPECT_EQ(hint_->superview(), other);
    EXPECT_EQ(copiesIn(*window_), 0u);
    EXPECT_EQ(copiesIn(*other), 1u);
    EXPECT_EQ(hint_->centerLabel->text(), "点击头像查看主页");
    EXPECT_EQ(shownAlpha(*hint_), 0);
    clock_.advanceBy(0.25);
    EXPECT_EQ(shownAlpha(*hint_), 1);

    // Touches off the button leave it up.
    TouchDriver touches(other);
    touches.tap(CGPoint{100, 100});
    clock_.advanceBy(1);
    EXPECT_EQ(hint_->superview(), other);
}

TEST_F(QVHintTest, TwoPressesOfTheButtonStartOneFadeOut) {
    hint_ = QVHint::showInWindow(window_, "长按卡片可以收藏");
    clock_.advanceBy(0.25);
    TouchDriver touches(window_);
    const CGPoint button = hint_->knowButton->convertPointToView(CGPoint{36, 16}, nullptr);
    touches.tap(button);
    EXPECT_TRUE(hint_->isDoHiding());
    clock_.advanceBy(0.1);
    hint_->hide();  // as a second press would
    clock_.advanceBy(0.1);
    EXPECT_EQ(hint_->superview(), window_);  // a second fade-out would have cut the first
    clock_.advanceBy(0.05);
    EXPECT_EQ(hint_->superview(), nullptr);
    EXPECT_FALSE(hint_->isDoHiding());
}

TEST_F(QVHintTest, AShowDuringTheFadeOutLeavesTheOverlayDismissible) {
    hint_ = QVHint::showInWindow(window_, "上拉加载更多");
    clock_.advanceBy(0.25);
    hint_->hide();
    clock_.advanceBy(0.1);
    QVHint::showInWindow(window_, "下拉刷新");
    EXPECT_FALSE(hint_->isDoHiding());
    clock_.advanceBy(0.25);  // the cut fade-out has completed meanwhile
    EXPECT_EQ(hint_->superview(), window_);
    EXPECT_EQ(shownAlpha(*hint_), 1);

    hint_->hide();
    EXPECT_TRUE(hint_->isDoHiding());
    clock_.advanceBy(0.25);
    EXPECT_EQ(hint_->superview(), nullptr);
    EXPECT_FALSE(hint_->isDoHiding());
}
