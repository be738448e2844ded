// Scrolling a table of 10,000 rows by 100,000 points in 1,000 steps of 100 points, each
// step a move of the content offset and the layout pass that follows (rows leaving give
// their cells back, rows coming take cells from the queue and are filled: a label's text).
// Goal: under 0.1 ms a step once the first screen's cells exist (no cell is made while
// scrolling). Timed twice: with every row already measured, and on a first pass, where
// each row's height is asked of the delegate as it comes into sight.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/FrameTimes.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/SourceTree.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr NSInteger kRows = 10000;
constexpr int kSteps = 1000;
constexpr CGFloat kStep = 100;

class RowCell : public UITableViewCell {
public:
    RowCell(UITableViewCellStyle style, std::string identifier)
        : UITableViewCell(style, std::move(identifier)) {
        ++made;
    }
    static inline int made = 0;
};

class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return kRows; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const NSIndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Row", path);
        cell->textLabel()->setText("Row " + std::to_string(path.row()));
        return cell;
    }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath& path) override {
        return 44 + (path.row() % 3) * 10;  // 44, 54, 64: about 54 on average
    }
};

struct Scene {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();

    Scene() {
        static const bool ready = [] {
            static ScratchFolder folder;  // removed at exit
            DeviceFolder::setPath(folder.path());
            NSBundle::setMainBundlePath(SourceTree::path("resources"));
            return true;
        }();
        (void)ready;
        const CGRect screen = UIScreen::mainScreen()->bounds();
        window = std::make_shared<UIWindow>(screen);
        table = std::make_shared<UITableView>(screen);
        table->registerClass<RowCell>("Row");
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
        table->layoutIfNeeded();
    }
    ~Scene() { window->setHidden(true); }

    // One pass of kSteps steps from the top, each step timed in frames when given.
    void scroll(FrameTimes* frames = nullptr) {
        for (int i = 1; i <= kSteps; ++i) {
            auto step = [&] {
                table->setContentOffset({0, i * kStep});
                table->layoutIfNeeded();
            };
            if (frames)
                frames->time(step);
            else
                step();
        }
    }
    void backToTop() {
        table->setContentOffset({0, 0});
        table->layoutIfNeeded();
    }
};

void report(benchmark::State& state, int madeBefore) {
    state.counters["step"] = benchmark::Counter(
        static_cast<double>(kSteps),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cells_made"] = RowCell::made - madeBefore;
}

void BM_ScrollMeasuredTable(benchmark::State& state) {
    Scene scene;
    scene.scroll();  // measures every row it passes
    scene.backToTop();
    const int made = RowCell::made;
    FrameTimes frames;
    for (auto _ : state) {
        scene.scroll(&frames);
        state.PauseTiming();
        scene.backToTop();
        state.ResumeTiming();
    }
    report(state, made);
    frames.report(state);
}
BENCHMARK(BM_ScrollMeasuredTable)->Unit(benchmark::kMillisecond);

void BM_ScrollTableFirstPass(benchmark::State& state) {
    int made = 0;
    FrameTimes frames;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();  // the first screen's cells are made here
        made -= RowCell::made;
        state.ResumeTiming();
        scene->scroll(&frames);
        state.PauseTiming();
        made += RowCell::made;
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["step"] = benchmark::Counter(
        static_cast<double>(kSteps),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cells_made"] = made;
    frames.report(state);
}
BENCHMARK(BM_ScrollTableFirstPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
