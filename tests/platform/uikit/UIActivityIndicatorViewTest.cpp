// Groups: shown exactly while animating (unless told otherwise); the turn on the virtual
// clock; sizes by style.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/uikit/UIActivityIndicatorView.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

class UIActivityIndicatorViewTest : public ControlTest {};

TEST_F(UIActivityIndicatorViewTest, ShowsWhileItSpinsOnTheClock) {
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    window_->addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(spinner->frame().size, (CGSize{20, 20}));

    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    clock_.advanceBy(0.25);  // a quarter turn
    const CGAffineTransform t = spinner->layer()->presentationLayer()->affineTransform();
    EXPECT_NEAR(std::atan2(t.b, t.a), std::numbers::pi / 2, 1e-3);
    EXPECT_TRUE(spinner->transform().isIdentity());  // the model does not turn

    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    clock_.advanceBy(0.25);
    EXPECT_TRUE(spinner->layer()->presentationLayer()->affineTransform().isIdentity());

    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    UIActivityIndicatorView large(UIActivityIndicatorViewStyleWhiteLarge);
    EXPECT_EQ(large.intrinsicContentSize(), (CGSize{37, 37}));
}

}  // namespace
