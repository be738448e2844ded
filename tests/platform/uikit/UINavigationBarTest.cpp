// Groups: a bar of its own (pushes and pops through its delegate, the back button); where
// items go (edges, spacing, fixed spaces, the title kept clear); bar button items (targets
// and actions, taps, disabled items, custom views); drawing (bar tint under the status bar,
// the title, what lies under a translucent or an opaque bar).
#include <gtest/gtest.h>

#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "tests/platform/uikit/ControllerTesting.h"

namespace {

class UINavigationBarTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        bar_ =
            std::make_shared<UINavigationBar>(CGRect::make(0, 20, 320, UINavigationBar::kHeight));
        window_->addSubview(bar_);
    }
    void tapCentre(const std::shared_ptr<UIView>& view) {
        settle();
        const CGRect f = view->convertRectToView(view->bounds(), nullptr);
        driver_.tap({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
    }
    std::shared_ptr<UINavigationBar> bar_;
    TouchDriver driver_;
};

// Answers a bar's questions and notes them.
class BarWatcher : public UINavigationBarDelegate {
public:
    std::vector<std::string> heard;
    std::string keep;  // the title of an item that may not be popped
    UIBarPosition position = UIBarPositionAny;
    bool navigationBarShouldPopItem(UINavigationBar&,
                                    const std::shared_ptr<UINavigationItem>& item) override {
        heard.push_back("shouldPop " + item->title());
        return item->title() != keep;
    }
    void navigationBarDidPopItem(UINavigationBar&,
                                 const std::shared_ptr<UINavigationItem>& item) override {
        heard.push_back("didPop " + item->title());
    }
    void navigationBarDidPushItem(UINavigationBar&,
                                  const std::shared_ptr<UINavigationItem>& item) override {
        heard.push_back("didPush " + item->title());
    }
    UIBarPosition positionForBar(UIView&) override { return position; }
};

TEST_F(UINavigationBarTest, ABarOfItsOwnPushesAndPopsThroughItsDelegate) {
    auto watcher = std::make_shared<BarWatcher>();
    bar_->setDelegate(watcher);
    auto first = std::make_shared<UINavigationItem>("Feedback");
    auto second = std::make_shared<UINavigationItem>("Detail");
    bar_->pushNavigationItem(first);
    bar_->pushNavigationItem(second);
    bar_->layoutIfNeeded();
    EXPECT_EQ(bar_->topItem(), second);
    EXPECT_EQ(bar_->backItem(), first);
    EXPECT_EQ(bar_->displayedTitle(), "Detail");
    auto back = bar_->backButtonView();
    ASSERT_NE(back, nullptr);

    watcher->keep = "Detail";
    tapCentre(back);
    EXPECT_EQ(bar_->items().size(), 2u);
    watcher->keep.clear();
    tapCentre(back);
    EXPECT_EQ(bar_->items(), UINavigationBar::Items{first});
    EXPECT_EQ(watcher->heard,
              (std::vector<std::string>{"didPush Feedback", "didPush Detail", "shouldPop Detail",
                                        "shouldPop Detail", "didPop Detail"}));
    bar_->layoutIfNeeded();
    EXPECT_EQ(bar_->backButtonView(), nullptr);
    EXPECT_EQ(bar_->popNavigationItemAnimated(), first);
    EXPECT_EQ(bar_->popNavigationItemAnimated(), nullptr);
}

TEST_F(UINavigationBarTest, ItemsLineUpFromTheEdgesAndTheTitleKeepsClear) {
    auto item = std::make_shared<UINavigationItem>("Title");
    auto space = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFixedSpace);
    space->setWidth(-10);  // pulls the arrow towards the edge
    auto arrow =
        std::make_shared<UIBarButtonItem>(std::make_shared<UIView>(CGRect::make(0, 0, 22, 22)));
    item->setLeftBarButtonItems({space, arrow});
    auto settings =
        std::make_shared<UIBarButtonItem>(std::make_shared<UIView>(CGRect::make(0, 0, 30, 30)));
    auto more =
        std::make_shared<UIBarButtonItem>(std::make_shared<UIView>(CGRect::make(0, 0, 20, 20)));
    item->setRightBarButtonItems({settings, more});
    bar_->pushNavigationItem(item);
    bar_->layoutIfNeeded();
    EXPECT_EQ(arrow->customView()->frame(), CGRect::make(-2, 11, 22, 22));
    EXPECT_EQ(settings->customView()->frame(), CGRect::make(282, 7, 30, 30));  // nearest the edge
    EXPECT_EQ(more->customView()->frame(), CGRect::make(254, 12, 20, 20));
    EXPECT_EQ(arrow->customView()->superview(), bar_);

    // A long title is kept between the buttons; a title view takes its place.
    item->setTitle(std::string(200, 'W'));
    bar_->layoutIfNeeded();
    auto titleRight = [&] {
        for (const auto& v : bar_->subviews()) {
            if (v->frame().size.height > 0 && v->frame().origin.x > 20 && v->frame().origin.x < 40)
                return v->frame().origin.x + v->frame().size.width;
        }
        return CGFloat(-1);
    };
    EXPECT_GT(titleRight(), 0);
    EXPECT_LE(titleRight(), 254 - UINavigationBar::kItemSpacing + 1);
    auto titleView = std::make_shared<UIView>(CGRect::make(0, 0, 100, 30));
    item->setTitleView(titleView);
    bar_->layoutIfNeeded();
    EXPECT_EQ(titleView->frame(), CGRect::make(110, 7, 100, 30));
    EXPECT_EQ(bar_->displayedTitle(), "");

    // Items that leave the item leave the bar.
    item->setRightBarButtonItems({});
    bar_->layoutIfNeeded();
    EXPECT_EQ(settings->customView()->superview(), nullptr);
}

