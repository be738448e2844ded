// The pager against the devserver, signed in as a seeded user (lin is an editor, Kestrel
// is not), every request read back as sent. Groups: the card actions (like, unlike,
// dislike, recommend, bury: their requests, texts and the card's state, and failures);
// the like guard; deleting (overlay, the opener's list, the own book's count saved, the
// user page told, pop when the list is empty; a refused delete); single-card mode; the
// pictures (the pager on a card with a picture, the "more" sheet of an editor); the collect
// and comment screens over the pager (their first rows below the bar, the collect count of
// the page raised after a collect); the page on each phone screen the shell offers.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/GlobalToDo.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/TextCard.h"
#include "app/User.h"
#include "app/VeskShareCenter.h"
#include "cards/BookCollectionViewCell.h"
#include "cards/CommentTableViewCell.h"
#include "cards/DetailOperationView.h"
#include "cards/DetailTextCardInnerCell.h"
#include "cards/VESKTextCardView_Detail.h"
#include "images/WIWebImageDownloader.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "screens/CollectViewController.h"
#include "screens/CommentViewController.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/DevServerProxy.h"
#include "tests/support/PhoneScreens.h"
#include "ui/QVActionSheet.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVHint.h"
#include "ui/QVTextNotificationView.h"
#include "ui/RotatedTableView.h"

namespace {

// The opener: a list screen that owns the cards the pager shows.
class PagerServerOpener : public UIViewController,
                          public DetailTextCardListDelegate,
                          public DetailTextCardReturnTarget {
public:
    TextCards cards;
    bool hasDoneDeleteInDetailView = false;
    TextCards& detailTextCardListDele_textCards() override { return cards; }
    void detailTextCardListDele_onLoadMore(
        const std::shared_ptr<DetailTextCardViewController>&) override {}
    void setSelectedIndexFromDetailView(const NSIndexPath&) override {}
    void setHasDoneDeleteInDetailView(bool deleted) override {
        hasDoneDeleteInDetailView = deleted;
    }
};

// How many pixels of rect (points) in image are clearly darker than white.
int pagerInkIn(const UIImage& image, const CGRect& rect) {
    int ink = 0;
    for (double y = rect.minY(); y < rect.maxY(); y += 0.5)
        for (double x = rect.minX(); x < rect.maxX(); x += 0.5)
            if (!colorsNear(pixelAt(image, x, y), 0xFFFFFFFF, 40)) ++ink;
    return ink;
}

// The bottom of the navigation bar and the top of view's first visible row, in the window.
struct PagerOverlayRows {
    CGFloat barBottom, firstRowTop;
};
PagerOverlayRows pagerOverlayRows(UINavigationController& nav, UIView& row) {
    auto bar = nav.navigationBar();
    return {bar->convertRectToView(bar->bounds(), nullptr).maxY(),
            row.convertRectToView(row.bounds(), nullptr).minY()};
}

class DetailTextCardViewControllerServerTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        server_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(server_->started()) << server_->startError();
        opener_ = std::make_shared<PagerServerOpener>();
        nav_ = std::make_shared<UINavigationController>(opener_);
        window_->setRootViewController(nav_);
        settle();
    }
    void TearDown() override {
        QVCircleLoadFullScreenView::hide();
        nav_.reset();
        window_.reset();
        server_.reset();
        UIKitTest::TearDown();
    }

    // The seeded card as the server shows it to the signed-in user.
    std::shared_ptr<TextCard> serverCard(int id) {
        auto card = std::make_shared<TextCard>();
        bool done = false;
        QVHttpJsonOperationManager::sharedManager()->httpGetJsonFromUrlByGET(
            "gettextcard", Value::dictionary({{"cardid", std::to_string(id)}}),
            [&](const auto&, const HNResponseObject& reply) {
                if (const Value* object = reply.value()) card->fillDataWithDictionary(*object);
                done = true;
            },
            [&](const auto&, const NSError&) { done = true; });
        EXPECT_TRUE(clock_.runUntil([&] { return done; }));
        EXPECT_EQ(card->textCardId, std::to_string(id));
        return card;
    }
    // Pushes a pager over the opener's cards, opened on row, with its like states loaded
    // and the hint dismissed; the requests so far are cleared.
    std::shared_ptr<DetailTextCardViewController> openPager(NSInteger row,
                                                            bool isInMyBook = false) {
        auto pager = std::make_shared<DetailTextCardViewController>();
        pager->setDelegate(opener_.get());
        pager->isInMyBook = isInMyBook;
        pager->preSelectedItemIndexPath = NSIndexPath::indexPathForRow(row, 0);
        nav_->pushViewController(pager, true);
        clock_.advanceBy(1);
        dismissHint();
        EXPECT_TRUE(clock_.runUntil([&] {
            auto card = pager->getCurrentTextCard();
            return card && card->hasLoadLikeStatus;
        }));
        server_->clearSent();
        return pager;
    }
    void dismissHint() {
        for (const auto& view : window_->subviews())
            if (auto hint = std::dynamic_pointer_cast<QVHint>(view)) hint->hide();
        clock_.advanceBy(1);
    }
    // The text of the toast shown last in the window, or empty.
    std::string lastToast() const {
        std::string text;
        for (const auto& view : window_->subviews())
            if (auto toast = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = toast->messageLabel.lock()) text = label->text();
        return text;
    }
    // Waits for the requests sent, then for the toast that ends the action.
    std::string toastAfter(size_t requests) {
        EXPECT_TRUE(server_->waitForSent(requests));
        clock_.runUntil([&] { return !lastToast().empty(); }, 5);
        return lastToast();
    }
    bool overlayShown() const {
        auto overlay = QVCircleLoadFullScreenView::sharedView();
        return overlay && overlay->superview() == window_;
    }

    std::shared_ptr<UIWindow> window_;
    std::unique_ptr<DevServerProxy> server_;
    std::shared_ptr<PagerServerOpener> opener_;
    std::shared_ptr<UINavigationController> nav_;
};

}  // namespace

