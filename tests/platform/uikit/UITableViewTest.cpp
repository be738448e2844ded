// Groups: loading only what is in sight (a thousand rows, the last row asked for when it
// comes, cells given back and reused prepared); heights (estimates corrected as rows show,
// the content on screen kept still, measuring all with no estimate); scrolling to rows;
// headers and footers; updates (inserts, deletes, reloads, counts that do not add up);
// selection by touch; swipe to delete; the table view controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIRefreshControl.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewController.h"
#include "tests/platform/uikit/ListTestSupport.h"

namespace {

// A cell that counts how many were made and how often one was prepared for reuse.
class CountingCell : public UITableViewCell {
public:
    // The signature takes a style and an identifier so that the table can make the cell itself
    // once the class is registered.
    CountingCell(UITableViewCellStyle style, std::string identifier)
        : UITableViewCell(style, std::move(identifier)) {
        ++made;
    }
    // The base class clears its own state first. Setting shownRow to -1 lets a test tell a cell
    // that was filled again from one still carrying its old row.
    void prepareForReuse() override {
        UITableViewCell::prepareForReuse();
        ++prepared;
        shownRow = -1;
    }
    NSInteger shownRow = -1;
    // The counters belong to the class, not to a cell, and so outlive a test. The fixture sets
    // them back to 0 in SetUp.
    static inline int made = 0;
    static inline int prepared = 0;
};

// Rows of a few sections, with heights from a function, writing every call it hears.
class RowsModel : public UITableViewDataSource, public UITableViewDelegate {
public:
    // One entry for each section, holding its row count. A test changes it before it tells the
    // table of an update, because the table compares these counts with the inserts and deletes it
    // was given.
    std::vector<NSInteger> rows{1000};
    std::function<CGFloat(const NSIndexPath&)> height = [](const NSIndexPath&) { return 44.0; };
    // When false, the height question goes to the base delegate's own answer and nothing is
    // logged, as if the delegate gave no heights.
    bool answersHeights = true;
    UITableViewCellEditingStyle editingStyle = UITableViewCellEditingStyleNone;
    // Runs after the cell is filled and before it is returned, so a test can act in the middle of
    // the table's layout, even by reloading it.
    std::function<void(UITableView&, const NSIndexPath&)> onCell;
    std::function<void(UITableView&, const NSIndexPath&)> onCommit;
    // One log for all kinds of calls, to check their order across kinds. The lists below hold the
    // same index paths by kind, for counting.
    std::vector<std::string> calls;
    std::vector<NSIndexPath> heightsAsked, cellsAsked, displayed, ended, selected, deselected;

    // Section first, then row: row 12 of section 0 is written "0,12".
    static std::string at(const NSIndexPath& p) {
        return std::to_string(p.section()) + "," + std::to_string(p.row());
    }

    NSInteger numberOfSectionsInTableView(UITableView&) override {
        return static_cast<NSInteger>(rows.size());
    }
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger section) override {
        return rows[section];
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const NSIndexPath& p) override {
        cellsAsked.push_back(p);
        calls.push_back("cell:" + at(p));
        // The fixture registers CountingCell under "Row", and the next line relies on it: with
        // another class under that name the cast would give null. Using the index path form means
        // a cell is made when none is queued.
        auto cell = std::dynamic_pointer_cast<CountingCell>(
            table.dequeueReusableCellWithIdentifier("Row", p));
        cell->shownRow = p.row();
        if (onCell) onCell(table, p);
        return cell;
    }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& table, const NSIndexPath& p) override {
        if (!answersHeights) return UITableViewDelegate::tableViewHeightForRowAtIndexPath(table, p);
        heightsAsked.push_back(p);
        calls.push_back("height:" + at(p));
        return height(p);
    }
    void tableViewWillDisplayCellForRowAtIndexPath(UITableView&, UITableViewCell&,
                                                   const NSIndexPath& p) override {
        displayed.push_back(p);
        calls.push_back("display:" + at(p));
    }
    void tableViewDidEndDisplayingCellForRowAtIndexPath(UITableView&, UITableViewCell&,
                                                        const NSIndexPath& p) override {
        ended.push_back(p);
        calls.push_back("end:" + at(p));
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& p) override {
        selected.push_back(p);
        calls.push_back("select:" + at(p));
    }
    void tableViewDidDeselectRowAtIndexPath(UITableView&, const NSIndexPath& p) override {
        deselected.push_back(p);
        calls.push_back("deselect:" + at(p));
    }
    UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        UITableView&, const NSIndexPath&) override {
        return editingStyle;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& table,
                                                      UITableViewCellEditingStyle,
                                                      const NSIndexPath& p) override {
        calls.push_back("commit:" + at(p));
        // The model is left as it is unless a test sets onCommit. Removing the row and telling the
        // table are the data source's part of a deletion.
        if (onCommit) onCommit(table, p);
    }
};

