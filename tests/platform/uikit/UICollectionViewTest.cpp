// Groups: loading only what is in sight (a long grid, the last item asked for when it comes,
// cells given back and reused prepared); a custom layout (transforms by distance from the
// centre replacing the cell's own, snapping where a drag comes to rest); reloads (items,
// sections, counts that do not add up, a reload from inside cellForItem); supplementary
// views; scrolling to items; selection by touch and from code, selected backgrounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "tests/platform/uikit/ListTestSupport.h"

namespace {

// A cell that counts how many were made and prepared, and turns itself a quarter turn as
// the card cells do (the collection view replaces that with the layout's transform).
class TileCell : public UICollectionViewCell {
public:
    explicit TileCell(const CGRect& frame) : UICollectionViewCell(frame) {
        ++made;
        setTransform(CGAffineTransform::makeRotation(M_PI / 2));
    }
    // Clears the item number, so a reused cell reads -1 until the data source fills it again. A
    // test can thereby see that the preparing came before the filling.
    void prepareForReuse() override {
        UICollectionViewCell::prepareForReuse();
        ++prepared;
        shownItem = -1;
    }
    NSInteger shownItem = -1;
    // Shared by all cells in the process and so by all tests; the fixture sets the counters to
    // zero before each test.
    static inline int made = 0;
    static inline int prepared = 0;
};

class HeaderView : public UICollectionReusableView {
public:
    explicit HeaderView(const CGRect& frame) : UICollectionReusableView(frame) { ++made; }
    static inline int made = 0;
};

// Items in sections, with sizes from a function, writing what it is asked and told.
class GridModel : public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
public:
    // One entry per section, by default a single section of a thousand items, far more than fit on
    // the screen.
    std::vector<NSInteger> items{1000};
    // By default gives no answer, so the item size of the layout applies. A test may put another
    // function here but must not leave it empty, as it is called unchecked.
    std::function<std::optional<CGSize>(const NSIndexPath&)> size = [](const NSIndexPath&) {
        return std::optional<CGSize>();
    };
    bool headers = false;
    // Runs inside cellForItem once the cell is filled but not yet returned, which lets a test act
    // on the view in the middle of a layout pass.
    std::function<void(UICollectionView&, const NSIndexPath&)> onCell;
    // Keeps the calls of different kinds in one sequence, for checks of order; the vectors below
    // keep the paths of each kind apart, for counts.
    std::vector<std::string> calls;
    std::vector<NSIndexPath> cellsAsked, displayed, ended, selected, deselected;

    static std::string at(const NSIndexPath& p) {
        return std::to_string(p.section()) + "," + std::to_string(p.item());
    }

    NSInteger numberOfSectionsInCollectionView(UICollectionView&) override {
        return static_cast<NSInteger>(items.size());
    }
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger section) override {
        return items[section];
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& cv, const NSIndexPath& p) override {
        cellsAsked.push_back(p);
        calls.push_back("cell:" + at(p));
        // The result is used without a null check, so "Tile" has to be registered with TileCell,
        // as make() does.
        auto cell = std::dynamic_pointer_cast<TileCell>(
            cv.dequeueReusableCellWithReuseIdentifier("Tile", p));
        // Has to follow the dequeue, because prepareForReuse sets the number back to -1 on a
        // reused cell.
        cell->shownItem = p.item();
        if (onCell) onCell(cv, p);
        return cell;
    }
    std::shared_ptr<UICollectionReusableView>
    collectionViewViewForSupplementaryElementOfKindAtIndexPath(UICollectionView& cv,
                                                               const std::string& kind,
                                                               const NSIndexPath& p) override {
        calls.push_back(kind == UICollectionElementKindSectionHeader ? "header:" + at(p)
                                                                     : "footer:" + at(p));
        // make() registers "Header" for the header kind only, so a test that wants footers must
        // register a view for them first.
        return cv.dequeueReusableSupplementaryViewOfKind(kind, "Header", p);
    }
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView&, UICollectionViewLayout&, const NSIndexPath& p) override {
        return size(p);
    }
    std::optional<CGSize> collectionViewLayoutReferenceSizeForHeaderInSection(
        UICollectionView& cv, UICollectionViewLayout&, NSInteger) override {
        // With headers off there is no answer at all; with them on, each section gets a header 30
        // points high.
        return headers ? std::optional<CGSize>(CGSize{cv.bounds().width(), 30}) : std::nullopt;
    }
    void collectionViewWillDisplayCellForItemAtIndexPath(UICollectionView&, UICollectionViewCell&,
                                                         const NSIndexPath& p) override {
        displayed.push_back(p);
        calls.push_back("display:" + at(p));
    }
    void collectionViewDidEndDisplayingCellForItemAtIndexPath(UICollectionView&,
                                                              UICollectionViewCell&,
                                                              const NSIndexPath& p) override {
        ended.push_back(p);
        calls.push_back("end:" + at(p));
    }
    void collectionViewDidSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& p) override {
        selected.push_back(p);
        calls.push_back("select:" + at(p));
    }
    void collectionViewDidDeselectItemAtIndexPath(UICollectionView&,
                                                  const NSIndexPath& p) override {
        deselected.push_back(p);
        calls.push_back("deselect:" + at(p));
    }
};

