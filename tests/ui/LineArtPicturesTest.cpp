// Pictures of the list widgets on the default screen (375 x 667 points at scale 2) with the
// project's fonts and drawings, written under pictures/ for a person to look at: a table
// pulled halfway and fully with "reclines", the same table mid-wave, a card collection
// pulled sideways with "vesklines", the library control, a horizontal collection whose
// edge cards are scaled, settings rows and a turned table of pages. Pixel probes check
// that the drawing's ink shows only once the list is pulled.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewCell.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "tests/support/PictureFiles.h"
#include "tests/ui/LineArtTesting.h"
#include "ui/LineArtRefreshControl.h"
#include "ui/QVBaseTableViewCell.h"
#include "ui/QVHorizontalCharRefreshControl.h"
#include "ui/QVScaleTransTableViewAnimation.h"
#include "ui/QVVerticalCharRefreshControl.h"
#include "ui/RotatedTableView.h"

namespace {

// Each character takes three bytes in UTF-8, and the cards rely on that when they cut a line into
// characters. A line with Latin letters or ASCII punctuation would be cut in the wrong places.
const std::vector<std::string> kQuoteLines = {
    "山有木兮木有枝", "心悦君兮君不知", "人生若只如初见", "何事秋风悲画扇", "等闲变却故人心",
    "却道故人心易变", "曾经沧海难为水", "除却巫山不是云", "取次花丛懒回顾", "半缘修道半缘君",
    "落霞与孤鹜齐飞", "秋水共长天一色", "海内存知己",     "天涯若比邻",
};

// A label of one line unless the caller changes it, as the cards do for their columns.
std::shared_ptr<UILabel> textLabel(const CGRect& frame, const std::string& text, double size,
                                   double grey) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(UIFont::fontWithName("FZSYJW--GB1-0", size));
    label->setTextColor(UIColor::colorWithWhite(grey, 1));
    return label;
}

// Rows of quotes, 60 points high, with a hairline under each.
class QuoteRows : public UITableViewDataSource {
public:
    // 14 rows of 60 points make 840, more than the 667 of the screen, so the table fills the
    // picture and can scroll.
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override {
        return static_cast<NSInteger>(kQuoteLines.size());
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const NSIndexPath& indexPath) override {
        auto cell = table.dequeueReusableCellWithIdentifier("quote", indexPath);
        // Cells are reused, so the label and the hairline are built only for a cell that has no
        // view with tag 1 yet. The text is set on each call below, or a reused cell would show the
        // quote of its former row.
        if (!cell->contentView()->viewWithTag(1)) {
            auto label = textLabel(CGRect::make(20, 0, 335, 59), "", 16, 0.29);
            label->setTag(1);
            cell->contentView()->addSubview(label);
            // The last half point of the 60 point row, one pixel at scale 2.
            auto line = std::make_shared<UIView>(CGRect::make(20, 59.5, 355, 0.5));
            line->setBackgroundColor(UIColor::colorWithWhite(0.88, 1));
            cell->contentView()->addSubview(line);
        }
        std::static_pointer_cast<UILabel>(cell->contentView()->viewWithTag(1))
            ->setText(kQuoteLines[static_cast<size_t>(indexPath.row()) % kQuoteLines.size()]);
        return cell;
    }
};

// Cards: white panels with a grey frame and a quote in vertical columns (one character per
// line), on the list's light grey.
class QuoteCards : public UICollectionViewDataSource {
public:
    // cardList() sets this before it hands over the data source, because a panel is built once per
    // cell, at the size held at that moment.
    CGSize card;  // the layout's item size

