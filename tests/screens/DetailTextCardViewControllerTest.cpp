// Groups: paging (the page opened on, the next page asked for once per showing of the last
// page, never with forbiddenLoadMore, the cards beside the page shown readied); showing and leaving
// (status and navigation bars, the pager as navigation delegate, the fade back to the list with the
// page shown last, the back button); the one-time hint across launches; single-card mode; the
// "more" sheet's rows by card and user; copying the text; editing through the composer; counts
// rewritten after a comment; the transitions between the pager and the lists that open it. The
// server's part is in DetailTextCardViewControllerServerTest.cpp.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/SystemConfigManager.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "app/VeskShareCenter.h"
#include "cards/DetailOperationView.h"
#include "platform/device/UIPasteboard.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/GraphicsMemory.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/HomeViewController.h"
#include "screens/NewTextCardViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/FadeOutTransition.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVHint.h"
#include "ui/QVTextNotificationView.h"
#include "ui/RotatedTableView.h"
#include "ui/ScaleMoveTransition.h"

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
    void setHasDoneDeleteInDetailView(bool deleted) override {
        hasDoneDeleteInDetailView = deleted;
    }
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
    // Signs in (locally) as the user with that uid.
    static void signInLocally(const std::string& uid, bool editor) {
        auto me = AccountManager::sharedAccountManager()->mySelf();
        me->uid = uid;
        me->isEditor = editor;
    }
    // The text of the toast shown last in the window, or empty.
    std::string lastToast() const {
        std::string text;
        for (const auto& view : window_->subviews())
            if (auto toast = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = toast->messageLabel.lock()) text = label->text();
        return text;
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

TEST_F(DetailTextCardViewControllerTest, ReadiesTheCardsBesideTheOneShown) {
    // Texts no other test draws: a page that comes without having been readied makes
    // their glyphs as it is drawn.
    opener_->cards = {pagerTestCard(1, "鹈鹕鸬鹚鹧鸪"), pagerTestCard(2, "春眠不觉晓"),
                      pagerTestCard(3, "鸳鸯翡翠鹦鹉")};
    auto pager = openPager(1);
    settle();
    window_->renderImage();
    const uint64_t made = GraphicsMemory::current().glyphMasksMade;
    for (const NSInteger row : {2, 0}) {
        pageTo(*pager, row);
        window_->renderImage();
        EXPECT_EQ(pager->getCurrentTextCard(), opener_->cards[size_t(row)]);
        EXPECT_EQ(GraphicsMemory::current().glyphMasksMade, made) << "row " << row;
    }
}

TEST_F(DetailTextCardViewControllerTest, ASwipePastHalfWayReadiesTheCardBeyondThePageItGoesTo) {
    // Flicked on before any page comes to rest: the card after the page the swipe goes to
    // is readied all the same.
    opener_->cards = {pagerTestCard(1, "春眠不觉晓"), pagerTestCard(2, "鲲鹏鸿鹄"),
                      pagerTestCard(3, "蝾螈蜥蜴鳄鱼")};
    auto pager = openPager(0);
    shownHint()->hide();  // the first opening's hint takes touches
    settle();
    window_->renderImage();
    TouchDriver finger(window_);
    finger.touchDown({300, 333});
    for (CGFloat x = 260; x >= 60; x -= 40) {  // past the middle, the finger kept down
        finger.touchMove({x, 333});
        window_->renderImage();
    }
    settle();
    window_->renderImage();
    const uint64_t made = GraphicsMemory::current().glyphMasksMade;
    pageTo(*pager, 2);
    window_->renderImage();
    EXPECT_EQ(pager->getCurrentTextCard(), opener_->cards[2]);
    EXPECT_EQ(GraphicsMemory::current().glyphMasksMade, made);
    finger.touchUp();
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
    EXPECT_EQ(hint->centerLabel->text(), "左右划动可切换上/下一条内容");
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

namespace {

// The rows the pager added below the share targets, each as its title, with "+" in front
// for a gap above it and "!" behind for a red title.
std::vector<std::string> pagerSheetRows(const VeskShareCenter& center) {
    std::vector<std::string> rows;
    const auto& items = center.actionSheet()->items;
    for (size_t i = 1; i < items.size(); ++i) {
        auto row = std::dynamic_pointer_cast<QVActioinSheetItem>(items[i]);
        if (!row) continue;
        std::string text =
            (row->withTopMargin ? "+" : "") + row->titleForState(UIControlStateNormal).value_or("");
        if (auto colour = row->titleColorForState(UIControlStateNormal);
            colour && colour->isEqual(*UIColor::redColor()))
            text += "!";
        rows.push_back(text);
    }
    return rows;
}

struct PagerSheetCase {
    const char* name;
    bool ownCard;
    bool editor;
    bool isInMyBook;
    int rec;
    int priv;
    std::vector<std::string> rows;
};

const PagerSheetCase kPagerSheetCases[] = {
    {.name = "another's card",
     .ownCard = false,
     .editor = false,
     .isInMyBook = false,
     .rec = 0,
     .priv = 0,
     .rows = {"+复制文字", "反感"}},
    {.name = "own card",
     .ownCard = true,
     .editor = false,
     .isInMyBook = false,
     .rec = 0,
     .priv = 0,
     .rows = {"+复制文字", "+编辑"}},
    {.name = "own card in own book",
     .ownCard = true,
     .editor = false,
     .isInMyBook = true,
     .rec = 0,
     .priv = 0,
     .rows = {"+复制文字", "+编辑", "删除"}},
    {.name = "another's card collected into own book",
     .ownCard = false,
     .editor = false,
     .isInMyBook = true,
     .rec = 0,
     .priv = 0,
     .rows = {"+复制文字", "反感", "+删除"}},
    {.name = "editor, another's card",
     .ownCard = false,
     .editor = true,
     .isInMyBook = false,
     .rec = 0,
     .priv = 0,
     .rows = {"+复制文字", "反感", "+【admin】 推荐!", "【admin】 埋掉!"}},
    {.name = "editor, recommended and buried card",
     .ownCard = false,
     .editor = true,
     .isInMyBook = false,
     .rec = 1,
     .priv = 2,
     .rows = {"+复制文字", "反感", "+【admin】取消推荐!", "【admin】取消埋掉!"}},
    {.name = "editor, own card in own book",
     .ownCard = true,
     .editor = true,
     .isInMyBook = true,
     .rec = 0,
     .priv = 1,
     .rows = {"+复制文字", "+编辑", "删除", "+【admin】 推荐!", "【admin】 埋掉!"}},
};

}  // namespace

TEST_F(DetailTextCardViewControllerTest, MoreSheetRowsFollowTheCardAndTheUser) {
    for (const PagerSheetCase& c : kPagerSheetCases) {
        SCOPED_TRACE(c.name);
        signInLocally(c.ownCard ? "2" : "1", c.editor);
        auto card = opener_->cards[0];
        card->rec = c.rec;
        card->priv = c.priv;
        auto pager = std::make_shared<DetailTextCardViewController>();
        pager->setDelegate(opener_.get());
        pager->isInMyBook = c.isInMyBook;
        nav_->pushViewController(pager, false);
        settle();
        pager->onTapMore();
        ASSERT_TRUE(pager->shareCenter());
        EXPECT_EQ(pager->shareCenter()->dataSource().get(), pager.get());
        EXPECT_EQ(pager->shareCenter()->actionSheet()->superview(), window_);
        EXPECT_EQ(pagerSheetRows(*pager->shareCenter()), c.rows);
        pager->shareCenter()->actionSheet()->onTapCancel();
        clock_.advanceBy(1);
        nav_->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(DetailTextCardViewControllerTest, CopiesTheTextUnlessItIsAnothersOriginal) {
    struct CopyCase {
        const char* name;
        bool ownCard;
        int original;
        bool copied;
    };
    const CopyCase cases[] = {
        {.name = "another's original", .ownCard = false, .original = 1, .copied = false},
        {.name = "own original", .ownCard = true, .original = 1, .copied = true},
        {.name = "another's quote", .ownCard = false, .original = 0, .copied = true},
    };
    auto pager = openPager(0);
    auto card = pager->getCurrentTextCard();
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        UIPasteboard::generalPasteboard()->setString("before");
        signInLocally(c.ownCard ? "2" : "1", false);
        card->original = c.original;
        pager->copyText();
        EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), c.copied ? card->content : "before");
        EXPECT_EQ(lastToast(), c.copied ? "文字已复制到剪贴板" : "他人原创内容不可复制");
        clock_.advanceBy(2);  // the toast has gone
        EXPECT_EQ(lastToast(), "");
    }
}

TEST_F(DetailTextCardViewControllerTest, EditsAnOwnCardThroughTheComposer) {
    signInLocally("2", false);
    auto pager = openPager(1);
    auto card = opener_->cards[1];
    pager->mySelf_Edit();
    clock_.advanceBy(1);
    auto modal = std::dynamic_pointer_cast<UINavigationController>(nav_->presentedViewController());
    ASSERT_TRUE(modal);
    auto composer =
        std::dynamic_pointer_cast<NewTextCardViewController>(modal->viewControllers()[0]);
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->isEditMode());
    ASSERT_TRUE(composer->textCard());
    EXPECT_NE(composer->textCard(), card);  // a copy
    EXPECT_EQ(composer->textCard()->textCardId, card->textCardId);

    std::vector<std::shared_ptr<TextCard>> edited;
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        this, [&](const NSNotification& n) { edited.push_back(n.object.get<TextCard>()); },
        DetailTextCardViewController::kHasEditedCardNotification);
    // Another composer's save is not this pager's.
    auto other = TextCard::initWithTextCard(*card);
    other->content = "别处的编辑";
    center->postNotificationName(DetailTextCardViewController::kEditTextCardDoneNotification,
                                 other);
    EXPECT_EQ(card->content, "第 2 张");
    EXPECT_TRUE(edited.empty());

    composer->textCard()->content = "改过的字句";
    center->postNotificationName(DetailTextCardViewController::kEditTextCardDoneNotification,
                                 composer->textCard());
    EXPECT_EQ(card->content, "改过的字句");
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], card);
    center->removeObserver(this);
}

