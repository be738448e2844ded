// Groups: paging (the page opened on, the next page asked for once per showing of the last
// page, never with forbiddenLoadMore); showing and leaving (status and navigation bars,
// the pager as navigation delegate, the fade back to the list with the page shown last,
// the back button); the one-time hint across launches; single-card mode.
#include <gtest/gtest.h>

#include "app/SystemConfigManager.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "screens/DetailTextCardViewController.h"
#include "tests/uikit/UIKitTest.h"
#include "ui/FadeOutTransition.h"
#include "ui/QVHint.h"
#include "ui/RotatedTableView.h"

namespace {

// A list screen that opens the pager: it owns the cards, counts the requests for more and
// hears what the pager tells it on the way back.
class PagerTestOpener : public UIViewController,
                        public DetailTextCardListDelegate,
                        public DetailTextCardReturnTarget {
public:
    TextCards cards;
    int loadMoreCalls = 0;
    std::optional<NSIndexPath> selectedIndexFromDetailView;
    bool hasDoneDeleteInDetailView = false;

    TextCards& detailTextCardListDele_textCards() override { return cards; }
    void detailTextCardListDele_onLoadMore(
        const std::shared_ptr<DetailTextCardViewController>&) override {
        ++loadMoreCalls;
    }
    void setSelectedIndexFromDetailView(const NSIndexPath& path) override {
        selectedIndexFromDetailView = path;
    }
    void setHasDoneDeleteInDetailView(bool deleted) override { hasDoneDeleteInDetailView = deleted; }
};

// A card as the server sends it, by Kestrel; its like state counts as known, so that no
// page asks the server.
std::shared_ptr<TextCard> pagerTestCard(int id, const std::string& content) {
    auto card = std::make_shared<TextCard>();
    card->fillDataWithDictionary(Value::dictionary({
        {"textcardid", std::to_string(id)},
        {"content", content},
        {"type", "vkv_0_0_0_0"},
        {"creator", Value::dictionary({{"uid", "2"}, {"username", "Kestrel"}})},
        {"originbook", Value::dictionary({{"bookid", "3"}, {"bookname", "路上"}})},
    }));
    card->hasLoadLikeStatus = true;
    return card;
}

class DetailTextCardViewControllerTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(CGRect::make(0, 0, 375, 667));
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        opener_ = std::make_shared<PagerTestOpener>();
        for (int i = 1; i <= 3; ++i)
            opener_->cards.push_back(pagerTestCard(i, "第 " + std::to_string(i) + " 张"));
        nav_ = std::make_shared<UINavigationController>(opener_);
        window_->setRootViewController(nav_);
        settle();
    }
    void TearDown() override {
        nav_.reset();
        window_.reset();
        UIKitTest::TearDown();
    }

    // Pushes a pager on the opener's list, opened on row, and lets it appear.
    std::shared_ptr<DetailTextCardViewController> openPager(NSInteger row) {
        auto pager = std::make_shared<DetailTextCardViewController>();
        pager->setDelegate(opener_.get());
        pager->preSelectedItemIndexPath = NSIndexPath::indexPathForRow(row, 0);
        nav_->pushViewController(pager, true);
        clock_.advanceBy(1);
        return pager;
    }
    void pageTo(DetailTextCardViewController& pager, NSInteger row) {
        pager.mainTableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0),
                                                      UITableViewScrollPositionMiddle, false);
        settle();
    }
    // The hint overlay in the window, when one is shown.
    std::shared_ptr<QVHint> shownHint() const {
        for (const auto& view : window_->subviews())
            if (auto hint = std::dynamic_pointer_cast<QVHint>(view)) return hint;
        return nullptr;
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<PagerTestOpener> opener_;
    std::shared_ptr<UINavigationController> nav_;
};

}  // namespace

TEST_F(DetailTextCardViewControllerTest, OpensOnThePreselectedCardAndAsksForMoreOncePerShowing) {
    auto pager = openPager(1);
    EXPECT_EQ(pager->getCurrentTextCard(), opener_->cards[1]);
    EXPECT_FALSE(pager->preSelectedItemIndexPath);  // used once
    EXPECT_EQ(opener_->loadMoreCalls, 0);

    pageTo(*pager, 2);
    EXPECT_EQ(pager->getCurrentTextCard(), opener_->cards[2]);
    EXPECT_EQ(opener_->loadMoreCalls, 1);
    pager->finishLoadingMore();  // a reload shows the last page again: not a new showing
    settle();
    EXPECT_EQ(opener_->loadMoreCalls, 1);

    pageTo(*pager, 0);
    pageTo(*pager, 2);
    EXPECT_EQ(opener_->loadMoreCalls, 2);

    // The next page arrives: its last card asks in turn.
    opener_->cards.push_back(pagerTestCard(4, "第 4 张"));
    pager->finishLoadingMore();
    settle();
    EXPECT_EQ(opener_->loadMoreCalls, 2);
    pageTo(*pager, 3);
    EXPECT_EQ(pager->getCurrentTextCard(), opener_->cards[3]);
    EXPECT_EQ(opener_->loadMoreCalls, 3);
}

