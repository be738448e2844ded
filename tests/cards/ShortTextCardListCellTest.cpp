// Groups: the layout file (outlets, one-time styling, the 480-point screen's ratio); the
// lines from the card; taps and the tap delegate; the counts line refreshed; the cells the
// card lists register (the rectangular cell starting in the band shape).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/TextCardLayoutType.h"
#include "cards/ShortTextCardListCell.h"
#include "cards/ShortTextCardListLayout.h"
#include "cards/VESKTextCardView_Short.h"
#include "platform/device/DeviceFacts.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UINib.h"
#include "tests/cards/CardViewTesting.h"

using cards_test::makeCard;

namespace {

// Keeps one raw pointer per tap, in order and with repeats, so a test can check both which cell
// reported and how often. The pointers own nothing and serve only for comparing identity while the
// test still holds the cell.
class ListCellTapRecorder : public ShortTextCardListCellDelegate {
public:
    void onTapCell(ShortTextCardListCell& cell) override { tapped.push_back(&cell); }
    std::vector<ShortTextCardListCell*> tapped;
};

// loadCell gives a cell exactly as the layout file leaves it, still rotated and in no window.
// addCell builds on it for tests that need a window, such as those sending touches.
class ShortTextCardListCellTest : public CardViewTest {
protected:
    static std::shared_ptr<ShortTextCardListCell> loadCell() {
        // Returns null when the file yields nothing or its first object has another class. The
        // size check does not stop the helper, so a caller that dereferences the result should
        // assert on it first.
        auto top = ShortTextCardListCell::nib()->instantiateWithOwner(nullptr);
        EXPECT_EQ(top.size(), 1u);
        return top.empty() ? nullptr : std::dynamic_pointer_cast<ShortTextCardListCell>(top[0]);
    }
    // A cell upright in the window, as the collection view places it.
    std::shared_ptr<ShortTextCardListCell> addCell() {
        auto cell = loadCell();
        // The loaded cell carries a quarter turn. In UIKit a frame describes the box around the
        // transformed view, so setting 270 by 479 while still rotated would give bounds of 479 by
        // 270. The reset therefore comes before setFrame.
        cell->setTransform(CGAffineTransformIdentity);
        cell->setFrame(CGRect::make(50, 80, 270, 479));
        window_->addSubview(cell);
        cell->layoutIfNeeded();
        return cell;
    }
};

}  // namespace

TEST_F(ShortTextCardListCellTest, TheLayoutFileConnectsAndStylesTheCell) {
    auto cell = loadCell();
    ASSERT_TRUE(cell);
    // The outlets are weak, so the locked pointers are kept in locals for the rest of the test.
    auto face = cell->basicTextCardView.lock();
    auto frame = cell->mainView.lock();
    ASSERT_TRUE(face && frame && cell->creatorInfoLabel.lock() && cell->countsLabel.lock() &&
                cell->tagLabel.lock() && cell->aspectRatioCons.lock());
    EXPECT_TRUE(face->isDescendantOfView(frame.get()));
    EXPECT_TRUE(face->layer()->masksToBounds());
    EXPECT_EQ(face->layer()->cornerRadius(), 2.0);
    EXPECT_EQ(face->textPanelBottomCons(), 58.0);
    EXPECT_EQ(cell->transform(), CGAffineTransform::makeRotation(std::numbers::pi / 2));
    EXPECT_EQ(cell->gestureRecognizers().size(), 1u);

    // Drawing sets the framing view's shadow.
    cell->setFrame(CGRect::make(0, 0, 270, 479));
    // Layout runs before drawing because the shadow path is compared below with the framing
    // layer's bounds, which must be final when the path is made.
    cell->layoutIfNeeded();
    cell->drawRect(cell->bounds());
    const CALayer& layer = *frame->layer();
    EXPECT_FLOAT_EQ(layer.shadowOpacity(), 0.4f);
    EXPECT_EQ(layer.shadowRadius(), 3.0);
    EXPECT_EQ(layer.shadowOffset(), (CGSize{0, 0}));
    ASSERT_TRUE(layer.shadowPath());
    EXPECT_EQ(layer.shadowPath()->boundingBox(), layer.bounds());
}

