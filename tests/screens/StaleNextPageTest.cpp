// A next page asked for before a pull-to-refresh, whose reply the server keeps back until the
// refresh's first page is shown. The home feed and a card's collect history replace their
// list with the refreshed first page: the late page continues the list that is gone, so it
// is dropped, and the list shows the new first page without an item of the old paging. The
// messages keep their list and put the newer notices on top: the late page still continues
// that list's end, and is shown after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/CollectionRecord.h"
#include "app/Notice.h"
#include "app/TextCard.h"
#include "images/WIWebImageDownloader.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UITableView.h"
#include "screens/CollectViewController.h"
#include "screens/HomeViewController.h"
#include "screens/MessagePageViewController.h"
#include "tests/screens/ListScreenTesting.h"
#include "ui/QVHorizontalCharRefreshControl.h"
#include "ui/QVVerticalCharRefreshControl.h"

namespace {

std::string staleDate(int n) {
    char when[32];
    std::snprintf(when, sizeof when, "2015-02-%02d 10:%02d:00", 28 - n / 60, 59 - n % 60);
    return when;
}

Value staleUser() { return Value::dictionary({{"uid", "2"}, {"username", "Kestrel"}}); }

// A list screen on the window, and how the test drives and reads it.
struct StaleScreen {
    std::shared_ptr<UIViewController> screen;
    std::function<std::shared_ptr<UIScrollView>()> list;
    // A pull-to-refresh, as the control starts it.
    std::function<void()> refresh;
    // The ids of the items shown, in order.
    std::function<std::vector<std::string>()> shown;
};

class StaleNextPageTest;

struct StaleCase {
    const char* name;
    const char* endpoint;
    const char* listKey;
    // Item n of the server's lists, and the id the screen shows for it.
    std::function<Value(int n)> item;
    std::function<std::string(int n)> shownId;
    // The field value with which a request asks for the page after item n.
    std::function<std::string(int n)> cursor;
    // The items the refresh brings: a new first page (100...119), or newer notices (-20...-1).
    int refreshedFirst;
    // Whether the late page continues the list the screen shows after the refresh.
    bool latePageShown;
    std::function<StaleScreen(StaleNextPageTest&)> open;
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class StaleNextPageTest : public ListScreenTest, public ::testing::WithParamInterface<StaleCase> {
public:
    StaleScreen openHome() {
        auto home = std::make_shared<HomeViewController>();
        showRoot(home);
        home->onRefresh();
        HomeViewController* raw = home.get();
        return {home, [raw] { return raw->mainCollectionView(); },
                [raw] { raw->shRefreshControl()->beginRefreshing(); },
                [raw] {
                    std::vector<std::string> ids;
                    for (const auto& card : raw->feedTextCards()) ids.push_back(card->textCardId);
                    return ids;
                }};
    }
    StaleScreen openMessages() {
        auto messages = std::make_shared<MessagePageViewController>();
        messages->startRefresh();  // the first page, at the first appearance
        showRoot(messages);
        MessagePageViewController* raw = messages.get();
        return {messages, [raw] { return raw->tableView(); }, [raw] { raw->startRefresh(); },
                [raw] {
                    std::vector<std::string> ids;
                    for (const auto& notice : raw->noticeList()) ids.push_back(notice->notiId);
                    return ids;
                }};
    }
    StaleScreen openCollectHistory() {
        auto collect = std::make_shared<CollectViewController>();
        auto card = std::make_shared<TextCard>();
        card->textCardId = "1";
        collect->setTextCard(card);
        push(collect);
        collect->didTapOnItemAtIndex(1);  // the turn to the history loads its first page
        CollectViewController* raw = collect.get();
        return {collect, [raw] { return raw->historyTableView(); },
                [raw] { raw->refreshControl()->beginRefreshing(); },
                [raw] {
                    std::vector<std::string> ids;
                    for (const auto& record : raw->historyList())
                        ids.push_back(record->book ? record->book->bookId : std::string());
                    return ids;
                }};
    }

    // Scrolls the list to its end, where the load-more row shows and asks for the next page.
    void showEnd(UIScrollView& list) {
        list.layoutIfNeeded();
        const CGSize content = list.contentSize(), size = list.bounds().size;
        list.setContentOffset(CGPoint{std::max<CGFloat>(0, content.width - size.width),
                                      std::max<CGFloat>(0, content.height - size.height)});
        list.layoutIfNeeded();
        settle();
    }
    // Every call and picture load has ended, and what their replies queued has run.
    bool allReplied() {
        const bool done = waitFor([] {
            return QVHttpJsonOperationManager::sharedManager()->operationQueue()->operationCount() ==
                       0 &&
                   WIWebImageDownloader::sharedDownloader()->currentDownloadCount() == 0;
        });
        settle();
        return done;
    }
};

const StaleCase kStaleCases[] = {
    {"home feed", "getfeeds", "textcardlist",
     [](int n) {
         return Value::dictionary({
             {"textcardid", std::to_string(900 - n)},
             {"feedid", std::to_string(500 - n)},
             {"content", "第 " + std::to_string(n) + " 张字句"},
             {"type", "vkv_0_0_0_0"},
             {"creator", staleUser()},
             {"originbook", Value::dictionary({{"bookid", "3"}, {"bookname", "路上"}})},
         });
     },
     [](int n) { return std::to_string(900 - n); }, [](int n) { return std::to_string(500 - n); },
     100, false, [](StaleNextPageTest& t) { return t.openHome(); }},
    {"messages", "getnoticelist", "noticelist",
     [](int n) {
         return Value::dictionary({{"notiid", std::to_string(700 - n)},
                                   {"notitype", "5"},
                                   {"noti_datetime", staleDate(40)},
                                   {"creator", staleUser()}});
     },
     [](int n) { return std::to_string(700 - n); }, [](int n) { return std::to_string(700 - n); },
     -20, true, [](StaleNextPageTest& t) { return t.openMessages(); }},
    {"collect history", "getcollectrecord", "collectrecordlist",
     [](int n) {
         return Value::dictionary({{"collector", staleUser()},
                                   {"book", Value::dictionary({{"bookid", std::to_string(40 + n)},
                                                               {"bookname", "路上"},
                                                               {"creator", staleUser()}})},
                                   {"datetime", staleDate(n)}});
     },
     [](int n) { return std::to_string(40 + n); }, [](int n) { return staleDate(n); }, 100, false,
     [](StaleNextPageTest& t) { return t.openCollectHistory(); }},
};

std::string staleCaseName(const ::testing::TestParamInfo<StaleCase>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c; ++c) {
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

INSTANTIATE_TEST_SUITE_P(ListsThatPage, StaleNextPageTest, ::testing::ValuesIn(kStaleCases),
                         staleCaseName);

TEST_P(StaleNextPageTest, ANextPageAnsweredAfterARefreshKeepsToTheListItWasAskedFor) {
    const StaleCase& c = GetParam();
    // Twenty items from n, as the server sends them.
    auto items = [item = c.item](int first) {
        Value list = Value::emptyArray();
        for (int n = first; n < first + 20; ++n) list.push_back(item(n));
        return list;
    };
    // Whether the request asks for the page after item n.
    auto asksAfter = [cursor = c.cursor](const SentRequest& request, int n) {
        return std::any_of(request.fields.begin(), request.fields.end(),
                           [&](const auto& field) { return field.second == cursor(n); });
    };
    // Before the refresh the server's list starts at item 0, after it at refreshedFirst.
    auto renewed = std::make_shared<std::atomic<bool>>(false);
    const std::string endpoint = c.endpoint, listKey = c.listKey;
    const int refreshedFirst = c.refreshedFirst;
    proxy_->setResponder([=](const SentRequest& request) -> std::optional<DevServerProxy::Reply> {
        if (request.endpoint != endpoint) return std::nullopt;
        int first = *renewed ? refreshedFirst : 0;
        if (asksAfter(request, 19)) first = 20;
        if (asksAfter(request, refreshedFirst + 19)) first = refreshedFirst + 20;
        return DevServerProxy::Reply::json(Value::dictionary({{listKey, items(first)}}));
    });
    std::vector<std::string> firstPage, latePage, refreshedPage;
    for (int n = 0; n < 20; ++n) {
        firstPage.push_back(c.shownId(n));
        latePage.push_back(c.shownId(20 + n));
        refreshedPage.push_back(c.shownId(refreshedFirst + n));
    }

    StaleScreen screen = c.open(*this);
    ASSERT_TRUE(waitFor([&] { return screen.shown() == firstPage; }));
    advance(1.5);  // the refresh control's departure

    // The next page is asked for; the server keeps its reply back.
    proxy_->holdRepliesTo([=](const SentRequest& request) {
        return request.endpoint == endpoint && asksAfter(request, 19);
    });
    proxy_->clearSent();
    showEnd(*screen.list());
    ASSERT_TRUE(waitFor([&] {
        const auto sent = proxy_->sentTo(endpoint);
        return std::any_of(sent.begin(), sent.end(),
                           [&](const SentRequest& r) { return asksAfter(r, 19); });
    }));

    // The user pulls to refresh; the refresh's first page comes and shows.
    *renewed = true;
    screen.refresh();
    ASSERT_TRUE(waitFor([&] {
        const auto shown = screen.shown();
        return std::search(shown.begin(), shown.end(), refreshedPage.begin(),
                           refreshedPage.end()) != shown.end();
    }));
    advance(1.5);

    // Then the next page asked for before the refresh.
    proxy_->releaseHeldReplies();
    ASSERT_TRUE(allReplied());
    advance(0.5);
    ASSERT_TRUE(allReplied());

    const std::vector<std::string> shown = screen.shown();
    if (c.latePageShown) {
        // The newer notices on top of the list the page continues, then the page.
        std::vector<std::string> expected = refreshedPage;
        expected.insert(expected.end(), firstPage.begin(), firstPage.end());
        expected.insert(expected.end(), latePage.begin(), latePage.end());
        EXPECT_EQ(shown, expected);
    } else {
        ASSERT_GE(shown.size(), refreshedPage.size());
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 20), refreshedPage)
            << "the refreshed first page leads";
        for (const std::string& id : latePage)
            EXPECT_EQ(std::count(shown.begin(), shown.end(), id), 0)
                << id << " of the old paging is not shown";
    }
    proxy_->setResponder(nullptr);
}

}  // namespace