// A row of cards that shrink and fade with their distance from the middle of the view and
// come to rest with the nearest card centred: what the card lists do.
class CentreScaleLayout : public UICollectionViewFlowLayout {
public:
    static constexpr CGFloat kReach = 200;  // a card this far from the middle is at kMinScale
    static constexpr CGFloat kMinScale = 0.8;

    CentreScaleLayout() {
        setScrollDirection(UICollectionViewScrollDirectionHorizontal);
        setItemSize({200, 300});
        setMinimumLineSpacing(20);
        setMinimumInteritemSpacing(0);
    }
    // Falls linearly with the distance and then stays level: 1 in the middle, 1 - 0.2 * 0.5 = 0.9
    // at 100 points, and 0.8 from 200 points on. The sign of the distance does not matter, so both
    // sides look alike.
    static CGFloat scaleAt(CGFloat distance) {
        return 1 - (1 - kMinScale) * std::min<CGFloat>(1, std::fabs(distance) / kReach);
    }
    // The scales depend on the content offset, so each scroll step has to lay out again. The flow
    // layout alone declines this while the width across its lines is unchanged.
    bool shouldInvalidateLayoutForBoundsChange(const CGRect&) override { return true; }
    UICollectionViewLayoutAttributesList layoutAttributesForElementsInRect(
        const CGRect& rect) override {
        ++queries;
        // The middle of the view in content coordinates: at an offset of -60 and a width of 320 it
        // is 100, the centre of the first card.
        const CGFloat middle =
            collectionView()->contentOffset().x + collectionView()->bounds().width() / 2;
        UICollectionViewLayoutAttributesList out;
        // Names the base class, since a plain call would come back to this override. The scale is
        // at most 1 and keeps the centre, so a card that shows in the rectangle also meets it with
        // its full frame and is not missed.
        for (const auto& a : UICollectionViewFlowLayout::layoutAttributesForElementsInRect(rect)) {
            auto copy = a->copy();
            const CGFloat s = scaleAt(copy->center().x - middle);
            copy->setTransform3D(CATransform3D::makeScale(s, s, 1));
            copy->setAlpha(s);
            // Only a card exactly in the middle has a scale of 1, and it is drawn above its
            // neighbours.
            copy->setZIndex(s == 1 ? 1 : 0);
            out.push_back(copy);
        }
        return out;
    }
    // Finds the card nearest to the middle of the proposed resting place and moves the offset so
    // that it is centred. With a view 320 wide and a proposed x of 100 the middle is 260. Cards
    // centred at 100 and 320 are -160 and 60 away, so the result is 160, and 160 + 160 is the
    // centre of the second card.
    CGPoint targetContentOffsetForProposedContentOffset(CGPoint proposed,
                                                        CGPoint velocity) override {
        lastVelocity = velocity;
        const CGSize view = collectionView()->bounds().size;
        const CGFloat middle = proposed.x + view.width / 2;
        // Stands for no card found yet; any real distance is smaller.
        CGFloat adjustment = std::numeric_limits<CGFloat>::max();
        // Takes the flow layout's own attributes, as only the centres matter here and the scaling
        // leaves them alone. Only cards meeting the view at the proposed offset are candidates.
        for (const auto& a : UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
                 CGRect::make(proposed.x, 0, view.width, view.height))) {
            const CGFloat d = a->center().x - middle;
            // Compares sizes but stores the signed distance, so the offset can move either way. On
            // a tie the card found first stays.
            if (std::fabs(d) < std::fabs(adjustment)) adjustment = d;
        }
        // With no card in the rectangle there is nothing to snap to, and the proposal stands.
        if (adjustment == std::numeric_limits<CGFloat>::max()) return proposed;
        return {proposed.x + adjustment, proposed.y};
    }
    // Counts the rectangle questions, which shows that a scroll step really went back to the
    // layout.
    int queries = 0;
    CGPoint lastVelocity;
};

class UICollectionViewTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // The counters are static and would otherwise carry over from the test before. They are
        // cleared before the first view is made.
        TileCell::made = TileCell::prepared = HeaderView::made = 0;
        layout_ = std::make_shared<UICollectionViewFlowLayout>();
        layout_->setItemSize({100, 100});
        cv_ = make(layout_);
    }
    void TearDown() override {
        cv_.reset();
        ControlTest::TearDown();
    }
    // Builds a view with the given layout on the shared model and puts it in the window. The view
    // in cv_ is removed first so that two do not overlap, but cv_ itself is not changed: the
    // caller has to assign the result.
    std::shared_ptr<UICollectionView> make(std::shared_ptr<UICollectionViewLayout> layout) {
        if (cv_) cv_->removeFromSuperview();
        auto cv =
            std::make_shared<UICollectionView>(CGRect::make(0, 0, 320, 480), std::move(layout));
        cv->registerClass<TileCell>("Tile");
        cv->registerClassForSupplementaryViewOfKind<HeaderView>(
            UICollectionElementKindSectionHeader, "Header");
        cv->setDataSource(model_);
        cv->setDelegate(model_);
        window_->addSubview(cv);
        return cv;
    }
    // Moving the offset is followed by a layout pass, so the cells for the new position are in
    // place when this returns.
    void scrollTo(CGPoint offset) {
        cv_->setContentOffset(offset);
        cv_->layoutIfNeeded();
    }
    std::vector<NSInteger> visibleItems() {
        std::vector<NSInteger> out;
        for (const auto& p : cv_->indexPathsForVisibleItems()) out.push_back(p.item());
        return out;
    }
    // Both ends are included: range(0, 14) has fifteen items.
    static std::vector<NSInteger> range(NSInteger from, NSInteger to) {
        std::vector<NSInteger> out;
        for (NSInteger i = from; i <= to; ++i) out.push_back(i);
        return out;
    }

    std::shared_ptr<GridModel> model_ = std::make_shared<GridModel>();
    std::shared_ptr<UICollectionViewFlowLayout> layout_;
    std::shared_ptr<UICollectionView> cv_;
};

TEST_F(UICollectionViewTest, ALongGridAsksOnlyForTheItemsInSight) {
    cv_->layoutIfNeeded();
    // Three 100-point items a line (110 apart), lines 110 apart: lines 0 to 4 meet 480 points.
    EXPECT_EQ(visibleItems(), range(0, 14));
    EXPECT_EQ(model_->cellsAsked.size(), 15u);
    EXPECT_EQ(TileCell::made, 15);
    EXPECT_EQ(cv_->contentSize(), CGSize::make(320, 334 * 110 - 10));
    // A cell is reported as about to be displayed straight after it is supplied, before the next
    // item is asked for.
    EXPECT_EQ(std::vector<std::string>(model_->calls.begin(), model_->calls.begin() + 2),
              (std::vector<std::string>{"cell:0,0", "display:0,0"}));

    // Scrolling through the whole grid makes no more cells than the lines in sight at once.
    for (CGFloat y = 50; y <= 334 * 110 - 10 - 480; y += 50) scrollTo({0, y});
    // A view 480 high can meet six lines at most while it scrolls, so 6 * 3 = 18 cells are enough
    // for all thousand items.
    EXPECT_LE(TileCell::made, 18);
    std::vector<NSIndexPath> sorted = model_->cellsAsked;
    // std::unique finds only neighbouring duplicates, so the paths are sorted first. A thousand
    // paths without a duplicate mean that no item was skipped or asked for twice.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.size(), 1000u);  // each item asked once, as it came
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Each cell displayed has either ended or is still in sight, so the two counts balance.
    EXPECT_EQ(model_->displayed.size(), model_->ended.size() + cv_->visibleCells().size());
    for (const auto& cell : cv_->visibleCells()) EXPECT_EQ(cell->superview(), cv_);
}

