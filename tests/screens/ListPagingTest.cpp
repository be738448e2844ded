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
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/screens/ListScreenTesting.h"

namespace {

// Whether an item carries its ids (and the times a list pages by), or has them null.
enum class PagingIds { Given, Null };

// value when the ids are given, null when they are null.
Value pagingId(PagingIds ids, const std::string& value) {
    return ids == PagingIds::Null ? Value() : Value(value);
}

// The ids of item i, one for each kind of list (cards, feed entries, comments, users,
// notices), and its time: whichever a list pages by is among them.
std::set<std::string> pagingCursors(int i) {
    return {std::to_string(900 - i), std::to_string(500 - i), std::to_string(300 - i),
            std::to_string(100 + i), std::to_string(700 - i), listItemDate(i)};
}

Value pagingCard(int i, PagingIds ids) {
    return Value::dictionary({
        {"textcardid", pagingId(ids, std::to_string(900 - i))},
        {"feedid", pagingId(ids, std::to_string(500 - i))},
        {"cibdatetime", pagingId(ids, listItemDate(i))},
        {"content", "第 " + std::to_string(i + 1) + " 张字句"},
        {"type", "vkv_0_0_0_0"},
        {"creator", listItemWriter()},
        {"originbook", Value::dictionary({{"bookid", "3"}, {"bookname", "路上"}})},
    });
}

Value pagingComment(int i, PagingIds ids) {
    return Value::dictionary({{"commentid", pagingId(ids, std::to_string(300 - i))},
                              {"content", "评论 " + std::to_string(i + 1)},
                              {"datetime", listItemDate(i)},
                              {"type", "0"},
                              {"creator", listItemWriter()}});
}

Value pagingFollower(int i, PagingIds ids) {
    return Value::dictionary({{"uid", pagingId(ids, std::to_string(100 + i))},
                              {"username", "读者" + std::to_string(i + 1)},
                              {"followdatetime", pagingId(ids, listItemDate(i))}});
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

struct PagingCase;

class ListPagingTest : public EveryListTest,
                       public ::testing::WithParamInterface<std::tuple<PagingCase, ServerKind>> {};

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
    std::function<ShownList(ListPagingTest&)> open;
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
                                       {"noti_datetime", listItemDate(i)},
                                       {"creator", listItemWriter()}});
         },
         [](int i, PagingIds ids) { return ids == PagingIds::Null ? "" : std::to_string(700 - i); },
         [](auto& t) {
             auto shown = t.openMessages(true);
             t.advance(1);  // the control calls onRefresh at once, then scrolls to its drawing
             return shown;
         }},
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
         [](int i, PagingIds ids) { return collectRecordItem(i, pagingId(ids, listItemDate(i))); },
         [](int i, PagingIds) { return std::to_string(40 + i); },
         [](auto& t) {
             auto shown = t.openCollectHistory();
             t.advance(1);
             return shown;
         }},
    };
    return cases;
}

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const ServerKind& k, std::ostream* os) { *os << k.name; }

std::string pagingCaseName(
    const ::testing::TestParamInfo<std::tuple<PagingCase, ServerKind>>& info) {
    return testNameOf(std::get<0>(info.param).name) + '_' +
           testNameOf(std::get<1>(info.param).name);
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
    answerList(endpoint, listKey,
               [item = c.item, page = kind.page, earlier](const SentRequest& request) {
                   Value items = Value::emptyArray();
                   for (const PagingItem& it : page(earlier->fetch_add(1), request))
                       items.push_back(item(it.i, it.ids));
                   return items;
               });
    proxy_->clearSent();

    ShownList shown = c.open(*this);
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
            showEnd(*shown.list());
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
