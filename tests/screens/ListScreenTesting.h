#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/CollectionRecord.h"
#include "app/Notice.h"
#include "app/QVHttpJsonOperationManager.h"
#include "app/TextCard.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "app/VeskComment.h"
#include "cards/DetailTextCardCell.h"
#include "images/WIWebImageDownloader.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIWindow.h"
#include "screens/CollectViewController.h"
#include "screens/CommentViewController.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/FollowerPageController.h"
#include "screens/HomeViewController.h"
#include "screens/MessagePageViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "screens/UserInfoViewController.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/DevServerProxy.h"
#include "ui/LineArtRefreshBase.h"
#include "ui/QVHorizontalCharRefreshControl.h"
#include "ui/QVTextNotificationView.h"
#include "ui/QVVerticalCharRefreshControl.h"

// For the suites of the list screens (card list, square, follower lists): a white key window
// as large as the main screen (375 x 667 at scale 2 unless the test gave the device another)
// with a navigation controller, the seeded devserver behind the
// recording proxy, and lin (uid 1, an editor; books 1 "山水之间" and 2 "夜读") signed in.
class ListScreenTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        proxy_ = std::make_unique<DevServerProxy>(clock_);
        ASSERT_TRUE(proxy_->started()) << proxy_->startError();
        window_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        me_ = proxy_->signInAs("lin");
        ASSERT_NE(me_, nullptr);
    }
    void TearDown() override {
        window_.reset();
        navigation_.reset();
        // Calls and picture loads still on their way end while the server is there, and the
        // blocks their replies queued run.
        if (proxy_) proxy_->holdReplies(false);
        EXPECT_TRUE(allReplied());
        proxy_.reset();
        UIKitTest::TearDown();
    }

    // Runs the main run loop (time standing) until predicate holds, for at most limit real
    // seconds. A stop asked of the main loop ends one run early; the wait then runs again.
    bool waitFor(const std::function<bool()>& predicate, double limit = 10.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!clock_.runUntil(predicate, limit)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) return false;
            limit = std::chrono::duration<double>(end - now).count();
        }
        return true;
    }
    // Every call and picture load has ended, and what their replies queued has run.
    bool allReplied() {
        const bool done = waitFor([] {
            auto calls = QVHttpJsonOperationManager::sharedManager()->operationQueue();
            auto pictures = WIWebImageDownloader::sharedDownloader();
            return calls->operationCount() == 0 && pictures->currentDownloadCount() == 0;
        });
        settle();
        return done;
    }
    // Moves time on in small steps, so animations and delayed calls run.
    void advance(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) clock_.advanceBy(0.05);
    }

    // Shows root in a navigation controller as the window's root.
    std::shared_ptr<UINavigationController> showRoot(std::shared_ptr<UIViewController> root) {
        navigation_ = std::make_shared<UINavigationController>(std::move(root));
        window_->setRootViewController(navigation_);
        settle();
        return navigation_;
    }
    // Pushes screen over a plain root and lets the push end.
    void push(std::shared_ptr<UIViewController> screen) {
        if (!navigation_) showRoot(std::make_shared<UIViewController>());
        navigation_->pushViewController(std::move(screen), true);
        advance(1);
    }

    // The texts of the notifications standing in the window, oldest first.
    std::vector<std::string> notices() const {
        std::vector<std::string> texts;
        for (const auto& view : window_->subviews())
            if (auto notice = std::dynamic_pointer_cast<QVTextNotificationView>(view))
                if (auto label = notice->messageLabel.lock()) texts.push_back(label->text());
        return texts;
    }

    // The book of the signed-in user with that id.
    std::shared_ptr<Book> ownBook(const std::string& bookId) const {
        for (const auto& book : AccountManager::sharedAccountManager()->myBooks())
            if (book->bookId == bookId) return book;
        return nullptr;
    }

    std::unique_ptr<DevServerProxy> proxy_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> navigation_;
    std::shared_ptr<User> me_;
};

// For the suites that take the list screens in turn (the first load, paging, a next page
// answered late): each list screen made and shown as its user opens it and read through one
// shape, the server's list replies, and the names of the cases.

// A list screen on the window, and how a test drives and reads it. A reader the screen has
// nothing for is left empty.
struct ShownList {
    std::shared_ptr<UIViewController> screen;
    // The list the screen's pages fill (the card pager: its page's own list).
    std::function<std::shared_ptr<UIScrollView>()> list = {};
    // The ids of the items shown, in order (the collect history: the records' books; a
    // user's page: the books; the card pager: the card, once its content has come).
    std::function<std::vector<std::string>()> shown = {};
    // Whether a next page is on its way.
    std::function<bool()> loading = {};
    // The list's pull-to-refresh control, whose drawing is the spinner of a refresh.
    std::function<LineArtRefreshBase*()> control = {};
    // A pull-to-refresh, as the control starts it.
    std::function<void()> refresh = {};

    // How many items the screen shows.
    size_t items() const { return shown().size(); }
};

