// Groups: modes (endpoint, refresh parameters, next-page cursor and title per mode); the end
// of the list (a first page of 9 ends it, 10 pages on, a refresh reads the end anew);
// opening cards (a double tap pushes one pager, a card deleted in the pager is gone on
// return, the pager's book taps open the book's list); changes made elsewhere (counts,
// edited cards); the own book (edit retitles, delete asks first, refused delete); the
// edit-book hint once; the picture of a seeded book.
#include <gtest/gtest.h>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/GlobalToDo.h"
#include "app/QVDatetimeKit.h"
#include "app/SystemConfigManager.h"
#include "app/TextCard.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "cards/LoadMoreTableViewCell.h"
#include "cards/NewBookView.h"
#include "cards/ShortTextCardListCell.h"
#include "cards/VESKTextCardView_Short.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UITextField.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "tests/support/PictureFiles.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVHint.h"

namespace {

// A "textcardlist" reply of count made-up cards with ids firstId, firstId - 1, ..., each
// entered into its list a day before the one above it.
DevServerProxy::Reply cardListPageOfCards(int count, int firstId = 900) {
    // The ids and dates both fall by one per card, so a test can work out the last card's cursor:
    // with 10 cards from 900 it is id 891, dated 2015-02-19. The day is 28 - i, so a count above
    // 28 would give impossible dates.
    Value list = Value::emptyArray();
    for (int i = 0; i < count; ++i) {
        char when[32];
        std::snprintf(when, sizeof when, "2015-02-%02d 10:00:00", 28 - i);
        list.push_back(Value::dictionary({
            {"textcardid", std::to_string(firstId - i)},
            {"content", "第 " + std::to_string(i + 1) + " 张字句"},
            {"type", "vkv_0_0_0_0"},
            {"cibdatetime", when},
            {"creator", Value::dictionary({{"uid", "2"}, {"username", "Kestrel"}})},
            {"originbook", Value::dictionary({{"bookid", "3"}, {"bookname", "路上"}})},
        }));
    }
    // A count of 0 still gives a well-formed reply with an empty textcardlist, which the paging
    // test uses as the page that ends a list.
    return DevServerProxy::Reply::json(Value::dictionary({{"textcardlist", list}}));
}

// Drives the card list through a navigation stack in a test window, with the proxy between app and
// devserver scripting, holding and recording the traffic. The helpers find views by type and act
// on them; the tests then compare what the list shows, holds and has sent.
class TagTextCardListViewControllerTest : public ListScreenTest {
protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the check is
        // needed here to stop before the rest runs on a half-built fixture.
        if (HasFatalFailure()) return;
        // The server's categories: "文字", "语录", "歌词", "电影" and the commercial
        // "Brindel 书店" (tag 5).
        auto categories = TextCategoryManager::sharedTextCategoryManager();
        CMDManager::sharedManager()->refreshFromServer();
        // The categories arrive asynchronously, and the tests that set textcardTagIndex take
        // titles and tags from them, so no test body starts before the five are in.
        ASSERT_TRUE(waitFor([&] { return categories->categories().size() == 5; }));
        // Drops the requests made while setting up, so the counts and indexes into sent requests
        // start with the test's own traffic.
        proxy_->clearSent();
    }

