// Groups: the sheet's geometry (rows, gaps, groups, the cancel row, the panel's slide);
// dismissal (a row's action then the dismissal, the mask, one dismissal at a time, hide and
// its completion, showing twice); the rows' and picture buttons' own behaviour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVActioinSheetImageItem.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVActionSheetGroupItem.h"

namespace {

// Each test builds a sheet from rows, shows it in the test window and moves the clock by hand, so
// a slide or a fade can be checked at an exact moment. Touches go through a TouchDriver, and rows
// made by row() leave their titles in log_, which tells what ran and in which order.
class QVActionSheetTest : public WidgetTest {
protected:
    // A sheet as wide as width, shown in the window and slid fully up.
    std::shared_ptr<QVActionSheet> shownSheet(const std::vector<std::shared_ptr<UIView>>& items,
                                              CGFloat width = 375) {
        // The frame and the items are set before showInView, which lays the panel out from them.
        // Moving the clock by the full duration ends the slide, so callers start from a sheet at
        // rest.
        auto sheet = std::make_shared<QVActionSheet>();
        sheet->setFrame(CGRect::make(0, 0, width, 667));
        sheet->items = items;
        sheet->showInView(window_);
        clock_.advanceBy(QVActionSheet::kAnimationDuration);
        return sheet;
    }
    // The title is captured by copy because the action runs later, on a tap. The action also holds
    // the fixture's this, so a row must not be tapped after its test has ended.
    std::shared_ptr<QVActioinSheetItem> row(const std::string& title, bool topMargin = false) {
        return QVActioinSheetItem::initWithTitle(
            title, [this, title] { log_.push_back(title); }, topMargin);
    }
    // Lists the y positions in subview order, which the layout checks expect to run from top to
    // bottom.
    static std::vector<double> tops(const UIView& panel) {
        std::vector<double> out;
        for (const auto& v : panel.subviews()) out.push_back(v->frame().origin.y);
        return out;
    }
    // The cancel row: the last entry of the panel.
    static std::shared_ptr<QVActioinSheetItem> cancelRow(const QVActionSheet& sheet) {
        return std::dynamic_pointer_cast<QVActioinSheetItem>(sheet.panelView->subviews().back());
    }

    std::vector<std::string> log_;
};

}  // namespace

TEST_F(QVActionSheetTest, LaysRowsGapsAndTheCancelRowOut) {
    struct Case {
        const char* name;
        std::vector<bool> rowMargins;  // one text row per flag
        std::vector<double> tops;      // every panel entry, the cancel row last
        double panelHeight;
    };
    // Rows are 44 high, with a gap of 1 before a plain row and 6 before one with a top margin. Two
    // plain rows give 0, then 44 + 1 = 45, then the cancel row at 45 + 44 + 6 = 95, and a height
    // of 95 + 44 = 139. The cancel row keeps its 6 even on an empty sheet, where a first item's
    // margin is dropped.
    const Case cases[] = {
        {.name = "empty", .rowMargins = {}, .tops = {6}, .panelHeight = 50},
        {.name = "one row", .rowMargins = {false}, .tops = {0, 50}, .panelHeight = 94},
        {.name = "second row with top margin",
         .rowMargins = {false, true},
         .tops = {0, 50, 100},
         .panelHeight = 144},
        {.name = "two plain rows",
         .rowMargins = {false, false},
         .tops = {0, 45, 95},
         .panelHeight = 139},
        {.name = "a first row's margin is ignored",
         .rowMargins = {true, false},
         .tops = {0, 45, 95},
         .panelHeight = 139},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<UIView>> items;
        for (bool margin : c.rowMargins) items.push_back(row("行", margin));
        auto sheet = shownSheet(items);
        const auto& panel = *sheet->panelView;
        EXPECT_EQ(tops(panel), c.tops);
        for (const auto& entry : panel.subviews()) {
            EXPECT_EQ(entry->frame().size.width, 375);
            EXPECT_EQ(entry->frame().size.height, 44);
        }
        EXPECT_EQ(cancelRow(*sheet)->currentTitle(), "取消");
        EXPECT_TRUE(cancelRow(*sheet)->withTopMargin);
        // The panel rests on the bottom edge: with one row it is 94 high and starts at 667 - 94 =
        // 573.
        EXPECT_EQ(panel.frame(), CGRect::make(0, 667 - c.panelHeight, 375, c.panelHeight));
        EXPECT_EQ(shownFrame(panel), panel.frame());
        EXPECT_NEAR(shownAlpha(*sheet->blackMaskView), 0.4, 1e-6);
        // The window is shared by all the cases, so each sheet is taken out before the next is
        // shown.
        sheet->removeFromSuperview();
    }
}

