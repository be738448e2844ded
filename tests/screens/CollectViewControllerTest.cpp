// Groups: the title bar and the grid (the first book chosen, a tap moves the check and the
// button's title); collecting (the five parameters, counts, the saved books, flags, the
// notification, the pop; a refusal restores the button; no chosen book sends nothing); the
// history (loaded once at the first turn by tap or swipe, the next page by "datetime", an
// empty page ends it, a failed refresh keeps it, the book tap opens its card list); pictures
// of the grid and history.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/CollectionRecord.h"
#include "app/GlobalToDo.h"
#include "app/QVDatetimeKit.h"
#include "app/ServerAPI.h"
#include "app/TextCard.h"
#include "cards/BookCollectionViewCell.h"
#include "cards/CollectionCell.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITableView.h"
#include "screens/CollectViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVCheckBox.h"
#include "ui/QVTabNavigationBar.h"

namespace {

// Tests open the screen with a card, touch it in window coordinates and read back what the grid,
// the button and the history show. Requests pass through proxy_, whose log tells what was sent and
// which can hold or replace replies. lin's two books are the starting state.
class CollectViewControllerTest : public ListScreenTest {
protected:
    // A card as the pager holds it: id and counts from the seeded server.
    static std::shared_ptr<TextCard> collectCard(const std::string& id, int collectCount) {
        // Only the id and the count are filled in; the other fields keep their defaults, which is
        // enough for collecting and for asking for the history.
        auto card = std::make_shared<TextCard>();
        card->textCardId = id;
        card->collectCount = collectCount;
        return card;
    }
    std::shared_ptr<CollectViewController> openCollect(std::shared_ptr<TextCard> card) {
        auto screen = std::make_shared<CollectViewController>();
        // The card is set before the push, so the screen already has it when its view appears and
        // the title can show the count.
        screen->setTextCard(std::move(card));
        push(screen);
        // Lays the grid out at once, so that its cells can be fetched as soon as this returns.
        screen->bookCollectionView()->layoutIfNeeded();
        return screen;
    }
    void tapView(const std::shared_ptr<UIView>& view) {
        // ASSERT leaves only this helper: for a null view the failure is recorded, no touch is
        // made and the calling test goes on.
        ASSERT_TRUE(view);
        // The touch goes to the view's centre in the window and not to its handler, so a disabled
        // button or a view covered by another behaves as it would under a finger.
        const CGRect box = view->convertRectToView(view->bounds(), nullptr);
        touch_.tap(CGPoint::make(box.midX(), box.midY()));
        settle();
    }
    static std::shared_ptr<BookCollectionViewCell> collectTile(CollectViewController& screen,
                                                               NSInteger item) {
        return std::dynamic_pointer_cast<BookCollectionViewCell>(
            screen.bookCollectionView()->cellForItemAtIndexPath(
                NSIndexPath::indexPathForItem(item, 0)));
    }
    static std::vector<bool> collectChecks(CollectViewController& screen) {
        std::vector<bool> checks;
        // The last item is the tile for a new book and has no check to read, so i + 1 stays below
        // the count: three items give tiles 0 and 1, and the tile alone gives an empty list.
        for (NSInteger i = 0; i + 1 < screen.bookCollectionView()->numberOfItemsInSection(0); ++i) {
            auto tile = collectTile(screen, i);
            auto box = tile ? tile->btn_checkMark.lock() : nullptr;
            // A tile without a cell or check box counts as unchecked, so the result has one entry
            // for each book in any case.
            checks.push_back(box && box->isChecked());
        }
        return checks;
    }
    static std::string collectButtonTitle(CollectViewController& screen) {
        return screen.bottomButton()->titleForState(UIControlStateNormal).value_or("");
    }
    static std::vector<std::string> collectTabTitles(CollectViewController& screen) {
        std::vector<std::string> titles;
        for (const auto& item : screen.tabNavigationBar()->tabItems())
            titles.push_back(item->titleForState(UIControlStateNormal).value_or(""));
        return titles;
    }
    // Waits for the history's requests and the refresh control's departure.
    void waitForHistory(CollectViewController& screen, size_t requests) {
        advance(1);  // the turn's scrolling and the control's pull
        // At least this many requests, so one too many does not hang the wait; tests that care
        // compare the exact number themselves.
        ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getcollectrecord").size() >= requests; }));
        // A request in the log may still be unanswered, so the end of loading is awaited
        // separately before the records are read.
        ASSERT_TRUE(waitFor([&] { return !screen.isLoadingMore(); }));
        advance(1.5);
    }
    static std::string historyFooterText(CollectViewController& screen) {
        auto table = screen.historyTableView();
        table->layoutIfNeeded();
        // The footer is the row after the last record: row 1 for one record, row 0 for an empty
        // history. The layout before this makes sure the row's cell is up to date.
        auto footer = std::dynamic_pointer_cast<LoadMoreTableViewCell>(table->cellForRowAtIndexPath(
            NSIndexPath::indexPathForRow(NSInteger(screen.historyList().size()), 0)));
        // Three outcomes are kept apart: no footer cell gives "(not shown)", a hidden or missing
        // label gives an empty string, otherwise the label's text is returned.
        if (!footer) return "(not shown)";
        auto label = footer->centerTextLabel.lock();
        return label && !label->isHidden() ? label->text() : "";
    }
    // Registers a new mail account, which has no books, and makes it the signed-in user.
    void signInAsBooklessReader() {
        // done is kept apart from user so that a refused registration ends the wait too; the check
        // of user then reports it.
        bool done = false;
        std::shared_ptr<User> user;
        ServerAPI::veskregister(
            "collector@vesk.test", "reading-2015", "收藏者",
            [&](const Value& reply) {
                done = true;
                if (const Value* object = reply.find("user")) {
                    user = std::make_shared<User>();
                    user->initWithDictionary(*object);
                }
            },
            [&](const ServerAPI::Failure&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_TRUE(user);
        auto account = AccountManager::sharedAccountManager();
        account->setMySelf(user);
        account->saveCookies();
        // The manager would otherwise go on holding the books of the reader signed in before.
        account->setMyBooks({});
        // Forgets the registration, so that later checks of the log see only what the screen
        // sends.
        proxy_->clearSent();
    }

    TouchDriver touch_;
};

}  // namespace

TEST_F(CollectViewControllerTest, TitleBarAndGridChooseTheFirstBookAndATapMovesTheCheck) {
    auto screen = openCollect(collectCard("7", 1));
    // The second title is the card's collectCount between spaces, hence 1 for the card opened
    // here.
    EXPECT_EQ(collectTabTitles(*screen), (std::vector<std::string>{"收藏", "  1  "}));
    EXPECT_FALSE(screen->tabNavigationBar()->isHidden());
    // lin's two books and the new-book tile.
    EXPECT_EQ(screen->bookCollectionView()->numberOfItemsInSection(0), 3);
    EXPECT_TRUE(collectTile(*screen, 2)->isAddButtonCell);
    EXPECT_EQ(collectChecks(*screen), (std::vector<bool>{true, false}));
    EXPECT_EQ(collectButtonTitle(*screen), "收藏到 「山水之间」");
    // 375 / 2.0 - 5 is 182.5. The 2.0 matters: a division of whole numbers would give 187 and so
    // 182.
    EXPECT_DOUBLE_EQ(collectTile(*screen, 0)->frame().size.width, 375 / 2.0 - 5);

    tapView(collectTile(*screen, 1));
    EXPECT_EQ(screen->selectedBookIndex(), 1);
    EXPECT_EQ(collectChecks(*screen), (std::vector<bool>{false, true}));
    EXPECT_EQ(collectButtonTitle(*screen), "收藏到 「夜读」");
    tapView(collectTile(*screen, 1));  // the chosen one again: nothing changes
    EXPECT_EQ(collectChecks(*screen), (std::vector<bool>{false, true}));
    // Choosing a book happens on the screen alone, and the history is not asked for before its tab
    // is opened, so the log stays empty.
    EXPECT_TRUE(proxy_->sent().empty());
}

TEST_F(CollectViewControllerTest, CollectingCountsSavesTellsAndPops) {
    auto card = collectCard("7", 1);
    auto screen = openCollect(card);
    tapView(collectTile(*screen, 1));  // "夜读"
    // The book object held by the account, so the count read before collecting and the one read
    // after come from the same place.
    auto night = ownBook("2");
    ASSERT_TRUE(night);
    const int before = night->cardCount;
    std::vector<const void*> posted;
    // Its address serves only as the observer's key, for the removal below; the value is not used.
    int owner = 0;
    NSNotificationCenter::defaultCenter()->addObserver(
        &owner, [&](const NSNotification& n) { posted.push_back(n.object.identity()); },
        "VeskNotification_NewCollect");
    // The results are dropped. Both flags are fetched before collecting so that one raised earlier
    // is not taken for one raised by the tap below.
    GlobalToDo::fetchToDo(GlobalToDo::kDidCollectCard);
    GlobalToDo::fetchToDo(GlobalToDo::kDidAddCard);

    // With replies held back, the screen stays between request and answer for as long as the
    // checks of the disabled button and its title need.
    proxy_->holdReplies(true);
    tapView(screen->bottomButton());
    ASSERT_TRUE(proxy_->waitForSent(1));
    EXPECT_FALSE(screen->bottomButton()->isEnabled());
    EXPECT_EQ(collectButtonTitle(*screen), "收藏中...");
    tapView(screen->bottomButton());  // disabled: no second request
    proxy_->holdReplies(false);
    ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    advance(1);
    // The block writes to the local posted, so the observer is removed before the test's locals go
    // away.
    NSNotificationCenter::defaultCenter()->removeObserver(&owner);

    auto sent = proxy_->sentTo("collectcard");
    // Exactly one, although the button was touched twice: the second touch met a disabled button.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"cardid", "7"},
                                                                  {"collectuid", "1"},
                                                                  {"collectun", "林间"},
                                                                  {"collectbookid", "2"},
                                                                  {"collectbn", "夜读"},
                                                                  {"v", "2"}}));
    EXPECT_EQ(notices(), std::vector<std::string>{"已收藏"});
    // Raised from 1 to 2 in the object passed to the screen, so a pager that holds the same card
    // shows the new count without loading it again.
    EXPECT_EQ(card->collectCount, 2);
    EXPECT_EQ(night->cardCount, before + 1);
    // One notification, and its object is the card itself, compared by address.
    EXPECT_EQ(posted, std::vector<const void*>{card.get()});
    EXPECT_TRUE(GlobalToDo::fetchToDo(GlobalToDo::kDidCollectCard).has_value());
    EXPECT_TRUE(GlobalToDo::fetchToDo(GlobalToDo::kDidAddCard).has_value());
    EXPECT_NE(navigation_->topViewController(), screen);
    // The books as saved read back with the new count.
    ASSERT_TRUE(waitFor([&] {
        // Each look reads the stored data into a fresh manager, so the shared manager's memory
        // cannot answer for what was saved.
        AccountManager saved;
        saved.readUserDefaultsData();
        for (const auto& book : saved.myBooks())
            if (book->bookId == "2") return book->cardCount == before + 1;
        // A saved list without book 2 counts as not ready yet, so the wait tries again.
        return false;
    }));
}