    // setUp runs before the push, because the mode fields it sets decide the title, the endpoint
    // and the parameters of the first load.
    std::shared_ptr<TagTextCardListViewController> openList(
        const std::function<void(TagTextCardListViewController&)>& setUp) {
        auto list = std::make_shared<TagTextCardListViewController>();
        setUp(*list);
        push(list);
        return list;
    }
    // Waits until the first page is in (the refresh control then goes away).
    void waitForFirstPage(TagTextCardListViewController& list) {
        // A failing ASSERT ends this helper but not the calling test, which goes on with an empty
        // list; tests that index into the list depend on this wait having succeeded.
        ASSERT_TRUE(waitFor([&] { return !list.textCardList().empty(); }));
        advance(1.5);
    }
    static std::shared_ptr<UICollectionView> cardRow(TagTextCardListViewController& list) {
        return list.mainCollectionView.lock();
    }
    // Scrolls the row to its end, where the footer shows.
    void showFooter(TagTextCardListViewController& list) {
        // The footer is the item after the last card: with 10 cards, items 0 to 9 are cards and
        // item 10 is the footer. Bringing it into view is what makes the list ask for its next
        // page.
        auto row = cardRow(list);
        row->scrollToItemAtIndexPath(
            NSIndexPath::indexPathForItem(NSInteger(list.textCardList().size()), 0),
            UICollectionViewScrollPositionRight, false);
        settle();
    }
    // Tells three states apart: "(not shown)" when the row has no footer cell at that place, an
    // empty string when its label is gone or hidden, and otherwise the label's text.
    static std::string cardListFooterText(TagTextCardListViewController& list) {
        auto row = cardRow(list);
        row->layoutIfNeeded();
        auto footer =
            std::dynamic_pointer_cast<LoadMoreCollectionViewCell>(row->cellForItemAtIndexPath(
                NSIndexPath::indexPathForItem(NSInteger(list.textCardList().size()), 0)));
        if (!footer) return "(not shown)";
        auto label = footer->centerTextLabel.lock();
        return label && !label->isHidden() ? label->text() : "";
    }
    static std::vector<std::string> cardIds(const TagTextCardListViewController& list) {
        std::vector<std::string> ids;
        for (const auto& card : list.textCardList()) ids.push_back(card->textCardId);
        return ids;
    }
    // Returns null when the row has no cell for the item or when the cell is of another type, such
    // as the footer. The layout pass comes first so that the lookup sees cells for the current
    // scroll position and data.
    static std::shared_ptr<ShortTextCardListCell> cardCell(TagTextCardListViewController& list,
                                                           NSInteger item) {
        auto row = cardRow(list);
        row->layoutIfNeeded();
        return std::dynamic_pointer_cast<ShortTextCardListCell>(
            row->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
    }
    // The action sheet standing in the window, if any.
    std::shared_ptr<QVActionSheet> actionSheet() const {
        // The first sheet among the window's subviews wins. A test that goes from one sheet to the
        // next has to let time pass in between, or it could pick up the sheet just tapped.
        for (const auto& view : window_->subviews())
            if (auto sheet = std::dynamic_pointer_cast<QVActionSheet>(view)) return sheet;
        return nullptr;
    }
    static std::vector<std::string> sheetTitles(const QVActionSheet& sheet) {
        std::vector<std::string> titles;
        // Items of other types are left out, while tapSheetRow counts positions in the full items
        // list. The two indexes agree as long as no such item stands before the row meant.
        for (const auto& item : sheet.items)
            if (auto row = std::dynamic_pointer_cast<QVActioinSheetItem>(item))
                titles.push_back(row->titleForState(UIControlStateNormal).value_or(""));
        return titles;
    }
    static void tapSheetRow(const QVActionSheet& sheet, size_t index) {
        auto row = std::dynamic_pointer_cast<QVActioinSheetItem>(sheet.items.at(index));
        // Sends the control event directly instead of a touch, so the row's action runs whatever
        // lies over the sheet or is still animating.
        row->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }
    std::shared_ptr<NewBookView> bookPanel() const {
        for (const auto& view : window_->subviews())
            if (auto panel = std::dynamic_pointer_cast<NewBookView>(view)) return panel;
        return nullptr;
    }
    static void tapRightBarButton(TagTextCardListViewController& list) {
        const auto& items = list.navigationItem()->rightBarButtonItems();
        ASSERT_FALSE(items.empty());
        items.front()->sendAction();
    }
};

}  // namespace