class UITableViewTest : public ControlTest {
protected:
    // No layout is done here, so a test can still change rows, heights or insets before the table
    // first reads its model. The cell class is registered before that first pass needs it.
    void SetUp() override {
        ControlTest::SetUp();
        CountingCell::made = CountingCell::prepared = 0;
        table_ = std::make_shared<UITableView>(CGRect::make(0, 0, 320, 480));
        table_->registerClass<CountingCell>("Row");
        table_->setDataSource(model_);
        table_->setDelegate(model_);
        window_->addSubview(table_);
    }
    void TearDown() override {
        table_.reset();
        ControlTest::TearDown();
    }
    // Moving the offset is not enough by itself: rows are taken in and given back in the layout
    // pass, so it is run at once for the checks that follow.
    void scrollTo(CGFloat y) {
        table_->setContentOffset({0, y});
        table_->layoutIfNeeded();
    }
    std::vector<NSInteger> visibleRows() {
        std::vector<NSInteger> out;
        for (const auto& p : table_->indexPathsForVisibleRows()) out.push_back(p.row());
        return out;
    }
    // Both ends are included, so range(0, 10) holds 11 numbers.
    static std::vector<NSInteger> range(NSInteger from, NSInteger to) {
        std::vector<NSInteger> out;
        for (NSInteger i = from; i <= to; ++i) out.push_back(i);
        return out;
    }

    std::shared_ptr<UITableView> table_;
    std::shared_ptr<RowsModel> model_ = std::make_shared<RowsModel>();
};

TEST_F(UITableViewTest, AThousandRowsAskOnlyForTheRowsInSight) {
    table_->layoutIfNeeded();
    // 480 points of 44-point rows: rows 0 to 10.
    EXPECT_EQ(visibleRows(), range(0, 10));
    // All 11 heights are asked before the first cell, which is why the order check below starts 11
    // entries into the log.
    EXPECT_EQ(model_->heightsAsked.size(), 11u);
    EXPECT_EQ(model_->cellsAsked.size(), 11u);
    EXPECT_EQ(CountingCell::made, 11);
    // The other 989 rows are counted at the 44-point estimate. It equals their real height here,
    // so the total is right from the start and does not change while scrolling.
    EXPECT_EQ(table_->contentSize(), CGSize::make(320, 44000));
    // Each row is asked its height, then its cell, then shown.
    EXPECT_EQ(std::vector<std::string>(model_->calls.begin() + 11, model_->calls.begin() + 13),
              (std::vector<std::string>{"cell:0,0", "display:0,0"}));

    // Scrolling through the whole list a screen at a time makes no more cells than a
    // screenful and one, and asks each row once.
    for (CGFloat y = 100; y <= 44000 - 480; y += 100) scrollTo(y);
    // The loop stops at 43500, the last multiple of 100 within the range. This step covers the
    // remaining 20 points to the end at 43520.
    scrollTo(44000 - 480);
    // At most 12 rows can touch 480 points. At offset 40, for example, 4 points of row 0, ten
    // whole rows and 36 points of row 11 are in sight.
    EXPECT_LE(CountingCell::made, 12);
    EXPECT_EQ(model_->heightsAsked.size(), 1000u);
    // A copy is sorted, so the log keeps the order of the calls. Sorting puts equal paths side by
    // side, and unique then returns the end only if no row was asked twice.
    std::vector<NSIndexPath> sorted = model_->heightsAsked;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Every row shown was given back when it went, in order.
    EXPECT_EQ(model_->displayed.size(), model_->ended.size() + table_->visibleCells().size());
    // 43520 / 44 is a little over 989, so row 989 is partly cut off at the top and still counts as
    // visible.
    EXPECT_EQ(visibleRows(), range(989, 999));
}

TEST_F(UITableViewTest, TheLastRowIsAskedForOnlyWhenItScrollsIntoView) {
    // As a list asks for its next page from its load-more row.
    const NSIndexPath last = NSIndexPath::indexPathForRow(999, 0);
    int loads = 0;
    model_->onCell = [&](UITableView&, const NSIndexPath& p) {
        if (p == last) ++loads;
    };
    table_->layoutIfNeeded();
    // Counts again at each call, so the same lambda serves before and after the row comes into
    // sight.
    auto asked = [&] {
        return std::count(model_->cellsAsked.begin(), model_->cellsAsked.end(), last);
    };
    // Steps of 240 are half a screen, so no row is skipped on the way. The last one lands on
    // 43440, where the visible part ends at 43920, short of row 999's top at 43956.
    for (CGFloat y = 0; y <= 44000 - 480 - 44; y += 240) scrollTo(y);
    scrollTo(999 * 44 - 480);  // its top is at the bottom edge: not in sight yet
    EXPECT_EQ(asked(), 0);
    EXPECT_EQ(std::count(model_->heightsAsked.begin(), model_->heightsAsked.end(), last), 0);
    // One point of the row is enough to make it visible, so a row that only touches the edge and
    // one that shows by a point are told apart.
    scrollTo(999 * 44 - 480 + 1);
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(loads, 1);
    scrollTo(999 * 44 - 480 + 20);  // still in sight: not asked again
    EXPECT_EQ(asked(), 1);
}

