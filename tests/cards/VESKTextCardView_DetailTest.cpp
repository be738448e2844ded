// Groups: vertical layout by screen class (blocks of overflow columns, the title offset of
// a narrow text, circle and band pictures, no picture); horizontal layout (never cut,
// measured again for a new text);
// a card's content laid out ahead on another thread (its fill lays out nothing again);
// refills (no block of the last card left, the picture's load cancelled); the share image
// (full height, watermark corner); the picture tap (viewer from the picture's place).
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "app/TextCardLayoutType.h"
#include "cards/VESKTextCardView_Detail.h"
#include "images/UIImageView+WebCache.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/uikit/TouchDriver.h"
#include "tests/cards/CardViewTesting.h"
#include "ui/QVPicViewer.h"

using cards_test::CardSpec;
using cards_test::makeCard;

namespace {

const char* const kDetailPoem =
    "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，泪雨零铃终不怨"
    "。何如薄幸锦衣郎，比翼连枝当日愿。";

// The poem repeated to count characters.
std::string detailPoemOf(size_t count) {
    std::u16string all;
    const NSAttributedString poem(kDetailPoem);
    while (all.size() < count) all += poem.characters();
    all.resize(count);
    return NSAttributedString::withCharacters(all).string();
}

class VESKTextCardView_DetailTest : public CardViewTest {
protected:
    std::shared_ptr<VESKTextCardView_Detail> addDetailView() {
        auto view = std::make_shared<VESKTextCardView_Detail>(CGRect::make(0, 0, 100, 100));
        view->setBackgroundColor(UIColor::whiteColor());
        window_->addSubview(view);
        return view;
    }
    // How many characters the first block of a vertical card shows on this screen.
    size_t charactersPerBlock() {
        auto view = addDetailView();
        view->fillDataWithTextCard(makeCard({.content = detailPoemOf(2000)}));
        const size_t shown = view->v_contentLabel()->visibleTextRange().length;
        view->removeFromSuperview();
        return shown;
    }
};

}  // namespace

TEST_F(VESKTextCardView_DetailTest, AVerticalTextGoesOnInBlocksUnderTheFirst) {
    const size_t perBlock = charactersPerBlock();
    ASSERT_GT(perBlock, 50u);
    auto view = addDetailView();
    auto card = makeCard(
        {.content = detailPoemOf(perBlock * 5 / 2), .title = "木兰词", .from = "纳兰性德"});
    view->fillDataWithTextCard(card);

    EXPECT_EQ(view->v_contentLabel()->frame(), CGRect::make(50, 0, 275, 212));
    ASSERT_EQ(view->addedContentLabel().size(), 2u);
    EXPECT_EQ(view->addedContentLabel()[0]->frame(), CGRect::make(50, 232, 275, 212));
    EXPECT_EQ(view->addedContentLabel()[1]->frame(), CGRect::make(50, 464, 275, 212));
    EXPECT_EQ(card->detailLayoutVerticalAddedHeight, 464);
    EXPECT_EQ(view->v_fromLabel()->frame(), CGRect::make(0, 212 + 30 + 464, 375, 20));
    EXPECT_EQ(view->v_textPanel()->frame(), CGRect::make(0, 120, 375, 706 + 20 + 40));
    EXPECT_EQ(view->getWrapContentHeight(), 120 + 766);
    EXPECT_EQ(view->frame().size.width, 375);

    // Every character is in exactly one block, in order.
    NSUInteger shown = view->v_contentLabel()->visibleTextRange().length;
    for (const auto& block : view->addedContentLabel()) shown += block->visibleTextRange().length;
    EXPECT_EQ(shown, view->v_contentLabel()->attributedText().length());

    // The title column keeps its place by the full block.
    EXPECT_EQ(view->v_titleLabel()->frame(), CGRect::make(325 + 8, 0, 20, 212));
}