TEST_F(CollectViewControllerTest, ARefusalRestoresTheButtonAndShowsTheServersText) {
    struct Case {
        const char* name;
        // Run just before the tap. The first case has nothing to arrange, since collecting card 1
        // into the first book is refused as it is.
        std::function<void()> arrange;
        const char* text;
    } cases[] = {
        // lin's book 1 holds card 1 already: the devserver itself refuses.
        {"already in the book", [] {}, "已经收藏到这本文集了"},
        {"server error",
         [this] {
             proxy_->answerNext("collectcard", DevServerProxy::Reply::json(
                                                   Value::dictionary({{"errormsg", "内部"}}), 500));
         },
         "sorry,请重试 :("},
    };
    auto card = collectCard("1", 1);
    // Both cases use one screen, so the second also shows that the button sends again after a
    // refusal.
    auto screen = openCollect(card);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        tapView(screen->bottomButton());
        ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
        EXPECT_EQ(notices(), std::vector<std::string>{c.text});
        EXPECT_TRUE(screen->bottomButton()->isEnabled());
        EXPECT_EQ(collectButtonTitle(*screen), "收藏到 「山水之间」");
        // A refused card is not counted, neither in the first case nor after the second.
        EXPECT_EQ(card->collectCount, 1);
        EXPECT_EQ(navigation_->topViewController(), screen);
        // Lets the message go; otherwise the wait of the next case would end at once on the old
        // one.
        advance(2.5);
    }
}