TEST_F(UITableViewTest, AReusedCellIsPreparedBeforeItIsHandedOut) {
    table_->layoutIfNeeded();
    const auto first = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_NE(first, nullptr);
    // Leaves a trace on the cell that only preparing it for reuse should remove; it is checked
    // again once the cell shows another row.
    first->setHighlighted(true);
    // The visible part becomes 88 to 568. Rows 0 and 1 end at 88 exactly and so are out of sight,
    // and 568 falls within row 12.
    scrollTo(88);  // rows 0 and 1 leave, rows 11 and 12 come
    EXPECT_EQ(CountingCell::made, 11);
    // Only the two cells used again are prepared; the 11 new ones were handed out without it.
    EXPECT_EQ(CountingCell::prepared, 2);
    // The last cell given back is the first handed out again: row 0's cell shows row 12.
    const auto reused = std::dynamic_pointer_cast<CountingCell>(
        table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(12, 0)));
    // Row 1's cell was queued last and so goes to row 11, which leaves row 0's cell for row 12.
    ASSERT_EQ(reused, first);
    EXPECT_EQ(reused->shownRow, 12);  // filled after prepareForReuse cleared it
    EXPECT_FALSE(first->isHighlighted());
    EXPECT_EQ(first->frame(), CGRect::make(0, 12 * 44, 320, 44));
    EXPECT_EQ(first->superview(), table_);
    // Without an index path an identifier that is neither queued nor registered gives none.
    EXPECT_EQ(table_->dequeueReusableCellWithIdentifier("Unknown"), nullptr);
}

TEST_F(UITableViewTest, EstimatedRowsAreMeasuredAsTheyShowAndKeepTheContentStill) {
    // Rows of 100 points counted at the table's 44-point estimate until they show.
    model_->rows = {100};
    // Set before the first layout, so no row has been measured at another height.
    model_->height = [](const NSIndexPath&) { return 100.0; };
    table_->layoutIfNeeded();
    EXPECT_EQ(table_->contentSize().height, 5 * 100 + 95 * 44);  // rows 0 to 4 measured
    // Jump to the last row, at the bottom, as a chat does.
    table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(99, 0),
                                   UITableViewScrollPositionBottom, false);
    // The jump brings rows into sight that were counted at 44 points until now. Measuring them
    // changes the content height, and the last row must still end at the bottom edge afterwards.
    table_->layoutIfNeeded();
    const CGRect lastRow = table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(99, 0));
    EXPECT_EQ(lastRow.maxY(), table_->contentOffset().y + 480);
    EXPECT_EQ(lastRow.height(), 100);
    // Scrolling up measures rows above; what was on screen stays where it was.
    const auto cell = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(96, 0));
    ASSERT_NE(cell, nullptr);
    // The distance from the top of the screen, not the position in the content: the latter may
    // change when rows above are measured.
    const CGFloat onScreen = cell->frame().origin.y - table_->contentOffset().y;
    // Row 95 showed 80 of its 100 points. Moving up by 60 uncovers its other 20 and 40 points of
    // row 94.
    table_->setContentOffset({0, table_->contentOffset().y - 60});
    table_->layoutIfNeeded();
    // The cell moves down by the 60 points scrolled and no more. If a row above grows from 44 to
    // 100, everything below it shifts by 56 in the content, so the offset has to grow by 56 too or
    // the screen would jump.
    EXPECT_EQ(cell->frame().origin.y - table_->contentOffset().y, onScreen + 60);
    for (const auto& c : table_->visibleCells()) EXPECT_EQ(c->frame().height(), 100);
}

TEST_F(UITableViewTest, WithoutEstimatesEveryRowIsMeasuredAtEachReload) {
    model_->rows = {30};
    // An estimate of 0 turns estimating off, so the content height can be known only by asking for
    // all 30 rows, although far fewer fit on the screen.
    table_->setEstimatedRowHeight(0);
    model_->height = [](const NSIndexPath& p) { return 20.0 + p.row(); };
    table_->layoutIfNeeded();
    EXPECT_EQ(model_->heightsAsked.size(), 30u);
    // The heights run from 20 to 49: 600 for the thirty twenties plus 0 + 1 + ... + 29 = 435,
    // which makes 1035.
    EXPECT_EQ(table_->contentSize().height, 30 * 20 + 29 * 30 / 2);
    model_->heightsAsked.clear();
    table_->reloadData();
    // No layout is run between the reload and this check, so the measuring is part of reloadData
    // itself.
    EXPECT_EQ(model_->heightsAsked.size(), 30u);
}

TEST_F(UITableViewTest, RowHeightServesWhenTheDelegateGivesNone) {
    model_->answersHeights = false;
    table_->setRowHeight(60);
    table_->layoutIfNeeded();
    // Only eight rows fit on the screen, yet the total is already 1000 * 60: with a fixed row
    // height the 44-point estimate plays no part.
    EXPECT_EQ(table_->contentSize().height, 60000);
    EXPECT_EQ(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0)),
              CGRect::make(0, 180, 320, 60));
    EXPECT_EQ(table_->indexPathForRowAtPoint({10, 185}), NSIndexPath::indexPathForRow(3, 0));
    // The last row covers 59940 up to, but not including, 60000. A point on the end of the content
    // therefore belongs to no row.
    EXPECT_EQ(table_->indexPathForRowAtPoint({10, 60000}), std::nullopt);
}