// Each block shows what it would show were it given all the rest of the text, though it is
// given only a stretch of it: in a text of ideographs, and where a stretch of Latin words lets
// a block show many more characters than the first (such a block is measured again).
TEST_F(VESKTextCardView_DetailTest, BlocksShowWhatTheWholeRestWouldShow) {
    std::string latin;
    while (latin.size() < 900) latin += "Life is what happens when you are busy making plans. ";
    for (const std::string& content :
         {detailPoemOf(2400), detailPoemOf(300) + latin + detailPoemOf(600)}) {
        auto view = addDetailView();
        view->fillDataWithTextCard(makeCard({.content = content}));
        const NSAttributedString& text = view->v_contentLabel()->attributedText();
        NSUInteger consumed = view->v_contentLabel()->visibleTextRange().length;
        ASSERT_GE(view->addedContentLabel().size(), 2u);
        for (const auto& block : view->addedContentLabel()) {
            const NSAttributedString rest =
                text.attributedSubstringFromRange(NSMakeRange(consumed, text.length() - consumed));
            auto whole = CTFramesetter::createWithAttributedString(rest)->createFrame(
                NSMakeRange(0, 0), CGPath::createWithRect(block->bounds()),
                &QVVerticalTextLabel::verticalFrameAttributes());
            EXPECT_EQ(block->visibleTextRange().length, whole->getVisibleStringRange().length)
                << "block at " << consumed;
            consumed += block->visibleTextRange().length;
        }
        EXPECT_EQ(consumed, text.length());
        view->removeFromSuperview();
    }
}

TEST_F(VESKTextCardView_DetailTest, ANarrowTextPullsItsTitleInByAQuarterOfTheFreeWidth) {
    auto view = addDetailView();
    auto card = makeCard({.content = "春眠不觉晓", .title = "春晓", .from = "孟浩然"});
    view->fillDataWithTextCard(card);
    EXPECT_TRUE(view->addedContentLabel().empty());
    EXPECT_EQ(card->detailLayoutVerticalAddedHeight, 0);
    const double used = view->v_contentLabel()->textRectBounds().size.width;
    ASSERT_GT(used, 0);
    ASSERT_LT(used, 100);
    EXPECT_DOUBLE_EQ(card->detailLayoutVerticalTitleOffset, (275 - used) * 0.25);
    EXPECT_DOUBLE_EQ(view->v_titleLabel()->frame().origin.x, 325 + 8 - (275 - used) * 0.25);
    EXPECT_EQ(view->v_fromLabel()->frame().origin.y, 212 + 30);
}

TEST_F(VESKTextCardView_DetailTest, PicturesBySizeClassPlaceTheText) {
    struct Case {
        const char* name;
        double width, height;
        const char* type;
        CGRect picture;
        double radius;
        double textTop;
    };
    const Case cases[] = {
        {.name = "circle on 414",
         .width = 414,
         .height = 736,
         .type = "vkv_0_0_0_0",
         .picture = CGRect::make(110, 60, 194, 194),
         .radius = 97,
         .textTop = 284},
        {.name = "band on 320 (168.75 rounded up)",
         .width = 320,
         .height = 568,
         .type = "vkv_1_0_0_0",
         .picture = CGRect::make(10, 10, 300, 169),
         .radius = 0,
         .textTop = 209},
        {.name = "circle on 375",
         .width = 375,
         .height = 667,
         .type = "vkv_0_0_0_0",
         .picture = CGRect::make(99.5, 60, 176, 176),
         .radius = 88,
         .textTop = 266},
    };
    server_.setReply("/pic/a.png", cards_test::pictureReply(64, 64));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useScreen(c.width, c.height);
        auto view = addDetailView();
        view->fillDataWithTextCard(makeCard(
            {.type = c.type, .content = "春眠不觉晓", .picPath = pictureURL("/pic/a.png")}));
        EXPECT_EQ(view->topImageView()->frame(), c.picture);
        EXPECT_FALSE(view->topImageView()->isHidden());
        EXPECT_EQ(view->v_textPanel()->frame().origin.y, c.textTop);
        EXPECT_EQ(view->v_contentLabel()->frame().size,
                  (CGSize{c.width - 100, c.width == 414 ? 274.0 : 212.0}));
        render();
        EXPECT_EQ(view->topImageView()->layer()->cornerRadius(), c.radius);
        ASSERT_TRUE(waitFor([&] { return view->topImageView()->image() != nullptr; }));
    }
}

