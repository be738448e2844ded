// Scrolling the feed by one step: the content offset moves 16 points (a brisk swipe at 60
// frames a second), the list lays out (the card list layout gives the attributes of the
// visible cards with their edge transforms, cards coming into sight take reused cells and
// are filled: lines, picture, text laid out and drawn) and the window is rendered. The
// feed holds 40 cards of the three kinds (vertical with a circle picture, horizontal with a
// band picture, vertical without picture) with pictures in memory; the list runs to its end
// and back. Goal: 95th percentile step (counter p95_ms, bench/FrameTimes.h) under 4 ms,
// half a 120 Hz frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/TextCard.h"
#include "bench/BenchPhone.h"
#include "bench/CardRowBench.h"
#include "bench/FrameTimes.h"
#include "cards/ShortTextCardListCell.h"
#include "cards/ShortTextCardListLayout.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr int kCards = 40;
constexpr double kStep = 16;

const char* const kTexts[] = {
    "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。",
    // One text, longer than a line of code.
    ("人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。"
     "骊山语罢清宵半，泪雨零铃终不怨。"),
    "床前明月光，疑是地上霜。举头望明月，低头思故乡。",
    "Stay hungry, stay foolish. 求知若饥，虚心若愚。",
};

class Feed : public UICollectionViewDataSource {
public:
    std::vector<std::shared_ptr<TextCard>> cards;
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger) override {
        return NSInteger(cards.size());
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& view, const NSIndexPath& path) override {
        const auto& card = cards[size_t(path.item())];
        auto cell = std::static_pointer_cast<ShortTextCardListCell>(
            view.dequeueReusableCellWithReuseIdentifier(
                ShortTextCardListCell::reuseIdentifierForTextCard(*card), path));
        cell->fillDataWithTextCard(card);
        ++fills;
        return cell;
    }
    int fills = 0;
};

struct Scene {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UICollectionView> list;
    std::shared_ptr<Feed> feed = std::make_shared<Feed>();
    CardRowWalk walk{.step = kStep};

    Scene() {
        useBenchPhone();
        const char* const types[] = {"vkv_0_0_0_0", "vkh_1_1_0_0", "vkv_0_0_0_0"};
        for (int i = 0; i < kCards; ++i) {
            auto card = std::make_shared<TextCard>();
            card->fillDataWithDictionary(Value::dictionary({
                {"textcardid", std::to_string(i)},
                {"type", types[i % 3]},
                {"content", kTexts[i % 4]},
                {"title", i % 2 ? "春晓" : ""},
                {"from", "孟浩然"},
                {"collectcnt", std::to_string(i)},
                {"creator", Value::dictionary({{"username", "林间"}})},
                {"originbook", Value::dictionary({{"bookname", "晚风"}})},
            }));
            feed->cards.push_back(card);
        }
        giveCardRowPictures(feed->cards);
        const CGRect screen = UIScreen::mainScreen()->bounds();
        const double width = screen.size.width * 0.71875, height = width / 0.5625;
        auto layout = std::make_shared<ShortTextCardListLayout>();
        layout->setItemSize(CGSize{width, height});
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        window = std::make_shared<UIWindow>(screen);
        window->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
        list = std::make_shared<UICollectionView>(
            CGRect::make(0, (screen.size.height - height) / 2, screen.size.width, height), layout);
        ShortTextCardListCell::registerCells(*list);
        list->setDataSource(feed);
        window->addSubview(list);
        window->makeKeyAndVisible();
        list->layoutIfNeeded();
        walk.end = kCards * width - screen.size.width;
        window->renderImage();
    }
    ~Scene() { window->setHidden(true); }

    void step() {
        list->setContentOffset(CGPoint{walk.next(), 0});
        list->layoutIfNeeded();
        benchmark::DoNotOptimize(window->renderImage());
    }
};

void BM_FeedScrollStep(benchmark::State& state) {
    Scene scene;
    // One pass to the end and back first, so every card has been laid out once (the title
    // shift is kept in the card) and the reuse queues hold a screenful of cells.
    while (scene.walk.direction > 0) scene.step();
    while (scene.walk.offset > 0 && scene.walk.direction < 0) scene.step();
    const int fills = scene.feed->fills;
    FrameTimes frames;
    for (auto _ : state) frames.time([&] { scene.step(); });
    frames.report(state);
    state.counters["fills_per_step"] =
        benchmark::Counter(double(scene.feed->fills - fills) / double(state.iterations()));
}
BENCHMARK(BM_FeedScrollStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