TEST_F(DetailTextCardViewControllerServerTest, LikesAndUnlikesTheCardOnTheServer) {
    ASSERT_TRUE(server_->signInAs("lin"));
    opener_->cards = {serverCard(4), serverCard(1)};  // Kestrel's, then lin's own
    auto pager = openPager(0);
    auto card = pager->getCurrentTextCard();
    ASSERT_FALSE(card->hasLiked);

    pager->onTapLike();
    EXPECT_EQ(toastAfter(1), "已同感");
    auto sent = server_->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].endpoint, "newlike");
    EXPECT_EQ(sent[0].fields["cardid"], "4");
    EXPECT_EQ(sent[0].fields["v"], "2");
    EXPECT_TRUE(card->hasLiked);
    clock_.advanceBy(3);

    server_->clearSent();
    pager->onTapLike();
    EXPECT_EQ(toastAfter(1), "已取消同感");
    EXPECT_EQ(server_->sent()[0].endpoint, "cancellike");
    EXPECT_FALSE(card->hasLiked);
    clock_.advanceBy(3);

    // Refused: the state stays and the server's message shows.
    server_->clearSent();
    server_->refuseNext("newlike", "操作太频繁");
    pager->onTapLike();
    EXPECT_EQ(toastAfter(1), "操作太频繁");
    EXPECT_FALSE(card->hasLiked);
}

// A like whose reply does not say it was made (an empty body) is a failure: the card keeps
// its state and the default text shows; the same for taking a like back.
TEST_F(DetailTextCardViewControllerServerTest, ALikeWithAnEmptyReplyIsNotTakenAsDone) {
    ASSERT_TRUE(server_->signInAs("lin"));
    opener_->cards = {serverCard(4)};
    auto pager = openPager(0);
    auto card = pager->getCurrentTextCard();
    for (bool liked : {false, true}) {
        SCOPED_TRACE(liked ? "cancellike" : "newlike");
        card->hasLiked = liked;
        server_->clearSent();
        server_->answerNext(liked ? "cancellike" : "newlike", {.status = 200, .body = ""});
        pager->onTapLike();
        EXPECT_EQ(toastAfter(1), "sorry,请重试 :(");
        ASSERT_EQ(server_->sent().size(), 1u);
        EXPECT_EQ(card->hasLiked, liked);
        clock_.advanceBy(3);
    }
}