TEST_F(QVActionSheetTest, SlidesThePanelUpFromBelowTheBottomEdge) {
    auto sheet = std::make_shared<QVActionSheet>();
    // Without a frame from the caller the sheet covers the screen.
    EXPECT_EQ(sheet->frame(), UIScreen::mainScreen()->bounds());
    sheet->items = {row("退出登录")};
    sheet->showInView(window_);
    EXPECT_EQ(window_->subviews().back(), sheet);
    EXPECT_EQ(shownFrame(*sheet->panelView).origin.y, 667);  // starts just below the edge
    EXPECT_EQ(shownAlpha(*sheet->blackMaskView), 0);
    // Half of the 0.25 s slide. The panel travels from 667 to 573, so steady motion would have it
    // at 620 now; the ease-out must have brought it above that but not yet to the end.
    clock_.advanceBy(0.125);
    const double halfway = shownFrame(*sheet->panelView).origin.y;
    EXPECT_LT(halfway, 667 - 94 / 2.0);  // ease-out: more than half the way at half the time
    EXPECT_GT(halfway, 667 - 94);
    clock_.advanceBy(0.125);
    EXPECT_EQ(shownFrame(*sheet->panelView).origin.y, 667 - 94);
}

TEST_F(QVActionSheetTest, GroupsLayPictureButtonsOutInCells) {
    struct Case {
        const char* name;
        std::string title;
        int64_t column;
        size_t buttons;
        std::vector<CGPoint> origins;
    };
    const Case cases[] = {
        {.name = "four under a title",
         .title = "分享到",
         .column = 0,
         .buttons = 4,
         .origins = {{0, 44}, {80, 44}, {160, 44}, {240, 44}}},
        {.name = "no title starts at the top",
         .title = "",
         .column = 4,
         .buttons = 2,
         .origins = {{0, 0}, {80, 0}}},
        {.name = "more than a line wraps below",
         .title = "分享到",
         .column = 3,
         .buttons = 5,
         .origins = {{0, 44}, {320 / 3.0, 44}, {640 / 3.0, 44}, {0, 144}, {320 / 3.0, 144}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = QVActionSheetGroupItem::initWithTitle(c.title);
        group->column = c.column;
        for (size_t i = 0; i < c.buttons; ++i)
            group->addItemWithTitle("Lumechat动态", roundIcon(50, 0.2, 0.6, 0.3), [] {});
        auto sheet = shownSheet({group}, 320);
        // The height is 144, a title of 44 and one line of 100, in every case, with or without a
        // title and also when the buttons wrap.
        EXPECT_EQ(group->frame(), CGRect::make(0, 0, 320, 144));
        EXPECT_EQ(group->titleLabel != nullptr, !c.title.empty());
        // A group without a title has no label at all, so its frame can be read only behind this
        // check.
        if (group->titleLabel) {
            EXPECT_EQ(group->titleLabel->frame(), CGRect::make(0, 0, 320, 44));
        }
        // The cast keeps the picture buttons alone, in the order they were added, so a title label
        // among the subviews does not shift the indexes.
        std::vector<CGRect> frames;
        for (const auto& v : group->subviews())
            if (dynamic_cast<QVActioinSheetImageItem*>(v.get())) frames.push_back(v->frame());
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(frames.size(), c.origins.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            // Thirds of 320 have no exact binary value, hence the small tolerance for x and width,
            // while y and height are compared exactly.
            EXPECT_NEAR(frames[i].origin.x, c.origins[i].x, 1e-9) << i;
            EXPECT_EQ(frames[i].origin.y, c.origins[i].y) << i;
            // Divides by the group's column count as it stands after layout. The first case sets
            // 0, so by now it must read 4 for the width of 80 to match.
            EXPECT_NEAR(frames[i].size.width, 320.0 / double(group->column), 1e-9);
            EXPECT_EQ(frames[i].size.height, 100);
        }
        // The sheet reserves one line for the group, whatever it holds.
        EXPECT_EQ(tops(*sheet->panelView), (std::vector<double>{0, 150}));
        sheet->removeFromSuperview();
    }
}

TEST_F(QVActionSheetTest, APictureButtonCentresItsRoundPictureAndItsCaption) {
    auto item = QVActioinSheetImageItem::initWithImage(roundIcon(60, 0.9, 0.3, 0.2), "Vozo", [] {});
    // The caption lives in mainLabel; the button's own title stays empty, or the text would appear
    // twice.
    EXPECT_EQ(item->currentTitle().value_or(""), "");
    EXPECT_FALSE(item->withTopMargin);
    item->setFrame(CGRect::make(80, 44, 80, 100));
    // The picture is 50 x 50 although the icon was made with 60, and is centred in the 80-point
    // cell: (80 - 50) / 2 = 15. A corner radius of 25, half its side, makes it a circle, and the
    // clipping is what cuts the picture to that shape.
    EXPECT_EQ(item->mainImageView->frame(), CGRect::make(15, 10, 50, 50));
    EXPECT_EQ(item->mainImageView->layer()->cornerRadius(), 25);
    EXPECT_TRUE(item->mainImageView->clipsToBounds());
    const CGRect caption = item->mainLabel->frame();
    // A caption of no width would also pass the centring check below, so its width is checked
    // first.
    EXPECT_GT(caption.size.width, 10);
    EXPECT_NEAR(caption.origin.x, (80 - caption.size.width) / 2, 1e-9);
    EXPECT_EQ(caption.origin.y, 75);
    EXPECT_EQ(caption.size.height, 15);
    EXPECT_EQ(item->mainLabel->font()->pointSize(), 12);
}

TEST_F(QVActionSheetTest, ARowRunsItsActionThenDismissesTheSheet) {
    auto red = row("删除");
    auto redColor = UIColor::redColor();
    EXPECT_NE(red->currentTitleColor(), nullptr);
    red->setItemTitleColor(redColor);
    EXPECT_EQ(red->titleColorForState(UIControlStateNormal), redColor);
    // Declared before the row because the row's action reads it by reference at the time of the
    // tap, when it has been assigned. Capturing the pointer by value here would have copied a null
    // one.
    std::shared_ptr<QVActionSheet> sheet;
    auto other = QVActioinSheetItem::initWithTitle(
        "举报",
        [&] { log_.push_back(sheet->isDismissing() ? "report:dismissing" : "report:shown"); },
        false);
    sheet = shownSheet({red, other});
    TouchDriver touches(window_);

    // A null target view converts to window coordinates, which the touch driver uses. The panel is
    // 139 high and starts at 528, and the second row starts at 45 in it, so the touch lands at y =
    // 528 + 45 + 22 = 595, the middle of the row.
    const CGPoint onOther = other->convertPointToView(CGPoint{100, 22}, nullptr);
    touches.touchDown(onOther);
    EXPECT_FLOAT_EQ(other->alpha(), 0.6);  // pressed
    touches.touchUp(onOther);
    EXPECT_EQ(other->alpha(), 1.0);
    // The action notes whether the sheet was already dismissing when it ran; had the dismissal
    // begun first, the entry would read "report:dismissing".
    EXPECT_EQ(log_, (std::vector<std::string>{"report:shown"}));  // the action came first
    EXPECT_TRUE(sheet->isDismissing());
    clock_.advanceBy(0.125);
    EXPECT_EQ(sheet->superview(), window_);
    EXPECT_LT(shownAlpha(*sheet->blackMaskView), 0.4);
    // Completes the 0.25 s: only now is the sheet out of the window and its flag cleared, with the
    // panel back below the bottom edge.
    clock_.advanceBy(0.125);
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_FALSE(sheet->isDismissing());
    EXPECT_EQ(sheet->panelView->frame().origin.y, 667);
}

TEST_F(QVActionSheetTest, QuickTapsOnTheMaskStartOneDismissal) {
    auto sheet = shownSheet({row("收藏")});
    TouchDriver touches(window_);
    touches.tap(CGPoint{180, 200});  // on the mask, above the panel
    ASSERT_TRUE(sheet->isDismissing());
    clock_.advanceBy(0.1);
    touches.tap(CGPoint{180, 200});
    sheet->onTapCancel();  // as the mask's pan recognizer would
    // A second dismissal would cut the first short and take the sheet away at once.
    clock_.advanceBy(0.1);
    EXPECT_EQ(sheet->superview(), window_);
    // This makes 0.1 + 0.1 + 0.05 = 0.25 s since the first tap. A dismissal started anew at 0.1 s
    // would have kept the sheet until 0.35 s.
    clock_.advanceBy(0.05);
    EXPECT_EQ(sheet->superview(), nullptr);
    // The row's title would be here if a tap on the mask had reached its action.
    EXPECT_TRUE(log_.empty());
}

TEST_F(QVActionSheetTest, TheMaskListensToPansAndTaps) {
    auto sheet = std::make_shared<QVActionSheet>();
    const auto& mask = *sheet->blackMaskView;
    EXPECT_EQ(mask.frame(), UIScreen::mainScreen()->bounds());
    EXPECT_EQ(mask.alpha(), 0);
    EXPECT_TRUE(mask.isUserInteractionEnabled());
    EXPECT_EQ(mask.gestureRecognizers().size(), 2u);
    // Has to stop the test on a mismatch, as the next lines read both entries by index.
    ASSERT_EQ(sheet->subviews().size(), 2u);
    EXPECT_EQ(sheet->subviews()[0], sheet->blackMaskView);  // the panel lies above
    EXPECT_EQ(sheet->subviews()[1], sheet->panelView);
    TouchDriver touches(window_);
    sheet->showInView(window_);
    clock_.advanceBy(0.25);
    // With no items the panel is 50 high and starts at 617, so the whole drag stays on the mask
    // above it.
    touches.drag(CGPoint{100, 100}, CGPoint{100, 300});
    clock_.advanceBy(0.25);
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(QVActionSheetTest, HideRemovesTheSheetAndThenCallsItsBlock) {
    for (bool withBlock : {false, true}) {
        SCOPED_TRACE(withBlock);
        auto sheet = shownSheet({row("保存图片")});
        std::vector<std::string> calls;
        // Stays empty in the first round. Calling an empty std::function throws, so hide has to
        // cope with having no block.
        std::function<void(bool)> block;
        if (withBlock)
            block = [&](bool finished) {
                // Records the superview at the moment of the call, so "yes:removed" proves that
                // the block ran after the removal, not merely that both happened.
                calls.push_back(std::string(finished ? "yes" : "no") +
                                (sheet->superview() ? ":shown" : ":removed"));
            };
        sheet->hide(block);
        // Unlike a tap on a row or on the mask, hide does not raise the dismissing flag, though
        // its animation takes the same 0.25 s.
        EXPECT_FALSE(sheet->isDismissing());
        clock_.advanceBy(0.2);
        EXPECT_EQ(sheet->superview(), window_);
        clock_.advanceBy(0.05);
        EXPECT_EQ(sheet->superview(), nullptr);
        EXPECT_EQ(calls,
                  withBlock ? std::vector<std::string>{"yes:removed"} : std::vector<std::string>{});
    }
}

TEST_F(QVActionSheetTest, ShowingTwiceAddsNothingMore) {
    auto only = row("取消关注");
    auto sheet = shownSheet({only});
    // Two entries, the row and the cancel row; a second layout would add them again and make the
    // panel taller.
    const size_t entries = sheet->panelView->subviews().size();
    const CGRect panel = sheet->panelView->frame();
    sheet->showInView(window_);
    clock_.advanceBy(0.25);
    EXPECT_EQ(sheet->panelView->subviews().size(), entries);
    EXPECT_EQ(sheet->panelView->frame(), panel);

    TouchDriver touches(window_);
    touches.tap(only->convertPointToView(CGPoint{50, 22}, nullptr));
    // A single entry shows that the second showing did not attach the row's action once more.
    EXPECT_EQ(log_, (std::vector<std::string>{"取消关注"}));
    clock_.advanceBy(0.1);
    EXPECT_EQ(sheet->superview(), window_);  // one dismissal, not cut short by a second
    clock_.advanceBy(0.15);
    EXPECT_EQ(sheet->superview(), nullptr);
}