TEST_F(UICollectionViewTest, TheLastItemIsAskedForOnlyWhenItScrollsIntoView) {
    model_->items = {30};  // ten lines; the last (items 27 to 29) starts at 990
    cv_->layoutIfNeeded();
    const NSIndexPath last = NSIndexPath::indexPathForItem(29, 0);
    // Counts all the requests for the last item so far, so a second request for a cell already in
    // sight would show as 2.
    auto asked = [&] {
        return std::count(model_->cellsAsked.begin(), model_->cellsAsked.end(), last);
    };
    // The visible area ends at exactly 990, where the line begins. Touching edges do not count as
    // meeting; one point further does.
    scrollTo({0, 990 - 480});  // its top at the bottom edge: not in sight yet
    EXPECT_EQ(asked(), 0);
    scrollTo({0, 990 - 480 + 1});
    EXPECT_EQ(asked(), 1);
    // The item stays in sight, so its cell is kept and the data source is not asked again.
    scrollTo({0, 990 - 480 + 10});
    EXPECT_EQ(asked(), 1);
}

TEST_F(UICollectionViewTest, AReusedCellIsPreparedAndComesBackPlainBeforeItIsHandedOut) {
    cv_->layoutIfNeeded();
    auto first = std::dynamic_pointer_cast<TileCell>(
        cv_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    ASSERT_NE(first, nullptr);
    // Selects without scrolling, so the cell of item 0 is in the selected state when it is later
    // given back.
    cv_->selectItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0), false,
                               UICollectionViewScrollPositionNone);
    EXPECT_TRUE(first->isSelected());
    scrollTo({0, 110});  // line 0 leaves, line 5 comes
    EXPECT_EQ(TileCell::made, 15);
    EXPECT_EQ(TileCell::prepared, 3);
    EXPECT_EQ(std::vector<NSIndexPath>(model_->ended.begin(), model_->ended.end()),
              (std::vector<NSIndexPath>{NSIndexPath::indexPathForItem(0, 0),
                                        NSIndexPath::indexPathForItem(1, 0),
                                        NSIndexPath::indexPathForItem(2, 0)}));
    const auto& shown = cv_->visibleCells();
    ASSERT_NE(std::find(shown.begin(), shown.end(), first), shown.end());
    const auto path = cv_->indexPathForCell(*first);
    ASSERT_TRUE(path.has_value());
    // Any of the three new items may have received this cell, so the test asks for item 15 or
    // later and not for a certain one.
    EXPECT_GE(path->item(), 15);
    EXPECT_EQ(first->shownItem, path->item());  // filled after prepareForReuse cleared it
    EXPECT_FALSE(first->isSelected());          // the selection stays with item 0
    EXPECT_EQ(cv_->indexPathsForSelectedItems(),
              (std::vector<NSIndexPath>{NSIndexPath::indexPathForItem(0, 0)}));
    scrollTo({0, 0});
    // The cell now showing item 0 may be another object; the selection is kept by index path and
    // applied to whichever cell shows the item.
    EXPECT_TRUE(cv_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0))->isSelected());
}

