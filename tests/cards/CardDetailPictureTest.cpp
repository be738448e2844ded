// Pictures of the detail card views and the template previews for a person to look at, on
// the default 375 x 667 screen at scale 2 with the app's fonts, pictures served from the
// loopback server: the detail view of a vertical card in three blocks with a circle picture
// (in the window, and its whole share image), a horizontal detail card with a band picture,
// the layout-file twin of the vertical card (and of a short card whose picture path is given
// but empty), and template previews in circle, band and no-picture shapes (one masked).
// Pixel probes: the overflow blocks hold ink below the first block; the watermark's corner
// is grey on white; the empty picture's place holds no ink.
#include <gtest/gtest.h>

#include "app/TextCardLayoutType.h"
#include "cards/BasicTextCardView.h"
#include "cards/BasicTextCardView_Detail.h"
#include "cards/ChooseTemplateListCell.h"
#include "cards/VESKTextCardView_Detail.h"
#include "platform/uikit/UINib.h"
#include "tests/cards/CardViewTesting.h"
#include "tests/support/PictureFiles.h"

using cards_test::CardSpec;
using cards_test::makeCard;

namespace {

const char* const kPictureFullPoem =
    "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，泪雨零铃终不怨"
    "。何如薄幸锦衣郎，比翼连枝当日愿。"
    "山一程，水一程，身向榆关那畔行，夜深千帐灯。风一更，雪一更，聒碎乡心梦不成，故园无此声。"
    "谁念西风独自凉，萧萧黄叶闭疏窗，沉思往事立残阳。被酒莫惊春睡重，赌书消得泼茶香，当时只道是寻常"
    "。"
    "残雪凝辉冷画屏，落梅横笛已三更，更无人处月胧明。我是人间惆怅客，知君何事泪纵横，断肠声里忆平生"
    "。"
    "一生一代一双人，争教两处销魂。相思相望不相亲，天为谁春。浆向蓝桥易乞，药成碧海难奔。若容相访饮"
    "牛津，相对忘贫。"
    "辛苦最怜天上月，一昔如环，昔昔都成玦。若似月轮终皎洁，不辞冰雪为卿热。无那尘缘容易绝，燕子依然"
    "，软踏帘钩说。"
    "唱罢秋坟愁未歇，春丛认取双栖蝶。";

class CardDetailPictureTest : public CardViewTest {
protected:
    void SetUp() override {
        CardViewTest::SetUp();
        server_.setReply("/pic/spring.png", cards_test::pictureReply(240, 240));
        server_.setReply("/pic/moon.png", cards_test::pictureReply(640, 360));
    }
    std::shared_ptr<TextCard> verticalCard() {
        auto card = makeCard({.content = kPictureFullPoem,
                              .title = "木兰词",
                              .from = "纳兰性德",
                              .picPath = pictureURL("/pic/spring.png")});
        card->rec = 1;
        return card;
    }
};

}  // namespace

