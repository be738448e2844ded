// Every paged list against a server that answers each of its requests, whatever the cursor,
// with the same full page: once with items whose ids (and the times a list pages by) are
// null, once with the same ids again. The list shows the page, asks for at most one more,
// and then asks for nothing however often its end is scrolled to.
//
// Lists: the home feed, the messages, a user's cards (the user page's list), a book's
// cards, original and all cards, a card's comments, the own comments, readers and followed
// writers, a card's collect history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <vector>

#include "app/TextCard.h"
#include "app/User.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UITableView.h"
#include "screens/CollectViewController.h"
#include "screens/CommentViewController.h"
#include "screens/FollowerPageController.h"
#include "screens/HomeViewController.h"
#include "screens/MessagePageViewController.h"
#include "screens/TagTextCardListViewController.h"
#include "tests/screens/ListScreenTesting.h"

namespace {

// How a repeated page names its items.
enum class PagingIds { Null, Repeated };

// value when the ids are repeated, null when they are null.
Value pagingId(PagingIds ids, const std::string& value) {
    return ids == PagingIds::Null ? Value() : Value(value);
}

std::string pagingDate(int i) {
    char when[32];
    std::snprintf(when, sizeof when, "2015-02-%02d 10:%02d:00", 28 - i / 60, 59 - i % 60);
    return when;
}

Value pagingUser(const std::string& uid, const std::string& name) {
    return Value::dictionary({{"uid", uid}, {"username", name}});
}

Value pagingCard(int i, PagingIds ids) {
    return Value::dictionary({
        {"textcardid", pagingId(ids, std::to_string(900 - i))},
        {"feedid", pagingId(ids, std::to_string(500 - i))},
        {"cibdatetime", pagingId(ids, pagingDate(i))},
        {"content", "第 " + std::to_string(i + 1) + " 张字句"},
        {"type", "vkv_0_0_0_0"},
        {"creator", pagingUser("2", "Kestrel")},
        {"originbook", Value::dictionary({{"bookid", "3"}, {"bookname", "路上"}})},
    });
}

Value pagingComment(int i, PagingIds ids) {
    return Value::dictionary({{"commentid", pagingId(ids, std::to_string(300 - i))},
                              {"content", "评论 " + std::to_string(i + 1)},
                              {"datetime", pagingDate(i)},
                              {"type", "0"},
                              {"creator", pagingUser("2", "Kestrel")}});
}

Value pagingFollower(int i, PagingIds ids) {
    return Value::dictionary({{"uid", pagingId(ids, std::to_string(100 + i))},
                              {"username", "读者" + std::to_string(i + 1)},
                              {"followdatetime", pagingId(ids, pagingDate(i))}});
}

// A list screen on the window, and how the test reads it.
struct PagedScreen {
    std::shared_ptr<UIViewController> screen;
    std::function<std::shared_ptr<UIScrollView>()> list;
    std::function<bool()> loading;
};

struct PagingCase;

class ListPagingTest : public ListScreenTest, public ::testing::WithParamInterface<PagingCase> {
public:
    // Scrolls the list to its end, where the load-more row shows.
    void pagingShowEnd(UIScrollView& list) {
        list.layoutIfNeeded();
        const CGSize content = list.contentSize(), size = list.bounds().size;
        list.setContentOffset(CGPoint{std::max<CGFloat>(0, content.width - size.width),
                                      std::max<CGFloat>(0, content.height - size.height)});
        list.layoutIfNeeded();
        settle();
    }

    template <class Screen>
    static PagedScreen paged(std::shared_ptr<Screen> screen,
                             std::function<std::shared_ptr<UIScrollView>(Screen&)> list) {
        Screen* raw = screen.get();
        return {screen, [raw, list] { return list(*raw); }, [raw] { return raw->isLoadingMore(); }};
    }