TEST_F(UICollectionViewTest,
       ACustomLayoutScalesItemsByDistanceFromTheCentreAndSnapsWhereADragEnds) {
    auto layout = std::make_shared<CentreScaleLayout>();
    model_->items = {20};
    // Replaces the plain view from SetUp, which make() takes out of the window.
    cv_ = make(layout);
    // Cards 200 wide, 220 apart, centred in the 480-point height; the first starts at the
    // left inset so that it can stand in the middle.
    cv_->setContentInset({0, 60, 0, 60});
    // At -60 the middle of the view is -60 + 160 = 100, the centre of the first card.
    cv_->setContentOffset({-60, 0});
    cv_->layoutIfNeeded();
    EXPECT_EQ(cv_->contentSize(), CGSize::make(20 * 220 - 20, 480));

    // Works out the expected scale of each visible cell from the content offset alone and compares
    // it with what the view applied. The ASSERT inside ends only this lambda, not the test.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const CGFloat middle = cv_->contentOffset().x + 160;
        ASSERT_FALSE(cv_->visibleCells().empty());
        for (const auto& path : cv_->indexPathsForVisibleItems()) {
            auto cell = cv_->cellForItemAtIndexPath(path);
            // Cards are 200 wide and 220 apart, so card i is centred at 220 * i + 100.
            const CGFloat centre = path.item() * 220 + 100;
            const CGFloat s = CentreScaleLayout::scaleAt(centre - middle);
            EXPECT_EQ(cell->layer()->transform(), CATransform3D::makeScale(s, s, 1))
                << "item " << path.item();
            EXPECT_NEAR(cell->alpha(), s, 1e-6);
            // The centre and bounds are compared and not the frame, because the scale changes the
            // frame of a view but leaves these two alone.
            EXPECT_EQ(cell->center(), CGPoint::make(centre, 240));
            EXPECT_EQ(cell->bounds().size, CGSize::make(200, 300));
            // The collection view reports the same attributes it applied.
            auto a = cv_->layoutAttributesForItemAtIndexPath(path);
            EXPECT_EQ(a->center(), cell->center());
        }
    };
    check("at rest on the first card");
    EXPECT_EQ(
        cv_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0))->layer()->transform(),
        CATransform3D());      // the cell's own quarter turn is gone
    scrollTo({-60 + 110, 0});  // half way between the first two cards
    // The middle is at 210, 110 points from the cards at 100 and 320, so both have a scale of 1 -
    // 0.2 * 0.55 = 0.89.
    check("between cards");
    const int before = layout->queries;
    scrollTo({-60 + 111, 0});
    EXPECT_GT(layout->queries, before);  // every scroll step lays the items out again
    check("one point further");

    // A fling comes to rest with a card centred, wherever the deceleration would stop.
    for (const CGPoint& from : {CGPoint{300, 240}, CGPoint{250, 240}}) {
        // Both drags start from the first card at rest, so the result of one does not affect the
        // other.
        scrollTo({-60, 0});
        dragFinger(from, {from.x - 150, 240});
        // Moves the test clock until the deceleration ends, for at most ten seconds of test time,
        // so a motion that never stopped would fail the next check and not hang the test.
        for (int i = 0; i < 100 && cv_->isDecelerating(); ++i) clock_.advanceBy(0.1);
        EXPECT_FALSE(cv_->isDecelerating());
        const CGFloat rest = cv_->contentOffset().x;
        EXPECT_GT(layout->lastVelocity.x, 0) << "the finger moved left: the offset grows";
        EXPECT_GT(rest, -60);
        // Card k is centred at an offset of 220 * k + 100 - 160 = 220 * k - 60, so the rest
        // position plus 60 must be a multiple of 220.
        EXPECT_DOUBLE_EQ(std::fmod(rest + 60, 220), 0) << "a card stands in the middle at " << rest;
        check("after the fling");
    }
}

TEST_F(UICollectionViewTest, ReloadingItemsAsksForThemAgainAndKeepsTheOthers) {
    model_->items = {10};
    cv_->layoutIfNeeded();
    // Both cells are held here so that the checks below compare the objects themselves and not
    // just what they show.
    const auto old = cv_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(4, 0));
    const auto kept = cv_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(3, 0));
    // Forgets the requests of the first pass; what is in the list later comes from the reload
    // alone.
    model_->cellsAsked.clear();
    // The reloaded item changes its size, as the load-more footer does.
    model_->size = [](const NSIndexPath& p) {
        return p.item() == 4 ? std::optional<CGSize>(CGSize{320, 50}) : std::nullopt;
    };
    cv_->reloadItemsAtIndexPaths({NSIndexPath::indexPathForItem(4, 0)});
    cv_->layoutIfNeeded();
    EXPECT_EQ(model_->cellsAsked, (std::vector<NSIndexPath>{NSIndexPath::indexPathForItem(4, 0)}));
    // The same object as before, so an item that was not named in the reload keeps its cell.
    EXPECT_EQ(cv_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(3, 0)), kept);
    EXPECT_EQ(cv_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(4, 0)),
              old);  // from the queue
    // Item 4 takes the full width and cannot share a line. Item 3 is left alone on the line from
    // 110 to 210, and item 4 follows 10 points below, at 220.
    EXPECT_EQ(cv_->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(4, 0))->frame(),
              CGRect::make(0, 220, 320, 50));

    // A section reload may change its count.
    model_->items = {4};
    cv_->reloadSections({0});
    // The count went from ten to four, which is allowed here because the whole section is
    // reloaded; with single items reloaded it would be an error.
    EXPECT_EQ(cv_->numberOfItemsInSection(0), 4);
    EXPECT_EQ(visibleItems(), range(0, 3));
}