TEST_F(CardDetailPictureTest, VerticalDetailCardInThreeBlocks) {
    auto view = std::make_shared<VESKTextCardView_Detail>(CGRect::make(0, 0, 375, 667));
    view->setBackgroundColor(UIColor::whiteColor());
    window_->addSubview(view);
    view->fillDataWithTextCard(verticalCard());
    ASSERT_EQ(view->addedContentLabel().size(), 2u);
    ASSERT_TRUE(waitFor([&] { return view->topImageView()->image() != nullptr; }));
    writePicture(*render(), "DetailCard-vertical.png");

    auto shared = view->getSharedImage(1);
    ASSERT_TRUE(shared);
    writePicture(*shared, "DetailCard-vertical-share.png");
    // The overflow blocks hold ink below the first block.
    const double panelTop = view->v_textPanel()->frame().minY();
    for (const auto& block : view->addedContentLabel()) {
        const CGRect box = block->convertRectToView(block->bounds(), view.get());
        EXPECT_GT(box.minY(), panelTop + 212);
        EXPECT_GT(inkIn(*shared, box), 255 * 800) << box.minY();
    }
    // The watermark's corner is grey on white.
    const double h = shared->size().height;
    const CGRect mark = inkBox(*shared, CGRect::make(375 - 80, h - 25, 80, 25));
    ASSERT_FALSE(mark.isNull());
    const uint32_t p = pixelAt(*shared, mark.midX(), mark.midY());
    bool grey = false;
    for (double y = mark.minY(); y < mark.maxY() && !grey; y += 0.5)
        for (double x = mark.minX(); x < mark.maxX() && !grey; x += 0.5) {
            const uint32_t q = pixelAt(*shared, x, y);
            const int r = (q >> 16) & 0xFF, g = (q >> 8) & 0xFF, b = q & 0xFF;
            grey = std::abs(r - g) < 6 && std::abs(g - b) < 6 && r > 100 && r < 170;
        }
    EXPECT_TRUE(grey) << std::hex << p;
    EXPECT_TRUE(colorsNear(pixelAt(*shared, 372, h - 2), 0xFFFFFFFF, 3));
}

TEST_F(CardDetailPictureTest, HorizontalDetailCardWithBand) {
    auto view = std::make_shared<VESKTextCardView_Detail>(CGRect::make(0, 0, 375, 667));
    view->setBackgroundColor(UIColor::whiteColor());
    window_->addSubview(view);
    view->fillDataWithTextCard(makeCard({.type = "vkh_1_1_0_0",
                                         .content = "山一程，水一程，身向榆关那畔行，夜深千帐灯。\n"
                                                    "风一更，雪一更，聒碎乡心梦不成，故园无此声。",
                                         .title = "长相思",
                                         .from = "纳兰性德",
                                         .picPath = pictureURL("/pic/moon.png")}));
    ASSERT_TRUE(waitFor([&] { return view->topImageView()->image() != nullptr; }));
    auto image = render();
    writePicture(*image, "DetailCard-horizontal.png");
    EXPECT_TRUE(cards_test::colourNear(*image, 40, 30, cards_test::kSky));
    EXPECT_GT(inkIn(*image, view->h_contentLabel()->convertRectToView(
                                view->h_contentLabel()->bounds(), nullptr)),
              255 * 500);
}

TEST_F(CardDetailPictureTest, LayoutFileDetailCard) {
    auto view = std::make_shared<BasicTextCardView_Detail>(CGRect::make(0, 0, 375, 667));
    view->awakeFromNib();
    view->setBackgroundColor(UIColor::whiteColor());
    window_->addSubview(view);
    auto card = verticalCard();
    view->fillDataWithTextCard(card);
    view->layoutIfNeeded();
    view->setFrame(CGRect::make(0, 0, 375, view->getWrapContentHeight()));
    render();  // the content label draws and adds its overflow labels
    ASSERT_TRUE(waitFor([&] { return view->topImageView.lock()->image() != nullptr; }));
    writePicture(*render(), "DetailCard-layoutfile.png");
    auto shared = view->getSharedImage(0);
    ASSERT_TRUE(shared);
    writePicture(*shared, "DetailCard-layoutfile-share.png");
    ASSERT_FALSE(view->addedContentLabel().empty());
    for (const auto& label : view->addedContentLabel()) {
        const CGRect box = label->convertRectToView(label->bounds(), view.get());
        EXPECT_GT(inkIn(*shared, box), 255 * 500) << box.minY();
    }
}