TEST_F(UITableViewTest, ScrollsARowToThePositionAskedWithinTheRange) {
    // The insets cover 64 points at the top and 49 at the bottom, leaving 367 clear. The offset
    // may run from -64 to 44000 + 49 - 480 = 43569.
    table_->setContentInset({64, 0, 49, 0});
    struct Case {
        const char* name;
        NSInteger row;
        UITableViewScrollPosition position;
        CGFloat start, offset;
    };
    // The middle case puts the row's centre, 902, halfway down the clear part: 902 - 183.5 - 64 =
    // 654.5. Row 0 would need -225.5 by the same sum and is held at -64; row 999 at the top would
    // need 43892 and is held at 43569. With no position asked, row 5 (220 to 264) already lies
    // between 64 and 431 and stays.
    const Case cases[] = {
        {.name = "top, under the inset",
         .row = 20,
         .position = UITableViewScrollPositionTop,
         .start = 0,
         .offset = 20 * 44 - 64},
        {.name = "bottom, above the inset",
         .row = 20,
         .position = UITableViewScrollPositionBottom,
         .start = 0,
         .offset = 21 * 44 - 480 + 49},
        {.name = "middle of the part not under insets",
         .row = 20,
         .position = UITableViewScrollPositionMiddle,
         .start = 0,
         .offset = 20 * 44 + 22 - (480 - 64 - 49) / 2.0 - 64},
        {.name = "first row to the middle stops at the start",
         .row = 0,
         .position = UITableViewScrollPositionMiddle,
         .start = 500,
         .offset = -64},
        {.name = "last row to the top stops at the end",
         .row = 999,
         .position = UITableViewScrollPositionTop,
         .start = 0,
         .offset = 44000 + 49 - 480},
        {.name = "none: a row in sight stays",
         .row = 5,
         .position = UITableViewScrollPositionNone,
         .start = 0,
         .offset = 0},
        {.name = "none: a row below comes up to the bottom",
         .row = 30,
         .position = UITableViewScrollPositionNone,
         .start = 0,
         .offset = 31 * 44 - 480 + 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own starting offset, so none depends on where the one before it
        // ended.
        table_->setContentOffset({0, c.start});
        table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(c.row, 0), c.position, false);
        EXPECT_EQ(table_->contentOffset().y, c.offset);
    }
    auto log = std::make_shared<ScrollLog>();
    // The cast selects the scroll view's setDelegate instead of the table's, so the log is
    // attached as a plain scroll delegate.
    static_cast<UIScrollView&>(*table_).setDelegate(log);  // the scroll calls only
    table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(100, 0),
                                   UITableViewScrollPositionTop, true);
    // The test clock moves only when told to. Half a second is enough for the animated scroll to
    // finish and report its end.
    clock_.advanceBy(0.5);
    EXPECT_EQ(table_->contentOffset().y, 100 * 44 - 64);
    // Checking the last entry shows that the end was reported and that no other scroll call
    // followed it.
    EXPECT_EQ(log->calls.back(), "endAnimation");
}

TEST_F(UITableViewTest, SectionHeadersStayAtTheTopWhileTheirSectionScrolls) {
    // Adds titles to the shared model and gives no header height, so the table's own 22 points
    // apply.
    class Headers : public RowsModel {
    public:
        std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&,
                                                                    NSInteger s) override {
            return "Section " + std::to_string(s);
        }
    };
    auto model = std::make_shared<Headers>();
    model->rows = {10, 10};
    table_->setDataSource(model);
    table_->setDelegate(model);
    table_->setContentInset({64, 0, 0, 0});
    // At -64 the start of the content sits just below the top inset, the resting place of a list
    // under a bar.
    table_->setContentOffset({0, -64});
    table_->layoutIfNeeded();
    // Section 0: header at 0, rows at 22...462; section 1's header at 462.
    EXPECT_EQ(table_->rectForHeaderInSection(1), CGRect::make(0, 462, 320, 22));
    auto header0 = table_->headerViewForSection(0);
    ASSERT_NE(header0, nullptr);
    EXPECT_EQ(header0->frame().origin.y, 0);
    scrollTo(100);  // the visible part starts at 164, under the inset
    // The header's place in the section is 0, but it is held at the top of the clear part: 100 +
    // 64 = 164.
    EXPECT_EQ(header0->frame().origin.y, 164);
    scrollTo(390);  // the visible part starts at 454: section 1's header pushes it up
    // Held at 454 the header would reach down to 476 and overlap the next one at 462. It is moved
    // up to 440 instead, so only its last 8 points remain below the inset.
    EXPECT_EQ(table_->headerViewForSection(0)->frame().maxY(), 462);
    // The next header is still 8 points below the clear part's top, so it keeps its own place and
    // is not held yet.
    EXPECT_EQ(table_->headerViewForSection(1)->frame().origin.y, 462);
    // Headers lie above the rows.
    const auto& subs = table_->subviews();
    // Subviews are drawn in order, so a later place in the list means lying on top. Without this,
    // rows would be drawn over a held header.
    const auto headerAt = std::find(subs.begin(), subs.end(), table_->headerViewForSection(1));
    const auto cellAt = std::find(subs.begin(), subs.end(), table_->visibleCells().front());
    EXPECT_LT(cellAt, headerAt);
}