TEST_F(UICollectionViewTest, ReloadsWhoseCountsDoNotAddUpFailLoudly) {
    // In this style the child process runs the test again from its start up to the statement that
    // should die, and does not continue from a forked copy of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    model_->items = {10, 5};
    cv_->layoutIfNeeded();
    struct Case {
        const char* name;
        std::function<void(UICollectionView&, GridModel&)> update;
        // Matched as a regular expression against the error output, which is why the braces in one
        // of the messages are escaped.
        const char* message;
    };
    const Case cases[] = {
        {.name = "items reloaded while the count changed",
         .update =
             [](UICollectionView& cv, GridModel& m) {
                 // Section 0 grows from ten to eleven items, but reloading an item only replaces
                 // it and cannot account for one more.
                 m.items = {11, 5};
                 cv.reloadItemsAtIndexPaths({NSIndexPath::indexPathForItem(0, 0)});
             },
         .message = "number of sections or items changed"},
        {.name = "an item that is not there",
         .update =
             [](UICollectionView& cv, GridModel&) {
                 // The items are 0 to 9, so this path is one past the end.
                 cv.reloadItemsAtIndexPaths({NSIndexPath::indexPathForItem(10, 0)});
             },
         .message = "attempt to reload item \\{0, 10\\}"},
        {.name = "another section's count changed",
         .update =
             [](UICollectionView& cv, GridModel& m) {
                 // Only section 0 is named in the reload, while the count that changes, from 5 to
                 // 6, is that of section 1.
                 m.items = {10, 6};
                 cv.reloadSections({0});
             },
         .message = "sections not reloaded changed"},
        {.name = "an unregistered identifier",
         .update =
             [](UICollectionView& cv, GridModel&) {
                 cv.dequeueReusableCellWithReuseIdentifier("Nothing",
                                                           NSIndexPath::indexPathForItem(0, 0));
             },
         .message = "could not dequeue a cell with identifier \"Nothing\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In a debug build the update runs in a child process, so the counts that one case changes
        // do not reach the next.
        EXPECT_DEBUG_DEATH(c.update(*cv_, *model_), c.message);
    }
}

TEST_F(UICollectionViewTest, ADataSourceMayReloadWhileItIsAskedForACell) {
    // The load-more item asks for the next page, which came at once and reloads the grid.
    model_->items = {5};
    // Item 4 is asked for again after the reload, and without this flag it would start another
    // reload each time.
    bool loaded = false;
    model_->onCell = [&](UICollectionView& cv, const NSIndexPath& p) {
        if (p.item() == 4 && !loaded) {
            loaded = true;
            // The model changes before the reload is requested, so the view reads the new count of
            // eight.
            model_->items = {8};
            cv.reloadData();
        }
    };
    cv_->layoutIfNeeded();
    EXPECT_EQ(visibleItems(), range(0, 7));
    // Counts the cells among the subviews and does not rely on the view's own list. A cell left
    // behind by the interrupted pass would make the number more than eight.
    const auto shown = std::count_if(
        cv_->subviews().begin(), cv_->subviews().end(),
        [](const auto& v) { return dynamic_cast<UICollectionViewCell*>(v.get()) != nullptr; });
    EXPECT_EQ(shown, 8);
}

TEST_F(UICollectionViewTest, SectionHeadersAreAskedAsTheyComeAndReused) {
    model_->items = {6, 6, 6, 6};
    model_->headers = true;
    layout_->setSectionInset({10, 0, 10, 0});
    cv_->layoutIfNeeded();
    // Each section: header 30, inset 10, two lines (100 + 10 + 100), inset 10 = 260 points.
    auto header1 = cv_->supplementaryViewForElementKind(UICollectionElementKindSectionHeader,
                                                        NSIndexPath::indexPathForItem(0, 1));
    ASSERT_NE(header1, nullptr);
    EXPECT_EQ(header1->frame(), CGRect::make(0, 260, 320, 30));
    // The first line of section 1 lies below its header and top inset: 260 + 30 + 10 = 300.
    EXPECT_EQ(cv_->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 1))->frame(),
              CGRect::make(0, 300, 100, 100));
    EXPECT_EQ(cv_->supplementaryViewForElementKind(UICollectionElementKindSectionHeader,
                                                   NSIndexPath::indexPathForItem(0, 2)),
              nullptr);  // at 520: out of sight
    // Only the headers at 0 and 260 are within the 480 points, so two views are made for four
    // sections.
    EXPECT_EQ(HeaderView::made, 2);
    // Shows y from 500 to 980, which takes in the headers at 520 and 780.
    scrollTo({0, 500});  // the headers of sections 0 and 1 gone, those of 2 and 3 in sight
    EXPECT_EQ(HeaderView::made, 2);  // the two went back to the queue and came out again
    EXPECT_NE(cv_->supplementaryViewForElementKind(UICollectionElementKindSectionHeader,
                                                   NSIndexPath::indexPathForItem(0, 3)),
              nullptr);
}

