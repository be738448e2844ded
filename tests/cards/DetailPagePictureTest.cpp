// Pictures of the card detail page's bars for a person to look at, on the default 375 x 667
// screen at scale 2 with the app's fonts, avatars served from the loopback server: the top
// bar, the card operation row with a collector line, and the operation bar with a liked
// heart and counts. Pixel probes: the avatar is round; the heart is drawn; the bar's shadow
// darkens the strip above it.
#include <gtest/gtest.h>

#include "app/TextCard.h"
#include "cards/DetailOperationView.h"
#include "cards/DetailTextCardCell.h"
#include "cards/DetailTextCardInnerCell.h"
#include "cards/DetailTopBarViewCell.h"
#include "cards/TextCardOperationCell.h"
#include "cards/VESKTextCardView_Detail.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/cards/CellTesting.h"
#include "tests/support/PictureFiles.h"
#include "ui/RotatedTableView.h"

using cards_test::makeBook;
using cards_test::makeCard;
using cards_test::makeUser;

TEST_F(CardViewTest, DetailPageBars) {
    window_->setBackgroundColor(UIColor::whiteColor());
    server_.setReply("/avatar/1.png", cards_test::pictureReply(60, 60));
    server_.setReply("/avatar/2.png", cards_test::pictureReply(90, 60));
    auto card = makeCard({.content = "春眠不觉晓", .collects = 12, .comments = 4});
    card->creator = makeUser("林间", pictureURL("/avatar/1.png"));
    card->originBook = makeBook("晚风集");
    card->feed_collection_user = makeUser("山月", pictureURL("/avatar/2.png"));
    card->feed_collection_book = makeBook("山中书");
    card->rec = 1;
    card->hasLoadLikeStatus = true;
    card->hasLiked = true;

    auto top = cards_test::loadCell<DetailTopBarViewCell>(DetailTopBarViewCell::nib(), *window_,
                                                          CGRect::make(0, 20, 375, 44));
    top->fillDataWithTextCard(*card);
    auto row = cards_test::loadCell<TextCardOperationCell>(TextCardOperationCell::nib(), *window_,
                                                           CGRect::make(0, 200, 375, 124));
    row->fillDataWithTextCard(*card);
    row->layoutIfNeeded();
    row->adjustLabelPosition();
    auto bar = std::make_shared<DetailOperationView>(CGRect::make(0, 623, 375, 44));
    window_->addSubview(bar);
    bar->fillDataWithTextCard(*card);
    window_->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] {
        return top->avatarImageView.lock()->image() && row->avatarImageView.lock()->image() &&
               row->c_avatarImageView.lock()->image() && bar->creatorAvatar.lock()->image();
    }));
    clock_.advanceBy(1);  // the heart's bounce ends
    render();
    auto image = render();
    writePicture(*image, "DetailPageBars.png");

    // The top bar's avatar is round: its corners show the bar's white.
    const CGRect avatar = top->avatarImageView.lock()->convertRectToView(
        top->avatarImageView.lock()->bounds(), nullptr);
    EXPECT_TRUE(
        cards_test::colourNear(*image, avatar.midX() - 6, avatar.midY() - 6, cards_test::kSky));
    EXPECT_TRUE(
        colorsNear(pixelAt(*image, avatar.minX() + 1.5, avatar.minY() + 1.5), 0xFFFFFFFF, 6));
    // The heart is drawn.
    auto like = bar->likeButton.lock();
    EXPECT_GT(inkIn(*image, like->convertRectToView(like->bounds(), nullptr)), 255 * 40);
    // The shadow darkens the strip just above the bar.
    const uint32_t above = pixelAt(*image, 187, 621);
    EXPECT_LT((above >> 8) & 0xFF, 250);
    EXPECT_TRUE(colorsNear(pixelAt(*image, 187, 560), 0xFFFFFFFF, 2));
}

namespace {

// The pager's data source: one page per card, as the detail screen fills them.
class PagerPages : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<std::shared_ptr<TextCard>> cards;
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override {
        return NSInteger(cards.size());
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const NSIndexPath& path) override {
        auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
            table.dequeueReusableCellWithIdentifier(DetailTextCardCell::kReuseIdentifier, path));
        page->setTextCard(cards[size_t(path.row())]);
        page->setIndexPath(path);
        return page;
    }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        return 375;
    }
};

}  // namespace

TEST_F(CardViewTest, DetailPageInThePager) {
    server_.setReply("/avatar/1.png", cards_test::pictureReply(60, 60));
    server_.setReply("/pic/spring.png", cards_test::pictureReply(240, 240));
    auto card = makeCard({.content = "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。",
                          .title = "春晓",
                          .from = "孟浩然",
                          .picPath = pictureURL("/pic/spring.png"),
                          .collects = 12,
                          .comments = 4});
    card->creator = makeUser("林间", pictureURL("/avatar/1.png"));
    card->rec = 1;
    card->hasLoadLikeStatus = true;
    card->hasLiked = true;
    auto pages = std::make_shared<PagerPages>();
    pages->cards = {card};
    auto pager = std::make_shared<RotatedTableView>(CGRectZero, UITableViewStylePlain);
    pager->setRotatedFrame(CGRect::make(0, 0, 375, 667));
    pager->setPagingEnabled(true);
    pager->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    pager->registerNib(DetailTextCardCell::nib(), DetailTextCardCell::kReuseIdentifier);
    pager->setDataSource(pages);
    pager->setDelegate(pages);
    window_->addSubview(pager);
    pager->reloadData();
    pager->layoutIfNeeded();
    auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
        pager->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(page);
    page->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] {
        auto inner = page->detailTextCardInnerCell;
        return inner && inner->detailTextCardView.lock()->topImageView()->image() &&
               page->topBarView && page->topBarView->avatarImageView.lock()->image();
    }));
    clock_.advanceBy(1);
    render();
    auto image = render();
    writePicture(*image, "DetailPage.png");
    // Upright: the circle picture is in the upper half, the bar at the bottom.
    auto picture = page->detailTextCardInnerCell->detailTextCardView.lock()->topImageView();
    const CGRect box = picture->convertRectToView(picture->bounds(), nullptr);
    EXPECT_NEAR(box.midX(), 187.5, 2);
    EXPECT_LT(box.midY(), 333);
    EXPECT_TRUE(cards_test::colourNear(*image, box.midX() - box.size.width * 0.2, box.midY() - 10,
                                       cards_test::kSky));
    auto like = page->operationView.lock()->likeButton.lock();
    const CGRect heart = like->convertRectToView(like->bounds(), nullptr);
    EXPECT_GT(heart.minY(), 600);
    EXPECT_GT(inkIn(*image, heart), 255 * 40);

    // Pulled down with its refresh drawing.
    page->startRefresh();
    clock_.advanceBy(0.3);
    render();
    writePicture(*render(), "DetailPage-refreshing.png");
}
