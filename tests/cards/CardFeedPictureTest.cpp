// Pictures of the card lists for a person to look at, on the default 375 x 667 screen at
// scale 2 with the app's fonts, pictures served from the loopback server: the feed (a card
// without picture, a vertical card with a circle picture, a horizontal card with a band
// picture, each centred in turn with its neighbours scaled at the edges), the placeholder
// collection cells and the table cell. Pixel probes: the centred card is larger on screen
// than its neighbours; the circle's corners show the card's white face.
#include <gtest/gtest.h>

#include <numbers>

#include "app/TextCardLayoutType.h"
#include "cards/ShortTextCardCollectionCell.h"
#include "cards/ShortTextCardListCell.h"
#include "cards/ShortTextCardListLayout.h"
#include "cards/ShortTextCardTableCell.h"
#include "cards/VESKTextCardView_Short.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UINib.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/support/PictureFiles.h"

using cards_test::CardSpec;
using cards_test::makeCard;

namespace {

const double kItemWidth = 375 * 0.71875;
const double kItemHeight = kItemWidth / 0.5625;
const double kListTop = (667 - kItemHeight) / 2;
const auto kScreenGrey = 0xF2F2F2u;

// The card list's data source, as the home screen does it.
class Feed : public UICollectionViewDataSource {
public:
    std::vector<std::shared_ptr<TextCard>> cards;
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger) override {
        return NSInteger(cards.size());
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& view, const NSIndexPath& path) override {
        const auto& card = cards[size_t(path.item())];
        auto cell = std::dynamic_pointer_cast<ShortTextCardListCell>(
            view.dequeueReusableCellWithReuseIdentifier(
                ShortTextCardListCell::reuseIdentifierForTextCard(*card), path));
        cell->fillDataWithTextCard(card);
        return cell;
    }
};

// Placeholder cards.
class Placeholders : public UICollectionViewDataSource {
public:
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger) override {
        return 5;
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& view, const NSIndexPath& path) override {
        return view.dequeueReusableCellWithReuseIdentifier(
            ShortTextCardCollectionCell::kReuseIdentifier, path);
    }
};

class CardFeedPictureTest : public CardViewTest {
protected:
    void SetUp() override {
        CardViewTest::SetUp();
        window_->setBackgroundColor(UIColor::colorWithWhite(242 / 255.0, 1));
        server_.setReply("/pic/spring.png", cards_test::pictureReply(240, 240));
        server_.setReply("/pic/moon.png", cards_test::pictureReply(320, 180));
    }
    // The home screen's card list over the feed, across the window.
    std::shared_ptr<UICollectionView> addFeedList(const std::shared_ptr<Feed>& feed) {
        auto layout = std::make_shared<ShortTextCardListLayout>();
        layout->setItemSize(CGSize{kItemWidth, kItemHeight});
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        auto list =
            std::make_shared<UICollectionView>(CGRect::make(0, kListTop, 375, kItemHeight), layout);
        list->setBackgroundColor(UIColor::clearColor());
        ShortTextCardListCell::registerCells(*list);
        list->setDataSource(feed);
        window_->addSubview(list);
        return list;
    }
    // The lowest row of the white card face in the column x of image (points), or -1.
    static double faceBottom(const UIImage& image, double x) {
        for (double y = kListTop + kItemHeight; y > kListTop; y -= 0.5)
            if (colorsNear(pixelAt(image, x, y), 0xFFFFFFFF, 3)) return y;
        return -1;
    }
};

}  // namespace