TEST_F(DetailTextCardViewControllerTest, RewritesTheCountsAfterAComment) {
    auto pager = openPager(0);
    auto card = opener_->cards[0];
    auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
        pager->mainTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(page);
    auto label = page->operationView.lock()->commentLabel.lock();
    EXPECT_EQ(label->text(), "感悟(0)");
    card->commentCount = 5;  // the comments screen changed the shared card
    NSNotificationCenter::defaultCenter()->postNotificationName(
        DetailTextCardViewController::kNewCommentNotification, card);
    EXPECT_EQ(label->text(), "感悟(5)");
}

// The home feed and the card list push the pager with the scale-and-move transition; the
// pager fades back to them, and to nothing else.
TEST_F(DetailTextCardViewControllerTest, ScalesInFromItsListsAndFadesBackToThem) {
    auto pager = std::make_shared<DetailTextCardViewController>();
    const std::vector<std::pair<const char*, std::shared_ptr<UIViewController>>> lists = {
        {"home feed", std::make_shared<HomeViewController>()},
        {"card list", std::make_shared<TagTextCardListViewController>()},
    };
    for (const auto& [name, list] : lists) {
        SCOPED_TRACE(name);
        auto* asked = dynamic_cast<UINavigationControllerDelegate*>(list.get());
        ASSERT_TRUE(asked);
        EXPECT_TRUE(std::dynamic_pointer_cast<ScaleMoveTransition>(
            asked->navigationControllerAnimationControllerForOperation(
                *nav_, UINavigationControllerOperationPush, list, pager)));
        EXPECT_TRUE(std::dynamic_pointer_cast<FadeOutTransition>(
            pager->navigationControllerAnimationControllerForOperation(
                *nav_, UINavigationControllerOperationPop, pager, list)));
    }
    EXPECT_FALSE(pager->navigationControllerAnimationControllerForOperation(
        *nav_, UINavigationControllerOperationPush, pager,
        std::make_shared<TagTextCardListViewController>()));
}