TEST_F(UITableViewTest, AHeaderViewOfTheDelegateHasTheHeightItGives) {
    class Info : public RowsModel {
    public:
        // The same view is returned for whichever section is asked, which works here because the
        // model has a single section.
        std::shared_ptr<UIView> info = std::make_shared<UIView>();
        int asked = 0;
        CGFloat tableViewHeightForHeaderInSection(UITableView&, NSInteger) override { return 40; }
        std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, NSInteger) override {
            ++asked;
            return info;
        }
    };
    auto model = std::make_shared<Info>();
    model->rows = {3};
    table_->setDataSource(model);
    table_->setDelegate(model);
    table_->layoutIfNeeded();
    // The view was made without a frame. The table gives it its own width and the 40 points from
    // the delegate.
    EXPECT_EQ(model->info->frame(), CGRect::make(0, 0, 320, 40));
    EXPECT_EQ(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).origin.y, 40);
    EXPECT_EQ(table_->contentSize().height, 40 + 3 * 44);
    scrollTo(10);
    EXPECT_EQ(model->asked, 1);  // asked when it came into sight, kept while in sight
}

TEST_F(UITableViewTest, InsertsAndDeletesMoveTheRowsAndKeepTheirMeasurements) {
    model_->rows = {20};
    model_->height = [](const NSIndexPath& p) { return 40.0 + p.row(); };
    table_->layoutIfNeeded();
    // Row 3 was measured at 43 points. The test follows this one cell through both updates to see
    // that it moves and is not replaced.
    const auto row3 = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0));
    model_->heightsAsked.clear();
    model_->cellsAsked.clear();

    // The model changes first: the table compares the data source's new count with its old one
    // plus the insert, 20 + 1.
    model_->rows = {21};
    table_->insertRowsAtIndexPaths({NSIndexPath::indexPathForRow(1, 0)},
                                   UITableViewRowAnimationFade);
    // The new row is asked for; row 3 is now row 4 and keeps its cell and its height.
    EXPECT_EQ(model_->cellsAsked, (std::vector<NSIndexPath>{NSIndexPath::indexPathForRow(1, 0)}));
    EXPECT_EQ(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(4, 0)), row3);
    // The height function would now give 44 for row 4. Getting 43 shows that the measurement moved
    // along with the row and was not asked again.
    EXPECT_EQ(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(4, 0)).height(), 43);
    clock_.advanceBy(UITableView::kRowAnimationDuration);

    model_->rows = {19};
    // Grouping lets the counts be compared once, 21 - 2 = 19. On its own the first delete would
    // expect 20 rows and find 19 in the model.
    table_->beginUpdates();
    table_->deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(0, 0)},
                                   UITableViewRowAnimationLeft);
    table_->deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(2, 0)},
                                   UITableViewRowAnimationLeft);
    table_->endUpdates();
    // One deleted row was row 0 and the other lay between it and this cell, so the cell moves from
    // row 4 to row 2.
    EXPECT_EQ(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)), row3);
    // Each row starts where the one before ends, so the deleted rows leave no gap in the layout.
    EXPECT_EQ(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)).origin.y,
              table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)).maxY());
    clock_.advanceBy(UITableView::kRowAnimationDuration);
    EXPECT_EQ(table_->numberOfRowsInSection(0), 19);
    // The cell's frame is compared only after the animation, since until then the cell may still
    // be on its way to the row's rectangle.
    EXPECT_EQ(row3->frame().origin.y,
              table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)).origin.y);
}

TEST_F(UITableViewTest, ReloadingRowsAndSectionsAsksForNewCells) {
    // Ten rows of 44 points take 440, so all of them are in sight and would be asked again if a
    // reload reached too far.
    model_->rows = {5, 5};
    table_->layoutIfNeeded();
    const auto old = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(4, 0));
    model_->cellsAsked.clear();
    table_->reloadRowsAtIndexPaths({NSIndexPath::indexPathForRow(4, 0)},
                                   UITableViewRowAnimationFade);
    EXPECT_EQ(model_->cellsAsked, (std::vector<NSIndexPath>{NSIndexPath::indexPathForRow(4, 0)}));
    // The old cell is still fading out on screen and so cannot be handed out for its own
    // replacement.
    EXPECT_NE(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(4, 0)), old);
    EXPECT_EQ(old->superview(), table_);  // fading out
    clock_.advanceBy(UITableView::kRowAnimationDuration);
    EXPECT_EQ(old->superview(), nullptr);  // back in the queue
    model_->cellsAsked.clear();
    // The section drops from five rows to two. A reloaded section may change its count, unlike one
    // that is merely kept.
    model_->rows = {5, 2};
    table_->reloadSections({1}, UITableViewRowAnimationNone);
    // Two requests, both for the new section 1: the five rows of section 0 are not asked again.
    EXPECT_EQ(model_->cellsAsked.size(), 2u);
    EXPECT_EQ(table_->numberOfRowsInSection(1), 2);
}

