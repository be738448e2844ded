// The small touch-feedback controls: the check box (look, bounce on every check), the
// checkable button (no-op for its state, baseColor kept, alpha across presses), the alpha
// button and touch view (dim while pressed, reset when woken from a layout file), the
// easy-touch button's wider touch area and the hit-area container.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UINib.h"
#include "tests/ui/SpringWidgetTesting.h"
#include "ui/HitAreaView.h"
#include "ui/QVAlphaButton.h"
#include "ui/QVAlphaTouchView.h"
#include "ui/QVAnimationManager.h"
#include "ui/QVCheckBox.h"
#include "ui/QVCheckableButton.h"
#include "ui/QVEasyTouchButton.h"

namespace {

// Exercises small controls that answer a touch by dimming, bouncing or changing colour, and views
// that change which touches they take. Colours are compared by their components, so separately
// made objects match, and a null colour equals only another null. The fixture puts controls in the
// window, because touches and hit tests start there, and detects a bounce by looking for its
// spring on the layer. Springs advance by display frames, so a test has to step them to their end
// before it can check that a later action starts no new one.
bool sameColour(const std::shared_ptr<UIColor>& a, const std::shared_ptr<UIColor>& b) {
    if (!a || !b) return a == b;
    CGFloat x[4], y[4];
    a->getRed(&x[0], &x[1], &x[2], &x[3]);
    b->getRed(&y[0], &y[1], &y[2], &y[3]);
    for (int i = 0; i < 4; ++i)
        if (std::fabs(x[i] - y[i]) > 1e-6) return false;
    return true;
}

class TouchFeedbackControlsTest : public SpringWidgetTest {
protected:
    // Works for views that can be made from a frame alone; the check box takes further arguments
    // and is built by hand. The window holds the view as well as the caller.
    template <class T>
    std::shared_ptr<T> placed(const CGRect& frame) {
        auto view = std::make_shared<T>(frame);
        window_->addSubview(view);
        return view;
    }
    // True only while the spring is on the layer; it disappears when the bounce has ended.
    bool bouncing(const UIView& view) {
        return springOn(view, QVAnimationManager::kBouncingKey) != nullptr;
    }
};

TEST_F(TouchFeedbackControlsTest, CheckBoxBouncesOnEveryCheckAndFillsAccentBlueByDefault) {
    auto box = std::make_shared<QVCheckBox>(CGRect::make(20, 20, 30, 30), nullptr, false);
    window_->addSubview(box);
    // Half of the 30-point side, which makes the box a circle.
    EXPECT_EQ(box->layer()->cornerRadius(), 15);
    EXPECT_TRUE(sameColour(box->backgroundColor(), UIColor::colorWithWhite(0, 0.1)));
    EXPECT_EQ(box->layer()->borderWidth(), 1);
    EXPECT_FALSE(bouncing(*box));

    box->setIsChecked(true);  // from code
    EXPECT_TRUE(bouncing(*box));
    EXPECT_NEAR(springOn(*box, QVAnimationManager::kBouncingKey)->fromValue().CGPointValue().x, 0.6,
                1e-9);
    EXPECT_TRUE(sameColour(box->backgroundColor(), QVCheckBox::accentBlue()));
    EXPECT_EQ(box->layer()->borderWidth(), 0);
    // The first bounce must be over before the taps, or its spring would still be found after the
    // uncheck. framesUntil gives up after 2000 frames, and the assertion then stops the test.
    ASSERT_TRUE(framesUntil([&] { return !bouncing(*box); }));

    TouchDriver touches(window_);
    touches.tap(CGPoint{35, 35});  // unchecks: no bounce
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(bouncing(*box));
    touches.tap(CGPoint{35, 35}, 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(bouncing(*box));
    EXPECT_TRUE(box->imageForState(UIControlStateNormal));
}

TEST_F(TouchFeedbackControlsTest, CheckableButtonIgnoresItsCurrentStateAndKeepsBaseColor) {
    auto button = placed<QVCheckableButton>(CGRect::make(20, 100, 80, 30));
    const auto base = UIColor::colorWithRed(0.8, 0.2, 0.2, 1);
    button->setTitle("诗词", UIControlStateNormal);
    button->setTitleColor(base, UIControlStateNormal);
    EXPECT_TRUE(sameColour(button->baseColor(), base));

    button->setIsChecked(false);
    // An empty key list shows that setting the state the button already has starts no animation.
    EXPECT_TRUE(button->layer()->animationKeys().empty());

    button->setIsChecked(true);
    EXPECT_FALSE(button->layer()->animationKeys().empty());
    EXPECT_TRUE(sameColour(button->backgroundColor(), base));
    EXPECT_TRUE(
        sameColour(button->titleColorForState(UIControlStateNormal), UIColor::whiteColor()));
    // Checking turns the title white, yet baseColor must not follow it: the uncheck below takes
    // the title colour back from baseColor.
    EXPECT_TRUE(sameColour(button->baseColor(), base));
    // Lets the animation of the real change run out, so that keys found after the repeated call
    // could only come from that call.
    clock_.advanceBy(0.3);
    button->setIsChecked(true);
    EXPECT_TRUE(button->layer()->animationKeys().empty());

    button->setIsChecked(false);
    EXPECT_TRUE(sameColour(button->titleColorForState(UIControlStateNormal), base));
    EXPECT_TRUE(sameColour(button->baseColor(), base));
    EXPECT_TRUE(sameColour(button->backgroundColor(), UIColor::clearColor()));
    window_->renderImage();
    EXPECT_TRUE(sameColour(UIColor::colorWithCGColor(button->layer()->borderColor()), base));
    EXPECT_EQ(button->layer()->borderWidth(), 1);
    EXPECT_EQ(button->layer()->cornerRadius(), 2);
}

TEST_F(TouchFeedbackControlsTest, PressedButtonsDimAndComeBackByTheirRules) {
    auto checkable = placed<QVCheckableButton>(CGRect::make(20, 100, 80, 30));
    checkable->setCheckOnTouchUp(true);
    auto alpha = placed<QVAlphaButton>(CGRect::make(20, 200, 80, 30));
    alpha->setMinAlpha(0.3);
    TouchDriver touches(window_);
    struct Case {
        const char* name;
        UIView* view;
        CGPoint down;
        double pressed, releasedOutside;
    };
    // The two controls differ when the finger is lifted outside: the checkable button stays at
    // 0.8, while the alpha button returns to 1. The view pointers are plain ones, kept valid by
    // the shared pointers above.
    const Case cases[] = {
        {"checkable", checkable.get(), CGPoint{60, 115}, 0.8, 0.8},
        {"alpha", alpha.get(), CGPoint{60, 215}, 0.3, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        touches.touchDown(c.down);
        EXPECT_FLOAT_EQ(c.view->alpha(), c.pressed);
        // Well outside both buttons, which end at x = 100, so the touch is released outside.
        touches.touchMove(CGPoint{300, 600});
        touches.touchUp(CGPoint{300, 600});
        EXPECT_FLOAT_EQ(c.view->alpha(), c.releasedOutside);
        touches.touchDown(c.down);
        touches.touchUp(c.down);
        EXPECT_FLOAT_EQ(c.view->alpha(), 1.0);
    }
    EXPECT_TRUE(checkable->isChecked());  // checked by the release inside
    touches.tap(CGPoint{60, 115});
    EXPECT_TRUE(checkable->isChecked());  // a release never unchecks
}

TEST_F(TouchFeedbackControlsTest, ViewsWokenFromALayoutFileDimToHalf) {
    UINib::registerLayout("TouchFeedbackControlsTest", [](UINibBuilder& b, UIResponder*) {
        auto root = b.make<UIView>(CGRect::make(0, 0, 200, 200));
        auto button = b.make<QVAlphaButton>(CGRect::make(0, 0, 80, 30));
        // 0.9 is set only to be overridden: waking from the layout puts minAlpha back to 0.5, as
        // checked after loading.
        button->setMinAlpha(0.9);
        auto touchView = b.make<QVAlphaTouchView>(CGRect::make(0, 100, 80, 30));
        touchView->setMinAlpha(0.9);
        auto checkable = b.make<QVCheckableButton>(CGRect::make(100, 0, 80, 30));
        // The qualified call runs the base class version and passes by any override in
        // QVCheckableButton, so baseColor has to be picked up from the title colour on waking.
        checkable->UIButton::setTitleColor(UIColor::greenColor(), UIControlStateNormal);
        root->addSubview(button);
        root->addSubview(touchView);
        root->addSubview(checkable);
        return std::vector<std::shared_ptr<UIView>>{root};
    });
    const auto root = UINib::loadNibNamed("TouchFeedbackControlsTest", nullptr).front();
    // Subviews keep the order in which they were added to root, so the indexes 0, 1 and 2 here
    // depend on that order.
    EXPECT_EQ(std::dynamic_pointer_cast<QVAlphaButton>(root->subviews()[0])->minAlpha(), 0.5);
    const auto touchView = std::dynamic_pointer_cast<QVAlphaTouchView>(root->subviews()[1]);
    EXPECT_EQ(touchView->minAlpha(), 0.5);
    EXPECT_TRUE(
        sameColour(std::dynamic_pointer_cast<QVCheckableButton>(root->subviews()[2])->baseColor(),
                   UIColor::greenColor()));

    window_->addSubview(root);
    TouchDriver touches(window_);
    touches.touchDown(CGPoint{40, 115});
    EXPECT_FLOAT_EQ(touchView->alpha(), 0.5);
    touches.touchUp(CGPoint{40, 115});
    EXPECT_FLOAT_EQ(touchView->alpha(), 1.0);
}

TEST_F(TouchFeedbackControlsTest, EasyTouchButtonTakesTouchesWithinItsBroadenOffset) {
    auto button = placed<QVEasyTouchButton>(CGRect::make(100, 100, 30, 30));
    button->setBroadenOffset(10);
    struct Case {
        const char* name;
        CGPoint point;
        bool hits;
    };
    // The button spans 100 to 130 on both axes, and an offset of 10 widens that to 90 to 140. So
    // 91 and 139 hit, while 89 misses on either axis.
    const Case cases[] = {
        {"inside", {115, 115}, true},   {"9 left", {91, 115}, true},
        {"11 left", {89, 115}, false},  {"9 below", {115, 139}, true},
        {"11 above", {115, 89}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window_->hitTest(c.point, nullptr) == button, c.hits);
    }
}

TEST_F(TouchFeedbackControlsTest, HitAreaViewGivesItsFirstSubviewOrItself) {
    auto area = placed<HitAreaView>(CGRect::make(50, 50, 100, 100));
    EXPECT_EQ(window_->hitTest(CGPoint{60, 60}, nullptr), area);
    auto first = std::make_shared<UIView>(CGRect::make(40, 40, 10, 10));
    area->addSubview(first);
    area->addSubview(std::make_shared<UIView>(CGRect::make(0, 0, 100, 100)));
    // (60, 60) is (10, 10) inside the area: outside the first subview, which starts at 40, and
    // covered by the second, which lies on top. The first subview is still the answer, so only its
    // place in the list counts, not its frame.
    EXPECT_EQ(window_->hitTest(CGPoint{60, 60}, nullptr), first);
    // x = 160 is beyond the area's right edge at 150, so the redirection stops at the area's own
    // bounds.
    EXPECT_NE(window_->hitTest(CGPoint{160, 60}, nullptr), first);
}

}  // namespace
