// The composer's template strip while the user scrolls it. Goal: within one 120 Hz frame
// (8.3 ms).
//  - BM_TemplateStripScrollFrame: one frame of the strip on the 375 x 667 screen: the strip
//    moves by a step (the nearest preview undimmed, the other dimmed), both previews are
//    refilled with the card's display texts built afresh for their template (as a font or
//    alignment switch does), the vertical text is laid out, and the window is rendered at
//    750 x 1334 pixels. The card has a title, a source line, a 120-character text and a
//    picture of its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/TextCard.h"
#include "app/TextCategoryManager.h"
#include "bench/FrameTimes.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/SourceTree.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "screens/ChooseTemplateViewController.h"

namespace {

void useTemplatePhone() {
    static ScratchFolder folder;  // removed at exit
    static const bool ready = [] {
        DeviceFolder::setPath(folder.path());
        NSBundle::setMainBundlePath(SourceTree::path("resources"));
        return true;
    }();
    (void)ready;
}

// A 480 x 480 picture: a sky over a hill.
std::shared_ptr<UIImage> stripPicture() {
    UIGraphics::beginImageContextWithOptions(CGSize::make(240, 240), true, 2);
    auto context = UIGraphics::getCurrentContext();
    context->setRGBFillColor(0.36, 0.55, 0.72, 1);
    context->fillRect(CGRect::make(0, 0, 240, 150));
    context->setRGBFillColor(0.43, 0.62, 0.35, 1);
    context->fillRect(CGRect::make(0, 150, 240, 90));
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return image;
}

void BM_TemplateStripScrollFrame(benchmark::State& state) {
    useTemplatePhone();
    TextCategoryManager::sharedTextCategoryManager()->categories();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    auto card = std::make_shared<TextCard>();
    card->title = "山中与裴秀才迪书";
    card->fromString = "王维";
    card->content =
        "夜登华子冈，辋水沦涟，与月上下。寒山远火，明灭林外。深巷寒犬，吠声如豹。村墟夜舂，"
        "复与疏钟相间。此时独坐，僮仆静默，多思曩昔，携手赋诗，步仄径，临清流也。当待春中，"
        "草木蔓发，春山可望，轻鲦出水，白鸥矫翼，露湿青皋，麦陇朝雊，斯之不远，倘能从我游乎？";
    card->tmpImage = stripPicture();
    auto screen = std::make_shared<ChooseTemplateViewController>();
    screen->setTextCard(card);
    auto navigation = std::make_shared<UINavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    auto strip = screen->mainCollectionView.lock();
    if (!strip) {
        state.SkipWithError("no strip");
        return;
    }
    const CGFloat start = strip->contentOffset().x;
    window->renderImage();
    int frame = 0;
    FrameTimes frames;
    for (auto _ : state) {
        // Back and forth over the first page, 8 points a frame.
        const int step = frame++ % 40;
        frames.time([&] {
            strip->setContentOffset(CGPoint::make(start + 8.0 * (step < 20 ? step : 40 - step), 0));
            strip->reloadData();
            window->layoutIfNeeded();
            auto image = window->renderImage();
            benchmark::DoNotOptimize(image);
        });
    }
    frames.report(state);
    auto image = window->renderImage();
    if (!image || image->CGImage()->width() != 750 || image->CGImage()->height() != 1334)
        state.SkipWithError("not rendered at 750 x 1334");
}
BENCHMARK(BM_TemplateStripScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