// Runs each mode through first page, next page and end of list. Fields are compared as whole maps,
// so an extra parameter fails the test just as a lost one does.
TEST_F(TagTextCardListViewControllerTest, ModesChooseEndpointParametersCursorAndTitle) {
    // The tag index counts from 0 in the category list. Index 4 is the commercial shop and sends
    // its tag, 5, while index 2 is a public category and sends the 2 itself; both go out with six
    // decimals. An index of -1 has no endpoint but still takes the first category's title.
    struct Case {
        const char* name;
        std::function<void(TagTextCardListViewController&)> setUp;
        const char* endpoint;  // nullptr: no list
        std::map<std::string, std::string> refresh;
        const char* cursor;  // "datetime" or "i"
        const char* title;
    } cases[] = {
        {"a user's cards",
         [&](auto& l) { l.user = me_; },
         "gettextcardbyuser",
         {{"uid", "1"}},
         "datetime",
         "林间"},
        {"a book's cards",
         [&](auto& l) { l.book = ownBook("1"); },
         "gettextcardsinbook",
         {{"bookid", "1"}},
         "datetime",
         "『山水之间』"},
        {"original cards",
         [](auto& l) { l.getOriginalTextCard = true; },
         "getoriginaltextcard",
         {},
         "i",
         "『原创』"},
        {"all cards",
         [](auto& l) { l.getAllTextCard = true; },
         "getalltextcard",
         {},
         "i",
         "『所有』"},
        {"a commercial tag (tagType 1)",
         [](auto& l) { l.textcardTagIndex = 4; },
         "getcommercialtagtextcarad",
         {{"commercialtag", "5.000000"}},
         "i",
         "『Brindel 书店』"},
        {"a public category (tagType 0)",
         [](auto& l) { l.textcardTagIndex = 2; },
         "getalltextcard",
         {{"category", "2.000000"}},
         "i",
         "『歌词』"},
        {"a negative index", [](auto& l) { l.textcardTagIndex = -1; }, nullptr, {}, "", "『文字』"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy_->clearSent();
        // The two replies are used in order: the ten cards answer the refresh and the empty page
        // answers the request that follows when the footer shows.
        if (c.endpoint) {
            proxy_->answerNext(c.endpoint, cardListPageOfCards(10));
            proxy_->answerNext(c.endpoint, cardListPageOfCards(0));
        }
        auto list = openList(c.setUp);
        EXPECT_EQ(list->title(), c.title);
        EXPECT_EQ(list->getHttpUrl(),
                  c.endpoint ? std::optional<std::string>(c.endpoint) : std::nullopt);
        if (!c.endpoint) {
            // Time has to pass before the check, since a request that came late would otherwise go
            // unseen.
            advance(2);
            EXPECT_TRUE(proxy_->sent().empty());
            EXPECT_TRUE(list->textCardList().empty());
            EXPECT_EQ(cardListFooterText(*list), " ");  // an empty list's footer looks empty
        } else {
            waitForFirstPage(*list);
            // Exactly one request at this point also shows that a full first page does not fetch
            // the second by itself; that waits for the footer.
            auto sent = proxy_->sentTo(c.endpoint);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].method, "GET");
            auto expected = c.refresh;
            // The parameter v=2 is expected in every mode, so it is added here instead of being
            // repeated in the table.
            expected["v"] = "2";
            EXPECT_EQ(sent[0].fields, expected);
            EXPECT_FALSE(list->noMoreData());  // 10 cards page on

            showFooter(*list);
            ASSERT_TRUE(waitFor([&] { return proxy_->sentTo(c.endpoint).size() == 2; }));
            const auto next = proxy_->sentTo(c.endpoint)[1].fields;
            // The cursor comes from the last card of the first page: id 900 - 9 = 891, or day 28 -
            // 9 = 19. The other fields stay as in the refresh, which is why the same map is
            // extended.
            expected[c.cursor] = std::string(c.cursor) == "i" ? "891" : "2015-02-19 10:00:00";
            EXPECT_EQ(next, expected);
            ASSERT_TRUE(waitFor([&] { return list->noMoreData(); }));  // the empty page
            EXPECT_EQ(list->textCardList().size(), 10u);
            advance(0.5);
            EXPECT_EQ(cardListFooterText(*list), "- End -");
        }
        // Takes the list off the stack so that the next mode opens on the same root, with no
        // earlier list still on screen.
        navigation_->popViewControllerAnimated(false);
        advance(0.5);
    }

    // An empty list sends no cursor.
    auto empty = std::make_shared<TagTextCardListViewController>();
    empty->book = ownBook("1");
    EXPECT_EQ(empty->getLoadMoreHttpParams(), empty->getRefreshHttpParams());
}

