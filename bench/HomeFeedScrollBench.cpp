// One frame of the home feed while the user scrolls its row: the home screen (in its
// navigation controller, in a 375 x 667 window at scale 2) shows the 80 cards of the feed
// cache, built from their cached JSON texts as at a start (vertical cards with a circle
// picture, horizontal cards with a band picture, cards without picture; pictures in memory);
// each frame moves the row by 8 points (a brisk swipe at 120 Hz), lays it out (the card list
// layout's edge transforms, cells coming into sight reused and filled) and renders the window
// at 750 x 1334 pixels. The row runs to its end and back. Goal: 95th percentile frame
// (counter p95_ms, bench/FrameTimes.h) under 4 ms, half a 120 Hz frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/FeedManager.h"
#include "app/TextCard.h"
#include "app/TextCategoryManager.h"
#include "bench/BenchPhone.h"
#include "bench/CardRowBench.h"
#include "bench/FrameTimes.h"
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

const char* const kHomeTexts[] = {
    "行到水穷处，坐看云起时。",
    "人生如逆旅，我亦是行人。",
    "下午在 café 坐到天黑，窗外的雨把整条街写成了一首 poem。",
    "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。",
    "Stay curious. 保持好奇，世界就一直是新的。",
    "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。",
};

// The cache's JSON texts of kCards cards, newest first.
std::vector<std::string> cachedFeedTexts() {
    const char* const types[] = {"vkv_0_0_0_0", "vkh_1_1_0_0", "vkv_0_0_1_0"};
    std::vector<std::string> texts;
    for (int i = 0; i < kCards; ++i) {
        const Value card = Value::dictionary({
            {"textcardid", std::to_string(1000 + i)},
            {"feedid", std::to_string(5000 - i)},
            {"type", types[i % 3]},
            {"content", kHomeTexts[i % 6]},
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

    HomeScene() {
        useBenchPhone();
        TextCategoryManager::sharedTextCategoryManager()->categories();
        FeedManager::Cards cards = FeedManager::cardsFromJsonTexts(cachedFeedTexts());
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

}  // namespace

BENCHMARK_MAIN();