// The like state is asked for once per card, also when the page shows again (a reload)
// while the question is out; paging to a card asks for that card.
TEST_F(DetailTextCardViewControllerServerTest, AsksForEachCardsLikeStateOnce) {
    ASSERT_TRUE(server_->signInAs("kestrel"));
    opener_->cards = {serverCard(1), serverCard(2)};  // Kestrel likes card 1
    server_->clearSent();
    server_->holdReplies(true);
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setDelegate(opener_.get());
    nav_->pushViewController(pager, true);
    clock_.advanceBy(1);
    ASSERT_TRUE(server_->waitForSent(1));
    pager->finishLoadingMore();
    settle();
    server_->holdReplies(false);
    auto first = opener_->cards[0];
    ASSERT_TRUE(clock_.runUntil([&] { return first->hasLoadLikeStatus; }));
    EXPECT_TRUE(first->hasLiked);
    auto asked = server_->sentTo("checkliked");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].fields["cardid"], "1");

    dismissHint();
    pager->mainTableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0),
                                                   UITableViewScrollPositionMiddle, false);
    ASSERT_TRUE(clock_.runUntil([&] { return opener_->cards[1]->hasLoadLikeStatus; }));
    EXPECT_FALSE(opener_->cards[1]->hasLiked);
    pager->mainTableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0),
                                                   UITableViewScrollPositionMiddle, false);
    settle();
    EXPECT_EQ(server_->sentTo("checkliked").size(), 2u);
}

TEST_F(DetailTextCardViewControllerServerTest, IgnoresLikeTapsWhileTheCardsLikeRuns) {
    ASSERT_TRUE(server_->signInAs("kestrel"));
    opener_->cards = {serverCard(2)};  // lin's, not liked by Kestrel
    auto pager = openPager(0);
    auto card = pager->getCurrentTextCard();
    ASSERT_FALSE(card->hasLiked);
    server_->holdReplies(true);
    pager->onTapLike();
    pager->onTapLike();
    ASSERT_TRUE(server_->waitForSent(1));
    clock_.advanceBy(0.5);
    server_->holdReplies(false);
    EXPECT_EQ(toastAfter(1), "已同感");
    EXPECT_EQ(server_->sent().size(), 1u);
    EXPECT_TRUE(card->hasLiked);
    clock_.advanceBy(3);

    // Once answered, the next tap goes out again, by the new state.
    server_->clearSent();
    pager->onTapLike();
    EXPECT_EQ(toastAfter(1), "已取消同感");
    EXPECT_EQ(server_->sent()[0].endpoint, "cancellike");
}

namespace {

// One of the pager's card actions: what it calls and the request it sends.
struct PagerCardAction {
    void (DetailTextCardViewController::*run)();
    const char* endpoint;
    const char* key;  // the field sent beside "cardid"; null: none
};

struct PagerActionCase {
    const char* name;
    const char* who;
    const PagerCardAction* action;
    const char* value = nullptr;    // sent under the action's key
    const char* toast = "";         // empty: none
    bool succeeds = true;           // the card takes the new value
    const char* refusal = nullptr;  // the proxy refuses the request with it
};

}  // namespace

