// The table's section index: titles read on reload, the column at the right edge over the
// rows (which narrow), taps and a moving finger scrolling their sections to the top
// within the content's range, and no index without titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/UIColor.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "tests/platform/uikit/ControlTestSupport.h"

namespace {

// Sections of 10 rows each, titled by letter, with an index that may name other sections.
class LetterSections : public UITableViewDataSource, public UITableViewDelegate {
public:
    // Each string names one section, so the vector's length is the section count. It stands before
    // index because members are set up in declaration order and index copies it.
    std::vector<std::string> letters{"A", "B", "C", "D", "E"};
    // What the table is told when it asks for index titles. A test can swap in nullopt or an empty
    // list, but the table sees that only when it reads the titles again.
    std::optional<std::vector<std::string>> index = letters;
    // Title position to section; empty: the position itself.
    std::vector<NSInteger> sectionForTitle;
    // Titles in the order the table asked for their sections, so a test can check both which title
    // was touched and how often it was looked up.
    std::vector<std::string> asked;

    NSInteger numberOfSectionsInTableView(UITableView&) override {
        return static_cast<NSInteger>(letters.size());
    }
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return 10; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const NSIndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Letter");
        // Nothing is registered for "Letter", so the queue may give none and the cell is made
        // here. The Value1 style sets its detail label at the right edge, which is where the index
        // column would cover it.
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleValue1, "Letter");
        cell->textLabel()->setText(letters[p.section()] + std::to_string(p.row()));
        cell->detailTextLabel()->setText("0086");
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&,
                                                                NSInteger s) override {
        return letters[s];
    }
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(UITableView&) override {
        return index;
    }
    NSInteger tableViewSectionForSectionIndexTitle(UITableView&, const std::string& title,
                                                   NSInteger i) override {
        asked.push_back(title);
        // When the map is filled it needs an entry for every title position, since i is used on it
        // without a check.
        return sectionForTitle.empty() ? i : sectionForTitle[i];
    }
};

class UITableViewSectionIndexTest : public ControlTest {
protected:
    // The base class comes first because window_ is used below. The model is attached before the
    // layout, so the column and the first rows already exist when a test starts.
    void SetUp() override {
        ControlTest::SetUp();
        table_ = std::make_shared<UITableView>(CGRect::make(0, 0, 320, 480));
        table_->setDataSource(model_);
        table_->setDelegate(model_);
        window_->addSubview(table_);
        table_->layoutIfNeeded();
    }
    void TearDown() override {
        table_.reset();
        ControlTest::TearDown();
    }
    // The window point of the index title at position i.
    CGPoint titlePoint(size_t i) {
        table_->layoutIfNeeded();  // the column follows a scroll at the next layout
        auto index = table_->sectionIndexView();
        const CGRect f = index->frame();
        // Each title takes 14 points and the block is centred in the column. Five titles take 70
        // of 480 points, so the block starts at 205 and the middle of title 1 lies at 205 + 14 + 7
        // = 226.
        const CGFloat rows = 14 * table_->sectionIndexTitles().size();
        const CGFloat top = std::round((f.size.height - rows) / 2);
        return table_->convertPointToView({f.midX(), f.minY() + top + 14 * i + 7}, nullptr);
    }

    std::shared_ptr<LetterSections> model_ = std::make_shared<LetterSections>();
    std::shared_ptr<UITableView> table_;
};

}  // namespace