// A screen with actions of both forms.
class BarScreen : public UIView {
public:
    int edits = 0;
    std::vector<const UIBarButtonItem*> senders;
    void onEdit() { ++edits; }
    void onItem(UIBarButtonItem& sender) { senders.push_back(&sender); }
};

TEST_F(UINavigationBarTest, BarButtonItemsCallTheirTargetsWhenTapped) {
    auto screen = std::make_shared<BarScreen>();
    auto edit = std::make_shared<UIBarButtonItem>("Edit", UIBarButtonItemStylePlain);
    edit->setTarget(screen.get(), &BarScreen::onEdit);
    auto done = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone);
    done->setTarget(screen, &BarScreen::onItem);
    EXPECT_EQ(done->title(), "完成");  // the system item speaks the device's Chinese
    EXPECT_EQ(done->style(), UIBarButtonItemStyleDone);
    auto item = std::make_shared<UINavigationItem>("Title");
    item->setLeftBarButtonItem(edit);
    item->setRightBarButtonItem(done);
    bar_->pushNavigationItem(item);

    tapCentre(edit->view());
    tapCentre(done->view());
    EXPECT_EQ(screen->edits, 1);
    EXPECT_EQ(screen->senders, (std::vector<const UIBarButtonItem*>{done.get()}));
    EXPECT_EQ(edit->target(), screen.get());

    // A disabled item takes no taps; a block replaces the target.
    edit->setEnabled(false);
    tapCentre(edit->view());
    EXPECT_EQ(screen->edits, 1);
    int blocks = 0;
    done->setAction([&](UIBarButtonItem&) { ++blocks; });
    EXPECT_TRUE(done->sendAction());
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(done->target(), nullptr);

    // A target that is gone is not called.
    auto gone = std::make_shared<BarScreen>();
    done->setTarget(gone, &BarScreen::onItem);
    gone.reset();
    EXPECT_TRUE(done->sendAction());
}

TEST_F(UINavigationBarTest, DrawsItsTintUnderTheStatusBarAndItsTitle) {
    auto watcher = std::make_shared<BarWatcher>();
    watcher->position = UIBarPositionTopAttached;
    bar_->setDelegate(watcher);
    bar_->setBarTintColor(UIColor::colorWithRed(0, 0, 1, 1));
    bar_->setTitleTextAttributes(
        TextAttributes{{NSForegroundColorAttributeName, UIColor::colorWithRed(1, 1, 0, 1)},
                       {NSFontAttributeName, UIFont::boldSystemFontOfSize(30)}});
    bar_->pushNavigationItem(std::make_shared<UINavigationItem>("WWWW"));
    auto image = window_->renderImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(colorsNear(pixelAt(*image, 5, 10), 0xFF0000FF));  // over the status bar
    EXPECT_TRUE(colorsNear(pixelAt(*image, 5, 50), 0xFF0000FF));  // the bar itself
    int yellow = 0;                                               // the title's strokes
    for (double x = 100; x < 220; x += 1) {
        if (colorsNear(pixelAt(*image, x, 42), 0xFFFFFF00, 40)) ++yellow;
    }
    EXPECT_GT(yellow, 10);
}

TEST_F(UINavigationBarTest, ATranslucentBarSoftensWhatScrollsUnderItAndAnOpaqueOneCoversIt) {
    // Black stripes 2 points wide and 2 apart, from the top of the window to below the bar.
    window_->setBackgroundColor(UIColor::whiteColor());
    for (double x = 100; x < 220; x += 4) {
        auto stripe = std::make_shared<UIView>(CGRect::make(x, 0, 2, 120));
        stripe->setBackgroundColor(UIColor::blackColor());
        window_->insertSubviewBelowSubview(stripe, bar_.get());
    }
    // And a black block right below the bar, beside the stripes.
    auto below = std::make_shared<UIView>(CGRect::make(0, 64, 60, 40));
    below->setBackgroundColor(UIColor::blackColor());
    window_->insertSubviewBelowSubview(below, bar_.get());
    // The largest difference of grey between a stripe and the gap beside it, along a row.
    auto contrast = [](const UIImage& image, double y) {
        int largest = 0;
        for (double x = 140; x < 180; x += 4) {
            const int stripe = int(pixelAt(image, x + 1, y) & 0xFF);
            const int gap = int(pixelAt(image, x + 3, y) & 0xFF);
            largest = std::max(largest, std::abs(stripe - gap));
        }
        return largest;
    };
    auto image = window_->renderImage();
    ASSERT_NE(image, nullptr);
    EXPECT_GT(contrast(*image, 100), 200);  // below the bar, sharp
    EXPECT_LT(contrast(*image, 42), 4);     // under the bar, a soft grey
    EXPECT_LT(contrast(*image, 22), 4);     // also at the bar's top edge
    // What lies beside the bar does not come into it.
    EXPECT_TRUE(colorsNear(pixelAt(*image, 30, 62), pixelAt(*image, 30, 30), 4));

    bar_->setTranslucent(false);
    image = window_->renderImage();
    EXPECT_EQ(contrast(*image, 42), 0);
    EXPECT_TRUE(colorsNear(pixelAt(*image, 160, 42), 0xFFF7F7F7));
}

}  // namespace