// Sets the two sides of the limit next to each other: 9 cards mark the end at once, 10 leave the
// list open for another page.
TEST_F(TagTextCardListViewControllerTest, AFirstPageOfNineEndsTheListAndARefreshReadsTheEndAnew) {
    struct Case {
        int cards;
        bool ends;
    } cases[] = {{9, true}, {10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cards);
        proxy_->clearSent();
        // Just the first page is scripted; a following request is not given a made-up reply, and
        // the test looks at whether it was sent, not at what it brings.
        proxy_->answerNext("getalltextcard", cardListPageOfCards(c.cards));
        proxy_->holdReplies(false);
        auto list = openList([](auto& l) { l.getAllTextCard = true; });
        waitForFirstPage(*list);
        EXPECT_EQ(list->noMoreData(), c.ends);
        proxy_->holdReplies(true);  // keeps a next page outstanding
        showFooter(*list);
        advance(0.5);
        // The next page's request travels to the server on the loader's thread, in real time.
        if (!c.ends) {
            ASSERT_TRUE(waitFor([&] { return proxy_->sentTo("getalltextcard").size() >= 2; }));
        }
        // The short list has sent nothing more although its footer was shown, so the count stays
        // at 1; the full one has sent its second request, whose reply is still held.
        EXPECT_EQ(proxy_->sentTo("getalltextcard").size(), c.ends ? 1u : 2u);
        if (c.ends) {
            EXPECT_FALSE(list->isLoadingMore());  // nor one still on its way
            EXPECT_EQ(cardListFooterText(*list), "- End -");
        }
        // Releases the outstanding page and waits for it, so that a late reply cannot reach the
        // list during the refresh or after the pop. For the short list the wait ends at once.
        proxy_->holdReplies(false);
        ASSERT_TRUE(waitFor([&] { return !list->isLoadingMore(); }));

        if (c.ends) {
            // New cards came: a refresh of 10 lets the list page again.
            proxy_->answerNext("getalltextcard", cardListPageOfCards(10, 950));
            // Refreshes while noMoreData is still set. The mark has to be worked out again from
            // the new page, or the list would stay closed at 10 cards.
            list->onRefresh();
            ASSERT_TRUE(waitFor([&] { return list->textCardList().size() == 10; }));
            EXPECT_FALSE(list->noMoreData());
            EXPECT_EQ(list->textCardList().front()->textCardId, "950");
        }
        navigation_->popViewControllerAnimated(false);
        advance(0.5);
    }
}

// Covers three ways to fail: a refusal with the server's own text, a body of the wrong shape, and
// an HTTP error on a next page. In the last two the user sees the general text, and in all three
// the cards on screen stay.
TEST_F(TagTextCardListViewControllerTest, FailuresShowTheTextAndKeepTheCards) {
    auto list = openList([](auto& l) { l.getAllTextCard = true; });
    waitForFirstPage(*list);
    const auto before = cardIds(*list);
    ASSERT_EQ(before.size(), 10u);  // the devserver's first page

    proxy_->refuseNext("getalltextcard", "列表暂不可用");
    list->onRefresh();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_EQ(notices().back(), "列表暂不可用");
    EXPECT_EQ(cardIds(*list), before);
    // Lets the notice run its time before the next failure, because the next wait is content with
    // any notice that is there.
    advance(2.5);

    // A reply that is no JSON object is a failure, not an empty list.
    proxy_->answerNext("getalltextcard", DevServerProxy::Reply{.body = "[]"});
    list->onRefresh();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_EQ(notices().back(), "sorry,请重试 :(");
    EXPECT_EQ(cardIds(*list), before);
    advance(2.5);

    proxy_->answerNext(
        "getalltextcard",
        DevServerProxy::Reply{.status = 502, .body = "bad gateway", .contentType = "text/plain"});
    bool failed = false, completed = false;
    // Calls the load directly instead of scrolling to the footer, which gives the test the two
    // callbacks. A failure must call the second and leave the first alone.
    list->loadMoreFeedWithCompletion([&] { completed = true; }, [&] { failed = true; });
    ASSERT_TRUE(waitFor([&] { return failed; }));
    EXPECT_FALSE(completed);
    EXPECT_EQ(notices().back(), "sorry,请重试 :(");
    EXPECT_EQ(cardIds(*list), before);
    // A failed page must not count as the end, and the loading flag must be cleared; otherwise the
    // list could not try the same page again.
    EXPECT_FALSE(list->noMoreData());
    EXPECT_FALSE(list->isLoadingMore());
}