TEST_F(VESKTextCardView_DetailTest, AHorizontalTextTakesAllTheHeightItNeeds) {
    auto view = addDetailView();
    const std::string content = detailPoemOf(400);
    auto card = makeCard({.type = "vkh_0_1_0_0", .content = content, .from = "纳兰性德"});
    view->fillDataWithTextCard(card);
    EXPECT_TRUE(view->v_textPanel()->isHidden());
    EXPECT_FALSE(view->h_textPanel()->isHidden());
    EXPECT_EQ(view->h_textPanel()->frame().origin.y, 120);
    const CGRect contentFrame = view->h_contentLabel()->frame();
    EXPECT_EQ(contentFrame.origin, (CGPoint{50, 40}));
    const double needed = boundingRectWithSize(*card->attributedContent(), CGSize{275, 1e9},
                                               NSStringDrawingUsesLineFragmentOrigin)
                              .size.height;
    EXPECT_GT(needed, 400);
    EXPECT_EQ(contentFrame.size.height, std::ceil(needed));
    EXPECT_FALSE(view->h_contentLabel()->shouldTrunctEnd());
    EXPECT_EQ(view->h_fromLabel()->frame(), CGRect::make(0, contentFrame.maxY() + 40, 375, 20));
    EXPECT_EQ(view->getWrapContentHeight(), 120 + contentFrame.maxY() + 40 + 20 + 40);
    // The tag line is filled and placed at the foot, hidden.
    EXPECT_EQ(view->tagLabel()->text(), card->getTagStrings());
    EXPECT_EQ(view->tagLabel()->frame().maxY(), view->frame().size.height - 8);
    EXPECT_TRUE(view->tagLabel()->isHidden());

    // Measurements are kept by text: another view of the card takes the same height, and a
    // new text given to the card is measured anew.
    auto other = addDetailView();
    other->fillDataWithTextCard(card);
    EXPECT_EQ(other->h_contentLabel()->frame(), contentFrame);
    auto longer = std::make_shared<NSMutableAttributedString>(*card->attributedContent());
    longer->appendAttributedString(*card->attributedContent());
    card->setAttributedContent(longer);
    view->fillDataWithTextCard(card);
    EXPECT_EQ(view->h_contentLabel()->frame().size.height,
              std::ceil(boundingRectWithSize(*longer, CGSize{275, 1e9},
                                             NSStringDrawingUsesLineFragmentOrigin)
                            .size.height));
    EXPECT_GT(view->h_contentLabel()->frame().size.height, contentFrame.size.height + 300);
}

TEST_F(VESKTextCardView_DetailTest, ACardLaidOutAheadOnAnotherThreadFillsWithoutLayingOutAgain) {
    // Texts no other test lays out; no title or source line, whose short labels are not
    // laid out ahead.
    struct Case {
        const char* type;
        std::string content;
    };
    const Case cases[] = {{"vkv_0_0_0_0", "荷风送香气，" + detailPoemOf(1500)},
                          {"vkh_0_1_0_0", "竹露滴清响，" + detailPoemOf(900)}};
    for (const Case& c : cases) {
        auto card = makeCard({.type = c.type, .content = c.content});
        const auto texts = VESKTextCardView_Detail::textsAhead(*card);
        std::thread([&] { VESKTextCardView_Detail::layOutAhead(texts); }).join();
        auto view = addDetailView();
        const uint64_t before = GraphicsMemory::current().textLayoutsMade;
        view->fillDataWithTextCard(card);
        EXPECT_EQ(GraphicsMemory::current().textLayoutsMade, before) << c.type;
        if (std::string(c.type) == "vkv_0_0_0_0") EXPECT_GT(view->addedContentLabel().size(), 3u);

        // The same card with a text not laid out ahead is laid out in the fill.
        auto fresh = makeCard({.type = c.type, .content = "松间明月照，" + c.content});
        view->fillDataWithTextCard(fresh);
        EXPECT_GT(GraphicsMemory::current().textLayoutsMade, before) << c.type;
        view->removeFromSuperview();
    }
}

TEST_F(VESKTextCardView_DetailTest, ARefillLeavesNothingOfTheLastCard) {
    const size_t perBlock = charactersPerBlock();
    server_.setReply("/pic/held.png", cards_test::pictureReply(64, 64, /*hold=*/true));
    auto view = addDetailView();
    view->fillDataWithTextCard(
        makeCard({.content = detailPoemOf(perBlock * 4), .picPath = pictureURL("/pic/held.png")}));
    ASSERT_GE(view->addedContentLabel().size(), 2u);
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0; }));

    view->fillDataWithTextCard(makeCard({.content = "春眠不觉晓"}));
    EXPECT_TRUE(view->addedContentLabel().empty());
    for (const auto& sub : view->v_textPanel()->subviews())
        EXPECT_TRUE(sub == view->v_contentLabel() || sub == view->v_titleLabel() ||
                    sub == view->v_fromLabel());
    EXPECT_TRUE(view->topImageView()->isHidden());
    EXPECT_EQ(view->v_textPanel()->frame().origin.y, 120);
    EXPECT_EQ(view->getWrapContentHeight(), 120 + 212 + 30 + 20 + 40);

    // The held picture of the first card arrives after the refill: it is not shown.
    server_.releaseHeldReplies();
    settle();
    clock_.advanceBy(1);
    EXPECT_EQ(view->topImageView()->image(), nullptr);
}

