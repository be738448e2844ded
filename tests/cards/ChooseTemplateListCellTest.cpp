// Groups: the mask (one fade for a double show, hidden at the end of a fade-out, a show
// during the fade-out winning); taps (on the preview and through the mask to the delegate,
// nothing without one); the preview's text margin.
#include <gtest/gtest.h>

#include "cards/BasicTextCardView.h"
#include "cards/ChooseTemplateListCell.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UINib.h"
#include "tests/cards/CardViewTesting.h"

namespace {

class TemplateTaps : public ChooseTemplateListCellTapDelegate {
public:
    void onTapCell(ChooseTemplateListCell& cell) override { tapped.push_back(&cell); }
    std::vector<ChooseTemplateListCell*> tapped;
};

class ChooseTemplateListCellTest : public CardViewTest {
protected:
    void SetUp() override {
        CardViewTest::SetUp();
        auto top = ChooseTemplateListCell::nib()->instantiateWithOwner(nullptr);
        cell_ = std::dynamic_pointer_cast<ChooseTemplateListCell>(top.at(0));
        ASSERT_TRUE(cell_);
        cell_->setFrame(CGRect::make(62, 100, 250, 444));
        window_->addSubview(cell_);
        cell_->layoutIfNeeded();
    }
    double maskAlphaOnScreen() {
        return cell_->blackMaskView.lock()->layer()->presentationLayer()->opacity();
    }
    std::shared_ptr<ChooseTemplateListCell> cell_;
};

}  // namespace

TEST_F(ChooseTemplateListCellTest, TheMaskFollowsTheLastRequest) {
    auto mask = cell_->blackMaskView.lock();
    EXPECT_TRUE(mask->isHidden());

    cell_->showBlackMaskView(true);
    EXPECT_FALSE(mask->isHidden());
    clock_.advanceBy(0.125);
    cell_->showBlackMaskView(true);  // already on its way: no second fade
    clock_.advanceBy(0.125);
    EXPECT_DOUBLE_EQ(maskAlphaOnScreen(), 1);

    cell_->showBlackMaskView(false);
    clock_.advanceBy(0.125);
    EXPECT_FALSE(mask->isHidden());
    EXPECT_GT(maskAlphaOnScreen(), 0);
    EXPECT_LT(maskAlphaOnScreen(), 1);
    clock_.advanceBy(0.25);
    EXPECT_TRUE(mask->isHidden()) << "hidden, not merely clear, once the fade ended";

    // A show during the fade-out wins: the mask stays.
    cell_->showBlackMaskView(true);
    clock_.advanceBy(0.5);
    cell_->showBlackMaskView(false);
    clock_.advanceBy(0.1);
    cell_->showBlackMaskView(true);
    clock_.advanceBy(1);
    EXPECT_FALSE(mask->isHidden());
    EXPECT_DOUBLE_EQ(maskAlphaOnScreen(), 1);
    EXPECT_DOUBLE_EQ(mask->alpha(), 1);
}

TEST_F(ChooseTemplateListCellTest, TapsOnThePreviewAndThroughTheMaskReachTheDelegate) {
    auto taps = std::make_shared<TemplateTaps>();
    TouchDriver touches(window_);
    touches.tap(CGPoint{187, 300});  // no delegate: nothing happens
    settle();

    cell_->setDelegate(taps);
    touches.tap(CGPoint{187, 300});
    settle();
    cell_->showBlackMaskView(true);
    clock_.advanceBy(0.3);
    clock_.advanceBy(TouchDriver::kMultiTapInterval);
    touches.tap(CGPoint{187, 300});
    settle();
    EXPECT_EQ(taps->tapped, (std::vector<ChooseTemplateListCell*>{cell_.get(), cell_.get()}));
}

TEST_F(ChooseTemplateListCellTest, ThePreviewKeepsA58PointTextMargin) {
    auto preview = cell_->basicTextCardView.lock();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->textPanelBottomCons.lock()->constant(), 58);
    EXPECT_EQ(preview->layer()->cornerRadius(), 2);
    EXPECT_EQ(cell_->mainView.lock()->frame(), CGRect::make(10, 10, 230, 424));
    EXPECT_EQ(preview->frame(), CGRect::make(0, 0, 230, 424));
}
