// Groups: picture shape switches (the layout file's circle constraints removed once, the
// view's own sets after; frames of circle and band); the no-picture layout (equal margins,
// the copied top constraint back); the title pulled in next to a narrow content text;
// panels by layout type; pictures (loaded, in memory, a clearing fill cancelling a load).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/TextCardLayoutType.h"
#include "cards/BasicTextCardView.h"
#include "tests/cards/CardViewTesting.h"

using cards_test::CardSpec;
using cards_test::makeCard;

namespace {

// A layout file constraint in a weak outlet that is no longer installed anywhere.
bool basicFileConstraintGone(const std::weak_ptr<NSLayoutConstraint>& outlet) {
    auto c = outlet.lock();
    return !c || !c->isActive();
}

bool basicHolds(const UIView& view, const std::shared_ptr<NSLayoutConstraint>& c) {
    const auto& list = view.constraints();
    return c && std::find(list.begin(), list.end(), c) != list.end();
}

class BasicTextCardViewTest : public CardViewTest {
protected:
    // A preview as its host's layout file makes it: built, then awoken.
    std::shared_ptr<BasicTextCardView> addBasicView(double width = 270, double height = 440) {
        auto view = std::make_shared<BasicTextCardView>(CGRect::make(0, 0, width, height));
        view->awakeFromNib();
        window_->addSubview(view);
        view->layoutIfNeeded();
        return view;
    }
    static std::shared_ptr<TextCard> basicCardWithPicture(CardSpec spec) {
        auto card = makeCard(spec);
        card->tmpImage = cards_test::decodedLandscape();
        return card;
    }
};

}  // namespace

TEST_F(BasicTextCardViewTest, ShapeSwitchesRewireTheFilesConstraintsOnce) {
    auto view = addBasicView();
    view->fillDataWithTextCard(basicCardWithPicture({.content = "春眠不觉晓"}));
    view->layoutIfNeeded();
    auto picture = view->topImageView.lock();
    UIView& holder = *view->mainView;
    const CGRect circle = CGRect::make(67.5, 20, 135, 135);
    const CGRect band = CGRect::make(0, 0, 270, 152);  // 270 / (16 / 9), to the screen's pixels
    EXPECT_EQ(picture->frame(), circle);
    EXPECT_FALSE(view->topImageViewAspectRatioCons.expired());

    struct Step {
        bool rect;
        CGRect frame;
    };
    // YES, YES (the second changes nothing), NO, YES.
    const Step steps[] = {{true, band}, {true, band}, {false, circle}, {true, band}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.rect ? "band" : "circle");
        const auto pictureBefore = picture->constraints();
        const auto holderBefore = holder.constraints();
        const bool change = (view->topImageTopCons.lock()->constant() == 0) != step.rect;
        view->switchImageShapeToRect(step.rect);
        view->layoutIfNeeded();
        EXPECT_EQ(picture->frame(), step.frame);
        if (!change) {
            EXPECT_EQ(picture->constraints(), pictureBefore);
            EXPECT_EQ(holder.constraints(), holderBefore);
        }
        // Once gone, the file's circle set stays gone: only the view's own sets come and go.
        EXPECT_TRUE(basicFileConstraintGone(view->topImageViewAspectRatioCons));
        EXPECT_TRUE(basicFileConstraintGone(view->topImageProportionalWidthCons));
        EXPECT_TRUE(basicFileConstraintGone(view->topImageViewCenterXCons));
        EXPECT_EQ(basicHolds(*picture, view->tivRatioCons_rect), step.rect);
        EXPECT_EQ(basicHolds(*picture, view->tivRatioCons_round), !step.rect);
        EXPECT_EQ(basicHolds(holder, view->tivPortionalWidthCons_round), !step.rect);
        EXPECT_EQ(basicHolds(holder, view->tivCenterXCons_round), !step.rect);
        for (const auto& c : view->tivLRCons_rect) EXPECT_EQ(basicHolds(holder, c), step.rect);
        EXPECT_EQ(view->topImageTopCons.lock()->constant(), step.rect ? 0 : 20);
    }
    // The corners follow the template on the next draw.
    render();
    EXPECT_EQ(picture->layer()->cornerRadius(), picture->frame().size.width / 2);
}