    NSInteger collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger) override {
        return 12;
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& list, const NSIndexPath& indexPath) override {
        auto cell = list.dequeueReusableCellWithReuseIdentifier("card", indexPath);
        // Built once per cell, as in the table. Tag 1 is the label, which is found although it
        // lies inside the panel because viewWithTag searches the whole tree below; tag 2 is the
        // panel, which EdgeNamer picks out for scaling.
        if (!cell->contentView()->viewWithTag(1)) {
            const CGSize size = card;
            auto panel = std::make_shared<UIView>(CGRect::make(0, 0, size.width, size.height));
            panel->setTag(2);
            panel->setBackgroundColor(UIColor::whiteColor());
            panel->layer()->setBorderWidth(1);
            panel->layer()->setBorderColor(UIColor::colorWithWhite(0.8, 1)->CGColor());
            panel->layer()->setCornerRadius(4);
            // A strip 24 points wide in the middle of the card, 30 points from top and bottom: on
            // a card of 240 x 420 it starts at x = 108 and is 360 high.
            auto label =
                textLabel(CGRect::make(size.width / 2 - 12, 30, 24, size.height - 60), "", 18, 0.2);
            label->setTag(1);
            label->setNumberOfLines(0);
            panel->addSubview(label);
            cell->contentView()->addSubview(panel);
        }
        std::string vertical;
        const std::string& line =
            kQuoteLines[static_cast<size_t>(indexPath.item()) % kQuoteLines.size()];
        // Three bytes are one character here, so a quote of seven characters, 21 bytes, gives
        // seven rounds and seven lines.
        for (size_t i = 0; i < line.size(); i += 3)
            vertical += line.substr(i, 3) + "\n";  // one character a line
        std::static_pointer_cast<UILabel>(cell->contentView()->viewWithTag(1))->setText(vertical);
        return cell;
    }
};

// Pixels of the rectangle (window points) with ink: darker than light grey.
int inkIn(const UIImage& image, const CGRect& r) {
    // Looks at one pixel per point, so counts can be compared between rectangles but are not full
    // pixel counts. The low byte is blue: the accent's 172 (0xAC) is below 0xD0 and counts as ink,
    // while the list's light grey, 0.94 or about 240, does not.
    int ink = 0;
    for (double y = r.minY(); y < r.maxY(); y += 1)
        for (double x = r.minX(); x < r.maxX(); x += 1)
            if ((pixelAt(image, x, y) & 0xFF) < 0xD0) ++ink;
    return ink;
}

// Starts each test with a full-screen table of quotes; the tests that show another list take it
// off the window first. A control is attached, the list is moved by setting its offset, the
// control is told of the scroll, and the picture is searched for ink in the gap that the pull has
// opened.
class LineArtPicturesTest : public LineArtTest {
protected:
    void SetUp() override {
        LineArtTest::SetUp();
        table_ = std::make_shared<UITableView>(UIScreen::mainScreen()->bounds());
        table_->registerClass<UITableViewCell>("quote");
        table_->setRowHeight(60);
        table_->setDataSource(rows_);
        table_->setShowsVerticalScrollIndicator(false);
        window_->addSubview(table_);
        table_->layoutIfNeeded();  // the rows (and the content size) exist before any pull
    }
    // One row of cards that scrolls sideways. The top and bottom insets centre the card: in a list
    // 540 high a card of 420 gets (540 - 420) / 2 = 60 on each side, which leaves room for just
    // one card per column.
    std::shared_ptr<UICollectionView> cardList(CGRect frame, CGSize card) {
        auto layout = std::make_shared<UICollectionViewFlowLayout>();
        layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
        layout->setItemSize(card);
        cards_->card = card;
        layout->setMinimumLineSpacing(15);
        layout->setSectionInset(
            {(frame.size.height - card.height) / 2, 15, (frame.size.height - card.height) / 2, 15});
        auto list = std::make_shared<UICollectionView>(frame, layout);
        list->registerClass<UICollectionViewCell>("card");
        list->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
        list->setDataSource(cards_);
        list->setShowsHorizontalScrollIndicator(false);
        window_->addSubview(list);
        list->layoutIfNeeded();
        return list;
    }
    // Settles first, so that what the last calls left pending is in the picture, then returns the
    // image it wrote for the ink checks.
    std::shared_ptr<UIImage> picture(const std::string& name) {
        settle();
        auto image = window_->renderImage();
        writePicture(*image, name);
        return image;
    }

    // The data sources belong to the fixture because the table takes its own as a weak pointer,
    // which does not keep it alive.
    std::shared_ptr<QuoteRows> rows_ = std::make_shared<QuoteRows>();
    std::shared_ptr<QuoteCards> cards_ = std::make_shared<QuoteCards>();
    std::shared_ptr<UITableView> table_;
};

