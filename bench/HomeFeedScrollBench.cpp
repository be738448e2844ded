// One frame of the home feed while the user scrolls its row: the home screen (in its
// navigation controller, in a 375 x 667 window at scale 2) shows the 80 cards of the feed
// cache, built from their cached JSON texts as at a start (vertical cards with a circle
// picture, horizontal cards with a band picture, cards without picture; pictures in memory);
// each frame moves the row by 8 points (a brisk swipe at 120 Hz), lays it out (the card list
// layout's edge transforms, cells coming into sight reused and filled) and renders the window
// at 750 x 1334 pixels. Counters median_ms, p95_ms and max_ms (bench/FrameTimes.h).
//  - BM_HomeFeedScrollFrame: the row runs to its end and back, after one pass that showed
//    every card once. Goal: 95th percentile frame under 4 ms, half a 120 Hz frame.
//  - BM_HomeFeedFirstPass: the first pass over cards never shown before: each run makes the
//    home screen anew with 80 new cards (bench/FreshCardTexts.h: Chinese characters from the
//    whole unified block, Latin words and numbers mixed in, 8 to 160 characters, in the
//    three templates' turn as above), shows its first screen untimed, then times every frame
//    of the one pass to the row's end, each card coming into sight for the first time. Goal:
//    95th percentile frame under 8 ms and the slowest under one 60 Hz frame (16.7 ms), at
//    busy:0 and beside busy:3 (busy processes beside the run, bench/BusyCores.h; run the
//    program on four cores, `taskset -c 2-5`, so that busy:3 leaves one core's worth of
//    room). The runs take turns in several repetitions (bench/InterleavedMain.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/FeedManager.h"
#include "app/TextCard.h"
#include "app/TextCategoryManager.h"
#include "bench/BenchPhone.h"
#include "bench/BusyCores.h"
#include "bench/CardRowBench.h"
#include "bench/FrameTimes.h"
#include "bench/FreshCardTexts.h"
#include "bench/InterleavedMain.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "screens/HomeViewController.h"

namespace {

constexpr int kCards = 80;
constexpr double kStep = 8;

int freshSerial = 0;  // ids of fresh cards, new across scenes

const char* const kHomeTexts[] = {
    "行到水穷处，坐看云起时。",
    "人生如逆旅，我亦是行人。",
    "下午在 café 坐到天黑，窗外的雨把整条街写成了一首 poem。",
    "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。",
    "Stay curious. 保持好奇，世界就一直是新的。",
    "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。",
};

// The cache's JSON texts of kCards cards, newest first; their texts from fresh when given,
// else the six above in turn.
std::vector<std::string> cachedFeedTexts(FreshCardTexts* fresh = nullptr) {
    const char* const types[] = {"vkv_0_0_0_0", "vkh_1_1_0_0", "vkv_0_0_1_0"};
    std::vector<std::string> texts;
    for (int i = 0; i < kCards; ++i) {
        const Value card = Value::dictionary({
            {"textcardid", std::to_string(fresh ? 100000 + freshSerial++ : 1000 + i)},
            {"feedid", std::to_string(5000 - i)},
            {"type", types[i % 3]},
            {"content", fresh ? fresh->next(fresh->length(8, 160)) : kHomeTexts[i % 6]},
            {"title", i % 2 ? "春晓" : ""},
            {"from", "孟浩然"},
            {"collectcnt", std::to_string(i)},
            {"commentcnt", std::to_string(i % 7)},
            {"creator", Value::dictionary({{"uid", "1"}, {"username", "林间"}})},
            {"originbook", Value::dictionary({{"bookid", "1"}, {"bookname", "晚风"}})},
        });
        const auto data = NSJSONSerialization::dataWithJSONObject(card);
        texts.emplace_back(reinterpret_cast<const char*>(data->bytes()), data->length());
    }
    return texts;
}

struct HomeScene {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HomeViewController> home;
    std::shared_ptr<UINavigationController> nav;
    CardRowWalk walk{.step = kStep};

    explicit HomeScene(FreshCardTexts* fresh = nullptr) {
        useBenchPhone();
        TextCategoryManager::sharedTextCategoryManager()->categories();
        FeedManager::Cards cards = FeedManager::cardsFromJsonTexts(cachedFeedTexts(fresh));
        giveCardRowPictures(cards);
        FeedManager::sharedManager()->setFeedList(cards);

        const CGRect screen = UIScreen::mainScreen()->bounds();
        window = std::make_shared<UIWindow>(screen);
        home = std::make_shared<HomeViewController>();
        nav = std::make_shared<UINavigationController>(home);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto row = home->mainCollectionView();
        row->layoutIfNeeded();
        walk.start = walk.offset = -row->contentInset().left;
        walk.end = row->contentSize().width - row->bounds().size.width;
        window->renderImage();
    }
    ~HomeScene() { window->setHidden(true); }

    void step() {
        auto row = home->mainCollectionView();
        row->setContentOffset(CGPoint{walk.next(), row->contentOffset().y});
        row->layoutIfNeeded();
        benchmark::DoNotOptimize(window->renderImage());
    }
};

void BM_HomeFeedScrollFrame(benchmark::State& state) {
    HomeScene scene;
    // One pass to the end and back first, so every card was laid out once and the reuse
    // queues hold a screenful of cells.
    while (scene.walk.direction > 0) scene.step();
    while (scene.walk.direction < 0) scene.step();
    FrameTimes frames;
    for (auto _ : state) frames.time([&] { scene.step(); });
    frames.report(state);
    state.counters["cards"] = double(scene.home->feedTextCards().size());
    state.counters["width_px"] = scene.window->renderImage()->CGImage()->width();
}
BENCHMARK(BM_HomeFeedScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_HomeFeedFirstPass(benchmark::State& state) {
    static FreshCardTexts texts;  // one sequence for the process: no text comes twice
    {
        HomeScene warm(&texts);  // the faces and the screen's one-time work, untimed
    }
    BusyCores busy(int(state.range(0)));
    FrameTimes frames;
    for (auto _ : state) {
        HomeScene scene(&texts);
        const size_t before = frames.count();
        const auto start = std::chrono::steady_clock::now();
        while (scene.walk.direction > 0) frames.time([&] { scene.step(); });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["frames"] = double(frames.count() - before);
    }
    frames.report(state);
}
BENCHMARK(BM_HomeFeedFirstPass)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

VESK_BENCHMARK_INTERLEAVED_MAIN()