TEST_F(TagTextCardListViewControllerTest, ADoubleTapPushesOnePagerOnThisList) {
    auto list = openList([](auto& l) { l.getAllTextCard = true; });
    waitForFirstPage(*list);
    auto cell = cardCell(*list, 0);
    ASSERT_NE(cell, nullptr);
    // Both taps come with no time passing between them, so the second arrives while the first push
    // is still under way.
    list->onTapCell(*cell);
    list->onTapCell(*cell);
    advance(1.5);
    // The three are the root, the list and one pager; a second pager would make it four.
    ASSERT_EQ(navigation_->viewControllers().size(), 3u);
    auto pager =
        std::dynamic_pointer_cast<DetailTextCardViewController>(navigation_->topViewController());
    ASSERT_NE(pager, nullptr);
    // The list is reached here through its delegate base, whose address inside the object may
    // differ from the list's own, hence the cast before comparing pointers.
    EXPECT_EQ(pager->delegate().get(), static_cast<DetailTextCardListDelegate*>(list.get()));
    // Compares addresses, not contents: the pager pages over the list's own vector, so a change to
    // it is seen by both screens without copying back.
    EXPECT_EQ(&pager->delegate()->detailTextCardListDele_textCards(), &list->textCardList());
    EXPECT_EQ(pager->getCurrentTextCard(), list->textCardList()[0]);
    EXPECT_FALSE(pager->isInMyBook);

    // Back on the list, taps open the pager again.
    pager->onTapBack();
    advance(1.5);
    EXPECT_EQ(navigation_->topViewController(), list);
    // The flag that blocked the second tap has to be cleared on return, or the list would ignore
    // later taps.
    EXPECT_FALSE(list->isPushingSomeController());
    list->onTapCell(*cardCell(*list, 0));
    advance(1.5);
    EXPECT_TRUE(navigation_->topViewController()->isKindOfClass<DetailTextCardViewController>());
}

// The card is removed while the pager covers the list, so the data, the row's item count, the
// visible cell and the book's card count are each checked after coming back.
TEST_F(TagTextCardListViewControllerTest, ACardDeletedInThePagerIsGoneOnReturn) {
    auto book = ownBook("1");  // lin's "山水之间": cards 3 and 1
    auto list = openList([&](auto& l) {
        l.book = book;
        l.isInMyBook = true;
    });
    waitForFirstPage(*list);
    ASSERT_EQ(cardIds(*list), (std::vector<std::string>{"3", "1"}));
    const int32_t countBefore = book->cardCount;

    list->onTapCell(*cardCell(*list, 1));
    advance(1.5);
    auto pager =
        std::dynamic_pointer_cast<DetailTextCardViewController>(navigation_->topViewController());
    ASSERT_NE(pager, nullptr);
    EXPECT_TRUE(pager->isInMyBook);
    ASSERT_EQ(pager->getCurrentTextCard()->textCardId, "1");
    pager->doDeleteCard();
    // The list's data shrinks while the pager is still on top; the row is looked at after the
    // return.
    ASSERT_TRUE(waitFor([&] { return list->textCardList().size() == 1; }));
    advance(2.5);
    pager->onTapBack();
    advance(1.5);
    ASSERT_EQ(navigation_->topViewController(), list);
    EXPECT_EQ(cardIds(*list), (std::vector<std::string>{"3"}));
    EXPECT_EQ(cardRow(*list)->numberOfItemsInSection(0), 2);  // one card and the footer
    auto shown = cardCell(*list, 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textCard()->textCardId, "3");
    EXPECT_EQ(book->cardCount, countBefore - 1);
}