TEST_F(ShortTextCardListCellTest, OnlyA480PointHighScreenNarrowsTheFramingView) {
    struct Case {
        const char* name;
        double width, height;
        double ratio;
    };
    const Case cases[] = {
        {.name = "480 high", .width = 320, .height = 480, .ratio = 0.6},
        {.name = "568 high", .width = 320, .height = 568, .ratio = 0.62},
        {.name = "667 high", .width = 375, .height = 667, .ratio = 0.62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        ASSERT_TRUE(DeviceFacts::update(
            [&](DeviceFacts& facts) {
                facts.screenWidth = c.width;
                facts.screenHeight = c.height;
            },
            &error));
        device_.restart();  // the screen is looked at once per run
        auto cell = loadCell();
        // Item size follows the screen width: 375 gives about 269.5 by 479.2, close to the 270 by
        // 479 in addCell, and 320 gives 230 by about 408.9.
        const double itemWidth = c.width * 0.71875;
        cell->setTransform(CGAffineTransformIdentity);
        cell->setFrame(CGRect::make(0, 0, itemWidth, itemWidth / 0.5625));
        cell->layoutIfNeeded();
        const CGSize size = cell->mainView.lock()->frame().size;
        // The laid-out ratio gets a tolerance of 0.01, half the gap between 0.6 and 0.62, while
        // the constraint's multiplier must match exactly.
        EXPECT_NEAR(size.width / size.height, c.ratio, 0.01);
        EXPECT_EQ(cell->aspectRatioCons.lock()->multiplier(), c.ratio);
    }
}

TEST_F(ShortTextCardListCellTest, FillShowsTheCardsLinesAndFace) {
    auto cell = addCell();
    auto card = makeCard({.content = "春眠不觉晓", .collects = 3, .comments = 5});
    cell->fillDataWithTextCard(card);
    EXPECT_EQ(cell->textCard(), card);
    EXPECT_EQ(cell->creatorInfoLabel.lock()->text(), "来自 林间 的文集「晚风」");
    EXPECT_EQ(cell->countsLabel.lock()->text(), "收藏 3  感悟 5");
    EXPECT_EQ(cell->tagLabel.lock()->text(), card->getTagStrings());
    EXPECT_EQ(cell->basicTextCardView.lock()->textCard(), card);

    // A new comment elsewhere: the host asks the cell to write its counts again.
    card->commentCount = 6;
    // The cell holds the same card object, not a copy, so changing the card and refreshing is
    // enough; no second fill is needed.
    cell->refreshCountString();
    EXPECT_EQ(cell->countsLabel.lock()->text(), "收藏 3  感悟 6");
}

TEST_F(ShortTextCardListCellTest, RefreshingAnUnfilledCellLeavesNoCounts) {
    auto cell = addCell();
    // Text is put in first so that the empty result proves the refresh cleared the label, not that
    // it merely started empty.
    cell->countsLabel.lock()->setText("old");
    cell->refreshCountString();
    EXPECT_EQ(cell->countsLabel.lock()->text(), "");
}

TEST_F(ShortTextCardListCellTest, ATapGoesToTheDelegateWhileThereIsOne) {
    auto cell = addCell();
    cell->fillDataWithTextCard(makeCard({.content = "春眠不觉晓"}));
    TouchDriver touches(window_);
    // The centre is in the superview's coordinates, and the cell sits directly in the window, so
    // the point (185, 319.5) can be tapped as it is.
    const CGPoint inside = cell->center();

    touches.tap(inside);  // no delegate: nothing happens

    auto recorder = std::make_shared<ListCellTapRecorder>();
    cell->setTapDelegate(recorder);
    touches.tap(inside);
    touches.tap(CGPoint{cell->frame().minX() + 5, cell->frame().minY() + 5});  // the cell's margin
    // Exactly two entries: the tap made before the delegate was set is not delivered later.
    EXPECT_EQ(recorder->tapped, (std::vector<ShortTextCardListCell*>{cell.get(), cell.get()}));

    std::weak_ptr<ListCellTapRecorder> watch = recorder;
    recorder.reset();  // the cell does not keep its delegate
    EXPECT_TRUE(watch.expired());
    // With the delegate gone, this tap has no expectation of its own; it only has to pass without
    // reaching the destroyed recorder.
    touches.tap(inside);
}

TEST_F(ShortTextCardListCellTest, TheCardListsRegisterBothCells) {
    auto collection = std::make_shared<UICollectionView>(
        CGRect::make(0, 0, 375, 479), std::make_shared<ShortTextCardListLayout>());
    // Registration must come before the dequeues below, which look cells up by these identifiers.
    ShortTextCardListCell::registerCells(*collection);
    const NSIndexPath path = NSIndexPath::indexPathForItem(0, 0);

    // The two cards differ only in their type string, so that alone accounts for the different
    // identifiers.
    auto band = makeCard({.type = "vkv_1_0_0_0", .content = "春眠不觉晓", .picPath = "x"});
    auto circle = makeCard({.type = "vkv_0_0_0_0", .content = "春眠不觉晓", .picPath = "x"});
    EXPECT_EQ(ShortTextCardListCell::reuseIdentifierForTextCard(*band),
              "ShortTextCardListCell_Rect");
    EXPECT_EQ(ShortTextCardListCell::reuseIdentifierForTextCard(*circle), "ShortTextCardListCell");

    auto rect =
        collection->dequeueReusableCellWithReuseIdentifier("ShortTextCardListCell_Rect", path);
    auto rectCell = std::dynamic_pointer_cast<ShortTextCardListCell_Rect>(rect);
    ASSERT_TRUE(rectCell);
    auto face = rectCell->basicTextCardView.lock();
    ASSERT_TRUE(face);
    // Checked before any fill, so the band comes from the cell's own setup and not from a card.
    EXPECT_EQ(face->topImageShape(), VESKTextCardView_Short::kShapeBand);
    EXPECT_EQ(face->textPanelBottomCons(), 58.0) << "styled by the layout file as the other";
    // The face's own fill decides the shape from the card.
    circle->picPath.clear();
    circle->tmpImage = cards_test::decodedLandscape();
    // A circle card goes into the rectangular cell on purpose: the change from band to circle
    // shows that the fill overrides the starting shape.
    rectCell->fillDataWithTextCard(circle);
    EXPECT_EQ(face->topImageShape(), VESKTextCardView_Short::kShapeCircle);

    auto plain = collection->dequeueReusableCellWithReuseIdentifier("ShortTextCardListCell", path);
    ASSERT_TRUE(std::dynamic_pointer_cast<ShortTextCardListCell>(plain));
    // The cast above would also accept a subclass, so this one rules out the rectangular cell.
    EXPECT_FALSE(std::dynamic_pointer_cast<ShortTextCardListCell_Rect>(plain));
    EXPECT_EQ(std::dynamic_pointer_cast<ShortTextCardListCell>(plain)
                  ->basicTextCardView.lock()
                  ->topImageShape(),
              VESKTextCardView_Short::kShapeCircle);
}