TEST_F(CardFeedPictureTest, TheFeed) {
    auto feed = std::make_shared<Feed>();
    feed->cards = {
        makeCard({.id = "c0",
                  .content = "床前明月光，疑是地上霜。举头望明月，低头思故乡。",
                  .title = "静夜思",
                  .from = "李白",
                  .collects = 12,
                  .comments = 4}),
        makeCard({.id = "c1",
                  .content = "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。",
                  .title = "春晓",
                  .from = "孟浩然",
                  .picPath = pictureURL("/pic/spring.png"),
                  .collects = 3,
                  .comments = 5}),
        makeCard({.id = "c2",
                  .type = "vkh_1_1_0_0",
                  .content = "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。"
                             "骊山语罢清宵半，泪雨零铃终不怨。何如薄幸锦衣郎，比翼连枝当日愿。",
                  .title = "木兰词",
                  .from = "纳兰性德",
                  .picPath = pictureURL("/pic/moon.png"),
                  .collects = 28,
                  .comments = 9}),
        makeCard({.id = "c3",
                  .content = "海上生明月，天涯共此时。",
                  .title = "望月怀远",
                  .from = "张九龄",
                  .picPath = pictureURL("/pic/spring.png")}),
    };
    feed->cards[1]->rec = 1;
    feed->cards[2]->original = 1;

    auto list = addFeedList(feed);

    for (NSInteger centred : {1, 0, 2}) {
        SCOPED_TRACE(centred);
        list->setContentOffset(CGPoint{centred * kItemWidth - (375 - kItemWidth) / 2, 0});
        list->layoutIfNeeded();
        ASSERT_TRUE(waitFor([&] {
            for (const auto& cell : list->visibleCells()) {
                auto card = std::static_pointer_cast<ShortTextCardListCell>(cell);
                auto face = card->basicTextCardView.lock();
                if (!card->textCard()->picPath.empty() && !face->topImageView()->image())
                    return false;
            }
            return true;
        }));
        auto image = render();
        writePicture(*image, "CardFeed-" + std::to_string(centred) + ".png");

        // The centred card is larger on screen than the neighbours at the edges.
        auto middle = std::static_pointer_cast<ShortTextCardListCell>(
            list->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(centred, 0)));
        ASSERT_TRUE(middle);
        for (const auto& cell : list->visibleCells()) {
            if (cell == middle) continue;
            EXPECT_LT(cell->frame().size.width, middle->frame().size.width - 5);
        }
        // On screen, a neighbour's white face ends higher than the centred card's (a band
        // picture may cover the face's top, so the foot is compared).
        const double midBottom = faceBottom(*image, 187.5);
        ASSERT_GE(midBottom, 0);
        for (double x : {25.0, 350.0}) {
            SCOPED_TRACE(x);
            const double bottom = faceBottom(*image, x);
            if (bottom < 0) continue;  // no neighbour there (the first card)
            EXPECT_LT(bottom, midBottom - 3);
        }

        if (centred == 1) {
            // The circle shows the picture inside and the white face at its corners.
            auto picture = middle->basicTextCardView.lock()->topImageView();
            const CGRect box = picture->convertRectToView(picture->bounds(), nullptr);
            ASSERT_GT(box.size.width, 100);
            EXPECT_TRUE(cards_test::colourNear(*image, box.midX() - box.size.width * 0.2,
                                               box.midY() - 10, cards_test::kSky));
            for (CGPoint corner :
                 {CGPoint{box.minX() + 4, box.minY() + 4}, CGPoint{box.maxX() - 4, box.minY() + 4},
                  CGPoint{box.minX() + 4, box.maxY() - 4}, CGPoint{box.maxX() - 4, box.maxY() - 4}})
                EXPECT_TRUE(cards_test::colourNear(*image, corner.x, corner.y, 0xFFFFFF, 3))
                    << corner.x << ", " << corner.y;
        }
    }
}