TEST_F(LineArtPicturesTest, TablePulledHalfwayFullyAndMidWave) {
    auto host = std::make_shared<RefreshHost<QVVerticalCharRefreshControl>>();
    // The 65 among these arguments is the pull that counts as full: the test calls 32.5 halfway
    // and goes to 80 to be past it. The grey of 74 is dark enough to count as ink.
    host->control = QVVerticalCharRefreshControl::attachToScrollView(
        table_,
        LineArtRefreshBase::refreshAction(host,
                                          &RefreshHost<QVVerticalCharRefreshControl>::onRefresh),
        "reclines", UIColor::colorWithWhite(74 / 255.0, 1), 2.0, 65, 1.0, 150, false, 0.7);
    auto& control = *host->control;
    const CGRect gap = CGRect::make(100, 0, 175, 80);  // where the drawing shows when pulled

    // Each stage takes two steps in this order: the offset is set, then scrollViewDidScroll()
    // makes the control read it. Called first, it would draw for the previous offset.
    table_->setContentOffset({0, 0});
    control.scrollViewDidScroll();
    // Above the first row's text, where the scattered drawing would show.
    EXPECT_EQ(inkIn(*picture("RefreshTableAtRest.png"), CGRect::make(100, 0, 175, 16)), 0);

    // Half of 65. The first row now starts at y = 32.5, so the 33 points searched below hold the
    // opened gap and next to nothing of the row, whose text sits lower.
    table_->setContentOffset({0, -32.5});
    control.scrollViewDidScroll();
    const int halfway =
        inkIn(*picture("RefreshTablePulledHalfway.png"), CGRect::make(100, 0, 175, 33));
    // Past the full 65, so the whole drawing has come together; the rows start at 80, just where
    // the searched gap ends.
    table_->setContentOffset({0, -80});
    control.scrollViewDidScroll();
    const int full = inkIn(*picture("RefreshTablePulledFully.png"), gap);
    EXPECT_GT(halfway, 0);
    EXPECT_GT(full, halfway);

    // Let go while still pulled 80 points, past the full 65, so the host has to be called, and
    // only once.
    control.scrollViewDidEndDragging();
    EXPECT_EQ(host->refreshes, 1);
    // Some way into the wave that follows the release, when part of the drawing must still be
    // inked.
    clock_.advanceBy(0.75);
    EXPECT_GT(inkIn(*picture("RefreshTableMidWave.png"), gap), 0);
}

TEST_F(LineArtPicturesTest, CardCollectionPulledSideways) {
    // The quotes of the table are dark text and would add ink around the cards.
    table_->removeFromSuperview();
    auto list = cardList(CGRect::make(0, 64, 375, 540), {240, 420});
    auto host = std::make_shared<RefreshHost<QVHorizontalCharRefreshControl>>();
    host->control = QVHorizontalCharRefreshControl::attachToScrollView(
        list,
        LineArtRefreshBase::refreshAction(host,
                                          &RefreshHost<QVHorizontalCharRefreshControl>::onRefresh),
        "vesklines", UIColor::blackColor(), 2.0, 65, 1.0, 150, false, 0.7);
    // Left of the first card at rest; the gap a pull of 70 points opens.
    const CGRect edge = CGRect::make(0, 64 + 170, 14, 200),
                 gap = CGRect::make(0, 64 + 170, 70, 200);
    // At rest the first card starts at x = 15, its section inset. The searched edge stops at 14,
    // because the card's frame, grey 0.8 or 204 (0xCC), would itself count as ink.
    list->setContentOffset({0, 0});
    host->control->scrollViewDidScroll();
    EXPECT_EQ(inkIn(*window_->renderImage(), edge), 0);
    // The first card moves from 15 to 85, so the 70 points searched hold the drawing and nothing
    // of the card.
    list->setContentOffset({-70, 0});
    host->control->scrollViewDidScroll();
    EXPECT_GT(inkIn(*picture("RefreshCardsPulledSideways.png"), gap), 0);
}

TEST_F(LineArtPicturesTest, LibraryControlPulledFully) {
    auto host = std::make_shared<RefreshHost<LineArtRefreshControl>>();
    host->control = LineArtRefreshControl::attachToScrollView(
        table_,
        LineArtRefreshBase::refreshAction(host, &RefreshHost<LineArtRefreshControl>::onRefresh),
        "reclines", UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1), 3.0, 80, 1.5,
        150, false, 0.7);
    // A pull of 100 goes past the 80 given above and puts the first row at y = 100, below the
    // searched area, which ends at 95. The ink found there can only be the control's.
    table_->setContentOffset({0, -100});
    host->control->scrollViewDidScroll();
    EXPECT_GT(inkIn(*picture("LineArtLibraryControl.png"), CGRect::make(80, 0, 215, 95)), 0);
}