// Card 4 (Kestrel's, neither recommended nor buried) is acted on twice in a row, so that
// each second row undoes the first.
TEST_F(DetailTextCardViewControllerServerTest, CardActionsSendTheirRequestsAndConfirm) {
    using P = DetailTextCardViewController;
    const PagerCardAction recommend{&P::admin_Recommand, "recommandcard", "rec"};
    const PagerCardAction bury{&P::admin_Bury, "burycard", "bury"};
    const PagerCardAction dislike{&P::onTapDisLike, "dislikecard", nullptr};
    const PagerActionCase cases[] = {
        {.name = "recommend",
         .who = "lin",
         .action = &recommend,
         .value = "1",
         .toast = "推荐成功"},
        {.name = "recommend again",
         .who = "lin",
         .action = &recommend,
         .value = "0",
         .toast = "取消推荐成功"},
        {.name = "bury", .who = "lin", .action = &bury, .value = "2", .toast = "已埋掉"},
        {.name = "bury again", .who = "lin", .action = &bury, .value = "0", .toast = "已取消埋掉"},
        {.name = "dislike", .who = "lin", .action = &dislike, .toast = "已反感"},
        {.name = "recommend, not an editor",
         .who = "kestrel",
         .action = &recommend,
         .value = "1",
         .toast = "没有权限",
         .succeeds = false},
        {.name = "dislike refused",
         .who = "kestrel",
         .action = &dislike,
         .succeeds = false,
         .refusal = "不行"},
    };
    std::string signedIn;
    std::shared_ptr<DetailTextCardViewController> pager;
    for (const PagerActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (signedIn != c.who) {
            if (pager) nav_->popViewControllerAnimated(false);
            ASSERT_TRUE(server_->signInAs(c.who));
            signedIn = c.who;
            opener_->cards = {serverCard(4)};
            pager = openPager(0);
        }
        auto card = pager->getCurrentTextCard();
        const int rec = card->rec, priv = card->priv, dislikes = card->disLikeCount;
        server_->clearSent();
        if (c.refusal) server_->refuseNext(c.action->endpoint, c.refusal);
        ((*pager).*c.action->run)();
        ASSERT_TRUE(server_->waitForSent(1));
        const auto sent = server_->sent()[0];
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.endpoint, c.action->endpoint);
        EXPECT_EQ(sent.fields.at("cardid"), "4");
        if (c.action->key) {
            EXPECT_EQ(sent.fields.at(c.action->key), c.value) << c.action->key;
        }
        clock_.advanceBy(0.5);
        clock_.runUntil([&] { return !lastToast().empty(); }, 3);
        EXPECT_EQ(lastToast(), c.toast);
        const bool succeeded = c.succeeds;
        if (sent.endpoint == "recommandcard") {
            EXPECT_EQ(card->rec, succeeded ? 1 - rec : rec);
        } else if (sent.endpoint == "burycard") {
            EXPECT_EQ(card->priv, succeeded ? 2 - priv : priv);
        } else {
            EXPECT_EQ(card->disLikeCount, succeeded ? dislikes + 1 : dislikes);
        }
        clock_.advanceBy(3);
    }
}

TEST_F(DetailTextCardViewControllerServerTest, DeletingAnOwnCardLeavesTheListAndTheBook) {
    ASSERT_TRUE(server_->signInAs("lin"));
    opener_->cards = {serverCard(2), serverCard(13)};  // both in lin's book 2, "夜读"
    auto account = AccountManager::sharedAccountManager();
    std::shared_ptr<Book> book;
    for (const auto& b : account->myBooks())
        if (b->bookId == "2") book = b;
    ASSERT_TRUE(book);
    const int32_t count = book->cardCount;
    auto pager = openPager(1, true);

    // Refused: nothing changes, the overlay goes.
    server_->refuseNext("deletecard", "删除失败");
    pager->doDeleteCard();
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(toastAfter(1), "删除失败");
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(opener_->cards.size(), 2u);
    EXPECT_EQ(book->cardCount, count);
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter));
    clock_.advanceBy(3);

    server_->clearSent();
    pager->doDeleteCard();
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(toastAfter(1), "已删除");
    EXPECT_EQ(server_->sent()[0].endpoint, "deletecard");
    EXPECT_EQ(server_->sent()[0].fields["cardid"], "13");
    EXPECT_FALSE(overlayShown());
    ASSERT_EQ(opener_->cards.size(), 1u);
    EXPECT_EQ(opener_->cards[0]->textCardId, "2");
    EXPECT_EQ(book->cardCount, count - 1);
    EXPECT_TRUE(GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter));
    EXPECT_TRUE(pager->hasDoneDelete);
    EXPECT_EQ(nav_->topViewController(), pager);  // a card is left
    clock_.advanceBy(3);
    EXPECT_EQ(pager->getCurrentTextCard(), opener_->cards[0]);

    // The last card: the pager goes back, and the list hears of the deletion.
    server_->clearSent();
    pager->doDeleteCard();
    EXPECT_EQ(toastAfter(1), "已删除");
    clock_.advanceBy(1);
    EXPECT_TRUE(opener_->cards.empty());
    EXPECT_EQ(nav_->topViewController(), opener_);
    EXPECT_TRUE(opener_->hasDoneDeleteInDetailView);
    EXPECT_EQ(book->cardCount, count - 2);

    // The lowered count was saved.
    DispatchQueue::resetSharedQueues();
    device_.restart();
    for (const auto& b : AccountManager::sharedAccountManager()->myBooks()) {
        if (b->bookId == "2") {
            EXPECT_EQ(b->cardCount, count - 2);
        }
    }
}

