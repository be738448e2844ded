// The card detail page showing a long card: a 5,000-character vertical card filled into the
// detail card view on a 320-point screen and laid out, every overflow block measured
// (the "blocks" counter). Goal: within one 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "bench/ScratchFolder.h"
#include "cards/VESKTextCardView_Detail.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/detail/SourceTree.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

namespace {

void useNarrowPhone() {
    static const bool ready = [] {
        static ScratchFolder folder;  // removed at exit
        DeviceFolder::setPath(folder.path());
        NSBundle::setMainBundlePath(SourceTree::path("resources"));
        DeviceFacts::update([](DeviceFacts& facts) {
            facts.screenWidth = 320;
            facts.screenHeight = 568;
        });
        DeviceFolder::resetSharedInstances();
        return true;
    }();
    (void)ready;
}

std::shared_ptr<TextCard> longVerticalCard(NSUInteger length) {
    const std::string poem =
        "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。骊山语罢清宵半，"
        "泪雨零铃终不怨。Life is what happens when you are busy. 何如薄幸锦衣郎，比翼连枝当日愿。";
    std::string body;
    while (NSString::length(body) < length) body += poem;
    auto card = std::make_shared<TextCard>();
    card->content = NSString::substringToIndex(body, length);
    card->title = "木兰词";
    card->fromString = "纳兰性德";
    card->textCardLayoutType = TextCardLayoutType::vkvTextCardLayoutType();
    return card;
}

void BM_DetailCardFillAndLayout(benchmark::State& state) {
    useNarrowPhone();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto view = std::make_shared<VESKTextCardView_Detail>(CGRect::make(0, 0, 320, 568));
    window->addSubview(view);
    auto card = longVerticalCard(5000);
    view->fillDataWithTextCard(card);  // the card's text is built once, as a reused page has it
    if (UIScreen::mainScreen()->bounds().size.width != 320)
        state.SkipWithError("not a 320-point screen");
    for (auto _ : state) {
        view->fillDataWithTextCard(card);
        benchmark::DoNotOptimize(view->getWrapContentHeight());
    }
    state.counters["blocks"] = double(view->addedContentLabel().size() + 1);
}
BENCHMARK(BM_DetailCardFillAndLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
