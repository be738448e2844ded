// Groups: the disc (its look fixed at creation); the shared overlay (made by the first show,
// moved by later shows, one hide takes it away, opacity 0 blocks touches without darkening,
// the disc stays where it was placed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/graphics/UIColor.h"
#include "tests/ui/SpringWidgetTesting.h"
#include "ui/QVAnimationManager.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVCircleLoadingView.h"

namespace {

// The overlay is one object for the whole process, so the fixture hides it on both sides of each
// test. The page fills the window below y 64, which shifts page coordinates against window
// coordinates in the touch test.
class QVCircleLoadFullScreenViewTest : public SpringWidgetTest {
protected:
    void SetUp() override {
        SpringWidgetTest::SetUp();
        // The overlay outlives tests: start each one with it off screen.
        QVCircleLoadFullScreenView::hide();
        page_ = std::make_shared<UIView>(CGRect::make(0, 64, 375, 603));
        page_->setBackgroundColor(UIColor::colorWithRed(0.9, 0.6, 0.3, 1));
        window_->addSubview(page_);
    }
    void TearDown() override {
        // The hide comes before the base class tears down, so the overlay is not left attached to
        // this test's page or window.
        QVCircleLoadFullScreenView::hide();
        SpringWidgetTest::TearDown();
    }
    static bool discBreathes() {
        // An overlay that was never made counts as not breathing. Otherwise the scale spring on
        // the disc is taken as the sign.
        const auto overlay = QVCircleLoadFullScreenView::sharedView();
        return overlay && springOn(*overlay->loadingView(), QVAnimationManager::kBreathingScaleKey);
    }
    std::shared_ptr<UIView> page_;
};

TEST_F(QVCircleLoadFullScreenViewTest, DiscLookIsFixedFromItsFirstFrame) {
    QVCircleLoadingView disc(CGRect::make(0, 0, 40, 40));
    EXPECT_EQ(disc.layer()->cornerRadius(), 20);
    EXPECT_EQ(disc.layer()->shadowPath()->boundingBox(), CGRect::make(0, 0, 40, 40));
    EXPECT_EQ(disc.layer()->shadowOffset(), (CGSize{0, 2}));
    EXPECT_FLOAT_EQ(disc.layer()->shadowOpacity(), 0.5f);
    // The radius of 20 is half of the first width of 40. After growing to 80 the disc keeps both
    // that radius and the 40 by 40 shadow path, so a caller must give the final size at creation.
    disc.setFrame(CGRect::make(0, 0, 80, 80));
    EXPECT_EQ(disc.layer()->cornerRadius(), 20);
    EXPECT_EQ(disc.layer()->shadowPath()->boundingBox(), CGRect::make(0, 0, 40, 40));
    EXPECT_EQ(QVCircleLoadingView().frame(), CGRect::make(0, 0, 24, 24));
}

// The overlay lives for the process and the other tests make it, so the hide runs in a
// process of its own (this test run afresh), where nothing has shown the overlay yet.
TEST_F(QVCircleLoadFullScreenViewTest, HideBeforeAnyShowMakesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs SetUp as well, which already calls hide once, so madeBefore covers that call
    // too. The test passes only if the child exits with 0 and its stderr matches the text.
    // std::_Exit ends the child at once, without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            const bool madeBefore = QVCircleLoadFullScreenView::sharedView() != nullptr;
            QVCircleLoadFullScreenView::hide();
            const bool madeAfter = QVCircleLoadFullScreenView::sharedView() != nullptr;
            std::fprintf(stderr, "overlay before: %d, after: %d\n", madeBefore, madeAfter);
            std::_Exit(madeBefore || madeAfter ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "overlay before: 0, after: 0");
}

TEST_F(QVCircleLoadFullScreenViewTest, MadeOnceAsLargeAsTheScreenWithTheDiscInTheMiddle) {
    QVCircleLoadFullScreenView::showInWindow(window_, 0.5);
    const auto overlay = QVCircleLoadFullScreenView::sharedView();
    ASSERT_TRUE(overlay);
    // With the overlay already made, another init must keep the same object, or the one on screen
    // would no longer be the one that hide finds.
    QVCircleLoadFullScreenView::initSharedView();
    EXPECT_EQ(QVCircleLoadFullScreenView::sharedView(), overlay);
    EXPECT_EQ(overlay->superview(), window_);
    // The last subview is drawn on top, so the overlay lies above the page added in SetUp.
    EXPECT_EQ(window_->subviews().back(), overlay);
    EXPECT_TRUE(overlay->isUserInteractionEnabled());
    const auto& disc = overlay->loadingView();
    EXPECT_EQ(disc->bounds().size, (CGSize{28, 28}));
    // The centre is half of a 375 by 667 screen, and the corner radius of 14 is half of the disc's
    // 28, which makes it round.
    EXPECT_EQ(disc->center(), (CGPoint{187.5, 333.5}));
    EXPECT_EQ(disc->layer()->cornerRadius(), 14);
    CGFloat grey = 0;
    disc->backgroundColor()->getRed(&grey, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(grey, 74.0 / 255.0);
    EXPECT_TRUE(discBreathes());
}

TEST_F(QVCircleLoadFullScreenViewTest, TwoShowsAndOneHideLeaveNothingOnScreen) {
    QVCircleLoadFullScreenView::showInWindow(window_, 0.5);
    // There is no hide between the shows. The overlay must leave the window's own subviews for the
    // page's, and shows are not counted, so a single hide is enough.
    QVCircleLoadFullScreenView::showInView(page_, 0.1);
    const auto overlay = QVCircleLoadFullScreenView::sharedView();
    EXPECT_EQ(overlay->superview(), page_);
    EXPECT_EQ(std::count(window_->subviews().begin(), window_->subviews().end(), overlay), 0);
    QVCircleLoadFullScreenView::hide();
    EXPECT_FALSE(overlay->superview());
    EXPECT_FALSE(discBreathes());
    QVCircleLoadFullScreenView::hide();  // not shown: nothing happens
    EXPECT_FALSE(overlay->superview());
}

TEST_F(QVCircleLoadFullScreenViewTest, OpacityZeroTakesTouchesWithoutDarkening) {
    auto button = std::make_shared<UIView>(CGRect::make(20, 20, 100, 40));
    page_->addSubview(button);
    // This pixel lies on the bare page, away from the button and the disc, so only the overlay's
    // darkening can change it.
    const uint32_t before = pixelAt(*window_->renderImage(), 300, 400);
    // The second round shows an overlay that is already on screen, so it also checks that a
    // repeated show takes over the new opacity.
    for (const double opacity : {0.0, 0.5}) {
        SCOPED_TRACE(opacity);
        QVCircleLoadFullScreenView::showInView(page_, opacity);
        // Window point (50, 104) is (50, 40) on the page, inside the button. Without the overlay
        // on top the button would be hit.
        EXPECT_EQ(window_->hitTest(CGPoint{50, 104}, nullptr),
                  QVCircleLoadFullScreenView::sharedView());
        // At 0.5 the page colour (0.9, 0.6, 0.3) drops to (0.45, 0.3, 0.15), about 115, 76 and 38
        // of 255, which are the bytes 73, 4C and 26 in hex.
        const uint32_t shown = pixelAt(*window_->renderImage(), 300, 400);
        if (opacity == 0)
            EXPECT_TRUE(colorsNear(shown, before, 1));
        else
            EXPECT_TRUE(colorsNear(shown, 0xFF734C26, 3)) << std::hex << shown;  // half as bright
    }
}

TEST_F(QVCircleLoadFullScreenViewTest, SmallerViewKeepsTheDiscWhereItWasPlaced) {
    auto small = std::make_shared<UIView>(CGRect::make(50, 100, 200, 300));
    window_->addSubview(small);
    QVCircleLoadFullScreenView::showInView(small, 0.5);
    const auto overlay = QVCircleLoadFullScreenView::sharedView();
    // The overlay takes the view's size but starts at (0, 0), since the view's own offset of (50,
    // 100) does not belong in its inner coordinates. The disc is not centred again: its y of 333.5
    // even lies past the view's height of 300.
    EXPECT_EQ(overlay->frame(), CGRect::make(0, 0, 200, 300));
    EXPECT_EQ(overlay->loadingView()->center(), (CGPoint{187.5, 333.5}));
    // A window show keeps the frame the last view gave it.
    QVCircleLoadFullScreenView::showInWindow(window_, 0.5);
    EXPECT_EQ(overlay->frame(), CGRect::make(0, 0, 200, 300));
    // Showing in the window as a view gives the overlay its full size back. It outlives this test,
    // and a window show alone would leave it at 200 by 300 for the next one.
    QVCircleLoadFullScreenView::showInView(window_, 0.5);
}

}  // namespace