TEST_F(UICollectionViewTest, ScrollsAnItemToThePositionAskedWithinTheRange) {
    // Between the insets 480 - 64 - 49 = 367 points remain, and the positions below are measured
    // against that part.
    cv_->setContentInset({64, 0, 49, 0});
    cv_->layoutIfNeeded();
    struct Case {
        const char* name;
        NSInteger item;
        unsigned position;
        CGFloat offset;
    };
    const Case cases[] = {
        {.name = "top, under the inset",
         .item = 30,
         .position = UICollectionViewScrollPositionTop,
         .offset = 1100 - 64},
        {.name = "centred in the part not under insets",
         .item = 30,
         .position = UICollectionViewScrollPositionCenteredVertically,
         .offset = 1150 - (480 - 64 - 49) / 2.0 - 64},
        {.name = "bottom, above the inset",
         .item = 30,
         .position = UICollectionViewScrollPositionBottom,
         .offset = 1200 - 480 + 49},
        {.name = "the first item to the bottom stops at the start",
         .item = 0,
         .position = UICollectionViewScrollPositionBottom,
         .offset = -64},
        {.name = "the last item to the top stops at the end",
         .item = 999,
         .position = UICollectionViewScrollPositionTop,
         .offset = 334 * 110 - 10 + 49 - 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without animation the offset is in place as soon as the call returns, so it is checked
        // with no clock step.
        cv_->scrollToItemAtIndexPath(NSIndexPath::indexPathForItem(c.item, 0), c.position, false);
        EXPECT_EQ(cv_->contentOffset().y, c.offset);
    }
    auto log = std::make_shared<ScrollLog>();
    static_cast<UIScrollView&>(*cv_).setDelegate(log);  // the scroll calls only
    cv_->scrollToItemAtIndexPath(NSIndexPath::indexPathForItem(60, 0),
                                 UICollectionViewScrollPositionTop, true);
    clock_.advanceBy(0.5);
    EXPECT_EQ(cv_->contentOffset().y, 20 * 110 - 64);
    EXPECT_EQ(log->calls.back(), "endAnimation");
    EXPECT_NE(cv_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(60, 0)), nullptr);
}

