// Rendering a window as the feed shows it: 30 card views with rounded, clipped pictures,
// drawn text and soft shadows, on a 375 x 667 point window at scale 2 (750 x 1334 pixels).
// Goal: under 4 ms a frame once the cards have been drawn (drawn content and shadow blurs
// are kept between frames). Also timed: a frame while one card moves (its position changes
// every frame; nothing is drawn again), and the first frame of new cards (text drawn and
// shadows blurred).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/FrameTimes.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/SourceTree.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/CATransaction.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

namespace {

// A view that draws a caption, as labels do.
class Caption : public UIView {
public:
    Caption(const CGRect& frame, std::string text) : UIView(frame), text_(std::move(text)) {}
    void drawRect(const CGRect& rect) override {
        TextAttributes attributes;
        attributes.set(NSFontAttributeName, UIFont::systemFontOfSize(13));
        attributes.set(NSForegroundColorAttributeName, UIColor::darkGrayColor());
        drawInRect(text_, rect, attributes);
    }

private:
    std::string text_;
};

std::shared_ptr<CGImage> picture(size_t w, size_t h) {
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(y * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = 160;
            p[3] = 255;
        }
    }
    return CGImage::createWithPixels(w, h, pixels, kCGImageAlphaNone);
}

struct Scene {
    std::shared_ptr<UIWindow> window;
    std::vector<std::shared_ptr<UIView>> cards;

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
        window->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
        auto image = picture(240, 240);
        // Three columns of ten cards, overlapping a little so that shadows fall on cards.
        for (int i = 0; i < 30; ++i) {
            const double x = 8 + (i % 3) * 122, y = 8 + (i / 3) * 66;
            auto card = std::make_shared<UIView>(CGRect::make(x, y, 116, 72));
            card->setBackgroundColor(UIColor::whiteColor());
            card->layer()->setCornerRadius(6);
            card->layer()->setShadowColor(UIColor::blackColor()->CGColor());
            card->layer()->setShadowOpacity(0.4);
            card->layer()->setShadowOffset({0, 0});
            card->layer()->setShadowRadius(3);
            if (i % 2 == 0) card->layer()->setShadowPath(CGPath::createWithRect(card->bounds()));
            auto photo = std::make_shared<UIView>(CGRect::make(6, 6, 40, 40));
            photo->layer()->setContents(image);
            photo->layer()->setContentsScale(2);
            photo->setContentMode(UIViewContentModeScaleAspectFill);
            photo->layer()->setCornerRadius(20);
            photo->setClipsToBounds(true);
            card->addSubview(photo);
            card->addSubview(std::make_shared<Caption>(
                CGRect::make(52, 6, 58, 60), "Card " + std::to_string(i) + " 记录字句，发现生活"));
            window->addSubview(card);
            cards.push_back(card);
        }
        window->makeKeyAndVisible();
    }
    ~Scene() { window->setHidden(true); }
};

void BM_RenderWindowFrame(benchmark::State& state) {
    Scene scene;
    UIGraphics::beginImageContextWithOptions(scene.window->bounds().size, true, 2);
    auto context = UIGraphics::getCurrentContext();
    scene.window->renderInContext(*context);  // draws text and blurs shadows once
    FrameTimes frames;
    for (auto _ : state) frames.time([&] { scene.window->renderInContext(*context); });
    frames.report(state);
    UIGraphics::endImageContext();
}
BENCHMARK(BM_RenderWindowFrame)->Unit(benchmark::kMillisecond);

void BM_RenderWindowFrameWithAMovingCard(benchmark::State& state) {
    Scene scene;
    UIGraphics::beginImageContextWithOptions(scene.window->bounds().size, true, 2);
    auto context = UIGraphics::getCurrentContext();
    scene.window->renderInContext(*context);
    int step = 0;
    FrameTimes frames;
    for (auto _ : state) {
        frames.time([&] {
            CATransaction::begin();
            CATransaction::setDisableActions(true);
            scene.cards[14]->setCenter({190, 300.0 + (step++ % 40)});
            CATransaction::commit();
            scene.window->renderInContext(*context);
        });
    }
    frames.report(state);
    UIGraphics::endImageContext();
}
BENCHMARK(BM_RenderWindowFrameWithAMovingCard)->Unit(benchmark::kMillisecond);

void BM_RenderNewCards(benchmark::State& state) {
    UIGraphics::beginImageContextWithOptions(UIScreen::mainScreen()->bounds().size, true, 2);
    auto context = UIGraphics::getCurrentContext();
    FrameTimes frames;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        state.ResumeTiming();
        frames.time([&] { scene.window->renderInContext(*context); });
    }
    frames.report(state);
    UIGraphics::endImageContext();
}
BENCHMARK(BM_RenderNewCards)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
