// The launch path of the home feed: the 80 cached rows of the feed table in Documents/
// "local.db" read back and built into text cards, before the server has answered.
// Goal: under 5 ms.
//
// BM_ReadFeedListFromLocal is the whole call the launch screen makes (the read on the database
// queue, the cards built there, the list handed to the main thread); BM_ReadRowsAndBuildCards is
// the same work without the hops between threads.
#include <benchmark/benchmark.h>

#include <string>

#include "app/FeedManager.h"
#include "app/TextCard.h"
#include "app/detail/LocalCacheTable.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"

namespace {

constexpr int kCards = 80;

// A card as the server sends it in a feed page: about 2 KB of JSON with its creator and book.
Value cardDictionary(int i) {
    std::string content;
    for (int k = 0; k < 30; ++k) content += "山中何事？松花酿酒，春水煎茶。";
    Value creator = Value::dictionary({
        {"uid", std::to_string(1000 + i)},
        {"username", "读书人" + std::to_string(i)},
        {"gender", "1"},
        {"smallavatar", "http://127.0.0.1:8080/vesk/pic/avatar_" + std::to_string(i) + "_s.jpg"},
        {"largeavatar", "http://127.0.0.1:8080/vesk/pic/avatar_" + std::to_string(i) + ".jpg"},
        {"followcnt", "12"},
        {"fanscnt", "345"},
        {"iseditor", "0"},
    });
    Value book = Value::dictionary({
        {"bookid", std::to_string(500 + i)},
        {"bookname", "摘抄本"},
        {"cardcnt", "42"},
        {"followcnt", "7"},
        {"createtime", "2014-12-08 08:53:20.0"},
        {"creator", creator},
    });
    return Value::dictionary({
        {"textcardid", std::to_string(90000 + i)},
        {"feedid", std::to_string(70000 + i)},
        {"content", content},
        {"title", "题目" + std::to_string(i)},
        {"fromstring", "《浮生六记》"},
        {"category", "1"},
        {"systag", "文学"},
        {"picpath",
         i % 2 ? "" : "http://127.0.0.1:8080/vesk/pic/card_" + std::to_string(i) + ".jpg"},
        {"textcardlayouttype", "vkv_0_1_2_1"},
        {"createdate", "2014-12-08 08:53:20.0"},
        {"commentcnt", "3"},
        {"collectcnt", "9"},
        {"hasliked", i % 3 == 0 ? "1" : "0"},
        {"creator", creator},
        {"originbook", book},
    });
}

// A device folder of its own with the feed table holding 80 cards, stored by the feed store.
class CachedFeed {
public:
    CachedFeed() {
        previous_ = DeviceFolder::setPath(folder_.path());
        FeedManager::Cards cards;
        for (int i = kCards - 1; i >= 0; --i) {
            auto card = std::make_shared<TextCard>();
            card->fillDataWithDictionary(cardDictionary(i), true);
            cards.push_back(std::move(card));
        }
        FeedManager::sharedManager()->refreshLocalFeedList_fully(cards);
        detail::LocalCacheTable::queue()->sync([] {});  // written
    }
    ~CachedFeed() {
        detail::LocalCacheTable::queue()->sync([] {});
        DeviceFolder::setPath(previous_);
    }

private:
    ScratchFolder folder_{"feed"};
    std::string previous_;
};

void BM_ReadFeedListFromLocal(benchmark::State& state) {
    CachedFeed cached;
    auto feed = FeedManager::sharedManager();
    size_t read = 0;
    for (auto _ : state) {
        bool done = false;
        feed->readFeedListFromLocal([&](const FeedManager::Cards& cards) {
            read = cards.size();
            done = true;
        });
        NSRunLoop::mainRunLoop()->runUntil([&] { return done; });
    }
    if (read != size_t(kCards)) state.SkipWithError("the cached feed did not read back whole");
    state.counters["cards"] = double(read);
}
// Timed by the wall clock: the work runs on the database queue's thread, not this one.
BENCHMARK(BM_ReadFeedListFromLocal)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadRowsAndBuildCards(benchmark::State& state) {
    CachedFeed cached;
    detail::LocalCacheTable table({
        .create = FeedManager::kCreateTableSQL,
        .insert = FeedManager::kInsertSQL,
        .trim = FeedManager::kTrimSQL,
        .empty = FeedManager::kEmptySQL,
        .read = FeedManager::kReadSQL,
    });
    size_t built = 0;
    for (auto _ : state) {
        detail::LocalCacheTable::queue()->sync([&] {
            FeedManager::Cards cards = FeedManager::cardsFromJsonTexts(table.readJson());
            built = cards.size();
            benchmark::DoNotOptimize(cards);
        });
    }
    if (built != size_t(kCards)) state.SkipWithError("the cached feed did not read back whole");
    state.counters["cards"] = double(built);
}
BENCHMARK(BM_ReadRowsAndBuildCards)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