TEST_F(CollectViewControllerTest, NoChosenBookShowsTheHintAndSendsNothing) {
    {
        SCOPED_TRACE("a choice outside lin's books");
        auto screen = openCollect(collectCard("7", 1));
        // With two books only 0 and 1 stand for a book, so 5 is treated as no choice.
        screen->setSelectedBookIndex(5);
        tapView(screen->bottomButton());
        EXPECT_EQ(notices(), std::vector<std::string>{"还未选择文集"});
        advance(2);
        EXPECT_TRUE(notices().empty());
        navigation_->popViewControllerAnimated(false);
        settle();
    }
    SCOPED_TRACE("a new user without books");
    // Comes before the screen is opened, because the grid shows the books the account holds at
    // that time.
    signInAsBooklessReader();
    auto screen = openCollect(collectCard("7", 1));
    EXPECT_EQ(screen->bookCollectionView()->numberOfItemsInSection(0), 1);  // the tile only
    tapView(screen->bottomButton());
    EXPECT_EQ(notices(), std::vector<std::string>{"还未选择文集"});
    EXPECT_TRUE(screen->bottomButton()->isEnabled());
    advance(2);
    EXPECT_TRUE(proxy_->sentTo("collectcard").empty());
}

TEST_F(CollectViewControllerTest, HistoryLoadsOnceAtTheFirstTurnAndPagesByDatetime) {
    for (bool bySwipe : {false, true}) {
        SCOPED_TRACE(bySwipe ? "swipe" : "tap");
        proxy_->clearSent();
        auto screen = openCollect(collectCard("1", 1));
        // Gives a request sent too early the time to show up in the log before the check that
        // there is none.
        advance(1);
        EXPECT_TRUE(proxy_->sentTo("getcollectrecord").empty());  // not before the turn
        if (bySwipe) {
            // Moves 260 points to the left, more than half of the 375 that make a page, so the
            // scroll view goes on to the history.
            touch_.drag(CGPoint::make(300, 400), CGPoint::make(40, 400), 0.2, 8);
            advance(1.5);
        } else {
            tapView(screen->tabNavigationBar()->tabItems()[1]);
        }
        EXPECT_EQ(screen->tabNavigationBar()->selectedIndex(), 1);
        // The first page (Kestrel into "路上"), whose footer asks for the next; that one is
        // empty and ends the history.
        waitForHistory(*screen, 2);
        // One screen width: the history is the second page of the scroll view, and both ways of
        // turning must end exactly on it.
        EXPECT_DOUBLE_EQ(screen->mainScrollView.lock()->contentOffset().x, 375);
        ASSERT_EQ(screen->historyList().size(), 1u);
        const auto& record = *screen->historyList()[0];
        EXPECT_EQ(record.collector->userName, "Kestrel");
        EXPECT_EQ(record.book->bookName, "路上");
        auto sent = proxy_->sentTo("getcollectrecord");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].method, "GET");
        // The first page is asked for without "datetime"; only the following request has one.
        EXPECT_EQ(sent[0].fields,
                  (std::map<std::string, std::string>{{"cardid", "1"}, {"v", "2"}}));
        ASSERT_TRUE(record.datetime);
        // The next page is asked for by the time of the last record held, written with the same
        // shared formatter, so the text must match to the last character.
        EXPECT_EQ(sent[1].fields.at("datetime"),
                  QVDatetimeKit::sharedDateFormatter().stringFromDate(*record.datetime));
        EXPECT_TRUE(screen->noMoreData());
        EXPECT_EQ(historyFooterText(*screen), "- End -");

        // Turning back and again loads nothing more.
        tapView(screen->tabNavigationBar()->tabItems()[0]);
        advance(1);
        EXPECT_DOUBLE_EQ(screen->mainScrollView.lock()->contentOffset().x, 0);
        tapView(screen->tabNavigationBar()->tabItems()[1]);
        advance(1);
        // Still the two from the first turn: opening the tab again keeps the records and does not
        // start over.
        EXPECT_EQ(proxy_->sentTo("getcollectrecord").size(), 2u);
        // Takes the screen away so that the swipe pass opens its own, with a history not yet
        // loaded.
        navigation_->popViewControllerAnimated(false);
        settle();
    }
}

