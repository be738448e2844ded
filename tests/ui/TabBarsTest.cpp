// The tab navigation bar (placing and centring tabs, the indicator, tags, taps and retaps)
// and the image tab bar (cells, icons, selection rules, the plus item, reselection).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVImageTabBar.h"
#include "ui/QVTabNavigationBar.h"

namespace {

// Checks two tab bars by their geometry, their selection state and the calls they make on a
// delegate. The recorder serves both delegate interfaces and turns each recorded call into a short
// string, so a test can compare the order of events as well as their number. Layout tests build a
// bar on its own and read frames; tests with touches put the bar in the window, tap at window
// coordinates and move the virtual clock on between taps. Programmatic selection is checked beside
// the taps, since the two differ in what they report.
class TabBarsTestRecorder : public QVTabNavigationBarDelegate, public QVImageTabBarDelegate {
public:
    // takesRetaps is the answer to a retap. With false the recorder declines and the bar falls
    // back to an ordinary tap, which is what gets recorded.
    explicit TabBarsTestRecorder(bool takesRetaps = false) : takesRetaps_(takesRetaps) {}
    std::vector<std::string> events;
    void didTapOnItemAtIndex(int64_t i) override { events.push_back("tap " + std::to_string(i)); }
    bool didRetapOnItemAtIndex(int64_t i) override {
        if (!takesRetaps_) return false;
        events.push_back("retap " + std::to_string(i));
        return true;
    }
    void didSelectQVItemAtIndex(int32_t i) override {
        events.push_back("select " + std::to_string(i));
    }
    void didReSelectQVItemAtIndex(int32_t i) override {
        events.push_back("reselect " + std::to_string(i));
    }

private:
    bool takesRetaps_;
};

class TabBarsTest : public WidgetTest {
protected:
    static std::shared_ptr<UIImage> icon(double r, double g, double b) {
        return roundIcon(19, r, g, b);
    }
};

TEST_F(TabBarsTest, TabsSitByTheirMarginsAndCentreAcrossTheScreen) {
    QVTabNavigationBar bar(CGRect::make(0, 0, 320, 44));
    EXPECT_EQ(bar.selectedIndex(), -1);
    // The indicator is 2 points high and rests on the bar's bottom edge: 44 - 2 = 42.
    EXPECT_EQ(bar.bottomRect()->frame(), CGRect::make(0, 42, 10, 2));
    const auto font = UIFont::systemFontOfSize(17);
    bar.addTitle("收藏", 20, 4, font);
    bar.addTitle("字句 12", 30, 4, font);
    const auto& tabs = bar.tabItems();
    ASSERT_EQ(tabs.size(), 2u);
    // The widths come from the measured titles, so they are read back here and the other positions
    // are worked out from them.
    const double w0 = tabs[0]->frame().size.width, w1 = tabs[1]->frame().size.width;
    EXPECT_GT(w0, 20);
    EXPECT_EQ(tabs[0]->frame(), CGRect::make(20, 4, w0, 44));
    EXPECT_EQ(tabs[1]->frame().origin.x, 20 + w0 + 30);
    EXPECT_EQ(bar.selectedIndex(), 0);  // the first tab is selected as it is added
    EXPECT_EQ(bar.bottomRect()->frame(), CGRect::make(20, 42, w0, 2));
    EXPECT_EQ(bar.viewWithTag(0), tabs[0]);
    EXPECT_EQ(bar.viewWithTag(1), tabs[1]);

    bar.centeredTitles();  // the main screen is 375 points wide
    // The row spans w0 + 30 + w1 and now starts at 20; shift moves it to the middle of the
    // 375-point screen, not of the 320-point bar. With w0 = 40 and w1 = 70 the row is 140 wide,
    // should start at 117.5 and so shifts by 97.5; it then ends at 257.5, and its middle is 187.5.
    const double shift = (375 - (w0 + 30 + w1)) / 2 - 20;
    EXPECT_NEAR(tabs[0]->frame().origin.x, 20 + shift, 1e-9);
    EXPECT_NEAR(tabs[1]->frame().origin.x, 20 + w0 + 30 + shift, 1e-9);
    EXPECT_NEAR(bar.bottomRect()->frame().origin.x, 20 + shift, 1e-9);
    EXPECT_NEAR((tabs[0]->frame().minX() + tabs[1]->frame().maxX()) / 2, 187.5, 1e-9);
}

TEST_F(TabBarsTest, IndicatorMovesKeepsItsBottomAndIgnoresNegativeIndexes) {
    QVTabNavigationBar bar(CGRect::make(0, 0, 320, 44));
    bar.addTitle("一", 20);
    bar.addTitle("二二", 30);
    bar.setBottomRectHeight(4);
    // The bottom edge stays at 44, so a height of 4 moves the top up to 40.
    EXPECT_EQ(bar.bottomRect()->frame().origin.y, 40);
    EXPECT_EQ(bar.bottomRect()->frame().size.height, 4);
    const CGRect before = bar.bottomRect()->frame();
    // A negative index is stored as the selection, but there is no tab to slide to, so the
    // indicator stays.
    bar.setSelectedIndex(-1, true);
    EXPECT_EQ(bar.selectedIndex(), -1);
    EXPECT_EQ(bar.bottomRect()->frame(), before);
    bar.setSelectedIndex(1, true);
    const CGRect second = bar.tabItems()[1]->frame();
    EXPECT_EQ(bar.bottomRect()->frame(), CGRect::make(second.origin.x, 40, second.size.width, 4));
    // The frame takes its final value at once, while shownFrame gives the place on screen, which
    // catches up within the half second below.
    EXPECT_NE(shownFrame(*bar.bottomRect()), bar.bottomRect()->frame());  // sliding
    clock_.advanceBy(0.5);
    EXPECT_EQ(shownFrame(*bar.bottomRect()), bar.bottomRect()->frame());
    bar.setSelectedIndex(0);  // only stored
    EXPECT_EQ(bar.bottomRect()->frame().origin.x, second.origin.x);
}

TEST_F(TabBarsTest, TapsAndRetapsReachTheDelegate) {
    auto bar = std::make_shared<QVTabNavigationBar>(CGRect::make(0, 100, 375, 44));
    window_->addSubview(bar);
    bar->addTitle("收藏", 40);
    bar->addTitle("字句", 40);
    bar->addCloseButton();
    EXPECT_EQ(bar->viewWithTag(0), bar->tabItems()[0]);  // not the close button
    TouchDriver touches(window_);
    // Touches are given in window coordinates, so the tab's bounds are converted out of the bar,
    // which itself starts at y = 100.
    auto centreOf = [&](const UIView& v) {
        const CGRect f = v.convertRectToView(v.bounds(), nullptr);
        return CGPoint{f.midX(), f.midY()};
    };
    for (const bool takesRetaps : {false, true}) {
        SCOPED_TRACE(takesRetaps);
        auto recorder = std::make_shared<TabBarsTestRecorder>(takesRetaps);
        bar->setDelegate(recorder);
        // Both passes share one bar, and the first leaves tab 1 selected. Going back to 0 makes
        // the next tap a change of tab and only the second one a retap.
        bar->setSelectedIndex(0, false);
        touches.tap(centreOf(*bar->tabItems()[1]));
        clock_.advanceBy(1);
        touches.tap(centreOf(*bar->tabItems()[1]));
        clock_.advanceBy(1);
        const std::vector<std::string> expected = takesRetaps
                                                      ? std::vector<std::string>{"tap 1", "retap 1"}
                                                      : std::vector<std::string>{"tap 1", "tap 1"};
        EXPECT_EQ(recorder->events, expected);
        EXPECT_EQ(bar->selectedIndex(), 1);
    }
}

TEST_F(TabBarsTest, ImageItemsShareTheBarAndCentreTheirIcons) {
    QVImageTabBar bar(CGRect::make(0, 0, 320, 49));
    bar.addItems({std::make_shared<QVImageTabBarItem>(icon(1, 0, 0), nullptr)});
    std::vector<std::shared_ptr<QVImageTabBarItem>> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(
            std::make_shared<QVImageTabBarItem>(icon(0.2, 0.3, 0.4), icon(0.4, 0.6, 0.7)));
    bar.addItems(items);  // the old item goes
    ASSERT_EQ(bar.subviews().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Five cells share 320 points, 64 each. The 19-point icon is centred in its cell: (64 -
        // 19) / 2 = 22.5 across and (49 - 19) / 2 = 15 down.
        EXPECT_EQ(items[i]->frame(), CGRect::make(64.0 * i, 0, 64, 49));
        EXPECT_EQ(items[i]->imageView()->frame(), CGRect::make(22.5, 15, 19, 19));
        EXPECT_EQ(items[i]->index(), i);
    }
    EXPECT_EQ(bar.selectedIndex(), 0);
    EXPECT_EQ(items[0]->state(), 1);
    EXPECT_EQ(items[0]->imageView()->image(), items[0]->selectedImage());
}

TEST_F(TabBarsTest, SelectionRulesOfTheImageTabBar) {
    auto bar = std::make_shared<QVImageTabBar>(CGRect::make(0, 618, 375, 49));
    window_->addSubview(bar);
    std::vector<std::shared_ptr<QVImageTabBarItem>> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(std::make_shared<QVImageTabBarItem>(icon(0.3, 0.3, 0.3), nullptr));
    items[4]->setIsSelectable(false);  // the plus item
    bar->addItems(items);
    auto recorder = std::make_shared<TabBarsTestRecorder>();
    bar->setImageTabBarDelegate(recorder);
    TouchDriver touches(window_);
    auto tapItem = [&](int i) {
        // Cells are 375 / 5 = 75 wide, so item 4 is hit at 75 * 4 + 37.5 = 337.5; y = 640 lies
        // inside the bar, which spans 618 to 667.
        touches.tap(CGPoint{75.0 * i + 37.5, 640});
        clock_.advanceBy(1);
    };
    EXPECT_FLOAT_EQ(items[1]->imageView()->alpha(), 0.7f);  // no selected icon: dimmed

    tapItem(1);
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_EQ(bar->oldSelectedIndex(), 0);
    EXPECT_FLOAT_EQ(items[1]->imageView()->alpha(), 1.0f);
    EXPECT_FLOAT_EQ(items[0]->imageView()->alpha(), 0.7f);
    EXPECT_EQ(items[0]->state(), 0);

    tapItem(4);  // reported only
    // An item that is not selectable reaches the delegate as "select 4", yet both the current and
    // the old index stay as they were.
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_EQ(bar->oldSelectedIndex(), 0);
    EXPECT_EQ(items[4]->state(), 0);

    tapItem(1);  // reselection changes nothing
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"select 1", "select 4", "reselect 1"}));

    bar->doSelectItemAtIndex(1);  // already selected: nothing
    clock_.advanceBy(1);
    EXPECT_EQ(items[1]->state(), 1);
    EXPECT_FLOAT_EQ(items[1]->imageView()->alpha(), 1.0f);
    // Still the three events from the taps: selecting the current item from code does not count as
    // a reselection.
    EXPECT_EQ(recorder->events.size(), 3u);

    bar->doSelectItemAtIndex(3);
    clock_.advanceBy(1);
    EXPECT_EQ(bar->selectedIndex(), 3);
    EXPECT_EQ(items[3]->state(), 1);
    // Cancelling goes back to the old index and then empties it to -1. The last event the delegate
    // sees is the selection of 1, as if that item had been chosen again.
    bar->cancelSelectAtIndex(3);  // back to 1, with its selected look
    clock_.advanceBy(1);
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_EQ(bar->oldSelectedIndex(), -1);
    EXPECT_EQ(items[1]->state(), 1);
    EXPECT_FLOAT_EQ(items[1]->imageView()->alpha(), 1.0f);
    EXPECT_FLOAT_EQ(items[3]->imageView()->alpha(), 0.7f);
    EXPECT_EQ(recorder->events.back(), "select 1");
}

}  // namespace
