// Every paged list against every kind of server that ends its pages badly: a server that
// answers each request, whatever the cursor, with the same full page (once with items whose
// ids, and the times a list pages by, are null; once with the same ids again); one that,
// asked past its third page, starts again from the top (wrap-around); one that answers its
// two pages in turn, whatever is asked (alternating); one whose second page's last item has
// no id or time (last item without a cursor). The user scrolls to the list's end again and
// again; the list asks for a fixed number of pages however often, and shows each page the
// server brought once.
//
// Lists: the home feed, the messages, a user's cards (the user page's list), a book's cards,
// original and all cards, a category's and a commercial tag's cards, a card's comments, the
// own comments, readers and followed writers, a card's collect history.
//
// The paging rule itself (what a page adds, the cursors met since a refresh) is tested on
// its own in PagingStateTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/CollectionRecord.h"
#include "app/Notice.h"
#include "app/TextCard.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "app/VeskComment.h"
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

// Whether an item carries its ids (and the times a list pages by), or has them null.
enum class PagingIds { Given, Null };

// value when the ids are given, null when they are null.
Value pagingId(PagingIds ids, const std::string& value) {
    return ids == PagingIds::Null ? Value() : Value(value);
}

std::string pagingDate(int i) {
    char when[32];
    std::snprintf(when, sizeof when, "2015-02-%02d 10:%02d:00", 28 - i / 60, 59 - i % 60);
    return when;
}

