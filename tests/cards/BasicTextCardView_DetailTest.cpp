// Groups: the no-picture layout (top 120, the copied constraint back, a second card
// touching nothing, an empty picture path counting as a picture); overflow labels on the
// content label's draw (10 points apart, each measured in its own frame, the same labels on
// a second draw, a new card starting from the file's margin); the wrapped height of both
// layout types, before and after drawing.
#include <gtest/gtest.h>

#include "cards/BasicTextCardView_Detail.h"
#include "tests/cards/CardViewTesting.h"

using cards_test::CardSpec;
using cards_test::makeCard;

namespace {

std::string nibDetailPoem(size_t count) {
    const NSAttributedString poem(
        "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，泪雨零铃终"
        "不怨。");
    std::u16string all;
    while (all.size() < count) all += poem.characters();
    all.resize(count);
    return NSAttributedString::withCharacters(all).string();
}

class BasicTextCardView_DetailTest : public CardViewTest {
protected:
    void SetUp() override {
        CardViewTest::SetUp();
        server_.setReply("/pic/c.png", cards_test::pictureReply(64, 64));
        view_ = std::make_shared<BasicTextCardView_Detail>(CGRect::make(0, 0, 375, 667));
        view_->awakeFromNib();
        view_->setBackgroundColor(UIColor::whiteColor());
        window_->addSubview(view_);
    }
    // Fills, sizes the view to the height it asks for and draws it.
    void show(const std::shared_ptr<TextCard>& card) {
        card_ = card;
        view_->fillDataWithTextCard(card);
        view_->layoutIfNeeded();
        view_->setFrame(CGRect::make(0, 0, 375, view_->getWrapContentHeight()));
        view_->layoutIfNeeded();
        render();
        view_->layoutIfNeeded();
    }
    UIView& panel() { return *view_->v_wrapTextView.lock(); }

    std::shared_ptr<BasicTextCardView_Detail> view_;
    std::shared_ptr<TextCard> card_;
};

}  // namespace

TEST_F(BasicTextCardView_DetailTest, WithoutAPictureTheTextStarts120PointsDown) {
    show(makeCard({.content = "春眠不觉晓", .title = "春晓"}));
    EXPECT_TRUE(view_->noImage());
    EXPECT_TRUE(view_->topImageView.lock()->isHidden());
    EXPECT_EQ(panel().frame().minY(), 120);
    auto fileTop = view_->textPanelTopCons.lock();
    EXPECT_TRUE(!fileTop || !fileTop->isActive());

    const auto before = view_->mainView->constraints();
    show(makeCard({.content = "夜来风雨声"}));
    EXPECT_EQ(view_->mainView->constraints(), before)
        << "a second card without picture touches nothing";

    show(makeCard({.content = "花落知多少", .picPath = pictureURL("/pic/c.png")}));
    EXPECT_FALSE(view_->noImage());
    EXPECT_FALSE(view_->topImageView.lock()->isHidden());
    EXPECT_EQ(view_->topImageView.lock()->frame(), CGRect::make(99.5, 60, 176, 176));
    EXPECT_EQ(panel().frame().minY(), 60 + 176 + 30);

    // A path that is given but empty still names a picture: its place stays, empty.
    show(makeCard({.content = "花落知多少", .picPath = ""}));
    EXPECT_FALSE(view_->noImage());
    EXPECT_FALSE(view_->topImageView.lock()->isHidden());
    EXPECT_EQ(view_->topImageView.lock()->frame(), CGRect::make(99.5, 60, 176, 176));
    EXPECT_EQ(panel().frame().minY(), 60 + 176 + 30);
    EXPECT_FALSE(view_->topImageView.lock()->image());

    // A band picture: the screen's width less 20, at 16:9, 10 points down.
    show(makeCard(
        {.type = "vkv_1_0_0_0", .content = "花落知多少", .picPath = pictureURL("/pic/c.png")}));
    const CGRect band = view_->topImageView.lock()->frame();
    EXPECT_EQ(band.origin, (CGPoint{10, 10}));
    EXPECT_EQ(band.size.width, 355);
    EXPECT_NEAR(band.size.height, 355 * 9.0 / 16, 0.5);  // to the screen's pixels
}

