// Reloading the messages tab: the messages screen (in its navigation controller, in a 375 x
// 667 window at scale 2) lists 60 notices of mixed kinds (collections, recommendations,
// comments, replies, same-feeling marks, follows) from NoticeManager's list; each iteration
// reloads the table and lays it out, which asks every row's height (the comment kinds
// measured on the screen's one prototype cell) and fills the cells in sight. Goal: under
// 4 ms, half a 120 Hz frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Notice.h"
#include "app/NoticeManager.h"
#include "bench/BenchPhone.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIWindow.h"
#include "screens/MessagePageViewController.h"

namespace {

constexpr int kNotices = 60;

const char* const kMessageTexts[] = {
    "好一个坐看云起。",
    "读到这里忽然很想家，窗外的雨一直下。读到这里忽然很想家。",
    "Stay curious. 保持好奇，世界就一直是新的。",
    "今晚的月亮正好，想起了很多年前的一个夏天，和一条开满了花的河。",
};

// kNotices notices, newest first, cycling through the kinds the screen shows.
NoticeManager::Notices mixedNotices() {
    const int kinds[] = {2, 5, 1, 7, 6, 4, 2, 7};
    NoticeManager::Notices notices;
    for (int i = 0; i < kNotices; ++i) {
        const int kind = kinds[i % 8];
        Value dictionary = Value::dictionary({
            {"notiid", std::to_string(9000 - i)},
            {"notitype", std::to_string(kind)},
            {"noti_datetime", "2015-03-28 08:00:00"},
            {"creator", Value::dictionary({{"uid", std::to_string(2 + i % 3)},
                                           {"username", i % 2 ? "Kestrel" : "南风"}})},
            {"textcard", Value::dictionary({{"textcardid", std::to_string(100 + i)},
                                            {"content", kMessageTexts[(i + 1) % 4]},
                                            {"type", "vkv_0_0_0_0"}})},
        });
        if (kind == 2 || kind == 7) dictionary.set("content", kMessageTexts[i % 4]);
        if (kind == 1)
            dictionary.set("collectbook",
                           Value::dictionary({{"bookid", "3"}, {"bookname", "路上"}}));
        auto notice = std::make_shared<Notice>();
        notice->fillDataWithDictionary(dictionary);
        notices.push_back(std::move(notice));
    }
    return notices;
}

void BM_MessagesReload(benchmark::State& state) {
    useBenchPhone();
    auto manager = NoticeManager::sharedManager();
    manager->setNoticeList(mixedNotices());
    manager->setLocalNoticeCount(kNotices);

    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto screen = std::make_shared<MessagePageViewController>();
    auto nav = std::make_shared<UINavigationController>(screen);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto table = screen->tableView();
    table->layoutIfNeeded();
    window->renderImage();
    for (auto _ : state) {
        table->reloadData();
        table->layoutIfNeeded();
    }
    state.counters["rows"] = double(table->numberOfRowsInSection(0));
    state.counters["height"] = table->contentSize().height;
    window->setHidden(true);
}
BENCHMARK(BM_MessagesReload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