// The ids of item i, one for each kind of list (cards, feed entries, comments, users,
// notices), and its time: whichever a list pages by is among them.
std::set<std::string> pagingCursors(int i) {
    return {std::to_string(900 - i), std::to_string(500 - i), std::to_string(300 - i),
            std::to_string(100 + i), std::to_string(700 - i), pagingDate(i)};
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

// One item of a reply: its index and whether it carries its ids.
struct PagingItem {
    int i;
    PagingIds ids = PagingIds::Given;
};

std::vector<PagingItem> pagingItems(int first, int count, PagingIds ids = PagingIds::Given) {
    std::vector<PagingItem> items;
    for (int i = first; i < first + count; ++i) items.push_back({i, ids});
    return items;
}

// Whether the request asks for the page after item i: one of its fields is item i's cursor.
bool askedAfter(const SentRequest& request, int i) {
    const auto cursors = pagingCursors(i);
    return std::any_of(request.fields.begin(), request.fields.end(),
                       [&](const auto& field) { return cursors.count(field.second) > 0; });
}

// How a server answers a list's requests, what the list then asks in all, and what it shows.
struct ServerKind {
    const char* name;
    // The items of the reply to a request, the earlier requests to the endpoint counted.
    std::function<std::vector<PagingItem>(int earlier, const SentRequest& request)> page;
    // How many requests the list sends, however often its end is scrolled to.
    size_t requests;
    std::vector<PagingItem> shown;
};

const std::vector<ServerKind>& serverKinds() {
    // Pages of twenty, as long as the longest list's first page, so that every list pages
    // on from a full one.
    static const std::vector<ServerKind> kinds = {
        // Nothing to ask a further page from.
        {"repeated page with null ids",
         [](int, const SentRequest&) { return pagingItems(0, 20, PagingIds::Null); }, 1,
         pagingItems(0, 20, PagingIds::Null)},
        // The page after the first is the first again.
        {"repeated page", [](int, const SentRequest&) { return pagingItems(0, 20); }, 2,
         pagingItems(0, 20)},
        {"wrap-around",
         [](int, const SentRequest& request) {
             if (askedAfter(request, 19)) return pagingItems(20, 20);
             if (askedAfter(request, 39)) return pagingItems(40, 20);
             return pagingItems(0, 20);  // the top, also when asked past the end
         },
         4, pagingItems(0, 60)},
        {"alternating",
         [](int earlier, const SentRequest&) { return pagingItems(earlier % 2 * 20, 20); }, 3,
         pagingItems(0, 40)},
        {"last item without a cursor",
         [](int, const SentRequest& request) {
             if (!askedAfter(request, 19)) return pagingItems(0, 20);
             auto items = pagingItems(20, 20);
             items.back().ids = PagingIds::Null;
             return items;
         },
         2,
         [] {
             auto items = pagingItems(0, 40);
             items.back().ids = PagingIds::Null;
             return items;
         }()},
    };
    return kinds;
}

// A list screen on the window, and how the test reads it.
struct PagedScreen {
    std::shared_ptr<UIViewController> screen;
    std::function<std::shared_ptr<UIScrollView>()> list;
    std::function<bool()> loading;
    // The ids of the items shown (the collect history: the records' books), in order.
    std::function<std::vector<std::string>()> shown;
};

struct PagingCase;

class ListPagingTest : public ListScreenTest,
                       public ::testing::WithParamInterface<std::tuple<PagingCase, ServerKind>> {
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

    template <class Screen, class Items, class Key>
    static PagedScreen paged(std::shared_ptr<Screen> screen,
                             std::function<std::shared_ptr<UIScrollView>(Screen&)> list,
                             Items items, Key key) {
        Screen* raw = screen.get();
        return {screen, [raw, list] { return list(*raw); }, [raw] { return raw->isLoadingMore(); },
                [raw, items, key] {
                    std::vector<std::string> ids;
                    for (const auto& item : items(*raw)) ids.push_back(key(*item));
                    return ids;
                }};
    }
    static PagedScreen pagedCards(const std::shared_ptr<TagTextCardListViewController>& cards) {
        return paged<TagTextCardListViewController>(
            cards, [](auto& s) { return s.mainCollectionView.lock(); },
            [](auto& s) { return s.textCardList(); },
            [](const TextCard& card) { return card.textCardId; });
    }

    PagedScreen openHome() {
        auto home = std::make_shared<HomeViewController>();
        showRoot(home);
        home->onRefresh();
        return paged<HomeViewController>(
            home, [](auto& s) { return s.mainCollectionView(); },
            [](auto& s) { return s.feedTextCards(); },
            [](const TextCard& card) { return card.textCardId; });
    }
    PagedScreen openMessages() {
        auto messages = std::make_shared<MessagePageViewController>();
        showRoot(messages);
        advance(0.5);
        messages->startRefresh();
        advance(1);  // the control calls onRefresh at once, then scrolls to its drawing
        return paged<MessagePageViewController>(
            messages, [](auto& s) { return s.tableView(); }, [](auto& s) { return s.noticeList(); },
            [](const Notice& notice) { return notice.notiId; });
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
        return pagedCards(cards);
    }
    // The server's categories: "文字", "语录", "歌词", "电影" and the commercial tag
    // "Brindel 书店".
    PagedScreen openCategory(int32_t index) {
        auto categories = TextCategoryManager::sharedTextCategoryManager();
        CMDManager::sharedManager()->refreshFromServer();
        EXPECT_TRUE(waitFor([&] { return categories->categories().size() == 5; }));
        return openCards([index](auto& l) { l.textcardTagIndex = index; });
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
        return paged<CommentViewController>(
            comments, [](auto& s) { return s.mainTableView.lock(); },
            [](auto& s) { return s.commentList(); },
            [](const VeskComment& comment) { return comment.commentId; });
    }
    PagedScreen openFollowers(int64_t function) {
        auto followers = std::make_shared<FollowerPageController>();
        followers->function = function;
        followers->user = me_;
        push(followers);
        return paged<FollowerPageController>(
            followers, [](auto& s) { return s.tableView(); }, [](auto& s) { return s.userList(); },
            [](const User& user) { return user.uid; });
    }
    PagedScreen openCollectHistory() {
        auto collect = std::make_shared<CollectViewController>();
        auto card = std::make_shared<TextCard>();
        card->textCardId = "1";
        collect->setTextCard(card);
        push(collect);
        collect->didTapOnItemAtIndex(1);  // the turn to the history loads its first page
        advance(1);
        return paged<CollectViewController>(
            collect, [](auto& s) { return s.historyTableView(); },
            [](auto& s) { return s.historyList(); },
            [](const CollectionRecord& record) {
                return record.book ? record.book->bookId : std::string();
            });
    }
};

std::string cardId(int i, PagingIds ids) {
    return ids == PagingIds::Null ? "" : std::to_string(900 - i);
}

struct PagingCase {
    const char* name;
    const char* endpoint;
    const char* listKey;
    std::function<Value(int i, PagingIds ids)> item;
    // The id the list shows for the item.
    std::function<std::string(int i, PagingIds ids)> shownId;
    std::function<PagedScreen(ListPagingTest&)> open;
    // The list shows an id once, where it came first.
    bool distinct = false;
};

const std::vector<PagingCase>& pagingCases() {
    static const std::vector<PagingCase> cases = {
        {"home feed", "getfeeds", "textcardlist", pagingCard, cardId,
         [](auto& t) { return t.openHome(); }, true},
        {"messages", "getnoticelist", "noticelist",
         [](int i, PagingIds ids) {
             return Value::dictionary({{"notiid", pagingId(ids, std::to_string(700 - i))},
                                       {"notitype", "5"},
                                       {"noti_datetime", pagingDate(i)},
                                       {"creator", pagingUser("2", "Kestrel")}});
         },
         [](int i, PagingIds ids) { return ids == PagingIds::Null ? "" : std::to_string(700 - i); },
         [](auto& t) { return t.openMessages(); }},
        {"a user's cards", "gettextcardbyuser", "textcardlist", pagingCard, cardId,
         [](auto& t) { return t.openUserCards(); }},
        {"a book's cards", "gettextcardsinbook", "textcardlist", pagingCard, cardId,
         [](auto& t) { return t.openBookCards(); }},
        {"original cards", "getoriginaltextcard", "textcardlist", pagingCard, cardId,
         [](auto& t) { return t.openCards([](auto& l) { l.getOriginalTextCard = true; }); }},
        {"all cards", "getalltextcard", "textcardlist", pagingCard, cardId,
         [](auto& t) { return t.openCards([](auto& l) { l.getAllTextCard = true; }); }},
        {"a category's cards", "getalltextcard", "textcardlist", pagingCard, cardId,
         [](auto& t) { return t.openCategory(2); }},
        {"a tag's cards", "getcommercialtagtextcarad", "textcardlist", pagingCard, cardId,
         [](auto& t) { return t.openCategory(4); }},
        {"a card's comments", "getcommentbycard", "commentlist", pagingComment,
         [](int i, PagingIds ids) { return ids == PagingIds::Null ? "" : std::to_string(300 - i); },
         [](auto& t) { return t.openComments(false); }},
        {"own comments", "getcommentbyuser", "commentlist", pagingComment,
         [](int i, PagingIds ids) { return ids == PagingIds::Null ? "" : std::to_string(300 - i); },
         [](auto& t) { return t.openComments(true); }},
        {"readers", "getfollowers", "userlist", pagingFollower,
         [](int i, PagingIds ids) { return ids == PagingIds::Null ? "" : std::to_string(100 + i); },
         [](auto& t) { return t.openFollowers(0); }},
        {"followed writers", "getwriters", "userlist", pagingFollower,
         [](int i, PagingIds ids) { return ids == PagingIds::Null ? "" : std::to_string(100 + i); },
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
         [](int i, PagingIds) { return std::to_string(40 + i); },
         [](auto& t) { return t.openCollectHistory(); }},
    };
    return cases;
}

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const ServerKind& k, std::ostream* os) { *os << k.name; }