TEST_F(UITableViewSectionIndexTest, TheColumnStandsAtTheRightEdgeAndRowsNarrowByIt) {
    auto index = table_->sectionIndexView();
    ASSERT_TRUE(index);
    EXPECT_EQ(table_->sectionIndexTitles(), model_->letters);
    EXPECT_EQ(index->frame().maxX(), 320);
    EXPECT_GE(index->frame().width(), 15);
    EXPECT_EQ(index->frame().height(), 480);
    auto cell = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    cell->layoutIfNeeded();
    // The cell itself keeps the full 320 points. What narrows is its content, so the check that
    // matters is the right edge of the detail label on the next line.
    EXPECT_EQ(cell->frame().width(), 320);
    EXPECT_LE(cell->detailTextLabel()->frame().maxX(), 320 - index->frame().width());

    // It stays in the visible part as the table scrolls.
    table_->setContentOffset({0, 300});
    table_->layoutIfNeeded();
    // Frames are in content coordinates, so a top of 300 at offset 300 means the column has not
    // moved on screen.
    EXPECT_EQ(index->frame().minY(), 300);

    // The titles are drawn: the column holds ink of the index colour.
    table_->setSectionIndexColor(UIColor::redColor());
    // Back at offset 0 the column's frame, in the table's coordinates, matches window points, so
    // it can be used directly to look up pixels in the window's image.
    table_->setContentOffset({0, 0});
    table_->layoutIfNeeded();
    auto image = window_->renderImage();
    const CGRect f = index->frame();
    int red = 0;
    for (CGFloat y = 0; y < 480; y += 0.5)
        for (CGFloat x = f.minX(); x < f.maxX(); x += 0.5) {
            const uint32_t p = pixelAt(*image, x, y);
            // Red sits in bits 16 to 23 and green in bits 8 to 15. A white pixel has full red too,
            // so the green test is what keeps the background out of the count.
            if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 100) ++red;
        }
    EXPECT_GT(red, 20);
}

TEST_F(UITableViewSectionIndexTest, ATouchedTitleScrollsItsSectionToTheTopWithinRange) {
    TouchDriver touches(window_);
    // One section is 22 + 440 = 462 points high, so section n starts at n * 462.
    const CGFloat section = 22 + 10 * 44;  // header and rows
    struct Case {
        const char* name;
        size_t title;
        CGFloat offset;
    };
    // The last section starts at 4 * 462 = 1848, but the content is 2310 high and the offset can
    // go no further than 2310 - 480 = 1830.
    const Case cases[] = {
        {.name = "second section", .title = 1, .offset = section},
        {.name = "first section", .title = 0, .offset = 0},
        {.name = "last section stops at the end", .title = 4, .offset = 5 * section - 480},
    };
    // The cases share one table and run in order: the first leaves it at 462, so the second really
    // has to scroll back to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        touches.tap(titlePoint(c.title));
        EXPECT_EQ(table_->contentOffset().y, c.offset);
    }
    // Three taps give exactly three lookups, so a tap asks once although it has both a touch down
    // and a touch up.
    EXPECT_EQ(model_->asked, (std::vector<std::string>{"B", "A", "E"}));
}

TEST_F(UITableViewSectionIndexTest, AFingerMovingOverTheTitlesFollowsThemWithoutScrollingTheTable) {
    // Titles B and C are swapped: position 1 leads to section 2 and position 2 to section 1. A
    // table that scrolled by title position would fail both offset checks.
    model_->sectionForTitle = {0, 2, 1, 3, 4};  // the data source may map titles freely
    TouchDriver touches(window_);
    touches.touchDown(titlePoint(0));
    touches.touchMove(titlePoint(1));
    EXPECT_EQ(table_->contentOffset().y, 2 * (22 + 10 * 44));
    // The table has scrolled by now, so titlePoint lays it out again before working out where the
    // third title is in the window.
    touches.touchMove(titlePoint(2));
    touches.touchUp(titlePoint(2));
    EXPECT_EQ(table_->contentOffset().y, 22 + 10 * 44);
    // The finger moved down the column while the content jumped by whole sections. The scroll
    // view's own drag must not have started as well, or the two would compete for the offset.
    EXPECT_FALSE(table_->isDragging());
    // Lifting the finger on the title it already rests on asks nothing more, hence three entries
    // for four touch events.
    EXPECT_EQ(model_->asked, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(UITableViewSectionIndexTest, NoTitlesShowNoColumnAndRowsTakeTheWholeWidth) {
    // Both ways of having no index are tried: no list at all, and a list without entries.
    for (auto titles : {std::optional<std::vector<std::string>>{},
                        std::optional<std::vector<std::string>>{std::vector<std::string>{}}}) {
        model_->index = titles;
        // The titles are read on reload, so changing the model alone would leave the old column
        // standing.
        table_->reloadData();
        table_->layoutIfNeeded();
        EXPECT_FALSE(table_->sectionIndexView());
        auto cell = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
        cell->layoutIfNeeded();
        // The content view is measured rather than the cell, whose frame is 320 wide with or
        // without an index.
        EXPECT_EQ(cell->contentView()->frame().width(), 320);
    }
}