    PagedScreen openHome() {
        auto home = std::make_shared<HomeViewController>();
        showRoot(home);
        home->onRefresh();
        return paged<HomeViewController>(home, [](auto& s) { return s.mainCollectionView(); });
    }
    PagedScreen openMessages() {
        auto messages = std::make_shared<MessagePageViewController>();
        showRoot(messages);
        advance(0.5);
        messages->startRefresh();
        advance(1);  // the control's pull runs on the clock, then it calls onRefresh
        return paged<MessagePageViewController>(messages, [](auto& s) { return s.tableView(); });
    }
    PagedScreen openUserCards() {
        return openCards([this](auto& l) { l.user = me_; });
    }
    PagedScreen openBookCards() {
        return openCards([this](auto& l) { l.book = ownBook("1"); });
    }
    PagedScreen openCards(const std::function<void(TagTextCardListViewController&)>& setUp) {
        auto cards = std::make_shared<TagTextCardListViewController>();
        setUp(*cards);
        push(cards);
        return paged<TagTextCardListViewController>(
            cards, [](auto& s) { return s.mainCollectionView.lock(); });
    }
    PagedScreen openComments(bool own) {
        auto comments = std::make_shared<CommentViewController>();
        comments->isMyComment = own;
        if (!own) {
            comments->textCard = std::make_shared<TextCard>();
            comments->textCard->textCardId = "1";
        }
        comments->shouldRefresh = true;
        push(comments);
        return paged<CommentViewController>(comments,
                                            [](auto& s) { return s.mainTableView.lock(); });
    }
    PagedScreen openFollowers(int64_t function) {
        auto followers = std::make_shared<FollowerPageController>();
        followers->function = function;
        followers->user = me_;
        push(followers);
        return paged<FollowerPageController>(followers, [](auto& s) { return s.tableView(); });
    }
    PagedScreen openCollectHistory() {
        auto collect = std::make_shared<CollectViewController>();
        auto card = std::make_shared<TextCard>();
        card->textCardId = "1";
        collect->setTextCard(card);
        push(collect);
        collect->didTapOnItemAtIndex(1);  // the turn to the history loads its first page
        advance(1);
        return paged<CollectViewController>(collect, [](auto& s) { return s.historyTableView(); });
    }
};

struct PagingCase {
    const char* name;
    const char* endpoint;
    const char* listKey;
    std::function<Value(int i, PagingIds ids)> item;
    std::function<PagedScreen(ListPagingTest&)> open;
};

const std::vector<PagingCase>& pagingCases() {
    static const std::vector<PagingCase> cases = {
        {"home feed", "getfeeds", "textcardlist", pagingCard, [](auto& t) { return t.openHome(); }},
        {"messages", "getnoticelist", "noticelist",
         [](int i, PagingIds ids) {
             return Value::dictionary({{"notiid", pagingId(ids, std::to_string(700 - i))},
                                       {"notitype", "5"},
                                       {"noti_datetime", pagingDate(i)},
                                       {"creator", pagingUser("2", "Kestrel")}});
         },
         [](auto& t) { return t.openMessages(); }},
        {"a user's cards", "gettextcardbyuser", "textcardlist", pagingCard,
         [](auto& t) { return t.openUserCards(); }},
        {"a book's cards", "gettextcardsinbook", "textcardlist", pagingCard,
         [](auto& t) { return t.openBookCards(); }},
        {"original cards", "getoriginaltextcard", "textcardlist", pagingCard,
         [](auto& t) { return t.openCards([](auto& l) { l.getOriginalTextCard = true; }); }},
        {"all cards", "getalltextcard", "textcardlist", pagingCard,
         [](auto& t) { return t.openCards([](auto& l) { l.getAllTextCard = true; }); }},
        {"a card's comments", "getcommentbycard", "commentlist", pagingComment,
         [](auto& t) { return t.openComments(false); }},
        {"own comments", "getcommentbyuser", "commentlist", pagingComment,
         [](auto& t) { return t.openComments(true); }},
        {"readers", "getfollowers", "userlist", pagingFollower,
         [](auto& t) { return t.openFollowers(0); }},
        {"followed writers", "getwriters", "userlist", pagingFollower,
         [](auto& t) { return t.openFollowers(1); }},
        {"collect history", "getcollectrecord", "collectrecordlist",
         [](int i, PagingIds ids) {
             return Value::dictionary(
                 {{"collector", pagingUser("2", "Kestrel")},
                  {"book", Value::dictionary({{"bookid", std::to_string(40 + i)},
                                              {"bookname", "路上"},
                                              {"creator", pagingUser("2", "Kestrel")}})},
                  {"datetime", pagingId(ids, pagingDate(i))}});
         },
         [](auto& t) { return t.openCollectHistory(); }},
    };
    return cases;
}

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

std::string pagingCaseName(const ::testing::TestParamInfo<PagingCase>& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(EveryPagedList, ListPagingTest, ::testing::ValuesIn(pagingCases()),
                         pagingCaseName);

TEST_P(ListPagingTest, ARepeatedPageWithNullOrRepeatedIdsEndsPaging) {
    const PagingCase& c = GetParam();
    // A page as long as the longest list's first page, so that every list pages on from it.
    constexpr int kItems = 20;
    constexpr int kScrolls = 3;
    for (PagingIds ids : {PagingIds::Null, PagingIds::Repeated}) {
        SCOPED_TRACE(ids == PagingIds::Null ? "null ids" : "repeated ids");
        Value items = Value::emptyArray();
        for (int i = 0; i < kItems; ++i) items.push_back(c.item(i, ids));
        const auto page = DevServerProxy::Reply::json(Value::dictionary({{c.listKey, items}}));
        const std::string endpoint = c.endpoint;
        proxy_->setResponder(
            [endpoint, page](const SentRequest& request) -> std::optional<DevServerProxy::Reply> {
                if (request.endpoint == endpoint) return page;
                return std::nullopt;
            });
        proxy_->clearSent();

        PagedScreen shown = c.open(*this);
        ASSERT_TRUE(waitFor([&] { return !proxy_->sentTo(endpoint).empty(); }));
        // The first page is on screen: its twenty items reach past the list's bounds. (A
        // refresh is not loading more, so loading() alone does not wait for its reply.)
        ASSERT_TRUE(waitFor([&] {
            UIScrollView& list = *shown.list();
            list.layoutIfNeeded();
            const CGSize content = list.contentSize(), size = list.bounds().size;
            return !shown.loading() && (content.width > size.width || content.height > size.height);
        }));
        advance(1.5);  // the refresh control's departure

        // The user scrolls to the end again and again, as long as the list lets them.
        auto scrollToEndAgain = [&] {
            for (int scroll = 0; scroll < kScrolls; ++scroll) {
                pagingShowEnd(*shown.list());
                ASSERT_TRUE(waitFor([&] { return !shown.loading(); }));
                settle();
            }
        };
        scrollToEndAgain();
        const size_t asked = proxy_->sentTo(endpoint).size();
        EXPECT_GE(asked, 1u);
        EXPECT_LE(asked, 2u) << "the first page and at most one more";
        scrollToEndAgain();
        EXPECT_EQ(proxy_->sentTo(endpoint).size(), asked) << "nothing more is asked for";

        proxy_->setResponder(nullptr);
        showRoot(std::make_shared<UIViewController>());
        advance(0.5);
    }
}
