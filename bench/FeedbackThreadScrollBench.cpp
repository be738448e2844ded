// Scrolling the feedback screen's thread by one step: 1,000 items (texts of one to three
// lines, developer replies, failed items, pictures and voice messages); each step moves the
// table 16 points, lays it out (rows coming into sight take reused cells, are filled and
// their heights measured) and renders the window. The thread runs to its end and back.
// Goal: under 8 ms a step, half a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/FrameTimes.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/SourceTree.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDDataManager.h"
#include "sdk/feedback/FDFeedback.h"
#include "sdk/feedback/FDFeedbackViewController.h"

namespace {

constexpr double kFeedbackStep = 16;

Value::Array thousandFeedbackItems() {
    const std::string line = "The card editor loses my text when I switch apps and come back. ";
    const int64_t now = int64_t(NSDate::date().timeIntervalSince1970 * 1000);
    Value::Array items;
    for (int i = 0; i < 1000; ++i) {
        Value item = Value::dictionary({{"type", i % 3 == 1 ? "dev_reply" : "user_reply"},
                                        {"reply_id", "R" + std::to_string(i)},
                                        {"created_at", now - int64_t(1000 - i) * 60000}});
        if (i % 10 == 4) {
            item.set("pic_id", "BENCHPIC");
        } else if (i % 10 == 7) {
            item.set("audio", "/bench.wav");
            item.set("audio_length", 12);
        } else {
            std::string text;
            for (int k = 0; k <= i % 3; ++k) text += line;
            item.set("content", text);
            if (i % 25 == 0) item.set("is_failed", true);
        }
        items.push_back(std::move(item));
    }
    return items;
}

void BM_FeedbackThreadScrollStep(benchmark::State& state) {
    static ScratchFolder folder;  // removed at exit
    DeviceFolder::setPath(folder.path());
    NSBundle::setMainBundlePath(SourceTree::path("resources"));
    std::vector<uint8_t> pixels(200 * 150 * 4, 0x7F);
    FDDataManager::sharedInstance()->saveImage(UIImage::imageWithCGImage(CGImage::createWithPixels(
                                                   200, 150, pixels, kCGImageAlphaNoneSkipFirst)),
                                               "BENCHPIC", false);
    FDDataManager::sharedInstance()->waitForSaves();
    auto feedback = FDFeedback::sharedInstance();
    feedback->setTopicAndReplies(thousandFeedbackItems());

    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto screen = std::make_shared<FDFeedbackViewController>();
    screen->setModalStyle(true);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    auto& table = *screen->mTableView();
    table.reloadData();
    table.layoutIfNeeded();
    double offset = 0, direction = 1;
    FrameTimes frames;
    for (auto _ : state) {
        frames.time([&] {
            const double end = table.contentSize().height - table.bounds().size.height;
            offset += direction * kFeedbackStep;
            if (offset >= end || offset <= 0) direction = -direction;
            table.setContentOffset(CGPoint{0, offset});
            table.layoutIfNeeded();
            auto image = window->renderImage();
            benchmark::DoNotOptimize(image);
        });
    }
    frames.report(state);
    state.counters["rows"] = double(feedback->topicAndReplies().size());
}
BENCHMARK(BM_FeedbackThreadScrollStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