TEST_F(TagTextCardListViewControllerTest, ThePagersBookTapsOpenTheBooksList) {
    auto list = openList([](auto& l) { l.getAllTextCard = true; });
    waitForFirstPage(*list);
    list->onTapCell(*cardCell(*list, 0));
    advance(1.5);
    auto pager =
        std::dynamic_pointer_cast<DetailTextCardViewController>(navigation_->topViewController());
    ASSERT_NE(pager, nullptr);
    auto card = pager->getCurrentTextCard();
    ASSERT_NE(card->originBook, nullptr);
    // Clears the record first, so that entry 0 further down is the request made by the book's
    // list.
    proxy_->clearSent();
    pager->onTapOriginBook();
    advance(1.5);
    auto bookList =
        std::dynamic_pointer_cast<TagTextCardListViewController>(navigation_->topViewController());
    ASSERT_NE(bookList, nullptr);
    // Compares pointers: the new list works on the card's own Book object, not on a second one
    // with the same id.
    EXPECT_EQ(bookList->book, card->originBook);
    EXPECT_EQ(bookList->title(), "『" + card->originBook->bookName + "』");
    EXPECT_EQ(bookList->rightBarButtonFunction(), 0);
    EXPECT_EQ(bookList->navigationItem()->rightBarButtonItems().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return !proxy_->sentTo("gettextcardsinbook").empty(); }));
    EXPECT_EQ(proxy_->sentTo("gettextcardsinbook")[0].fields.at("bookid"),
              card->originBook->bookId);

    // Function 0: the bar button shows the book's panel, read-only.
    advance(1.5);
    tapRightBarButton(*bookList);
    advance(0.5);
    auto panel = bookPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->mode(), NewBookView::kModeShow);
    EXPECT_EQ(panel->editBook(), card->originBook);
}

TEST_F(TagTextCardListViewControllerTest, CountsAndEditedCardsFollowTheOtherScreens) {
    auto list = openList([](auto& l) { l.getAllTextCard = true; });
    waitForFirstPage(*list);
    auto card = list->textCardList()[0];
    auto cell = cardCell(*list, 0);
    auto counts = cell->countsLabel.lock();
    ASSERT_NE(counts, nullptr);

    // The card is changed in place, which alone does not touch the label; the notification is what
    // makes the visible cell write its counts again.
    card->commentCount = 41;
    card->collectCount = 7;
    NSNotificationCenter::defaultCenter()->postNotificationName("VeskNotification_NewComment",
                                                                card);
    EXPECT_EQ(counts->text(), card->getCountStrings());
    card->collectCount = 8;
    // A copy of the card with the same id counts too.
    auto copy = std::make_shared<TextCard>(*card);
    // The match is by id and not by object, since another screen may hold its own instance of the
    // same card.
    NSNotificationCenter::defaultCenter()->postNotificationName("VeskNotification_NewCollect",
                                                                copy);
    EXPECT_EQ(counts->text(), card->getCountStrings());

    card->content = "改过的字句";
    card->setAttributedContent(nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "VeskNoti_DetailTextCardHasEditedCard", card);
    settle();
    // The cell is fetched again because the list may have rebuilt its cells after the edit; the
    // one taken earlier need not be the one on screen.
    auto again = cardCell(*list, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->textCard(), card);
}

// Button function 1 opens a sheet with edit and delete, where function 0 shows the panel
// read-only. The edit goes from sheet to panel to server, and the title changes once the reply is
// in.
TEST_F(TagTextCardListViewControllerTest, TheOwnBookIsEditedThroughThePanel) {
    auto book = ownBook("2");  // "夜读"
    auto list = openList([&](auto& l) {
        l.book = book;
        l.isInMyBook = true;
        l.addRightBarButton(1);
    });
    waitForFirstPage(*list);
    tapRightBarButton(*list);
    advance(0.5);
    auto sheet = actionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheetTitles(*sheet), (std::vector<std::string>{"编辑文集", "删除文集"}));
    tapSheetRow(*sheet, 0);
    advance(1);
    auto panel = bookPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->mode(), NewBookView::kModeEdit);
    panel->tfield_bookName.lock()->setText("夜读札记");
    panel->onTapDoneButton();
    ASSERT_TRUE(waitFor([&] { return list->title() == "『夜读札记』"; }));
    // The name is changed on the very Book object the test holds, so other holders of it see the
    // new name too.
    EXPECT_EQ(book->bookName, "夜读札记");
    ASSERT_EQ(proxy_->sentTo("newbook_np").size(), 1u);
    EXPECT_EQ(proxy_->sentTo("newbook_np")[0].fields.at("bookid"), "2");
}