// The layout-file view of a short card whose picture path is given but empty: the circle's
// place stays, empty, and the text starts under it, not 120 points from the top as for a
// card that names no picture.
TEST_F(CardDetailPictureTest, LayoutFileDetailCardWithAnEmptyPicturePath) {
    auto view = std::make_shared<BasicTextCardView_Detail>(CGRect::make(0, 0, 375, 667));
    view->awakeFromNib();
    view->setBackgroundColor(UIColor::whiteColor());
    window_->addSubview(view);
    auto card = makeCard(
        {.content = "春眠不觉晓，处处闻啼鸟。", .title = "春晓", .from = "孟浩然", .picPath = ""});
    view->fillDataWithTextCard(card);
    view->layoutIfNeeded();
    render();
    const auto image = render();
    writePicture(*image, "DetailCard-layoutfile-emptypicture.png");
    const double panelTop = view->v_wrapTextView.lock()->frame().minY();
    EXPECT_EQ(panelTop, 60 + 176 + 30);
    EXPECT_EQ(inkIn(*image, CGRect::make(0, 100, 375, panelTop - 100)), 0)
        << "no text in the picture's place";
    EXPECT_GT(inkIn(*image, CGRect::make(0, panelTop, 375, 240)), 255 * 200) << "the text under it";
}

TEST_F(CardDetailPictureTest, TemplatePreviews) {
    window_->setBackgroundColor(UIColor::colorWithWhite(242 / 255.0, 1));
    struct Preview {
        const char* type;
        bool picture;
        bool rect;
        bool masked;
    };
    const Preview previews[] = {
        {.type = "vkv_0_0_0_0", .picture = true, .rect = false, .masked = false},
        {.type = "vkh_1_1_0_0", .picture = true, .rect = true, .masked = true},
        {.type = "vkv_0_0_1_0", .picture = false, .rect = false, .masked = false},
    };
    const double width = 175, height = 311;
    std::vector<std::shared_ptr<ChooseTemplateListCell>> cells;
    for (size_t i = 0; i < 3; ++i) {
        const Preview& p = previews[i];
        auto cell = std::dynamic_pointer_cast<ChooseTemplateListCell>(
            ChooseTemplateListCell::nib()->instantiateWithOwner(nullptr).at(0));
        ASSERT_TRUE(cell);
        cell->setFrame(CGRect::make(i == 1 ? 190 : 10, i == 2 ? 340 : 20, width, height));
        window_->addSubview(cell);
        auto card = makeCard(
            {.type = p.type,
             .content = "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。",
             .title = "春晓",
             .from = "孟浩然",
             .picPath = p.picture ? pictureURL(p.rect ? "/pic/moon.png" : "/pic/spring.png") : ""});
        auto preview = cell->basicTextCardView.lock();
        preview->switchImageShapeToRect(p.rect);
        preview->fillDataWithTextCard(card);
        if (p.masked) cell->showBlackMaskView(true);
        cells.push_back(cell);
    }
    clock_.advanceBy(0.5);
    ASSERT_TRUE(waitFor([&] {
        for (size_t i = 0; i < 2; ++i)
            if (!cells[i]->basicTextCardView.lock()->topImageView.lock()->image()) return false;
        return true;
    }));
    render();
    auto image = render();
    writePicture(*image, "TemplatePreviews.png");
    // The circle shows sky inside and the white face at its corner; the masked band is
    // darker than the same picture would be.
    auto circle = cells[0]->basicTextCardView.lock()->topImageView.lock();
    const CGRect c = circle->convertRectToView(circle->bounds(), nullptr);
    EXPECT_TRUE(cards_test::colourNear(*image, c.midX() - c.size.width * 0.2, c.midY() - 8,
                                       cards_test::kSky));
    EXPECT_TRUE(cards_test::colourNear(*image, c.minX() + 3, c.minY() + 3, 0xFFFFFF, 3));
    auto band = cells[1]->basicTextCardView.lock()->topImageView.lock();
    const CGRect b = band->convertRectToView(band->bounds(), nullptr);
    const uint32_t masked = pixelAt(*image, b.minX() + 10, b.minY() + 10);
    EXPECT_LT((masked >> 16) & 0xFF, ((cards_test::kSky >> 16) & 0xFF) - 10);
}