TEST_F(DetailTextCardViewControllerServerTest, SingleCardModeFillsAndActsOnItsOneCard) {
    ASSERT_TRUE(server_->signInAs("lin"));
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setSingleTextCard("4");
    auto card = pager->detailTextCardListDele_textCards()[0];
    nav_->presentViewController(std::make_shared<UINavigationController>(pager), true);
    clock_.advanceBy(1);
    dismissHint();
    ASSERT_TRUE(clock_.runUntil([&] { return !card->content.empty() && card->hasLoadLikeStatus; }));
    EXPECT_EQ(card->content, "春眠不觉晓，处处闻啼鸟。");
    EXPECT_FALSE(server_->sentTo("gettextcard").empty());
    EXPECT_EQ(server_->sentTo("gettextcard")[0].fields["cardid"], "4");
    EXPECT_EQ(pager->getCurrentTextCard(), card);

    server_->clearSent();
    pager->onTapLike();
    EXPECT_EQ(toastAfter(1), "已同感");
    EXPECT_TRUE(card->hasLiked);
    EXPECT_EQ(pager->detailTextCardListDele_textCards()[0], card);
}

// Pictures for a person to look at: the pager on lin's first card (a picture, recommended,
// liked by Kestrel, who looks at it), and the "more" sheet an editor sees over Kestrel's card.
TEST_F(DetailTextCardViewControllerServerTest, PicturesOfThePagerAndTheEditorsMoreSheet) {
    ASSERT_TRUE(server_->signInAs("kestrel"));
    opener_->cards = {serverCard(1), serverCard(2)};
    auto pager = openPager(0);
    auto card = opener_->cards[0];
    ASSERT_FALSE(card->picPath.empty());
    auto pageShowsEverything = [&] {
        auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
            pager->mainTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
        if (!page || !page->detailTextCardInnerCell || !page->topBarView) return false;
        auto cardView = page->detailTextCardInnerCell->detailTextCardView.lock();
        const bool avatar = card->creator->smallAvatarPath.empty() ||
                            page->topBarView->avatarImageView.lock()->image();
        return cardView && cardView->topImageView()->image() && avatar;
    };
    ASSERT_TRUE(clock_.runUntil(pageShowsEverything));
    EXPECT_TRUE(card->hasLiked);
    clock_.advanceBy(1);  // the heart's bounce ends
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    auto image = window_->renderImage();
    writePicture(*image, "CardPager.png");
    // The page fills the window: the operation bar's back arrow sits at the bottom left.
    auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
        pager->mainTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    auto bar = page->operationView.lock();
    const CGRect barFrame = bar->convertRectToView(bar->bounds(), nullptr);
    EXPECT_NEAR(barFrame.maxY(), 667, 1);
    EXPECT_NEAR(barFrame.minX(), 0, 1);

    // The shared picture: the card with the watermark at the bottom left for Vozo, at the
    // bottom right for the other targets.
    auto vozo = pager->sharedImage(ShareViewDataSource::kTargetVozo);
    auto album = pager->sharedImage(ShareViewDataSource::kTargetPhotoAlbum);
    ASSERT_TRUE(vozo && album);
    writePicture(*vozo, "CardPager-SharedForVozo.png");
    const CGSize size = vozo->size();
    const CGRect left = CGRect::make(0, size.height - 24, 110, 24);
    const CGRect right = CGRect::make(size.width - 110, size.height - 24, 110, 24);
    EXPECT_GT(pagerInkIn(*vozo, left), pagerInkIn(*vozo, right) + 20);
    EXPECT_GT(pagerInkIn(*album, right), pagerInkIn(*album, left) + 20);

    nav_->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(server_->signInAs("lin"));
    opener_->cards = {serverCard(4)};
    pager = openPager(0);
    pager->onTapMore();
    clock_.advanceBy(1);  // the sheet has slid up
    writePicture(*window_->renderImage(), "CardPager-MoreSheet-Editor.png");
    auto sheet = pager->shareCenter()->actionSheet();
    EXPECT_EQ(sheet->superview(), window_);
    const CGRect panel = sheet->panelView->convertRectToView(sheet->panelView->bounds(), nullptr);
    EXPECT_NEAR(panel.maxY(), 667, 1);
}