TEST_F(UICollectionViewTest, ATapSelectsAnItemAndShowsItsSelectedBackground) {
    model_->items = {30};
    cv_->layoutIfNeeded();
    auto cell = cv_->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(4, 0));  // at (110, 110)
    // The background has no superview yet. The view puts it into the cell when it is needed, which
    // the superview checks below follow.
    auto look = std::make_shared<UIView>();
    cell->setSelectedBackgroundView(look);
    TouchDriver finger;
    finger.touchDown({160, 160});
    // Highlighting starts when the finger goes down and the selection comes only when it lifts;
    // the background is already in the cell from the first of these.
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_EQ(look->superview(), cell);
    finger.touchUp();
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(look->superview(), cell);
    EXPECT_EQ(look->frame(), cell->bounds());
    EXPECT_EQ(cv_->indexPathForItemAtPoint({160, 160}), NSIndexPath::indexPathForItem(4, 0));
    // Item 3 ends at x = 100 and item 4 starts at 110, so the point at 105 belongs to no item.
    EXPECT_EQ(cv_->indexPathForItemAtPoint({105, 160}), std::nullopt);  // in the gap

    clock_.advanceBy(1);
    finger.tap({50, 50});  // item 0: item 4 is deselected first
    // Compares the last two calls in order: the old item is reported as deselected before the new
    // one as selected.
    EXPECT_EQ(std::vector<std::string>(model_->calls.end() - 2, model_->calls.end()),
              (std::vector<std::string>{"deselect:0,4", "select:0,0"}));
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(look->superview(), nullptr);
    clock_.advanceBy(1);
    finger.tap({50, 50});  // a tap on the selected item keeps it
    EXPECT_EQ(cv_->indexPathsForSelectedItems(),
              (std::vector<NSIndexPath>{NSIndexPath::indexPathForItem(0, 0)}));

    // A drag selects nothing.
    dragFinger({160, 400}, {160, 200}, 0.2);
    clock_.advanceBy(1);
    // Still just items 4 and 0, so neither the drag nor the repeated tap on item 0 reported a
    // selection.
    EXPECT_EQ(model_->selected.size(), 2u);
    for (const auto& c : cv_->visibleCells()) EXPECT_FALSE(c->isHighlighted());

    // Several at once: a tap on a selected item deselects it.
    scrollTo({0, 0});
    cv_->setAllowsMultipleSelection(true);
    clock_.advanceBy(1);
    // Item 1 joins item 0 in the selection. The next tap, on item 0, then takes that one out and
    // leaves item 1 alone.
    finger.tap({160, 50});
    clock_.advanceBy(1);
    finger.tap({50, 50});
    EXPECT_EQ(cv_->indexPathsForSelectedItems(),
              (std::vector<NSIndexPath>{NSIndexPath::indexPathForItem(1, 0)}));
    EXPECT_EQ(model_->deselected.back(), NSIndexPath::indexPathForItem(0, 0));

    // Turning selection off also clears what was selected, and the tap on item 2 below has no
    // effect.
    cv_->setAllowsSelection(false);
    EXPECT_TRUE(cv_->indexPathsForSelectedItems().empty());
    clock_.advanceBy(1);
    finger.tap({270, 50});
    EXPECT_TRUE(cv_->indexPathsForSelectedItems().empty());
    cv_->setAllowsSelection(true);
    cv_->selectItemAtIndexPath(NSIndexPath::indexPathForItem(2, 0), false,
                               UICollectionViewScrollPositionNone);
    // A full reload drops the selection, including one made from code.
    cv_->reloadData();
    EXPECT_TRUE(cv_->indexPathsForSelectedItems().empty());
}

TEST_F(UICollectionViewTest, CellsComeFromRegisteredLayoutFiles) {
    // Builds a cell with a label in its content view and returns it as the single top-level view.
    // "BadgeCell" names the layout, while "Badge" below is the reuse identifier under which it is
    // registered.
    UINib::registerLayout("BadgeCell", [](UINibBuilder& b, UIResponder*) {
        auto cell = b.make<UICollectionViewCell>(CGRect::make(0, 0, 50, 50));
        auto label = b.make<UILabel>();
        // The tag lets the check at the end find the label again and so prove that the cell came
        // from this builder.
        label->setTag(7);
        cell->contentView()->addSubview(label);
        return std::vector<std::shared_ptr<UIView>>{cell};
    });
    cv_->registerNib("BadgeCell", "Badge");
    // Dequeues directly, without the data source, as the model only ever asks for "Tile" cells.
    auto cell =
        cv_->dequeueReusableCellWithReuseIdentifier("Badge", NSIndexPath::indexPathForItem(0, 0));
    // The builder sets no identifier, so the cell has it from the registration and the dequeue.
    EXPECT_EQ(cell->reuseIdentifier(), "Badge");
    EXPECT_NE(cell->contentView()->viewWithTag(7), nullptr);
}

}  // namespace
