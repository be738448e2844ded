// Groups: the layout files (outlets, one-time styling of both cells); filling (picture,
// vertical texts and their alignment codes, a horizontal card, a card without picture while
// the last one's is still on its way); the columns pulled in next to narrow content and put
// back; taps on the panel only; the recorded frame of the framing view.
#include <gtest/gtest.h>

#include <numbers>

#include "cards/ShortTextCardCollectionCell.h"
#include "cards/ShortTextCardTableCell.h"
#include "images/WIWebImageDownloader.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UINib.h"
#include "tests/cards/CardViewTesting.h"

using cards_test::makeCard;

namespace {

// Loads the card cells from their layout files and checks them as a screen would use them: outlets
// and styling, the text and picture a fill leaves behind, column positions, taps and the recorded
// frame. The table cell tests mostly start from addCell(), which puts an upright, laid-out cell in
// the test window, and then fill it, draw it or touch it. Picture tests register a reply on the
// local server first and wait for the download, because pictures arrive after the fill has
// returned. The recorder stands in for the cell's delegate and keeps the address of the cell
// behind each reported tap.
class TableCellTapRecorder : public ShortTextCardTableCellDelegate {
public:
    void onTapCell(ShortTextCardTableCell& cell) override { tapped.push_back(&cell); }
    std::vector<ShortTextCardTableCell*> tapped;
};

class ShortTextCardTableCellTest : public CardViewTest {
protected:
    // A cell 300 x 480 upright in the window, laid out.
    std::shared_ptr<ShortTextCardTableCell> addCell() {
        auto top = ShortTextCardTableCell::nib()->instantiateWithOwner(nullptr);
        auto cell =
            top.empty() ? nullptr : std::dynamic_pointer_cast<ShortTextCardTableCell>(top[0]);
        // ASSERT_TRUE does a bare return, which does not compile in a function that returns a
        // value. So the failure is recorded here and null is handed back.
        EXPECT_TRUE(cell);
        if (!cell) return nullptr;
        // The cell comes out of its layout file turned by a quarter. A frame is measured through
        // the transform, so setting 300 x 480 under that turn would swap width and height in the
        // cell's own coordinates.
        cell->setTransform(CGAffineTransformIdentity);
        cell->setFrame(CGRect::make(30, 60, 300, 480));
        window_->addSubview(cell);
        // Resolves the constraints now, so the tests can read label and panel frames without
        // waiting for a draw.
        cell->layoutIfNeeded();
        return cell;
    }
};

}  // namespace

TEST_F(ShortTextCardTableCellTest, TheLayoutFileConnectsAndStylesTheCell) {
    auto top = ShortTextCardTableCell::nib()->instantiateWithOwner(nullptr);
    ASSERT_EQ(top.size(), 1u);
    auto cell = std::dynamic_pointer_cast<ShortTextCardTableCell>(top[0]);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->mainView && cell->wrapContentView && cell->topImage && cell->mainLabel);
    ASSERT_TRUE(cell->titleVerticalLabel.lock() && cell->fromVerticalLabel.lock() &&
                cell->tagLabel.lock() && cell->aspectRatioCons.lock());
    // The cast picks the cell's delegate interface, the type the label hands back, so that both
    // sides are the same kind of pointer.
    EXPECT_EQ(cell->mainLabel->calculateTextRectDelegate().get(),
              static_cast<VerticalContentLabelDelegate*>(cell.get()));
    EXPECT_EQ(cell->transform(), CGAffineTransform::makeRotation(std::numbers::pi / 2));
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
    EXPECT_EQ(cell->wrapContentView->layer()->cornerRadius(), 2.0);
    EXPECT_TRUE(cell->wrapContentView->layer()->masksToBounds());
    // The defaults are the constants the layout file gave the two constraints. Column moves are
    // worked out from them, so they have to be taken before anything changes a constraint.
    EXPECT_EQ(cell->defaultVerticalTitleLeadingCons(),
              cell->verticalTitleLableLeadingCons.lock()->constant());
    EXPECT_EQ(cell->defaultVerticalFromTrailingCons(),
              cell->verticalFromLabelTrailingCons.lock()->constant());
    EXPECT_EQ(cell->oldFrame(), CGRectZero);
    EXPECT_TRUE(cell->oldTrans().isIdentity());
    EXPECT_TRUE(cell->gestureRecognizers().empty()) << "taps are the panel's";
    EXPECT_EQ(cell->wrapContentView->gestureRecognizers().size(), 1u);
}