// A case's words as a test's name: "a card's comments" is ACardSComments.
inline std::string testNameOf(const char* words) {
    std::string name;
    bool upper = true;
    for (const char* c = words; *c; ++c) {
        const auto ch = static_cast<unsigned char>(*c);
        if (!std::isalnum(ch)) {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(ch)) : char(ch);
        upper = false;
    }
    return name;
}

// The time of item i of a list the server sends: a minute earlier for each item.
inline std::string listItemDate(int i) {
    char when[32];
    std::snprintf(when, sizeof when, "2015-02-%02d 10:%02d:00", 28 - i / 60, 59 - i % 60);
    return when;
}

// The writer of the items of the lists the server sends: Kestrel, uid 2.
inline Value listItemWriter() { return Value::dictionary({{"uid", "2"}, {"username", "Kestrel"}}); }

// Item i of a collect history the server sends: Kestrel collected the book 40 + i, "路上",
// at datetime.
inline Value collectRecordItem(int i, Value datetime) {
    return Value::dictionary({{"collector", listItemWriter()},
                              {"book", Value::dictionary({{"bookid", std::to_string(40 + i)},
                                                          {"bookname", "路上"},
                                                          {"creator", listItemWriter()}})},
                              {"datetime", std::move(datetime)}});
}

// A list screen test that opens each list screen as its user does. A pushed screen comes
// with the push's animation and a second for it; with pushAtOnce_, without animation, so
// that it has just appeared when the opener returns.
class EveryListTest : public ListScreenTest {
public:
    using ListScreenTest::advance;  // for the steps a case takes after its opener

