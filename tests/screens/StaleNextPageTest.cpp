// A next page asked for before a pull-to-refresh, whose reply the server keeps back until the
// refresh's first page is shown. The home feed and a card's collect history replace their
// list with the refreshed first page: the late page continues the list that is gone, so it
// is dropped, and the list shows the new first page without an item of the old paging. The
// messages keep their list and put the newer notices on top: the late page still continues
// that list's end, and is shown after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/screens/ListScreenTesting.h"

namespace {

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
    std::function<ShownList(StaleNextPageTest&)> open;
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class StaleNextPageTest : public EveryListTest, public ::testing::WithParamInterface<StaleCase> {};

const StaleCase kStaleCases[] = {
    {"home feed", "getfeeds", "textcardlist",
     [](int n) {
         return Value::dictionary({
             {"textcardid", std::to_string(900 - n)},
             {"feedid", std::to_string(500 - n)},
             {"content", "第 " + std::to_string(n) + " 张字句"},
             {"type", "vkv_0_0_0_0"},
             {"creator", listItemWriter()},
             {"originbook", Value::dictionary({{"bookid", "3"}, {"bookname", "路上"}})},
         });
     },
     [](int n) { return std::to_string(900 - n); }, [](int n) { return std::to_string(500 - n); },
     100, false, [](StaleNextPageTest& t) { return t.openHome(); }},
    {"messages", "getnoticelist", "noticelist",
     [](int n) {
         return Value::dictionary({{"notiid", std::to_string(700 - n)},
                                   {"notitype", "5"},
                                   {"noti_datetime", listItemDate(40)},
                                   {"creator", listItemWriter()}});
     },
     [](int n) { return std::to_string(700 - n); }, [](int n) { return std::to_string(700 - n); },
     -20, true, [](StaleNextPageTest& t) { return t.openMessages(false); }},
    {"collect history", "getcollectrecord", "collectrecordlist",
     [](int n) { return collectRecordItem(n, listItemDate(n)); },
     [](int n) { return std::to_string(40 + n); }, [](int n) { return listItemDate(n); }, 100,
     false, [](StaleNextPageTest& t) { return t.openCollectHistory(); }},
};

INSTANTIATE_TEST_SUITE_P(ListsThatPage, StaleNextPageTest, ::testing::ValuesIn(kStaleCases),
                         [](const auto& test) { return testNameOf(test.param.name); });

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
    answerList(endpoint, listKey, [=](const SentRequest& request) {
        int first = *renewed ? refreshedFirst : 0;
        if (asksAfter(request, 19)) first = 20;
        if (asksAfter(request, refreshedFirst + 19)) first = refreshedFirst + 20;
        return items(first);
    });
    std::vector<std::string> firstPage, latePage, refreshedPage;
    for (int n = 0; n < 20; ++n) {
        firstPage.push_back(c.shownId(n));
        latePage.push_back(c.shownId(20 + n));
        refreshedPage.push_back(c.shownId(refreshedFirst + n));
    }

    ShownList screen = c.open(*this);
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