TEST_F(ShortTextCardTableCellTest, TheShadowAndCircleAreSetOnTheFirstDrawOnly) {
    auto cell = addCell();
    EXPECT_FALSE(cell->hasShadow());
    cell->drawRect(cell->bounds());
    const CALayer& shadow = *cell->mainView->layer();
    EXPECT_TRUE(cell->hasShadow());
    EXPECT_FLOAT_EQ(shadow.shadowOpacity(), 0.4f);
    EXPECT_EQ(shadow.shadowRadius(), 5.0);
    // The shadow path follows the layer's bounds at the time of the draw, which is why the cell is
    // laid out beforehand.
    EXPECT_EQ(shadow.shadowPath()->boundingBox(), shadow.bounds());
    const double width = cell->topImage->frame().size.width;
    ASSERT_GT(width, 0);
    EXPECT_EQ(cell->topImage->layer()->cornerRadius(), width / 2);

    // Marks both layers with values other than the styling's own 0.4 and half the picture's width.
    // If the second draw styled again, they would be overwritten.
    cell->mainView->layer()->setShadowOpacity(0.1f);
    cell->topImage->layer()->setCornerRadius(3);
    cell->drawRect(cell->bounds());
    EXPECT_FLOAT_EQ(cell->mainView->layer()->shadowOpacity(), 0.1f);
    EXPECT_EQ(cell->topImage->layer()->cornerRadius(), 3);
}

TEST_F(ShortTextCardTableCellTest, AVerticalCardSetsItsColumns) {
    server_.setReply("/pic/1.png", cards_test::pictureReply(32, 32));
    auto cell = addCell();
    // No type is given, so makeCard's default applies, which the cell lays out as a vertical card.
    // The horizontal test has to name its type.
    auto card = makeCard({.content = "春眠不觉晓，处处闻啼鸟。",
                          .title = "春晓",
                          .from = "孟浩然",
                          .picPath = pictureURL("/pic/1.png")});
    cell->fillDataWithTextCard(card);
    EXPECT_EQ(cell->textCard(), card);
    auto title = cell->titleVerticalLabel.lock();
    auto from = cell->fromVerticalLabel.lock();
    EXPECT_TRUE(cell->mainLabel->shouldTrunctEnd());
    EXPECT_EQ(cell->mainLabel->qvTextAlignment(), 4);
    EXPECT_EQ(title->qvTextAlignment(), 8);
    EXPECT_EQ(from->qvTextAlignment(), 2);
    EXPECT_EQ(title->attributedText().string(), "春晓");
    EXPECT_EQ(from->attributedText().string(), "- 孟浩然 -");
    // Two characters come before the content: the circle and U+FFFC, the placeholder an attributed
    // string uses for an attachment. The 12 characters of the verse therefore start at index 2,
    // and the whole string has 14.
    EXPECT_EQ(cell->mainLabel->attributedText().string(), "○\uFFFC春眠不觉晓，处处闻啼鸟。");
    ASSERT_TRUE(waitFor([&] { return cell->topImage->image() != nullptr; }));
}

TEST_F(ShortTextCardTableCellTest, AHorizontalCardShowsItsPictureAndNoTextOfTheCardBefore) {
    auto cell = addCell();
    // Fills all three labels first. Without this vertical card the empty strings expected below
    // could simply be those of a fresh cell.
    cell->fillDataWithTextCard(
        makeCard({.content = "春眠不觉晓", .title = "春晓", .from = "孟浩然"}));
    server_.setReply("/pic/2.png", cards_test::pictureReply(16, 16));
    cell->fillDataWithTextCard(makeCard(
        {.type = "vkh_0_1_0_0", .content = "床前明月光", .picPath = pictureURL("/pic/2.png")}));
    // The horizontal card has content of its own, yet the main label stays empty too: for this
    // type the cell writes no text and shows just the picture.
    EXPECT_EQ(cell->mainLabel->attributedText().length(), 0u);
    EXPECT_EQ(cell->titleVerticalLabel.lock()->attributedText().length(), 0u);
    EXPECT_EQ(cell->fromVerticalLabel.lock()->attributedText().length(), 0u);
    ASSERT_TRUE(waitFor([&] { return cell->topImage->image() != nullptr; }));
}

TEST_F(ShortTextCardTableCellTest, ACardWithoutPictureEndsWithNoPictureWhileTheLastOneIsHeld) {
    server_.setReply("/pic/slow.png", cards_test::pictureReply(32, 32, /*hold=*/true));
    auto cell = addCell();
    cell->fillDataWithTextCard(
        makeCard({.content = "春眠不觉晓", .picPath = pictureURL("/pic/slow.png")}));
    // Waits until the server has the request, so the first download is really under way when the
    // second card arrives.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    cell->topImage->setImage(cards_test::decodedLandscape(4, 4));  // a picture shown before

    cell->fillDataWithTextCard(makeCard({.id = "t2", .content = "床前明月光"}));
    // Checked straight after the fill, with no waiting: the old picture has to be cleared within
    // the call itself.
    EXPECT_EQ(cell->topImage->image(), nullptr);
    server_.releaseHeldReplies();
    auto downloader = WIWebImageDownloader::sharedDownloader();
    // A late picture could be set only once its download ends. Waiting for the count to reach zero
    // gives it that chance, so the last check cannot pass merely by being early.
    ASSERT_TRUE(waitFor([&] { return downloader->currentDownloadCount() == 0; }));
    settle();
    EXPECT_EQ(cell->topImage->image(), nullptr) << "the held picture never shows";
}