TEST_F(UITableViewTest, RowsLeavingInAnAnimationGoWithTheTable) {
    // The screen closes while a deleted row (and a swiped row's delete button) still
    // animate: nothing of the table outlives it.
    model_->rows = {10};
    model_->editingStyle = UITableViewCellEditingStyleDelete;
    table_->layoutIfNeeded();
    // Weak pointers watch the cells without keeping them alive, so expiry shows that nobody else
    // holds them.
    std::weak_ptr<UITableViewCell> leaving =
        table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    std::weak_ptr<UITableViewCell> swiped =
        table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
    std::weak_ptr<UIView> button;
    {
        TouchDriver finger;
        // 110 points down lies within row 2, which covers 88 to 132. The finger then goes from x
        // 280 to 130 in five steps, far enough sideways to open the delete button.
        finger.touchDown({280, 110});
        for (int i = 1; i <= 5; ++i) {
            TouchDriver::wait(0.02);
            finger.touchMove({280.0 - 30 * i, 110});
        }
        finger.touchUp();
        // Each lock() gives a strong pointer that ends with its statement. Storing it in a
        // variable of the test would keep the cell alive and defeat the checks at the end.
        ASSERT_TRUE(swiped.lock()->showingDeleteConfirmation());
        button = swiped.lock()->deleteConfirmationButton();
    }
    model_->rows = {9};
    table_->deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(0, 0)},
                                   UITableViewRowAnimationFade);
    ASSERT_FALSE(leaving.expired());  // still fading in the table
    // The window's hold on the table goes first and the fixture's next. The clock is not moved in
    // between, so the animations are still under way when the table is destroyed.
    table_->removeFromSuperview();
    table_.reset();
    EXPECT_TRUE(leaving.expired());
    EXPECT_TRUE(swiped.expired());
    EXPECT_TRUE(button.expired());
}

TEST_F(UITableViewTest, UpdatesWhoseCountsDoNotAddUpFailLoudly) {
    // In this style googletest runs the test program anew for the child process instead of only
    // forking, which suits a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    model_->rows = {20};
    table_->layoutIfNeeded();
    struct Case {
        const char* name;
        std::function<void(UITableView&, RowsModel&)> update;
        const char* message;
    };
    // The insert promises 21 rows while the model still has 20. The delete has a matching count of
    // 19, but rows run from 0 to 19, so the path itself is refused. Deleting the one section
    // leaves 0, while the model reports 2. The messages are regular expressions, hence the escaped
    // braces.
    const Case cases[] = {
        {.name = "insert without a new row",
         .update =
             [](UITableView& t, RowsModel&) {
                 t.insertRowsAtIndexPaths({NSIndexPath::indexPathForRow(0, 0)},
                                          UITableViewRowAnimationNone);
             },
         .message = "invalid number of rows in section 0"},
        {.name = "delete of a row that is not there",
         .update =
             [](UITableView& t, RowsModel& m) {
                 m.rows = {19};
                 t.deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(20, 0)},
                                          UITableViewRowAnimationNone);
             },
         .message = "attempt to delete row \\{0, 20\\}"},
        {.name = "section count",
         .update =
             [](UITableView& t, RowsModel& m) {
                 m.rows = {20, 1};
                 t.deleteSections({0}, UITableViewRowAnimationNone);
             },
         .message = "invalid number of sections"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In a debug build the update runs in a child process that is expected to die, so this
        // process's table and model stay unchanged. With NDEBUG it runs right here, and the cases
        // then act on the same table one after another.
        EXPECT_DEBUG_DEATH(c.update(*table_, *model_), c.message);
    }
    // A release build logs and shows the data source's rows as they are.
    EXPECT_EQ(table_->numberOfRowsInSection(0), 20);
}

TEST_F(UITableViewTest, AskingForAnUnregisteredCellWithAnIndexPathFailsLoudly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A data source that passes an index path counts on getting a cell, so an unknown identifier
    // stops the program here, while the form without a path returns null.
    EXPECT_DEBUG_DEATH(
        table_->dequeueReusableCellWithIdentifier("Nothing", NSIndexPath::indexPathForRow(0, 0)),
        "unable to dequeue a cell with identifier \"Nothing\"");
}