// Names the white panel as the view to scale, so the effect works on the card inside the cell and
// not on the cell.
class EdgeNamer : public QVScaleTransTableViewAnimationDelegate {
public:
    std::shared_ptr<UIView> animatingViewInCell(UIView& cell) override {
        return cell.viewWithTag(2);
    }
};

TEST_F(LineArtPicturesTest, HorizontalCollectionWithScaledEdgeCells) {
    table_->removeFromSuperview();
    auto list = cardList(CGRect::make(0, 120, 375, 380), {150, 300});
    auto namer = std::make_shared<EdgeNamer>();
    QVScaleTransTableViewAnimation scale(200, 0.8,
                                         0);  // a stronger effect than the screens', to see
    scale.setAnimationDirectionIsVertical(false);
    scale.setAnimationDelegate(namer);
    // Cards are 150 wide with gaps of 15 after an inset of 15. Moved by 100, the first lies at -85
    // to 65, cut by the left edge, the second at 80 to 230, whole, and the third at 245 to 395,
    // cut by the right edge.
    list->setContentOffset({100, 0});
    // The cells for the new offset have to exist before the effect goes over them.
    list->layoutIfNeeded();
    scale.scrollViewDidScroll(*list);
    const auto image = picture("ScaledEdgeCells.png");
    EXPECT_LT(scale.currentScaleFactor(), 1);
    // The card cut by the left edge is drawn smaller than a full one: its panel's top edge
    // lies lower than the middle card's.
    const auto topOfInk = [&](double x) {
        // Walks down from the list's top, 120, to its bottom, 500, and stops at the first white
        // pixel. The limit 0xF8 lies between the panel's white and the list's grey, about 0xF0, so
        // the answer is the panel's top edge, or 0 if the column holds none.
        for (double y = 120; y < 500; y += 0.5)
            if ((pixelAt(*image, x, y) & 0xFF) > 0xF8) return y;
        return 0.0;
    };
    // x = 40 runs through the cut card and 187.5 through the whole one. Unscaled, both panels
    // would start at 120 + 40 = 160; the shrunken one has to start lower, at a larger y.
    EXPECT_GT(topOfInk(40), topOfInk(187.5));
}

TEST_F(LineArtPicturesTest, SettingsRows) {
    class SettingsRowsSource : public UITableViewDataSource {
    public:
        std::vector<QVSettingItem> items;
        NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override {
            return static_cast<NSInteger>(items.size());
        }
        std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
            UITableView& table, const NSIndexPath& indexPath) override {
            // The cast relies on the nib registered under this identifier before reloadData(): its
            // cells are of this class.
            auto cell = std::static_pointer_cast<QVBaseTableViewCell>(
                table.dequeueReusableCellWithIdentifier(QVBaseTableViewCell::kReuseIdentifier,
                                                        indexPath));
            cell->fillDataWithItem(items[static_cast<size_t>(indexPath.row())]);
            return cell;
        }
    };
    auto source = std::make_shared<SettingsRowsSource>();
    // The separator is not a constructor argument, so it is set afterwards. The last two rows go
    // without one.
    const auto item = [](const char* left, const char* right, bool line) {
        QVSettingItem i(left, right, {}, nullptr);
        i.needSeparatorLine = line;
        return i;
    };
    source->items = {item("编辑个人资料", "", true), item("意见反馈", "", true),
                     item("给我们评分", "", true),   item("清除缓存", "12.5M", true),
                     item("关于字句", "", false),    item("退出登录", "", false)};
    const TextAttributes blue{{NSForegroundColorAttributeName,
                               UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1)},
                              {NSFontAttributeName, UIFont::fontWithName("FZSYJW--GB1-0", 14)}};
    // Only the fifth row gets an attributed value, in the accent blue at 14 points.
    source->items[4].rightAttrString = NSAttributedString("v2.0 新版本", blue);
    // Replaces the fixture's quotes. The table holds the source weakly, so the local shared
    // pointer has to live until the picture is made.
    table_->setDataSource(std::weak_ptr<UITableViewDataSource>(source));
    table_->registerNib(QVBaseTableViewCell::nib(), QVBaseTableViewCell::kReuseIdentifier);
    table_->setRowHeight(50);
    table_->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
    // The inset and the matching offset of -20 leave 20 points above the first row. The fourth
    // row, with the cache size, therefore starts at 20 + 3 * 50 = 170.
    table_->setContentInset({20, 0, 0, 0});
    table_->setContentOffset({0, -20});
    table_->reloadData();
    const auto image = picture("SettingsRows.png");
    // The value "12.5M" ends 20 points from the right edge of its row.
    EXPECT_GT(inkIn(*image, CGRect::make(300, 20 + 150 + 15, 55, 20)), 0);
    // The strip right of the value, from 357 to the edge at 375, in the same 20 points of height
    // as the check above: it has to stay blank.
    EXPECT_EQ(inkIn(*image, CGRect::make(357, 20 + 150 + 15, 18, 20)), 0);
}