TEST_F(ShortTextCardTableCellTest, ColumnsMoveInNextToNarrowContentAndBack) {
    auto cell = addCell();
    auto title = cell->verticalTitleLableLeadingCons.lock();
    auto from = cell->verticalFromLabelTrailingCons.lock();
    const double width = cell->mainLabel->frame().size.width;
    ASSERT_GT(width, 60);
    const double title0 = cell->defaultVerticalTitleLeadingCons();
    const double from0 = cell->defaultVerticalFromTrailingCons();

    // The text is 60 narrower than the label, which leaves 30 free on either side, so each
    // constant drops by (width - used) / 2 = 30. The height plays no part in the expected values.
    cell->didCalculateTextRectSize(CGSize{width - 60, 100});
    EXPECT_EQ(title->constant(), title0 - 30);
    EXPECT_EQ(from->constant(), from0 - 30);
    // Content as wide as the label (a reused cell) puts both back.
    cell->didCalculateTextRectSize(CGSize{width, 100});
    EXPECT_EQ(title->constant(), title0);
    EXPECT_EQ(from->constant(), from0);

    // Measured by the label's own draw: the title column ends up next to the text.
    cell->fillDataWithTextCard(makeCard({.content = "春晓", .title = "春晓"}));
    // Drawing makes the label measure its text and report the size to the cell, the same path as
    // the direct calls above.
    render();
    settle();
    const CGRect used = cell->mainLabel->textRectBounds();
    // The text must really be narrower than the label, or the expected shift would be zero and the
    // next check would pass without any move.
    ASSERT_LT(used.size.width, width);
    EXPECT_NEAR(title->constant(), title0 - (width - used.size.width) / 2, 1e-9);
}

TEST_F(ShortTextCardTableCellTest, OnlyTapsOnThePanelAreReported) {
    auto cell = addCell();
    auto recorder = std::make_shared<TableCellTapRecorder>();
    cell->setDelegate(recorder);
    TouchDriver touches(window_);
    // Converting to a null view gives window coordinates, the ones the touches are made in.
    const CGRect panel =
        cell->wrapContentView->convertRectToView(cell->wrapContentView->bounds(), nullptr);
    touches.tap(CGPoint{panel.midX(), panel.midY()});
    touches.tap(CGPoint{panel.minX() - 8, panel.midY()});  // the cell, beside the panel
    EXPECT_EQ(recorder->tapped, (std::vector<ShortTextCardTableCell*>{cell.get()}));

    recorder.reset();  // a delegate that went away hears nothing, and nothing breaks
    touches.tap(CGPoint{panel.midX(), panel.midY()});
}

TEST_F(ShortTextCardTableCellTest, RecordsTheFramingViewAtTheCardsRatio) {
    auto cell = addCell();
    cell->mainView->setFrame(CGRect::make(12, 10, 333, 400));  // any width
    auto turn = CATransform3D::makeScale(0.9, 0.9, 1);
    cell->mainView->layer()->setTransform(turn);
    cell->registerMainViewFrame();
    const CGRect f = cell->mainView->frame();
    // The height is kept and the width derived from it, so the odd 333 drops out. Scaled by 0.9, a
    // height of 400 reads as 360, and the recorded width is 360 * 0.5625 = 202.5.
    EXPECT_EQ(cell->oldFrame(),
              CGRect::make(f.origin.x, f.origin.y, f.size.height * 0.5625, f.size.height));
    EXPECT_EQ(cell->oldTrans(), turn);
}

using ShortTextCardCollectionCellTest = CardLabelTest;

TEST_F(ShortTextCardCollectionCellTest, TheLayoutFileStylesThePlaceholderCard) {
    auto top = ShortTextCardCollectionCell::nib()->instantiateWithOwner(nullptr);
    ASSERT_EQ(top.size(), 1u);
    auto cell = std::dynamic_pointer_cast<ShortTextCardCollectionCell>(top[0]);
    ASSERT_TRUE(cell && cell->mainView && cell->wrapContentView && cell->topImageView &&
                cell->mainLabel);
    EXPECT_EQ(cell->wrapContentView->layer()->cornerRadius(), 5.0);
    EXPECT_TRUE(cell->wrapContentView->layer()->masksToBounds());

    // Size and layout come before the draw, since the shadow path checked below is compared with
    // the final bounds.
    cell->setFrame(CGRect::make(0, 0, 200, 360));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentView()->frame(), cell->bounds()) << "the content follows the bounds";
    cell->drawRect(cell->bounds());
    const CALayer& shadow = *cell->mainView->layer();
    EXPECT_FLOAT_EQ(shadow.shadowOpacity(), 0.5f);
    EXPECT_EQ(shadow.shadowRadius(), 5.0);
    EXPECT_EQ(shadow.shadowOffset(), (CGSize{0, 0}));
    EXPECT_EQ(shadow.shadowPath()->boundingBox(), shadow.bounds());
}