std::string pagingCaseName(
    const ::testing::TestParamInfo<std::tuple<PagingCase, ServerKind>>& info) {
    std::string name;
    auto add = [&name](const char* words) {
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
    };
    add(std::get<0>(info.param).name);
    name += '_';
    add(std::get<1>(info.param).name);
    return name;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(EveryPagedList, ListPagingTest,
                         ::testing::Combine(::testing::ValuesIn(pagingCases()),
                                            ::testing::ValuesIn(serverKinds())),
                         pagingCaseName);

TEST_P(ListPagingTest, AsksForBoundedPagesAndShowsEachPageOnce) {
    const auto& [c, kind] = GetParam();
    const std::string endpoint = c.endpoint, listKey = c.listKey;
    auto earlier = std::make_shared<std::atomic<int>>(0);
    proxy_->setResponder([endpoint, listKey, item = c.item, page = kind.page, earlier](
                             const SentRequest& request) -> std::optional<DevServerProxy::Reply> {
        if (request.endpoint != endpoint) return std::nullopt;
        Value items = Value::emptyArray();
        for (const PagingItem& it : page(earlier->fetch_add(1), request))
            items.push_back(item(it.i, it.ids));
        return DevServerProxy::Reply::json(Value::dictionary({{listKey, items}}));
    });
    proxy_->clearSent();

    PagedScreen shown = c.open(*this);
    ASSERT_TRUE(waitFor([&] { return !proxy_->sentTo(endpoint).empty(); }));
    // The first page is on screen: its twenty items reach past the list's bounds. (A refresh
    // is not loading more, so loading() alone does not wait for its reply.)
    ASSERT_TRUE(waitFor([&] {
        UIScrollView& list = *shown.list();
        list.layoutIfNeeded();
        const CGSize content = list.contentSize(), size = list.bounds().size;
        return !shown.loading() && (content.width > size.width || content.height > size.height);
    }));
    advance(1.5);  // the refresh control's departure

    // The user scrolls to the end again and again, as long as the list lets them: more
    // often than the pages any kind of server has.
    constexpr int kScrolls = 6;
    auto scrollToEndAgain = [&] {
        for (int scroll = 0; scroll < kScrolls; ++scroll) {
            pagingShowEnd(*shown.list());
            ASSERT_TRUE(waitFor([&] { return !shown.loading(); }));
            settle();
        }
    };
    scrollToEndAgain();
    EXPECT_EQ(proxy_->sentTo(endpoint).size(), kind.requests);
    scrollToEndAgain();
    EXPECT_EQ(proxy_->sentTo(endpoint).size(), kind.requests) << "nothing more is asked for";

    std::vector<std::string> expected;
    for (const PagingItem& it : kind.shown) {
        std::string id = c.shownId(it.i, it.ids);
        if (!c.distinct || std::find(expected.begin(), expected.end(), id) == expected.end())
            expected.push_back(std::move(id));
    }
    EXPECT_EQ(shown.shown(), expected);

    proxy_->setResponder(nullptr);
}
