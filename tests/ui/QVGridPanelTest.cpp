// Groups: the panel's parts and its operations that do nothing; the picture-and-caption
// item (placing, adding its parts once, pressing).
#include <gtest/gtest.h>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVGridPanel.h"
#include "ui/QVGridPanelItem.h"

namespace {
using QVGridPanelTest = WidgetTest;
}  // namespace

TEST_F(QVGridPanelTest, BuildsTheSheetsMaskAndPanelButNeverShows) {
    auto panel = std::make_shared<QVGridPanel>();
    EXPECT_EQ(panel->frame(), UIScreen::mainScreen()->bounds());
    EXPECT_EQ(panel->cancelString, "取消");
    EXPECT_TRUE(panel->items.empty());
    // The order matters: the mask comes first and so lies under the panel, which would otherwise
    // be covered by it.
    ASSERT_EQ(panel->subviews().size(), 2u);
    EXPECT_EQ(panel->subviews()[0], panel->blackMaskView);
    EXPECT_EQ(panel->subviews()[1], panel->panelView);
    EXPECT_EQ(panel->blackMaskView->alpha(), 0);
    EXPECT_EQ(panel->blackMaskView->gestureRecognizers().size(), 2u);
    CGFloat grey = 0, alpha = 0;
    panel->panelView->backgroundColor()->getRed(&grey, nullptr, nullptr, &alpha);
    // The expected grey is 242 / 255.
    EXPECT_NEAR(grey, 0.9490196078431372, 1e-12);

    const size_t before = window_->subviews().size();
    panel->showInView(window_);
    panel->onTapCancel();
    // Moving the clock on gives anything that either call might have animated or delayed a chance
    // to show before the checks.
    clock_.advanceBy(1);
    EXPECT_EQ(window_->subviews().size(), before);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_TRUE(panel->panelView->subviews().empty());
    EXPECT_EQ(panel->blackMaskView->alpha(), 0);
}

TEST_F(QVGridPanelTest, AnItemCentresPictureAndCaptionAndAddsThemOnce) {
    int taps = 0;
    auto item =
        QVGridPanelItem::initWithImage(roundIcon(44, 0.3, 0.5, 0.9), "好友", [&] { ++taps; });
    EXPECT_EQ(item->mainImageView->superview(), nullptr);  // not before the first frame
    EXPECT_EQ(item->mainLabel->text(), "好友");

    item->setFrame(CGRect::make(0, 0, 80, 100));
    // Picture, a gap of 10 and caption take 44 + 10 + 16 = 70 in height. In an item 100 high that
    // leaves 15 above and below, so the caption starts at 15 + 44 + 10 = 69. Across, the picture
    // starts at (80 - 44) / 2 = 18, while the caption takes the full width.
    EXPECT_EQ(item->mainImageView->frame(), CGRect::make(18, 15, 44, 44));
    EXPECT_EQ(item->mainLabel->frame(), CGRect::make(0, 69, 80, 16));
    // A second frame must move the parts without adding them again. The margin is now (120 - 70) /
    // 2 = 25.
    item->setFrame(CGRect::make(0, 0, 100, 120));
    EXPECT_EQ(item->mainImageView->frame(), CGRect::make(28, 25, 44, 44));
    EXPECT_EQ(item->mainLabel->frame(), CGRect::make(0, 79, 100, 16));
    size_t parts = 0;
    for (const auto& v : item->subviews())
        parts += v == item->mainImageView || v == item->mainLabel;
    EXPECT_EQ(parts, 2u);

    auto blue = UIColor::blueColor();
    item->setItemTitleColor(blue);
    EXPECT_EQ(item->mainLabel->textColor(), blue);

    window_->addSubview(item);
    TouchDriver touches(window_);
    // The item sits at the window's origin and is 100 by 120, so (50, 50) is inside it for both
    // press and release. The press only dims it; the release restores the opacity and runs the
    // action once.
    touches.touchDown(CGPoint{50, 50});
    EXPECT_FLOAT_EQ(item->alpha(), 0.7);
    touches.touchUp(CGPoint{50, 50});
    EXPECT_EQ(item->alpha(), 1.0);
    EXPECT_EQ(taps, 1);
}
