// One step of a pull on a list with a line-art refresh control of 40 segments: the scroll
// event (the list's offset moves, the control follows and sets the transform and alpha of
// its 40 bars) and the control drawn into a bitmap at scale 2, as a frame shows it. The
// pull sweeps back and forth between rest and the drop height, so the bars are mid-flight.
// Goal: under 1 ms a step, an eighth of a 120 Hz frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/FrameTimes.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVVerticalCharRefreshControl.h"

namespace {

constexpr int kSegments = 40;
constexpr double kDropHeight = 65;

// A bundle holding "pullbench.plist": 40 strokes in a 200 x 40 area, slanted.
void makePullBundle() {
    static ScratchFolder folder;  // the device folder and the bundle, removed at exit
    DeviceFolder::setPath(folder.path());
    const std::filesystem::path bundle = std::filesystem::path(folder.path()) / "Bundle";
    std::filesystem::create_directories(bundle);
    std::ofstream out(bundle / "pullbench.plist");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const char* key : {"startPoints", "endPoints"}) {
        out << "<key>" << key << "</key>\n<array>\n";
        for (int i = 0; i < kSegments; ++i) {
            const bool start = key[0] == 's';
            out << "<string>{" << 5 * i + (start ? 2 : 6) << ", " << (start ? 2 : 38)
                << "}</string>\n";
        }
        out << "</array>\n";
    }
    out << "</dict>\n</plist>\n";
    out.close();
    NSBundle::setMainBundlePath(bundle.string());
}

void BM_PullStepOfFortySegments(benchmark::State& state) {
    static const bool ready = [] {
        makePullBundle();
        return true;
    }();
    (void)ready;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto window = std::make_shared<UIWindow>(screen);
    auto list = std::make_shared<UIScrollView>(screen);
    list->setContentSize({screen.size.width, 3000});
    window->addSubview(list);
    window->makeKeyAndVisible();
    auto control = QVVerticalCharRefreshControl::attachToScrollView(
        list, nullptr, "pullbench", UIColor::colorWithWhite(74 / 255.0, 1), 2.0, kDropHeight, 1.0,
        150, false, 0.7);
    if (control->barItems().size() != kSegments) std::abort();
    const CGSize size = control->bounds().size;

    int step = 0;
    FrameTimes frames;
    for (auto _ : state) {
        // 1 ... 64 points down and back again.
        const int phase = step++ % 128;
        const double pulled = phase < 64 ? phase + 1 : 128 - phase;
        frames.time([&] {
            list->setContentOffset({0, -pulled});
            control->scrollViewDidScroll();
            UIGraphics::beginImageContextWithOptions(size, false, 2);
            if (auto context = UIGraphics::getCurrentContext())
                control->layer()->renderInContext(*context);
            UIGraphics::endImageContext();
        });
    }
    frames.report(state);
    window->setHidden(true);
}
BENCHMARK(BM_PullStepOfFortySegments)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