TEST_F(DetailTextCardViewControllerTest, NeverAsksForMoreWhenForbidden) {
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setDelegate(opener_.get());
    pager->forbiddenLoadMore = true;
    pager->preSelectedItemIndexPath = NSIndexPath::indexPathForRow(2, 0);
    nav_->pushViewController(pager, true);
    clock_.advanceBy(1);
    EXPECT_EQ(pager->getCurrentTextCard(), opener_->cards[2]);
    EXPECT_EQ(opener_->loadMoreCalls, 0);
}

TEST_F(DetailTextCardViewControllerTest, HidesTheBarsWhileShownAndFadesBackToTheLastPage) {
    auto pager = openPager(0);
    auto* application = UIApplication::sharedApplication().get();
    EXPECT_TRUE(application->isStatusBarHidden());
    EXPECT_TRUE(nav_->isNavigationBarHidden());
    EXPECT_EQ(nav_->delegate(), pager.get());

    // Back to the list: a fade, and the list learns the page shown last.
    auto fade = pager->navigationControllerAnimationControllerForOperation(
        *nav_, UINavigationControllerOperationPop, pager, opener_);
    EXPECT_TRUE(std::dynamic_pointer_cast<FadeOutTransition>(fade));
    EXPECT_FALSE(pager->navigationControllerAnimationControllerForOperation(
        *nav_, UINavigationControllerOperationPush, pager, opener_));
    EXPECT_FALSE(pager->navigationControllerAnimationControllerForOperation(
        *nav_, UINavigationControllerOperationPop, pager, std::make_shared<UIViewController>()));

    pageTo(*pager, 2);
    pager->backButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    clock_.advanceBy(1);
    EXPECT_EQ(nav_->topViewController(), opener_);
    ASSERT_TRUE(opener_->selectedIndexFromDetailView);
    EXPECT_EQ(opener_->selectedIndexFromDetailView->row(), 2);
    EXPECT_FALSE(opener_->hasDoneDeleteInDetailView);
    EXPECT_FALSE(application->isStatusBarHidden());
    EXPECT_FALSE(nav_->isNavigationBarHidden());
    EXPECT_NE(nav_->delegate(), pager.get());
}

TEST_F(DetailTextCardViewControllerTest, ShowsTheHintOnTheFirstOpeningOnlyAcrossLaunches) {
    auto pager = openPager(0);
    auto hint = shownHint();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->centerLabel->text(), DetailTextCardViewController::kHintText);
    hint->hide();
    clock_.advanceBy(1);
    nav_->popViewControllerAnimated(false);
    settle();

    openPager(1);
    EXPECT_FALSE(shownHint());
    nav_->popViewControllerAnimated(false);
    settle();

    device_.restart();
    openPager(0);
    EXPECT_FALSE(shownHint());
    EXPECT_EQ(SystemConfigManager::sharedManager()
                  ->getConfig(SystemConfigManager::kHasShowHintDetailPage)
                  ->integerValue(),
              1);
}

TEST_F(DetailTextCardViewControllerTest, SingleCardModeKeepsOneCardAndDismissesOnBack) {
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setSingleTextCard("7");
    EXPECT_EQ(pager->delegate().get(), pager.get());
    EXPECT_TRUE(pager->shouldRefresh);
    auto& cards = pager->detailTextCardListDele_textCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->textCardId, "7");
    auto card = cards[0];
    EXPECT_EQ(pager->detailTextCardListDele_textCards()[0], card);  // the same card each time
    // The server's part (the page's "gettextcard" fills this card) is tested with the server.
    pager->shouldRefresh = false;
    card->hasLoadLikeStatus = true;

    auto modal = std::make_shared<UINavigationController>(pager);
    nav_->presentViewController(modal, false);
    settle();
    EXPECT_EQ(pager->getCurrentTextCard(), card);
    pager->onTapBack();
    clock_.advanceBy(1);
    EXPECT_FALSE(nav_->presentedViewController());

    auto empty = std::make_shared<DetailTextCardViewController>();
    empty->setSingleTextCard("");
    EXPECT_TRUE(empty->detailTextCardListDele_textCards().empty());
}