TEST_F(BasicTextCardViewTest, WithoutAPictureTheTextPanelHasEqualMargins) {
    auto view = addBasicView();
    view->textPanelBottomCons.lock()->setConstant(58);
    auto panel = view->v_textPanel.lock();
    auto picture = view->topImageView.lock();

    view->fillDataWithTextCard(makeCard({.content = "春眠不觉晓", .title = "春晓"}));
    view->layoutIfNeeded();
    EXPECT_TRUE(view->noImage());
    EXPECT_EQ(picture->image(), nullptr);
    EXPECT_TRUE(basicFileConstraintGone(view->textPanelTopCons))
        << "the file's top constraint is removed";
    EXPECT_EQ(panel->frame().minY(), 58);
    EXPECT_EQ(440 - panel->frame().maxY(), 58);

    // A second card without picture changes no constraint.
    const auto before = view->mainView->constraints();
    view->fillDataWithTextCard(makeCard({.content = "夜来风雨声"}));
    EXPECT_EQ(view->mainView->constraints(), before);

    // A card with a picture puts the copy of the file's top constraint in.
    view->fillDataWithTextCard(basicCardWithPicture({.content = "花落知多少"}));
    view->layoutIfNeeded();
    EXPECT_FALSE(view->noImage());
    EXPECT_TRUE(basicHolds(*view->mainView, view->gotImage_textPanelTopCons));
    EXPECT_EQ(panel->frame().minY(), picture->frame().maxY() + 20);
    EXPECT_EQ(picture->image(), view->textCard()->tmpImage);
}

TEST_F(BasicTextCardViewTest, ANarrowContentPullsTheTitleInAndShiftsBoth) {
    auto view = addBasicView();
    view->fillDataWithTextCard(makeCard({.content = "春眠不觉晓", .title = "春晓"}));
    view->layoutIfNeeded();
    render();
    auto content = view->contentLabel.lock();
    auto title = view->titleLabel.lock();
    const double w = content->bounds().size.width;
    const double used = content->textRectBounds().size.width;
    ASSERT_EQ(w, 270 - 22 - 50);
    ASSERT_LT(used, w / 2);
    EXPECT_DOUBLE_EQ(view->titleLabelLeadingCons.lock()->constant(), 8 - (w - used) / 2.5);
    EXPECT_EQ(content->transform(), CGAffineTransform::makeTranslation((50 - 22) * 0.5, 0));
    EXPECT_EQ(title->transform(), content->transform());

    // A content that fills the label puts both back.
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "人生若只如初见，何事秋风悲画扇。";
    view->fillDataWithTextCard(makeCard({.content = longText, .title = "木兰词"}));
    render();
    EXPECT_EQ(view->titleLabelLeadingCons.lock()->constant(), 8);
    EXPECT_TRUE(content->transform().isIdentity());
    EXPECT_TRUE(title->transform().isIdentity());
    EXPECT_TRUE(content->shouldTrunctEnd());
}

TEST_F(BasicTextCardViewTest, OnlyThePanelOfTheTemplatesLayoutShows) {
    auto view = addBasicView();
    auto card = makeCard(
        {.type = "vkh_0_1_0_0", .content = "春眠不觉晓", .title = "春晓", .from = "孟浩然"});
    view->fillDataWithTextCard(card);
    EXPECT_FALSE(view->h_textPanel.lock()->isHidden());
    EXPECT_TRUE(view->v_textPanel.lock()->isHidden());
    EXPECT_EQ(view->h_titleLabel.lock()->attributedText().string(), "春晓");
    EXPECT_EQ(view->h_fromLabel.lock()->attributedText().string(), "- 孟浩然 -");
    EXPECT_TRUE(view->h_contentLabel.lock()->shouldTrunctEnd());
    // The title offset of a vertical card is not worked out for a horizontal one.
    render();
    EXPECT_EQ(view->titleLabelLeadingCons.lock()->constant(), 8);

    view->fillDataWithTextCard(
        makeCard({.content = "夜来风雨声", .title = "春晓", .from = "孟浩然"}));
    EXPECT_TRUE(view->h_textPanel.lock()->isHidden());
    EXPECT_FALSE(view->v_textPanel.lock()->isHidden());
    EXPECT_EQ(view->horizontalFromLabel.lock()->attributedText().string(), "- 孟浩然 -");
    EXPECT_EQ(view->titleLabel.lock()->qvTextAlignment(), QVVerticalTextAlignmentTop);
    EXPECT_EQ(view->contentLabel.lock()->qvTextAlignment(), QVVerticalTextAlignmentCenterX);
}

TEST_F(BasicTextCardViewTest, AFillWithoutPictureCancelsTheLastCardsLoad) {
    server_.setReply("/pic/held.png", cards_test::pictureReply(64, 64, /*hold=*/true));
    auto view = addBasicView();
    view->fillDataWithTextCard(
        makeCard({.content = "春眠不觉晓", .picPath = pictureURL("/pic/held.png")}));
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0; }));
    view->fillDataWithTextCard(makeCard({.content = "夜来风雨声"}));
    server_.releaseHeldReplies();
    clock_.advanceBy(1);
    EXPECT_EQ(view->topImageView.lock()->image(), nullptr);
}
