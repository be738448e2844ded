// Groups: selection (appearance calls, the tab bar's items, kept selection, indexes out of
// range); taps on tabs (the delegate's say, a tap on the selected navigation tab); child
// frames over the tab bar; drawing of the items and of what lies under the bar.
#include <gtest/gtest.h>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBar.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UITabBarItem.h"
#include "tests/platform/uikit/ControllerTesting.h"

namespace {

// Runs a tab bar controller as the window's root and checks which screen is shown, what the bar
// displays and which appearance calls the screens receive. installTabs() builds two recording
// screens, a_ and b_, and empties the call log, so a later take() returns just what the test
// itself caused. Tabs are changed in code or through tapTab(), which goes through real touches and
// so through the delegate. The drawing tests render the window and compare pixels at positions
// worked out from the layout.
class UITabBarControllerTest : public ControllerTest {
protected:
    std::shared_ptr<UITabBarController> installTabs() {
        a_ = make("A");
        a_->setTitle("First");
        b_ = make("B");
        b_->setTitle("Second");
        auto tabs = std::make_shared<UITabBarController>();
        tabs->setViewControllers({a_, b_});
        window_->setRootViewController(tabs);
        // Throws away the calls made while the first tab appeared.
        take();
        return tabs;
    }
    // Taps the middle of the tab bar's item at index.
    void tapTab(const UITabBarController& tabs, size_t index) {
        settle();  // the screen is laid out before anyone taps it
        auto view = tabs.tabBar()->viewForItemAtIndex(index);
        // A failure here ends the helper before the tap, and the calling test runs on.
        ASSERT_NE(view, nullptr);
        // Converting to a null view gives window coordinates, which the touch driver works in.
        const CGRect f = view->convertRectToView(view->bounds(), nullptr);
        driver_.tap({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
    }
    std::shared_ptr<RecordingViewController> a_, b_;
    TouchDriver driver_;
};

TEST_F(UITabBarControllerTest, SelectingATabSwapsTheScreensWithAppearanceCalls) {
    auto tabs = installTabs();
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(a_->tabBarController(), tabs);
    ASSERT_EQ(tabs->tabBar()->items().size(), 2u);
    EXPECT_EQ(tabs->tabBar()->items()[1]->title(), "Second");
    EXPECT_EQ(tabs->tabBar()->selectedItem(), a_->tabBarItem());

    tabs->setSelectedIndex(1);
    // B's view is loaded on first use, so its didLoad leads. Both "will" calls come before both
    // "did" calls, with the leaving screen first in each pair.
    EXPECT_EQ(take(), (CallLog{"B:didLoad", "A:willDisappear", "B:willAppear", "A:didDisappear",
                               "B:didAppear"}));
    EXPECT_EQ(tabs->selectedViewController(), b_);
    EXPECT_EQ(tabs->tabBar()->selectedItem(), b_->tabBarItem());
    // The screen that is not selected leaves the view tree altogether.
    EXPECT_EQ(a_->view()->superview(), nullptr);
    EXPECT_EQ(b_->view()->window(), window_);

    tabs->setSelectedIndex(7);  // out of range: nothing
    tabs->setSelectedIndex(1);  // already selected: nothing
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_TRUE(take().empty());

    // A new list keeps the selected controller where it went.
    auto c = make("C");
    tabs->setViewControllers({b_, c, a_});
    // The selection goes with the controller and not with the number: B moves from index 1 to 0
    // and stays selected.
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(tabs->selectedViewController(), b_);
    tabs->setViewControllers({c});
    // The selected controller is missing from the new list, so the first one takes its place.
    EXPECT_EQ(tabs->selectedViewController(), c);
    EXPECT_EQ(b_->parentViewController(), nullptr);
    tabs->setViewControllers({});
    // With no tabs there is no valid index, and NSNotFound stands for that.
    EXPECT_EQ(tabs->selectedIndex(), NSNotFound);
    EXPECT_EQ(tabs->selectedViewController(), nullptr);
}

// Answers the tab bar controller's questions and notes what it hears.
class TabGate : public UITabBarControllerDelegate {
public:
    std::shared_ptr<UIViewController> refused;
    std::vector<std::shared_ptr<UIViewController>> selected;
    bool tabBarControllerShouldSelectViewController(
        UITabBarController&, const std::shared_ptr<UIViewController>& c) override {
        // While refused is null, every real controller differs from it and is let through.
        return c != refused;
    }
    void tabBarControllerDidSelectViewController(
        UITabBarController&, const std::shared_ptr<UIViewController>& c) override {
        selected.push_back(c);
    }
};

TEST_F(UITabBarControllerTest, TapsOnTabsAskTheDelegate) {
    auto tabs = installTabs();
    auto gate = std::make_shared<TabGate>();
    tabs->setDelegate(gate);
    gate->refused = b_;
    tapTab(*tabs, 1);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    // A refused tap is not followed by a didSelect call.
    EXPECT_TRUE(gate->selected.empty());

    gate->refused.reset();
    tapTab(*tabs, 1);
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(gate->selected, (std::vector<std::shared_ptr<UIViewController>>{b_}));
    tabs->setSelectedIndex(0);  // a choice in code is not reported
    EXPECT_EQ(gate->selected.size(), 1u);
}

TEST_F(UITabBarControllerTest, TappingTheSelectedNavigationTabPopsToItsRoot) {
    auto root = make("R");
    auto nav = std::make_shared<UINavigationController>(root);
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({nav, make("T")});
    window_->setRootViewController(tabs);
    // Pushed without animation, so the stack already holds root and P when the tab is tapped.
    nav->pushViewController(make("P"), false);
    tapTab(*tabs, 0);
    // Gives the pop time to finish before the stack is compared.
    clock_.advanceBy(1);
    EXPECT_EQ(nav->viewControllers(), (UINavigationController::Controllers{root}));
}

TEST_F(UITabBarControllerTest, ChildViewsExtendUnderTheTabBarAsTheyAsk) {
    struct Case {
        const char* name;
        unsigned edges;
        bool translucent, hidden;
        CGRect frame;
        CGFloat bottomGuide;
    };
    // The bar takes the lowest 49 of 480 points. A screen reaches under it if it asks for the
    // bottom edge and the bar is translucent; it then keeps the full 480 and gets a guide of 49.
    // In the next two cases it ends at 480 - 49 = 431, and no part is covered, so the guide is 0.
    // A hidden bar takes no room, whatever edges are asked for.
    const Case cases[] = {
        {.name = "under a translucent bar",
         .edges = UIRectEdgeAll,
         .translucent = true,
         .hidden = false,
         .frame = CGRect::make(0, 0, 320, 480),
         .bottomGuide = 49},
        {.name = "above the bar",
         .edges = UIRectEdgeTop,
         .translucent = true,
         .hidden = false,
         .frame = CGRect::make(0, 0, 320, 431),
         .bottomGuide = 0},
        {.name = "opaque bar",
         .edges = UIRectEdgeAll,
         .translucent = false,
         .hidden = false,
         .frame = CGRect::make(0, 0, 320, 431),
         .bottomGuide = 0},
        {.name = "hidden bar",
         .edges = UIRectEdgeTop,
         .translucent = false,
         .hidden = true,
         .frame = CGRect::make(0, 0, 320, 480),
         .bottomGuide = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds new tabs and screens for each case, so no setting is left over from the one
        // before.
        auto tabs = installTabs();
        EXPECT_EQ(tabs->tabBar()->frame(), CGRect::make(0, 431, 320, UITabBar::kHeight));
        a_->setEdgesForExtendedLayout(c.edges);
        tabs->tabBar()->setTranslucent(c.translucent);
        tabs->tabBar()->setHidden(c.hidden);
        // Marks the layout as due, so that layoutIfNeeded() works the frames out again from the
        // three settings above.
        tabs->view()->setNeedsLayout();
        tabs->view()->layoutIfNeeded();
        EXPECT_EQ(a_->view()->frame(), c.frame);
        EXPECT_EQ(a_->bottomLayoutGuideLength(), c.bottomGuide);
        EXPECT_EQ(a_->topLayoutGuideLength(), 20);  // the status bar
    }
}

std::shared_ptr<UIImage> solidSquare(size_t side) {
    // Four bytes a pixel, so a side of 20 needs 1600. They start at zero, which is black once the
    // loop has set the fourth byte, the alpha, to full.
    std::vector<uint8_t> pixels(side * side * 4, 0);
    for (size_t i = 0; i < side * side; ++i) pixels[i * 4 + 3] = 0xFF;  // opaque black
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(side, side, pixels, kCGImageAlphaPremultipliedFirst));
}

TEST_F(UITabBarControllerTest, TheSelectedItemIsDrawnInTheTintAndTheOthersInGrey) {
    auto tabs = installTabs();
    window_->setBackgroundColor(UIColor::whiteColor());
    auto icon = solidSquare(20);
    for (const auto& c : {a_, b_}) {
        // The empty title leaves the icon alone in the item, so it is centred and no text touches
        // the sampled points.
        auto item = std::make_shared<UITabBarItem>("", icon, 0);
        c->setTabBarItem(item);
    }
    // A title moved out of sight draws nothing over the image.
    b_->tabBarItem()->setTitle("Hidden");
    b_->tabBarItem()->setTitlePositionAdjustment(UIOffset::make(0, 100));
    auto tint = UIColor::colorWithRed(1, 0, 0, 1);
    tabs->tabBar()->setTintColor(tint);
    auto image = window_->renderImage();
    ASSERT_NE(image, nullptr);
    // The two items are 160 points wide; each icon is centred in its item.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 80, 455.5), 0xFFFF0000))
        << std::hex << pixelAt(*image, 80, 455.5);
    // x = 240 is the middle of the second item. The point is inside its icon, which is not
    // selected and so is grey instead of black or red.
    const uint32_t grey = pixelAt(*image, 240, 435 + 10);
    EXPECT_TRUE(colorsNear(grey, 0xFF919191, 4)) << std::hex << grey;
    // Between the icons, the bar's near-white background.
    const uint32_t background = pixelAt(*image, 160, 470);
    EXPECT_TRUE(colorsNear(background, 0xFFF8F8F8, 4)) << std::hex << background;
}

TEST_F(UITabBarControllerTest, AScreenUnderTheTranslucentBarShowsThroughItSoftened) {
    installTabs();
    a_->view()->setBackgroundColor(UIColor::whiteColor());
    // Black stripes 2 points wide and 2 apart, from above the bar to the screen's bottom.
    for (double x = 100; x < 220; x += 4) {
        // Each stripe runs from 380 to 480 and so crosses the bar's upper edge at 431; one picture
        // holds both the sharp part and the softened one.
        auto stripe = std::make_shared<UIView>(CGRect::make(x, 380, 2, 100));
        stripe->setBackgroundColor(UIColor::blackColor());
        a_->view()->addSubview(stripe);
    }
    auto image = window_->renderImage();
    ASSERT_NE(image, nullptr);
    auto contrast = [&](double y) {
        int largest = 0;
        // Stripes start at every fourth point from 100, so x + 1 is the middle of a black one and
        // x + 3 the middle of the white gap after it. One colour byte is enough for black, white
        // and grey. The samples stay 40 points inside the striped area, where the softening mixes
        // an even pattern.
        for (double x = 140; x < 180; x += 4)
            largest = std::max(largest, std::abs(int(pixelAt(*image, x + 1, y) & 0xFF) -
                                                 int(pixelAt(*image, x + 3, y) & 0xFF)));
        return largest;
    };
    // At 420 black and white stand side by side, close to the full difference of 255.
    EXPECT_GT(contrast(420), 200);  // above the bar, sharp
    // At 470 the stripes have blended into one tone, so neighbouring points hardly differ.
    EXPECT_LT(contrast(470), 4);    // under it, a soft grey
}

}  // namespace