TEST_F(BasicTextCardView_DetailTest, OverflowLabelsStackTenPointsApartAndAreRebuiltOnEachDraw) {
    auto content = view_->contentLabel.lock();
    show(makeCard({.content = nibDetailPoem(2000)}));
    const size_t perLabel = content->visibleTextRange().length;
    ASSERT_GT(perLabel, 50u);

    show(makeCard({.content = nibDetailPoem(perLabel * 7 / 2), .from = "纳兰性德"}));
    const auto& added = view_->addedContentLabel();
    ASSERT_EQ(added.size(), 3u);
    const CGRect first = content->frame();
    EXPECT_EQ(first, CGRect::make(50, 0, 275, 212));
    NSUInteger shown = content->visibleTextRange().length;
    for (size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(added[i]->frame(), CGRect::make(50, 212 + 10 + i * 222.0, 275, 212));
        EXPECT_EQ(added[i]->superviewPointer(), &panel());
        shown += added[i]->visibleTextRange().length;
    }
    EXPECT_EQ(shown, content->attributedText().length()) << "no text lost between labels";
    EXPECT_EQ(view_->contentLabelBottomCons.lock()->constant(), 3 * 222.0 + 30);

    // Drawing again gives the same labels, not a second set.
    const size_t subviews = panel().subviews().size();
    content->setNeedsDisplay();
    render();
    EXPECT_EQ(view_->addedContentLabel().size(), 3u);
    EXPECT_EQ(panel().subviews().size(), subviews);
    EXPECT_EQ(view_->contentLabelBottomCons.lock()->constant(), 3 * 222.0 + 30);

    // The source line sits under the last label; the height counts it once.
    const double height = view_->getWrapContentHeight();
    auto from = view_->horizontalFromLabel.lock();
    EXPECT_EQ(from->frame().minY(), 212 + 3 * 222.0 + 30);
    EXPECT_EQ(height, 120 + from->frame().maxY() + 40);
    EXPECT_EQ(height, panel().frame().maxY());

    // A short card starts again from the file's margin.
    show(makeCard({.content = "春眠不觉晓"}));
    EXPECT_TRUE(view_->addedContentLabel().empty());
    EXPECT_EQ(view_->contentLabelBottomCons.lock()->constant(), 30);
    EXPECT_EQ(panel().subviews().size(), subviews - 3);
    const double used = content->textRectBounds().size.width;
    EXPECT_DOUBLE_EQ(view_->titleLabelLeadingCons.lock()->constant(), 8 - (275 - used) * 0.25);
}

TEST_F(BasicTextCardView_DetailTest, TheWrappedHeightHoldsTheWholeCard) {
    struct Case {
        const char* name;
        CardSpec spec;
    };
    const Case cases[] = {
        {.name = "vertical, one label",
         .spec = {.content = "春眠不觉晓", .title = "春晓", .from = "孟浩然"}},
        {.name = "vertical, overflowing",
         .spec = {.content = nibDetailPoem(700), .from = "纳兰性德"}},
        {.name = "horizontal",
         .spec = {.type = "vkh_0_1_0_0",
                  .content = nibDetailPoem(300),
                  .title = "木兰词",
                  .from = "纳兰性德"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = makeCard(c.spec);
        view_->fillDataWithTextCard(card);
        view_->layoutIfNeeded();
        const double beforeDrawing = view_->getWrapContentHeight();
        show(card);
        EXPECT_EQ(view_->getWrapContentHeight(), beforeDrawing);
        const bool horizontal = card->textCardLayoutType->textLayoutType == 1;
        UIView& shownPanel = horizontal ? *view_->h_wrapTextView.lock() : panel();
        // The panel ends 40 points under the source line.
        EXPECT_EQ(beforeDrawing, shownPanel.frame().maxY());
        EXPECT_GT(shownPanel.frame().size.height, 212);
    }
}