// Deleting the one card of a pager opened for it closes the pager, which was presented.
TEST_F(DetailTextCardViewControllerServerTest, DeletingTheSingleCardDismissesThePager) {
    ASSERT_TRUE(server_->signInAs("lin"));
    auto pager = std::make_shared<DetailTextCardViewController>();
    pager->setSingleTextCard("3");  // lin's, in her book 1
    auto card = pager->detailTextCardListDele_textCards()[0];
    nav_->presentViewController(std::make_shared<UINavigationController>(pager), true);
    clock_.advanceBy(1);
    dismissHint();
    ASSERT_TRUE(
        clock_.runUntil([&] { return card->originBook && !card->originBook->bookId.empty(); }));
    server_->clearSent();
    pager->doDeleteCard();
    EXPECT_EQ(toastAfter(1), "已删除");
    EXPECT_EQ(server_->sent()[0].fields["cardid"], "3");
    clock_.advanceBy(1);
    EXPECT_TRUE(pager->detailTextCardListDele_textCards().empty());
    EXPECT_FALSE(nav_->presentedViewController());
}

TEST_F(DetailTextCardViewControllerServerTest, TheCreatorAndTheCollectorOpenTheirPages) {
    ASSERT_TRUE(server_->signInAs("lin"));
    auto card = serverCard(4);  // Kestrel's
    auto collector = std::make_shared<User>();
    collector->uid = "3";
    collector->userName = "南风";
    card->feed_collection_user = collector;
    opener_->cards = {card};
    struct Case {
        const char* name;
        void (DetailTextCardViewController::*tap)();
        std::shared_ptr<User> user;
    } cases[] = {
        {"creator", &DetailTextCardViewController::onTapCreator, card->creator},
        {"collector", &DetailTextCardViewController::onTapCollector, collector},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pager = openPager(0);
        (pager.get()->*c.tap)();
        // The push, then the page's refresh control's scroll, whose end sends the request.
        for (int step = 0; step < 40; ++step) clock_.advanceBy(0.05);
        auto page = std::dynamic_pointer_cast<UserInfoViewController>(nav_->topViewController());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->user(), c.user);
        // It loads itself on appearing.
        ASSERT_TRUE(
            clock_.runUntil([&] { return !server_->sentTo("getuserinfoandbooklist").empty(); }));
        EXPECT_EQ(server_->sentTo("getuserinfoandbooklist")[0].fields.at("uid"), c.user->uid);
        dismissHint();
        nav_->popToRootViewControllerAnimated(false);
        settle();
    }
}