// A failed refresh of the history tells why and keeps the records shown; a reply that is no
// JSON object is such a failure, not an empty history.
TEST_F(CollectViewControllerTest, AFailedHistoryRefreshShowsWhyAndKeepsTheRecords) {
    // A failed reply and the message it must lead to. A text from the server is shown as it is;
    // "[]" is valid JSON but no object and gets the general message.
    struct Case {
        const char* name;
        DevServerProxy::Reply reply;
        const char* text;
    } cases[] = {
        {"refused with a message",
         DevServerProxy::Reply::json(Value::dictionary({{"errormsg", "记录暂不可用"}}), 400),
         "记录暂不可用"},
        {"a reply that is no JSON object", DevServerProxy::Reply{.body = "[]"}, "sorry,请重试 :("},
    };
    auto screen = openCollect(collectCard("1", 1));
    tapView(screen->tabNavigationBar()->tabItems()[1]);
    // Waits for the footer's request as well; were it still to come, it could take the prepared
    // reply meant for the refresh.
    waitForHistory(*screen, 2);
    ASSERT_EQ(screen->historyList().size(), 1u);
    const auto shown = screen->historyList()[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy_->answerNext("getcollectrecord", c.reply);
        // Called directly, so the test does not depend on how far the list has to be pulled.
        screen->onRefreshHistory();
        ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
        EXPECT_EQ(notices(), std::vector<std::string>{c.text});
        ASSERT_EQ(screen->historyList().size(), 1u);
        // The same record object as before, so the list was left alone and not emptied and filled
        // again.
        EXPECT_EQ(screen->historyList()[0], shown);
        advance(2.5);
    }
}

