// One display frame of a shining label of 40 characters: every due character's colour
// alpha rewritten, the text handed to the label, and the label drawn into a bitmap at
// scale 2 as a frame shows it. The shine restarts (outside the timing) when it ends, so
// frames are always mid-flight.
// Goal: under 2 ms a frame, a quarter of a 120 Hz frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/FrameTimes.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "ui/ShiningLabel.h"

namespace {

constexpr const char* kFortyCharacters =
    "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，";

void BM_ShiningLabelFrameOfFortyCharacters(benchmark::State& state) {
    static const bool ready = [] {
        static ScratchFolder folder;  // removed at exit
        DeviceFolder::setPath(folder.path());
        return true;
    }();
    (void)ready;
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    auto label = std::make_shared<ShiningLabel>(CGRect::make(20, 240, 335, 120));
    label->setFont(UIFont::fontWithName("FZQKBYSJW--GB1-0", 22));
    label->setTextColor(UIColor::colorWithWhite(0.2, 1));
    label->setNumberOfLines(0);
    window->addSubview(label);
    const CGSize size = label->bounds().size;

    FrameTimes frames;
    for (auto _ : state) {
        if (!label->isShining()) {
            state.PauseTiming();
            label->setText(kFortyCharacters);
            label->shine();
            state.ResumeTiming();
        }
        frames.time([&] {
            label->updateAttributedString();
            UIGraphics::beginImageContextWithOptions(size, false, 2);
            if (auto context = UIGraphics::getCurrentContext())
                label->layer()->renderInContext(*context);
            UIGraphics::endImageContext();
        });
    }
    frames.report(state);
    window->setHidden(true);
}
BENCHMARK(BM_ShiningLabelFrameOfFortyCharacters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
