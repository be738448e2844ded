// Groups: judging pages (the pages a list meets after a refresh, in order, and what each
// verdict is); refresh (it forgets the cursors met before); new items (what countNew counts).
// How every list uses it against a server is in ListPagingTest.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screens/detail/PagingState.h"

namespace {

using Page = detail::PagingState::Page;

// A further page: asked from sent, adding added items, its last item giving next.
struct PagingStep {
    const char* sent;
    size_t added;
    const char* next;
    Page verdict;
};

struct PagingStateCase {
    const char* name;
    const char* refreshed;  // the refreshed list's last cursor
    std::vector<PagingStep> steps;
};

const PagingStateCase kPagingStateCases[] = {
    {.name = "pages with new items and new cursors go on",
     .refreshed = "c1",
     .steps = {{"c1", 20, "c2", Page::Next}, {"c2", 20, "c3", Page::Next}}},
    {.name = "an empty page ends", .refreshed = "c1", .steps = {{"c1", 0, "", Page::Repeat}}},
    {.name = "a page of repeats ends, though its cursor is new",
     .refreshed = "c1",
     .steps = {{"c1", 0, "c2", Page::Repeat}}},
    {.name = "the page just asked for, served again",
     .refreshed = "c1",
     .steps = {{"c1", 20, "c2", Page::Next}, {"c2", 20, "c2", Page::Repeat}}},
    {.name = "wrap-around: the first page after the last",
     .refreshed = "c1",
     .steps = {{"c1", 20, "c2", Page::Next},
               {"c2", 20, "c3", Page::Next},
               {"c3", 20, "c1", Page::Repeat}}},
    {.name = "alternating: the page before again",
     .refreshed = "c1",
     .steps = {{"c1", 20, "c2", Page::Next}, {"c2", 20, "c1", Page::Repeat}}},
    {.name = "a last item without a cursor: shown, and the end",
     .refreshed = "c1",
     .steps = {{"c1", 20, "", Page::Last}}},
    // A list shown from its cache before any refresh: what it asked from counts as met.
    {.name = "a cursor asked from counts without a refresh",
     .refreshed = "",
     .steps = {{"c5", 20, "c5", Page::Repeat}}},
};

TEST(PagingStateTest, JudgesEachPageByWhatItAddsAndTheCursorsMetBefore) {
    for (const PagingStateCase& c : kPagingStateCases) {
        SCOPED_TRACE(c.name);
        detail::PagingState paging;
        paging.restart(c.refreshed);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const PagingStep& step = c.steps[i];
            EXPECT_EQ(paging.judge(step.sent, step.added, step.next), step.verdict) << "page " << i;
        }
    }
}

TEST(PagingStateTest, ARefreshForgetsTheCursorsMetBefore) {
    detail::PagingState paging;
    paging.restart("c1");
    EXPECT_EQ(paging.judge("c1", 20, "c2"), Page::Next);
    EXPECT_TRUE(paging.hasMet("c2"));

    paging.restart("d1");
    EXPECT_FALSE(paging.hasMet("c1"));
    EXPECT_FALSE(paging.hasMet("c2"));
    EXPECT_TRUE(paging.hasMet("d1"));
    EXPECT_EQ(paging.judge("d1", 20, "c2"), Page::Next);
    EXPECT_EQ(paging.judge("c2", 20, "d1"), Page::Repeat);
}

struct Item {
    std::string id;
};

TEST(PagingStateTest, CountsItemsNotShownAndItemsWithoutAKeyAsNew) {
    auto items = [](std::vector<std::string> ids) {
        std::vector<std::shared_ptr<Item>> made;
        for (auto& id : ids) made.push_back(std::make_shared<Item>(Item{std::move(id)}));
        return made;
    };
    const auto key = [](const Item& item) { return item.id; };
    const auto shown = items({"1", "2", ""});
    EXPECT_EQ(detail::PagingState::countNew(shown, items({"2", "1"}), key), 0u);
    EXPECT_EQ(detail::PagingState::countNew(shown, items({"2", "3", ""}), key), 2u);
    EXPECT_EQ(detail::PagingState::countNew(shown, items({}), key), 0u);
    EXPECT_EQ(detail::PagingState::countNew(items({}), items({"1"}), key), 1u);
}

}  // namespace
