// Groups: themes and shadow (setMessage); showing (position 1, no double add, the pulse not
// restarted); removing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UILabel.h"
#include "tests/ui/SpringWidgetTesting.h"
#include "ui/QVAnimationManager.h"
#include "ui/QVTextProgressView.h"

namespace {

// Drives the progress view through its message, show and remove calls and reads the outcome from
// its subviews, layer, constraint and running animation. The pulse is a spring attached to the
// message label and found by its key, so it can be looked up after a show and again after a
// remove. Views are shown in the fixture's window or in a container placed inside it.
class QVTextProgressViewTest : public SpringWidgetTest {
protected:
    static uint32_t argbOf(const std::shared_ptr<UIColor>& colour) {
        CGFloat r = 0, g = 0, b = 0, a = 0;
        colour->getRed(&r, &g, &b, &a);
        // Rounding rather than truncating keeps a channel such as 74 / 255 at 74 (0x4A) when the
        // multiplication lands just under it.
        auto c = [](CGFloat v) { return static_cast<uint32_t>(std::lround(v * 255)); };
        return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
    }
};

TEST_F(QVTextProgressViewTest, ThemesColourTheBoxAndTheText) {
    struct Case {
        int64_t theme;
        uint32_t box, text;
    };
    // Theme 0 is the light one here (the toast's is the dark one).
    for (const Case& c : {Case{0, 0xFFFFFFFF, 0xFF4A4A4A}, Case{1, 0xFF4A4A4A, 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.theme);
        // The position comes before the theme here, the reverse of the toast's initWithMessage;
        // both are integers, so a swap would still compile.
        auto view = QVTextProgressView::initWithMessage("登录中...", 1, c.theme, true);
        EXPECT_EQ(argbOf(view->roundCornerView.lock()->backgroundColor()), c.box);
        EXPECT_EQ(argbOf(view->messageLabel.lock()->textColor()), c.text);
        EXPECT_EQ(view->messageLabel.lock()->text(), "登录中...");
        EXPECT_EQ(view->roundCornerView.lock()->layer()->cornerRadius(), 3);
        EXPECT_TRUE(view->roundCornerView.lock()->layer()->masksToBounds());
    }
}

TEST_F(QVTextProgressViewTest, CallWithoutShadowKeepsTheEarlierShadow) {
    auto view = QVTextProgressView::initWithMessage("", 0, 0, true);
    view->setMessage("上传中...", 0, 0, false);
    const auto& layer = view->mainView.lock()->layer();
    EXPECT_FLOAT_EQ(layer->shadowOpacity(), 0.5f);
    EXPECT_EQ(layer->shadowRadius(), 3);
    // A fresh view made without a shadow has none, which shows that the opacity above was left by
    // the first call and isn't the layout's default.
    auto plain = QVTextProgressView::initWithMessage("", 0, 0, false);
    EXPECT_FLOAT_EQ(plain->mainView.lock()->layer()->shadowOpacity(), 0.0f);
}

TEST_F(QVTextProgressViewTest, PositionOneCentresTheBoxHundredPointsBelowTheTop) {
    auto container = std::make_shared<UIView>(CGRect::make(0, 0, 320, 568));
    window_->addSubview(container);
    auto view = QVTextProgressView::initWithMessage("登录中...", 1, 1, true);
    view->showInView(container);
    EXPECT_EQ(view->frame(), container->bounds());
    // The constant is an offset from the container's middle, 568 / 2 = 284, so -184 puts the
    // centre at 100.
    EXPECT_EQ(view->centerYCons.lock()->constant(), 100 - 284);
    container->layoutIfNeeded();
    const auto box = view->roundCornerView.lock();
    // The box's frame is relative to its own superview, so its bounds are converted to the
    // container before comparing.
    EXPECT_NEAR(box->convertRectToView(box->bounds(), container.get()).midY(), 100, 0.5);
}

TEST_F(QVTextProgressViewTest, SecondShowNeitherAddsTwiceNorRestartsThePulse) {
    auto view = QVTextProgressView::initWithMessage("登录中...", 1, 0, true);
    view->showInWindow(window_);
    const auto label = view->messageLabel.lock();
    auto pulse = springOn(*label, QVAnimationManager::kBreathingAlphaKey);
    ASSERT_TRUE(pulse);
    EXPECT_NEAR(pulse->toValue().doubleValue(), 0.2, 1e-6);
    frames(5);
    // Without a view on top, the second show would have nothing to reorder and the check on the
    // last subview would pass by itself.
    auto other = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    window_->addSubview(other);  // now on top of the progress view
    view->showInWindow(window_);
    EXPECT_EQ(std::count(window_->subviews().begin(), window_->subviews().end(), view), 1);
    EXPECT_EQ(window_->subviews().back(), view);
    // Comparing the spring objects, not just their presence, catches a pulse that was replaced by
    // a new one.
    EXPECT_EQ(springOn(*label, QVAnimationManager::kBreathingAlphaKey), pulse);
}

TEST_F(QVTextProgressViewTest, RemoveStopsThePulseAndIsSafeWhenNotShown) {
    auto view = QVTextProgressView::initWithMessage("登录中...", 1, 0, true);
    view->remove();  // not shown: nothing happens
    view->showInWindow(window_);
    view->remove();
    EXPECT_FALSE(view->superview());
    // The test still holds the view, so its label is alive after the removal and can be searched
    // for the spring.
    EXPECT_FALSE(springOn(*view->messageLabel.lock(), QVAnimationManager::kBreathingAlphaKey));
}

TEST_F(QVTextProgressViewTest, SharedViewIsMadeOnceWithPositionOneAndTheDarkTheme) {
    auto shared = QVTextProgressView::sharedProgressView();
    // Callers get one and the same object, so a message or theme set through it changes what the
    // others see.
    EXPECT_EQ(QVTextProgressView::sharedProgressView(), shared);
    EXPECT_EQ(shared->position, 1);
    EXPECT_EQ(argbOf(shared->roundCornerView.lock()->backgroundColor()), 0xFF4A4A4Au);
}

}  // namespace
