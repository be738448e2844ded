// Groups: the back item (arrow button, tint, the fixed space by system version); what a tap
// does (pops, animated; nothing outside a navigation controller or once the screen is gone).
#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "tests/platform/uikit/ControllerTesting.h"
#include "ui/UIViewController+BackButton.h"

namespace {

class UIViewControllerBackButtonTest : public ControllerTest {
protected:
    // Returns void because a fatal gtest assertion needs that; a failure here ends the helper but
    // not the calling test by itself.
    void setSystemVersion(const char* version) {
        NSError error;
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& f) { f.systemVersion = version; }, &error));
    }
    // Needs addBackButton to have run, since back() on an empty list is undefined. The arrow is
    // the last item, after the fixed space if there is one. The cast gives null when the custom
    // view is not a button.
    static std::shared_ptr<UIButton> backButton(UIViewController& controller) {
        auto item = controller.navigationItem()->leftBarButtonItems().back();
        return std::dynamic_pointer_cast<UIButton>(item->customView());
    }
};

}  // namespace

TEST_F(UIViewControllerBackButtonTest, PutsAGreyArrowOnTheLeft) {
    struct Case {
        const char* version;
        bool space;
    };
    const Case cases[] = {
        {"8.1", true}, {"7.0", true}, {"7.1.2", true}, {"6.1", false}, {"6.1.6", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The version must be set before addBackButton, which chooses the items when called; a
        // fresh controller keeps the cases apart.
        setSystemVersion(c.version);
        auto controller = make("A");
        addBackButton(*controller);
        const auto& items = controller->navigationItem()->leftBarButtonItems();
        // Fatal on a wrong count, because the lines below index into the list.
        ASSERT_EQ(items.size(), c.space ? 2u : 1u);
        if (c.space) {
            EXPECT_TRUE(items[0]->isSpace());
            EXPECT_EQ(items[0]->systemItem(), UIBarButtonSystemItemFixedSpace);
            // A negative fixed space pulls the item after it 10 points towards the screen edge.
            EXPECT_EQ(items[0]->width(), -10);
        }
        const auto& back = items.back();
        ASSERT_NE(back->tintColor(), nullptr);
        EXPECT_TRUE(back->tintColor()->isEqual(
            *UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, 1)));
        auto button = backButton(*controller);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->frame(), CGRect::make(0, 0, 22, 22));
        ASSERT_NE(button->imageForState(UIControlStateNormal), nullptr);
        EXPECT_EQ(button->imageForState(UIControlStateNormal)->size(), (CGSize{22, 22}));
        EXPECT_EQ(button->allControlEvents(), UIControlEventTouchUpInside);
    }
}

TEST_F(UIViewControllerBackButtonTest, TappingTheArrowPopsTheScreen) {
    auto root = make("A");
    auto nav = std::make_shared<UINavigationController>(root);
    window_->setRootViewController(nav);
    auto pushed = make("B");
    nav->pushViewController(pushed, false);
    addBackButton(*pushed);
    settle();
    // Drops the appearance calls logged while the stack was set up, so that the next take() holds
    // only what the tap causes.
    take();

    backButton(*pushed)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Before the clock moves, only the "will" calls have happened; the "did" calls and the change
    // of top controller are checked after the slide.
    EXPECT_EQ(take(), (CallLog{"B:willDisappear", "A:willAppear"}));
    clock_.advanceBy(1);  // animated: the slide finishes on the clock
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(take(), (CallLog{"B:didDisappear", "A:didAppear"}));

    // Outside a navigation controller nothing happens.
    auto alone = make("C");
    addBackButton(*alone);
    backButton(*alone)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Calls the handler directly as well, to cover it apart from the button's wiring.
    onTapBackButton(*alone);
    EXPECT_TRUE(take().empty());
}

TEST_F(UIViewControllerBackButtonTest, TheButtonDoesNotKeepItsScreen) {
    auto controller = make("A");
    addBackButton(*controller);
    auto button = backButton(*controller);
    // A weak pointer watches the controller without keeping it alive, while the test's own pointer
    // keeps the button. Once the controller is reset, expiry shows that neither the button nor its
    // action owns the screen.
    std::weak_ptr<RecordingViewController> watch = controller;
    controller.reset();
    EXPECT_TRUE(watch.expired());
    // The button outlives its screen here, so its action must cope with a controller that is gone.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);  // nothing to pop
}