TEST_F(TagTextCardListViewControllerTest, DeletingTheOwnBookAsksFirstThenPopsAndForgetsIt) {
    auto book = ownBook("2");
    auto list = openList([&](auto& l) {
        l.book = book;
        l.isInMyBook = true;
        l.addRightBarButton(1);
    });
    waitForFirstPage(*list);
    tapRightBarButton(*list);
    advance(0.5);
    tapSheetRow(*actionSheet(), 1);  // "删除文集"
    advance(1);
    auto confirm = actionSheet();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(sheetTitles(*confirm),
              (std::vector<std::string>{"确定删除(该文集和其中字句将被删除)"}));
    EXPECT_TRUE(proxy_->sentTo("deletebook").empty());  // nothing before the confirmation

    // Empties the record so that waitForSent(1) is met by the delete request and not by the list's
    // earlier load.
    proxy_->clearSent();
    // With the reply held, the request stays open long enough to see the overlay in the window;
    // without the hold it could be gone before the check.
    proxy_->holdReplies(true);
    tapSheetRow(*confirm, 0);
    ASSERT_TRUE(proxy_->waitForSent(1));
    EXPECT_EQ(QVCircleLoadFullScreenView::sharedView()->window(), window_);  // the overlay
    auto sent = proxy_->sentTo("deletebook");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"bookid", "2"}, {"v", "2"}}));
    proxy_->holdReplies(false);
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_EQ(notices().back(), "已删除");
    EXPECT_EQ(QVCircleLoadFullScreenView::sharedView()->superview(), nullptr);
    advance(1);
    EXPECT_NE(navigation_->topViewController(), list);  // popped
    EXPECT_EQ(ownBook("2"), nullptr);
    EXPECT_NE(ownBook("1"), nullptr);
    // Deleting leaves a to-do for the user centre to reload, as that screen is not told directly
    // here. The refused delete below must leave none.
    EXPECT_TRUE(GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter).has_value());

    // Saved: a restarted app reads the own books without it.
    advance(1);
    // The restart makes the account manager read its books from storage, so a delete made in
    // memory alone would show up here as a book that came back.
    device_.restart();
    std::vector<std::string> saved;
    for (const auto& own : AccountManager::sharedAccountManager()->myBooks())
        saved.push_back(own->bookId);
    EXPECT_EQ(saved, (std::vector<std::string>{"1"}));
}

TEST_F(TagTextCardListViewControllerTest, ARefusedDeleteKeepsBookAndScreen) {
    auto book = ownBook("2");
    auto list = openList([&](auto& l) {
        l.book = book;
        l.addRightBarButton(1);
    });
    waitForFirstPage(*list);
    proxy_->refuseNext("deletebook", "没有权限");
    // Calls the deletion directly, past both sheets, since the point here is what follows the
    // refusal: the overlay goes, the screen stays, and the own books still hold the same object.
    list->doDeleteBook();
    ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
    EXPECT_EQ(notices().back(), "没有权限");
    EXPECT_EQ(QVCircleLoadFullScreenView::sharedView()->superview(), nullptr);
    advance(1);
    EXPECT_EQ(navigation_->topViewController(), list);
    EXPECT_EQ(ownBook("2"), book);
    EXPECT_FALSE(GlobalToDo::fetchToDo(GlobalToDo::kReLoadUserCenter).has_value());
}

TEST_F(TagTextCardListViewControllerTest, TheEditBookHintShowsOnce) {
    // A hint that is on its way out counts as not shown, so the answer does not depend on how far
    // its hiding has got.
    auto hintShown = [&] {
        for (const auto& view : window_->subviews())
            if (auto hint = std::dynamic_pointer_cast<QVHint>(view))
                return hint->centerLabel->text() == "点击右上角按钮可编辑/删除文集" &&
                       !hint->isDoHiding();
        return false;
    };
    auto first = openList([&](auto& l) {
        l.book = ownBook("1");
        l.shouldCheckShowHint = true;
    });
    EXPECT_TRUE(hintShown());
    // The stored value 1 is what keeps the hint away the second time; the second list below sets
    // the same flag and is stopped by it.
    EXPECT_EQ(SystemConfigManager::sharedManager()->getConfig(SystemConfigManager::kHSHEditBook),
              Value(1));
    for (const auto& view : window_->subviews())
        if (auto hint = std::dynamic_pointer_cast<QVHint>(view)) hint->hide();
    advance(1);

    navigation_->popViewControllerAnimated(false);
    advance(0.5);
    openList([&](auto& l) {
        l.book = ownBook("1");
        l.shouldCheckShowHint = true;
    });
    EXPECT_FALSE(hintShown());
}