// A collect from the page: the collect screen's tiles start below its bar (the pager hid the
// status bar, and it stays hidden), and back on the page the bar's count is one higher.
TEST_F(DetailTextCardViewControllerServerTest, CollectingFromAPageShowsTheNewCountOnIt) {
    ASSERT_TRUE(server_->signInAs("lin"));
    opener_->cards = {serverCard(4)};  // Kestrel's
    auto pager = openPager(0);
    auto card = opener_->cards[0];
    const int before = card->collectCount;
    auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
        pager->mainTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(page);
    auto label = page->operationView.lock()->collectLabel.lock();
    EXPECT_EQ(label->text(), "收藏(" + std::to_string(before) + ")");

    pager->onTapCollectTextCard();
    clock_.advanceBy(1);
    auto collect = std::dynamic_pointer_cast<CollectViewController>(nav_->topViewController());
    ASSERT_TRUE(collect);
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    auto grid = collect->bookCollectionView();
    grid->layoutIfNeeded();
    auto tile = std::dynamic_pointer_cast<BookCollectionViewCell>(
        grid->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    ASSERT_TRUE(tile);
    const PagerOverlayRows rows = pagerOverlayRows(*nav_, *tile);
    EXPECT_LE(rows.barBottom, 44.5) << "a bar without the status bar";
    EXPECT_GE(rows.firstRowTop, rows.barBottom) << "the first tiles lie below the bar";
    auto check = tile->btn_checkMark.lock();
    ASSERT_TRUE(check && !check->isHidden());
    EXPECT_GE(check->convertRectToView(check->bounds(), nullptr).minY(), rows.barBottom)
        << "the check mark shows whole";
    // The first book's cover comes from the server on its own: the picture waits for it.
    ASSERT_TRUE(clock_.runUntil([&] { return tile->bgImageView.lock()->image() != nullptr; }));
    writePicture(*window_->renderImage(), "CardPager-Collect.png");

    server_->clearSent();
    collect->onTapCollect();
    ASSERT_TRUE(server_->waitForSent(1));
    ASSERT_TRUE(clock_.runUntil([&] { return nav_->topViewController() == pager; }, 5));
    clock_.advanceBy(1);
    EXPECT_EQ(card->collectCount, before + 1);
    EXPECT_EQ(label->text(), "收藏(" + std::to_string(before + 1) + ")") << "the page's own count";
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    writePicture(*window_->renderImage(), "CardPager-AfterCollect.png");
}

// The comments of a card opened from its page: the first comment, with its "X 说：" line,
// starts below the bar.
TEST_F(DetailTextCardViewControllerServerTest, TheCommentsOfAPageStartBelowTheBar) {
    ASSERT_TRUE(server_->signInAs("lin"));
    opener_->cards = {serverCard(1)};  // with comments
    auto pager = openPager(0);
    pager->onTapComment();
    clock_.advanceBy(1);
    auto comments = std::dynamic_pointer_cast<CommentViewController>(nav_->topViewController());
    ASSERT_TRUE(comments);
    ASSERT_TRUE(clock_.runUntil([&] { return !comments->commentList().empty(); }));
    clock_.advanceBy(2);  // the refresh control's departure
    dismissHint();
    EXPECT_TRUE(UIApplication::sharedApplication()->isStatusBarHidden());
    auto table = comments->mainTableView.lock();
    table->layoutIfNeeded();
    auto first = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(first);
    const PagerOverlayRows rows = pagerOverlayRows(*nav_, *first);
    EXPECT_LE(rows.barBottom, 44.5) << "a bar without the status bar";
    EXPECT_GE(rows.firstRowTop, rows.barBottom) << "the first comment lies below the bar";
    writePicture(*window_->renderImage(), "CardPager-Comments.png");
}

class DetailPagerOnEveryScreen : public DetailTextCardViewControllerServerTest,
                                 public PhoneScreenParam {
protected:
    void SetUp() override {
        usePhoneScreen(GetParam());
        DetailTextCardViewControllerServerTest::SetUp();
    }
};

// A page fills the screen, and its operation bar keeps both counts whole: only the creator's
// name and book may be cut short.
TEST_P(DetailPagerOnEveryScreen, ThePageFillsTheScreenAndItsBarKeepsBothCounts) {
    const PhoneScreen& phone = GetParam();
    ASSERT_TRUE(server_->signInAs("lin"));
    // A horizontal card under a full-width picture, a vertical one under a round picture.
    opener_->cards = {serverCard(3), serverCard(1)};
    for (NSInteger row : {0, 1}) {
        SCOPED_TRACE(row == 0 ? "horizontal" : "vertical");
        auto pager = openPager(row);
        auto page = std::dynamic_pointer_cast<DetailTextCardCell>(
            pager->mainTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        ASSERT_TRUE(page);
        clock_.advanceBy(1);
        EXPECT_TRUE(clock_.runUntil(
            [&] { return WIWebImageDownloader::sharedDownloader()->currentDownloadCount() == 0; }));
        clock_.advanceBy(1);
        writePicture(
            *window_->renderImage(),
            phonePictureName(row == 0 ? "CardPager-Horizontal" : "CardPager-Vertical", phone));
        auto bar = page->operationView.lock();
        bar->layoutIfNeeded();
        const CGRect barFrame = bar->convertRectToView(bar->bounds(), nullptr);
        EXPECT_NEAR(barFrame.minX(), 0, 1);
        EXPECT_NEAR(barFrame.maxX(), phone.width, 1);
        EXPECT_NEAR(barFrame.maxY(), phone.height, 1);
        for (const auto& label : {bar->collectLabel.lock(), bar->commentLabel.lock()}) {
            SCOPED_TRACE(label->text());
            const CGRect box = label->convertRectToView(label->bounds(), nullptr);
            EXPECT_GE(box.size.width + 0.5, label->intrinsicContentSize().width) << "not cut";
            EXPECT_GE(box.minX(), 0);
            EXPECT_LE(box.maxX(), phone.width);
        }
        for (const auto& button : {std::static_pointer_cast<UIView>(bar->likeButton.lock()),
                                   std::static_pointer_cast<UIView>(bar->moreButton.lock())}) {
            const CGRect box = button->convertRectToView(button->bounds(), nullptr);
            EXPECT_LE(box.maxX(), phone.width);
        }
        nav_->popViewControllerAnimated(false);
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, DetailPagerOnEveryScreen, kPhoneScreens, phoneScreenName);