TEST_F(CollectViewControllerTest, AnEmptyHistoryShowsNothingAndARefreshWithRecordsPagesAgain) {
    auto screen = openCollect(collectCard("7", 0));
    // Prepared before the tab is opened, because the turn sends the request at once. The reply is
    // a proper object without any records, which makes it an empty history and not a failure.
    proxy_->answerNext("getcollectrecord", DevServerProxy::Reply::json(Value::emptyDictionary()));
    tapView(screen->tabNavigationBar()->tabItems()[1]);
    waitForHistory(*screen, 1);
    EXPECT_TRUE(screen->historyList().empty());
    // The single row is the footer, which is there even without records.
    EXPECT_EQ(screen->historyTableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(historyFooterText(*screen), "");  // shows nothing, asks nothing
    advance(1);
    // Another second has passed and the number is still one. After a page with a record the footer
    // asks for the next; after an empty page it does not.
    EXPECT_EQ(proxy_->sentTo("getcollectrecord").size(), 1u);
}

TEST_F(CollectViewControllerTest, TheBookOfARecordOpensItsCardList) {
    auto screen = openCollect(collectCard("1", 1));
    tapView(screen->tabNavigationBar()->tabItems()[1]);
    waitForHistory(*screen, 2);
    auto cell = std::dynamic_pointer_cast<CollectionCell>(
        screen->historyTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    // The touch lands on the book's name and not on the row's middle, since different parts of the
    // cell lead to different screens.
    tapView(cell->bookNameLabel.lock());
    advance(1);
    auto list =
        std::dynamic_pointer_cast<TagTextCardListViewController>(navigation_->topViewController());
    ASSERT_TRUE(list);
    // Book 3 is the one in the record, 路上, and not one of lin's own.
    EXPECT_EQ(list->book->bookId, "3");
    EXPECT_TRUE(screen->tabNavigationBar()->isHidden());
}

TEST_F(CollectViewControllerTest, PicturesOfTheGridAndTheHistory) {
    auto screen = openCollect(collectCard("1", 1));
    // The second book is chosen first, so that the picture shows a check that has moved from where
    // it starts.
    tapView(collectTile(*screen, 1));
    // The covers come from the devserver through the image loader.
    ASSERT_TRUE(waitFor([&] {
        // The tile is fetched again at each look and may be null; the cover stays without an image
        // until the loader has delivered it.
        auto tile = collectTile(*screen, 0);
        auto cover = tile ? tile->bgImageView.lock() : nullptr;
        return cover && cover->image();
    }));
    advance(1);
    writePicture(*window_->renderImage(), "CollectViewController-grid-second-book.png");

    tapView(screen->tabNavigationBar()->tabItems()[1]);
    waitForHistory(*screen, 2);
    // The same kind of wait for the avatar, so that the picture of the history is not taken with
    // an empty place in it.
    ASSERT_TRUE(waitFor([&] {
        auto cell = std::dynamic_pointer_cast<CollectionCell>(
            screen->historyTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
        auto avatar = cell ? cell->avatarImageView.lock() : nullptr;
        return avatar && avatar->image();
    }));
    advance(1);
    writePicture(*window_->renderImage(), "CollectViewController-history.png");
}

TEST_F(CollectViewControllerTest, TheAvatarOfARecordOpensTheCollectorsPage) {
    auto screen = openCollect(collectCard("1", 1));
    tapView(screen->tabNavigationBar()->tabItems()[1]);
    waitForHistory(*screen, 2);
    auto cell = std::dynamic_pointer_cast<CollectionCell>(
        screen->historyTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    // Cleared before the tap, so that the log then holds only what the collector's page asks for.
    proxy_->clearSent();
    tapView(cell->avatarImageView.lock());
    advance(1);
    auto page = std::dynamic_pointer_cast<UserInfoViewController>(navigation_->topViewController());
    ASSERT_TRUE(page);
    // Compares pointers: the page is given the record's own User object, not another one with the
    // same uid.
    EXPECT_EQ(page->user(), screen->historyList()[0]->collector);
    // The request may follow the page's appearance, so it is awaited; a second one before the look
    // would miss the count of one.
    ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getuserinfoandbooklist").size() == 1; }));
    EXPECT_EQ(proxy_->sentTo("getuserinfoandbooklist")[0].fields.at("uid"),
              screen->historyList()[0]->collector->uid);
}