TEST_F(CardFeedPictureTest, PlaceholderCollectionCells) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    layout->setItemSize(CGSize{kItemWidth, kItemHeight});
    layout->setMinimumLineSpacing(0);
    auto list =
        std::make_shared<UICollectionView>(CGRect::make(0, kListTop, 375, kItemHeight), layout);
    list->setBackgroundColor(UIColor::clearColor());
    list->registerNib(ShortTextCardCollectionCell::nib(),
                      ShortTextCardCollectionCell::kReuseIdentifier);
    auto placeholders = std::make_shared<Placeholders>();
    list->setDataSource(placeholders);
    window_->addSubview(list);
    list->setContentOffset(CGPoint{kItemWidth - (375 - kItemWidth) / 2, 0});
    list->layoutIfNeeded();
    auto image = render();
    writePicture(*image, "ShortTextCardCollectionCell.png");
    // The panel is white inside its shadowed frame; the screen shows around it.
    EXPECT_TRUE(cards_test::colourNear(*image, 187.5, kListTop + 30, 0xFFFFFF, 3));
    EXPECT_TRUE(cards_test::colourNear(*image, 187.5, kListTop + 4, kScreenGrey, 6));
}

TEST_F(CardFeedPictureTest, TableCell) {
    // The host's table is turned a quarter to the left and the cell a quarter back.
    auto holder = std::make_shared<UIView>(CGRect::make(0, 0, 480, 300));
    holder->setCenter(CGPoint{187.5, 333.5});
    holder->setTransform(CGAffineTransform::makeRotation(-std::numbers::pi / 2));
    window_->addSubview(holder);

    auto top = ShortTextCardTableCell::nib()->instantiateWithOwner(nullptr);
    auto cell = std::dynamic_pointer_cast<ShortTextCardTableCell>(top.at(0));
    ASSERT_TRUE(cell);
    cell->setBounds(CGRect::make(0, 0, 300, 480));
    cell->setCenter(CGPoint{240, 150});
    holder->addSubview(cell);
    cell->fillDataWithTextCard(
        makeCard({.content = "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。",
                  .title = "春晓",
                  .from = "孟浩然",
                  .picPath = pictureURL("/pic/spring.png")}));
    cell->tagLabel.lock()->setText("#文字 #荐 ");
    cell->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] { return cell->topImage->image() != nullptr; }));
    auto image = render();
    settle();  // the columns move in next to the measured text
    image = render();
    writePicture(*image, "ShortTextCardTableCell.png");

    // Upright: the picture is at the top of the card, a circle showing the face at its corners.
    const CGRect box = cell->topImage->convertRectToView(cell->topImage->bounds(), nullptr);
    EXPECT_LT(box.midY(), 333.5);
    EXPECT_TRUE(cards_test::colourNear(*image, box.midX() - box.size.width * 0.2, box.midY() - 8,
                                       cards_test::kSky));
    EXPECT_TRUE(cards_test::colourNear(*image, box.minX() + 3, box.minY() + 3, 0xFFFFFF, 3));
}

// Emoji in a card's text are drawn in their own colours, in a vertical card (upright in
// the columns) and a horizontal one: 🌙 and 😀 are yellow pictures, not an empty box or a
// black outline from a text face.
TEST_F(CardFeedPictureTest, EmojiInCardsAreColourPictures) {
    auto feed = std::make_shared<Feed>();
    feed->cards = {
        makeCard({.id = "e0",
                  .content = "今晚的月亮🌙真圆，想起你笑😀的样子。晚安❤️",
                  .title = "月夜",
                  .from = "林间"}),
        makeCard(
            {.id = "e1",
             .type = "vkh_0_1_0_0",
             .content = "周末去爬山⛰️，山顶的风好大😀🌙，下次还来👍🏽",
             .title = "山顶",
             .from = "林间"}),
    };
    auto list = addFeedList(feed);

    for (NSInteger centred : {0, 1}) {
        SCOPED_TRACE(centred);
        list->setContentOffset(CGPoint{centred * kItemWidth - (375 - kItemWidth) / 2, 0});
        list->layoutIfNeeded();
        auto image = render();
        writePicture(*image, centred == 0 ? "EmojiCard-vertical.png" : "EmojiCard-horizontal.png");
        auto middle = list->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(centred, 0));
        ASSERT_TRUE(middle);
        const CGRect face = middle->convertRectToView(middle->bounds(), nullptr);
        // Two yellow faces at least: a few hundred pixels at scale 2.
        EXPECT_GT(cards_test::emojiYellowIn(*image, face), 200);
    }
}