TEST_F(VESKTextCardView_DetailTest,
       TheShareImageHasTheFullHeightAndAGreyWatermarkInTheChosenCorner) {
    const size_t perBlock = charactersPerBlock();
    auto view = addDetailView();
    view->fillDataWithTextCard(
        makeCard({.content = detailPoemOf(perBlock * 2), .title = "木兰词"}));
    for (int64_t position : {0, 1}) {
        SCOPED_TRACE(position);
        auto image = view->getSharedImage(position);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), view->bounds().size);
        EXPECT_GT(image->size().height, 667);
        EXPECT_EQ(image->scale(), 2);
        // Grey ink within the watermark's box at the chosen corner, none at the other.
        const double h = image->size().height;
        const CGRect left = CGRect::make(5, h - 5 - 16, 70, 16);
        const CGRect right = CGRect::make(375 - 5 - 70, h - 5 - 16, 70, 16);
        const CGRect marked = position == 0 ? left : right;
        const CGRect clean = position == 0 ? right : left;
        const CGRect ink = inkBox(*image, marked);
        ASSERT_FALSE(ink.isNull());
        // The text's box starts 5 points in (the corner bracket's ink sits in the right part
        // of its 12-point box) or ends 5 points in.
        if (position == 0) {
            EXPECT_GE(ink.minX(), 5 - 0.5);
            EXPECT_LE(ink.minX(), 5 + 9);
        } else {
            EXPECT_NEAR(ink.maxX(), 370, 2);
        }
        EXPECT_NEAR(ink.maxY(), h - 5, 3);
        EXPECT_TRUE(inkBox(*image, clean).isNull());
        bool grey = false;
        for (double y = ink.minY(); y < ink.maxY() && !grey; y += 0.5)
            for (double x = ink.minX(); x < ink.maxX() && !grey; x += 0.5) {
                const uint32_t p = pixelAt(*image, x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                grey = std::abs(r - g) < 6 && std::abs(g - b) < 6 && r > 100 && r < 160;
            }
        EXPECT_TRUE(grey) << "the watermark is grey";
        EXPECT_TRUE(colorsNear(pixelAt(*image, 1, h - 1), 0xFFFFFFFF, 3)) << "on white";
    }
}

TEST_F(VESKTextCardView_DetailTest, TappingThePictureOpensTheViewerFromWhereItSits) {
    server_.setReply("/pic/b.png", cards_test::pictureReply(120, 120));
    auto view = addDetailView();
    view->setFrame(CGRect::make(0, 30, 375, 100));
    auto viewers = [&] {
        int n = 0;
        for (const auto& sub : window_->subviews())
            n += dynamic_cast<QVPicViewer*>(sub.get()) != nullptr;
        return n;
    };
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "with an image" : "before the image came");
        view->fillDataWithTextCard(
            makeCard({.content = "春眠不觉晓", .picPath = pictureURL("/pic/b.png")}));
        if (loaded) {
            ASSERT_TRUE(waitFor([&] { return view->topImageView()->image() != nullptr; }));
        } else {
            wi_cancelCurrentImageLoad(*view->topImageView());
        }
        const CGRect onScreen =
            view->topImageView()->convertRectToView(view->topImageView()->bounds(), nullptr);
        EXPECT_EQ(onScreen, CGRect::make(99.5, 90, 176, 176));
        TouchDriver(window_).tap(CGPoint{onScreen.midX(), onScreen.midY()});
        settle();
        if (!loaded) {
            EXPECT_EQ(viewers(), 0);
            continue;
        }
        ASSERT_EQ(viewers(), 1);
        std::shared_ptr<QVPicViewer> viewer;
        for (const auto& sub : window_->subviews())
            if (auto v = std::dynamic_pointer_cast<QVPicViewer>(sub)) viewer = v;
        EXPECT_EQ(viewer->imageView->image(), view->topImageView()->image());
        // The picture starts where it sat on the page.
        EXPECT_EQ(viewer->imageView->layer()->presentationLayer()->frame(), onScreen);
    }
}