    // The home feed, refreshing.
    ShownList openHome() {
        auto home = std::make_shared<HomeViewController>();
        showRoot(home);
        home->onRefresh();
        return reading(
            home, [](auto& s) { return s.mainCollectionView(); },
            [](auto& s) { return s.feedTextCards(); },
            [](const TextCard& card) { return card.textCardId; },
            [](auto& s) { return s.shRefreshControl(); });
    }
    // The messages, their first page asked before they appear, or (fromTheTab) half a
    // second after they appeared, from the tab chosen again while its badge counts.
    ShownList openMessages(bool fromTheTab) {
        auto messages = std::make_shared<MessagePageViewController>();
        if (!fromTheTab) messages->startRefresh();
        showRoot(messages);
        if (fromTheTab) {
            advance(0.5);
            messages->startRefresh();
        }
        ShownList shown = reading(
            messages, [](auto& s) { return s.tableView(); }, [](auto& s) { return s.noticeList(); },
            [](const Notice& notice) { return notice.notiId; },
            [](auto& s) { return s.qvRefreshControl(); });
        MessagePageViewController* raw = messages.get();
        shown.refresh = [raw] { raw->startRefresh(); };
        return shown;
    }
    // Card 1's comments, or the own comments, refreshed when they appear.
    ShownList openComments(bool own) {
        auto comments = std::make_shared<CommentViewController>();
        comments->isMyComment = own;
        if (!own) {
            comments->textCard = std::make_shared<TextCard>();
            comments->textCard->textCardId = "1";
        }
        comments->shouldRefresh = true;
        pushOpened(comments);
        return reading(
            comments, [](auto& s) { return s.mainTableView.lock(); },
            [](auto& s) { return s.commentList(); },
            [](const VeskComment& comment) { return comment.commentId; },
            [](auto& s) { return s.refreshControl(); });
    }
    // The signed-in user's readers (function 0) or followed writers (1).
    ShownList openFollowers(int64_t function) {
        auto followers = std::make_shared<FollowerPageController>();
        followers->function = function;
        followers->user = me_;
        pushOpened(followers);
        return reading(
            followers, [](auto& s) { return s.tableView(); }, [](auto& s) { return s.userList(); },
            [](const User& user) { return user.uid; },
            [](auto& s) { return s.qvRefreshControl(); });
    }
    // Card 1's collect screen, turned to its history.
    ShownList openCollectHistory() {
        auto collect = std::make_shared<CollectViewController>();
        auto card = std::make_shared<TextCard>();
        card->textCardId = "1";
        collect->setTextCard(card);
        pushOpened(collect);
        if (pushAtOnce_) advance(0.5);    // the screen stands a moment before the turn
        collect->didTapOnItemAtIndex(1);  // the turn to the history loads its first page
        return reading(
            collect, [](auto& s) { return s.historyTableView(); },
            [](auto& s) { return s.historyList(); },
            [](const CollectionRecord& record) {
                return record.book ? record.book->bookId : std::string();
            },
            [](auto& s) { return s.refreshControl(); });
    }
    // Kestrel's page (uid 2), refreshed when it appears.
    ShownList openUserPage() {
        auto page = std::make_shared<UserInfoViewController>();
        auto kestrel = std::make_shared<User>();
        kestrel->uid = "2";
        kestrel->userName = "Kestrel";
        page->setUser(kestrel);
        page->setShouldAutoRefresh(true);
        pushOpened(page);
        return reading(
            page, [](auto& s) { return s.mainCollectionView.lock(); },
            [](auto& s) { return s.books(); }, [](const Book& book) { return book.bookId; },
            [](auto& s) { return s.refreshControl(); });
    }
    // The pager of card 2, known by its id alone.
    ShownList openCardById() {
        auto pager = std::make_shared<DetailTextCardViewController>();
        pager->setSingleTextCard("2");
        pushOpened(pager);
        DetailTextCardViewController* raw = pager.get();
        auto page = [raw]() -> std::shared_ptr<DetailTextCardCell> {
            return std::dynamic_pointer_cast<DetailTextCardCell>(
                raw->mainTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
        };
        ShownList shown{pager};
        shown.list = [page]() -> std::shared_ptr<UIScrollView> {
            auto cell = page();
            return cell ? cell->mainTableView.lock() : nullptr;
        };
        shown.shown = [raw] {
            auto card = raw->getCurrentTextCard();
            return card && !card->content.empty() ? std::vector<std::string>{card->textCardId}
                                                  : std::vector<std::string>();
        };
        shown.control = [page]() -> LineArtRefreshBase* {
            auto cell = page();
            return cell ? cell->refreshControl().get() : nullptr;
        };
        return shown;
    }
    // A card list, as setUp makes it: a user's, a book's, original or all cards, a
    // category's.
    ShownList openCards(const std::function<void(TagTextCardListViewController&)>& setUp) {
        auto cards = std::make_shared<TagTextCardListViewController>();
        setUp(*cards);
        pushOpened(cards);
        return reading(
            cards, [](auto& s) { return s.mainCollectionView.lock(); },
            [](auto& s) { return s.textCardList(); },
            [](const TextCard& card) { return card.textCardId; },
            [](auto& s) { return s.shRefreshControl(); });
    }
    // The signed-in user's cards; the cards of their book 1.
    ShownList openUserCards() {
        return openCards([this](auto& l) { l.user = me_; });
    }
    ShownList openBookCards() {
        return openCards([this](auto& l) { l.book = ownBook("1"); });
    }
    // The cards of the server's category at index: "文字", "语录", "歌词", "电影" and the
    // commercial tag "Brindel 书店".
    ShownList openCategory(int32_t index) {
        auto categories = TextCategoryManager::sharedTextCategoryManager();
        CMDManager::sharedManager()->refreshFromServer();
        EXPECT_TRUE(waitFor([&] { return categories->categories().size() == 5; }));
        return openCards([index](auto& l) { l.textcardTagIndex = index; });
    }

    // The server answers the requests to endpoint with the list under listKey that items
    // makes for each; other requests go on to the devserver.
    void answerList(std::string endpoint, std::string listKey,
                    std::function<Value(const SentRequest& request)> items) {
        proxy_->setResponder([endpoint = std::move(endpoint), listKey = std::move(listKey),
                              items = std::move(items)](const SentRequest& request)
                                 -> std::optional<DevServerProxy::Reply> {
            if (request.endpoint != endpoint) return std::nullopt;
            return DevServerProxy::Reply::json(Value::dictionary({{listKey, items(request)}}));
        });
    }

    // Scrolls the list to its end, where the load-more row shows and may ask for the next
    // page.
    void showEnd(UIScrollView& list) {
        list.layoutIfNeeded();
        const CGSize content = list.contentSize(), size = list.bounds().size;
        list.setContentOffset(CGPoint{std::max<CGFloat>(0, content.width - size.width),
                                      std::max<CGFloat>(0, content.height - size.height)});
        list.layoutIfNeeded();
        settle();
    }

protected:
    bool pushAtOnce_ = false;

private:
    void pushOpened(std::shared_ptr<UIViewController> screen) {
        if (!pushAtOnce_) return push(std::move(screen));
        if (!navigation_) showRoot(std::make_shared<UIViewController>());
        navigation_->pushViewController(std::move(screen), false);
        settle();
    }
    // The readers of a list screen: its list, the ids of its items (key of each of
    // items), its control, a refresh as the control begins one, and whether it loads more
    // where it tells.
    template <class Screen, class List, class Items, class Key, class Control>
    static ShownList reading(const std::shared_ptr<Screen>& screen, List list, Items items, Key key,
                             Control control) {
        Screen* raw = screen.get();
        ShownList shown{screen};
        shown.list = [raw, list] { return list(*raw); };
        shown.shown = [raw, items, key] {
            std::vector<std::string> ids;
            for (const auto& item : items(*raw)) ids.push_back(key(*item));
            return ids;
        };
        shown.control = [raw, control]() -> LineArtRefreshBase* { return control(*raw).get(); };
        shown.refresh = [raw, control] { control(*raw)->beginRefreshing(); };
        if constexpr (requires(Screen & s) { s.isLoadingMore(); })
            shown.loading = [raw] { return raw->isLoadingMore(); };
        return shown;
    }
};