// The first load starts as the push ends (0.35 s), with the refresh control's scroll to its
// drawing (0.3 s); the own book's edit-book hint fades in at the same time (0.25 s), and an
// animating view lets touches through, so a tap at 0.45 s lands on the row, whose first page
// is still on its way (the proxy holds it). The list loads all the same, with the hint and
// without.
TEST_F(TagTextCardListViewControllerTest, ATapAsTheListOpensLeavesItsFirstLoadRunning) {
    for (const bool hint : {true, false}) {
        SCOPED_TRACE(hint ? "the edit-book hint fading in" : "no hint");
        // Puts the stored mark back to 0 in both rounds. In the second round the hint is therefore
        // absent because of shouldCheckShowHint, not because the first round used it up.
        SystemConfigManager::sharedManager()->setConfig(SystemConfigManager::kHSHEditBook,
                                                        Value(0));
        showRoot(std::make_shared<UIViewController>());
        proxy_->clearSent();
        auto list = std::make_shared<TagTextCardListViewController>();
        list->book = ownBook("1");
        list->shouldCheckShowHint = hint;
        proxy_->holdReplies(true);  // the first page comes after the tap
        navigation_->pushViewController(list, true);
        // Nine steps of 0.05 s make 0.45 s: past the push at 0.35 s, yet before the scroll and the
        // fade that began then have ended. Small steps let the animations run as they would on
        // screen.
        for (int step = 0; step < 9; ++step) clock_.advanceBy(0.05);

        std::shared_ptr<QVHint> shownHint;
        for (const auto& view : window_->subviews())
            if (auto h = std::dynamic_pointer_cast<QVHint>(view)) shownHint = h;
        EXPECT_EQ(shownHint != nullptr, hint);
        // A null target view means window coordinates, which is what the touch driver takes.
        const CGRect row = cardRow(*list)->convertRectToView(cardRow(*list)->bounds(), nullptr);
        TouchDriver(window_).tap({row.midX(), row.midY()});
        clock_.advanceBy(0.05);
        if (hint) {
            // The row held where the tap stopped it, the drawing at its left, under the hint.
            writePicture(*window_->renderImage(),
                         "TagTextCardListViewController-first-load-tapped.png");
        }
        proxy_->holdReplies(false);
        advance(1);
        ASSERT_TRUE(waitFor([&] { return !list->textCardList().empty(); }));
        // Exactly one request: the tap neither cancelled the first load nor started another.
        EXPECT_EQ(proxy_->sentTo("gettextcardsinbook").size(), 1u);
        waitForFirstPage(*list);
        ASSERT_TRUE(cardCell(*list, 0));
        // The tap stopped the row part-way through its scroll, so this checks that the row went
        // back to its start once the page was in.
        EXPECT_EQ(cardRow(*list)->contentOffset().x, -10) << "the row rests at its start";

        // The search for a hint at the top of the loop takes one left in the window for a new one,
        // so this one is hidden and given time to go before the next round.
        if (shownHint) shownHint->hide();
        advance(0.5);
    }
}

TEST_F(TagTextCardListViewControllerTest, PictureOfASeededBook) {
    auto list = openList([&](auto& l) { l.book = ownBook("1"); });
    waitForFirstPage(*list);
    // The cards' pictures come from the devserver through the image loader.
    ASSERT_TRUE(waitFor([&] {
        // The cell is looked up anew on each try, and each step may come back null while the cell
        // or its picture is not ready; the wait then simply goes on.
        auto cell = cardCell(*list, 0);
        auto face = cell ? cell->basicTextCardView.lock() : nullptr;
        if (!face) return false;
        auto pictures = face->topImageView();
        return pictures && pictures->image() != nullptr;
    }));
    advance(1);
    // Writes the picture for a person to look at; nothing compares it, so the test proves just
    // that the book opens and its first card gets an image.
    writePicture(*window_->renderImage(), "TagTextCardListViewController-book.png");
}