TEST_F(UITableViewTest, ADataSourceMayReloadWhileItIsAskedForACell) {
    // The load-more row asks for the next page, which came at once and reloads the table.
    model_->rows = {5};
    // Row 4 is asked for again after the reload. Without this flag the data source would reload on
    // each request and never come to an end.
    bool loaded = false;
    model_->onCell = [&](UITableView& table, const NSIndexPath& p) {
        if (p.row() == 4 && !loaded) {
            loaded = true;
            model_->rows = {8};
            // This runs while the outer layout pass is still waiting for row 4's cell. Once it
            // returns, that pass has to notice that its five rows are out of date.
            table.reloadData();
        }
    };
    table_->layoutIfNeeded();
    // Eight rows of 44 points take 352 and all fit, so the whole new page must be there after a
    // single layoutIfNeeded.
    EXPECT_EQ(visibleRows(), range(0, 7));
    for (const auto& cell : table_->visibleCells()) EXPECT_EQ(cell->superview(), table_);
    // No cell of the abandoned pass is left behind on screen.
    const auto cellsShown = std::count_if(
        table_->subviews().begin(), table_->subviews().end(),
        [](const auto& v) { return dynamic_cast<UITableViewCell*>(v.get()) != nullptr; });
    // Counts the cells among the subviews and not in visibleCells, which would miss a cell that
    // the table has lost track of but still shows.
    EXPECT_EQ(cellsShown, 8);
}

TEST_F(UITableViewTest, ATapSelectsTheRowAndADragDoesNot) {
    model_->rows = {30};
    table_->layoutIfNeeded();
    TouchDriver finger;
    finger.touchDown({100, 50});  // row 1
    // Highlighting comes with the touch and selection only with its release, so a finger that goes
    // on to scroll has nothing to undo in the selection.
    EXPECT_TRUE(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->isHighlighted());
    finger.touchUp();
    EXPECT_EQ(model_->selected, (std::vector<NSIndexPath>{NSIndexPath::indexPathForRow(1, 0)}));
    EXPECT_EQ(table_->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(1, 0));
    EXPECT_TRUE(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->isSelected());

    finger.tap({100, 100});  // row 2: the first is deselected first
    // The last two entries show the order: the old row is let go before the new one is reported,
    // so the delegate does not hear of two selected rows at once.
    EXPECT_EQ(std::vector<std::string>(model_->calls.end() - 2, model_->calls.end()),
              (std::vector<std::string>{"deselect:0,1", "select:0,2"}));
    EXPECT_FALSE(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->isSelected());

    // The finger moves up 200 points, so the touch turns into a scroll. Row 6, where it went down,
    // must lose its highlight and not be selected.
    dragFinger({100, 300}, {100, 100}, 0.2);
    EXPECT_EQ(model_->selected.size(), 2u);
    for (const auto& cell : table_->visibleCells()) EXPECT_FALSE(cell->isHighlighted());

    table_->setAllowsSelection(false);
    // Gives the thrown table time to come to rest. A tap on a list still in motion would stop it,
    // and that would hide whether the tap could have selected a row.
    clock_.advanceBy(5);
    finger.tap({100, 200});
    EXPECT_EQ(model_->selected.size(), 2u);
    // Row 2 was selected before the drag, so this also shows that its selection did not survive
    // selection being turned off.
    EXPECT_EQ(table_->indexPathForSelectedRow(), std::nullopt);
    // reloadData clears the selection.
    table_->setAllowsSelection(true);
    table_->selectRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0), false,
                                 UITableViewScrollPositionNone);
    table_->reloadData();
    EXPECT_EQ(table_->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(UITableViewTest, ASwipeShowsTheDeleteButtonOnlyForRowsThatOfferIt) {
    model_->rows = {10};
    // The order a data source has to keep: first take the row out of the model, then tell the
    // table, whose count check would otherwise fail.
    model_->onCommit = [&](UITableView& table, const NSIndexPath& p) {
        model_->rows = {model_->rows[0] - 1};
        table.deleteRowsAtIndexPaths({p}, UITableViewRowAnimationFade);
    };
    table_->layoutIfNeeded();
    // A sideways stroke of 150 points in a tenth of a second at a fixed height, made with a new
    // finger each time.
    auto swipe = [](CGFloat y) {
        TouchDriver finger;
        finger.touchDown({280, y});
        for (int i = 1; i <= 5; ++i) {
            TouchDriver::wait(0.02);
            finger.touchMove({280.0 - 30 * i, y});
        }
        finger.touchUp();
    };
    swipe(66);  // row 1; the default editing style is None
    auto cell = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    // With no editing style the stroke ended as a selection of row 1. It is cleared in the table
    // and in the log, so the later checks for an empty list speak only of the swipes that follow.
    table_->deselectRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0), false);
    model_->selected.clear();  // a sideways drag that stays on the row is a tap

    model_->editingStyle = UITableViewCellEditingStyleDelete;
    swipe(66);
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    // The button slides in over this time, so the content's final place can be read only after it
    // has passed.
    clock_.advanceBy(UITableViewCell::kDeleteButtonDuration);
    EXPECT_EQ(cell->contentView()->frame().origin.x, -UITableViewCell::kDeleteButtonWidth);
    EXPECT_TRUE(model_->selected.empty());

    // A touch elsewhere hides it and selects nothing.
    TouchDriver finger;
    finger.tap({100, 200});
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    EXPECT_TRUE(model_->selected.empty());
    // Lets the first button finish closing, so the next swipe starts from a cell at rest.
    clock_.advanceBy(1);

    // Tapping the button commits the deletion.
    swipe(66);
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    clock_.advanceBy(UITableViewCell::kDeleteButtonDuration);
    // The button's bounds are turned into window coordinates, as the finger works in those. The
    // tap then lands on it wherever the open cell has put it.
    const CGRect button = cell->deleteConfirmationButton()->convertRectToView(
        cell->deleteConfirmationButton()->bounds(), nullptr);
    finger.tap({button.midX(), button.midY()});
    // One tap gives one commit. The handler then removes the row, and the tap is not passed on to
    // the row as a selection.
    EXPECT_EQ(std::count(model_->calls.begin(), model_->calls.end(), "commit:0,1"), 1);
    EXPECT_EQ(table_->numberOfRowsInSection(0), 9);
    EXPECT_TRUE(model_->selected.empty());
}