// One page per row, each turned back upright, in a table turned a quarter turn over the
// screen; scrolled half a page so that two pages show side by side, the first at the left.
TEST_F(LineArtPicturesTest, RotatedTableOfPages) {
    class Pages : public UITableViewDataSource {
    public:
        NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return 4; }
        std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
            UITableView& table, const NSIndexPath& indexPath) override {
            // The table is turned, so a cell is 667 wide and 375 high. The upright page and its
            // two labels are built once per cell and refilled on each call.
            auto cell = table.dequeueReusableCellWithIdentifier("page", indexPath);
            auto page = cell->viewWithTag(3);
            if (!page) {
                // Upright on screen: 375 x 667, turned back against the table's turn.
                page = std::make_shared<UIView>(CGRect::make(0, 0, 375, 667));
                page->setTag(3);
                // The middle of the 667 x 375 cell. Placing by centre holds under the turn, since
                // a transform turns a view about its centre, whereas a frame set after it would
                // not mean the page's own size.
                page->setCenter({333.5, 187.5});
                page->setTransform(CGAffineTransform::makeRotation(std::numbers::pi / 2));
                auto title = textLabel(CGRect::make(40, 80, 300, 40), "", 28, 0.2);
                title->setTag(1);
                page->addSubview(title);
                auto body = textLabel(CGRect::make(40, 140, 300, 30), "", 17, 0.35);
                body->setTag(4);
                page->addSubview(body);
                cell->addSubview(page);
            }
            const int n = static_cast<int>(indexPath.row());
            // Each page is a little darker than the one before, 0.95 then 0.89 down to 0.77, so
            // that neighbours can be told apart by one pixel. Green, 0.03 higher, stays below 1.
            const double shade = 0.95 - 0.06 * n;
            page->setBackgroundColor(UIColor::colorWithRed(shade, shade + 0.03, 1, 1));
            std::static_pointer_cast<UILabel>(page->viewWithTag(1))
                ->setText("第 " + std::to_string(n + 1) + " 页");
            // Four pages against fourteen quotes, so the row can index the list directly.
            std::static_pointer_cast<UILabel>(page->viewWithTag(4))
                ->setText(kQuoteLines[static_cast<size_t>(n)]);
            return cell;
        }
    };
    table_->removeFromSuperview();
    auto pages = std::make_shared<Pages>();
    auto table = std::make_shared<RotatedTableView>();
    table->registerClass<UITableViewCell>("page");
    // One row is as high as the screen is wide, so after the turn each page fills the screen.
    table->setRowHeight(375);
    table->setPagingEnabled(true);
    table->setShowsVerticalScrollIndicator(false);
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    table->setDataSource(std::weak_ptr<UITableViewDataSource>(pages));
    window_->addSubview(table);
    // The frame is given as it lies on the screen, upright; the table itself is turned inside it.
    table->setRotatedFrame(UIScreen::mainScreen()->bounds());
    table->layoutIfNeeded();
    // Half of 375. Paging acts on where a drag ends and not on an offset set in code, so the table
    // stays between two pages.
    table->setContentOffset({0, 187.5});
    // The second page comes into view only through the new offset, so its cell has to be laid out
    // before the picture is drawn.
    table->layoutIfNeeded();
    const auto image = picture("RotatedTablePages.png");
    // Page 1's right half at the left of the screen, page 2's left half at the right.
    EXPECT_NE(pixelAt(*image, 20, 600), pixelAt(*image, 355, 600));
}

}  // namespace