TEST_F(UITableViewTest, CellsComeFromRegisteredLayoutFiles) {
    // Registers a function in place of a layout file. The list it returns holds the views at the
    // top level, here the cell that the table hands out.
    UINib::registerLayout("NoteCell", [](UINibBuilder& b, UIResponder*) {
        auto cell = b.make<UITableViewCell>(CGRect::make(0, 0, 320, 44));
        auto label = b.make<UILabel>();
        label->setTag(7);
        cell->contentView()->addSubview(label);
        return std::vector<std::shared_ptr<UIView>>{cell};
    });
    // The layout's name comes first and the reuse identifier second; they differ here so that
    // mixing them up would show.
    table_->registerNib("NoteCell", "Note");
    auto cell =
        table_->dequeueReusableCellWithIdentifier("Note", NSIndexPath::indexPathForRow(0, 0));
    ASSERT_NE(cell, nullptr);
    // The builder sets no identifier, so the table must have given it. Without one the cell could
    // not be found again in the queue.
    EXPECT_EQ(cell->reuseIdentifier(), "Note");
    EXPECT_NE(cell->contentView()->viewWithTag(7), nullptr);
}

TEST_F(UITableViewTest, SeparatorsAndTheBackgroundViewFollowTheTable) {
    model_->rows = {5};
    auto background = std::make_shared<UIView>();
    table_->setBackgroundView(background);
    table_->layoutIfNeeded();
    auto cell = table_->visibleCells().front();
    // Separators are recognised by shape, as visible direct subviews at most one point high other
    // than the content view, so the test does not depend on their class.
    auto hasVisibleSeparator = [&] {
        for (const auto& sub : cell->subviews()) {
            if (sub != cell->contentView() && !sub->isHidden() && sub->frame().height() <= 1)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(hasVisibleSeparator());
    // No layout or reload follows, so the change has to reach cells that are already on screen.
    table_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    EXPECT_FALSE(hasVisibleSeparator());
    // Pulls the list 50 points past its start, where the space above the first row shows the
    // background.
    scrollTo(-50);
    // The table's bounds start at its offset, here (0, -50, 320, 480). Following them keeps the
    // background still while the rows move.
    EXPECT_EQ(background->frame(), table_->bounds());
    // The first subview is drawn first and so lies behind the cells.
    EXPECT_EQ(table_->subviews().front(), background);
}

TEST_F(UITableViewTest, TheControllerServesItsTableAndClearsTheSelectionWhenItAppears) {
    // Gives rows and cells but no section count, so the controller's default applies, and three
    // visible cells show that it is one section.
    class Screen : public UITableViewController {
    public:
        NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return 3; }
        std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
            UITableView&, const NSIndexPath&) override {
            return std::make_shared<UITableViewCell>();
        }
    };
    auto screen = std::make_shared<Screen>();
    auto table = screen->tableView();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(screen->view(), table);
    // The controller is compared through its interface types, since with several base classes each
    // interface part can have an address of its own.
    EXPECT_EQ(table->dataSource(), static_cast<UITableViewDataSource*>(screen.get()));
    EXPECT_EQ(table->delegate(), static_cast<UITableViewDelegate*>(screen.get()));
    // The table gets its place in the window this way; the layout on the next line then has room
    // to show all three rows.
    window_->setRootViewController(screen);
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleCells().size(), 3u);
    table->selectRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0), false,
                                UITableViewScrollPositionNone);
    // Called directly, so the selection is cleared by this method itself and not by some step of
    // showing the screen.
    screen->viewWillAppear(false);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    auto control = std::make_shared<UIRefreshControl>();
    screen->setRefreshControl(control);
    // Giving the control to the controller puts it into the table, which also reports it as its
    // own on the next line.
    EXPECT_EQ(control->superview(), table);
    EXPECT_EQ(table->refreshControl(), control.get());
}

}  // namespace
