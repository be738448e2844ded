// Reloading a card's comments: the comments screen (in its navigation controller, in a 375 x
// 667 window at scale 2) holds 500 comments of one to five lines, a third of them replies,
// received from a loopback server as one refresh; each iteration reloads the table and lays it
// out, which asks every row's height (measured with the screen's prototype comment cell once,
// then kept by comment id) and fills the cells in sight. Goal: under 8.3 ms, one 120 Hz frame.
// CommentRowHeightBench times the prototype cell's measuring alone, for 100 comments.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/AppSettings.h"
#include "app/SystemConfigManager.h"
#include "app/TextCard.h"
#include "bench/BenchPhone.h"
#include "bench/LoopbackServer.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIWindow.h"
#include "screens/CommentViewController.h"

namespace {

constexpr int kComments = 500;

// The server's reply to "getcommentbycard": kComments comments, newest first.
std::string fiveHundredComments() {
    const std::string line = "读到这里忽然很想家，窗外的雨一直下。";
    Value list = Value::emptyArray();
    for (int i = 0; i < kComments; ++i) {
        std::string content;
        for (int k = 0; k <= i % 5; ++k) content += line;
        if (i % 4 == 2) content += " Stay curious.";
        Value comment = Value::dictionary({
            {"commentid", std::to_string(90000 - i)},
            {"creator", Value::dictionary({{"uid", std::to_string(2 + i % 7)},
                                           {"username", "林间" + std::to_string(i % 7)}})},
            {"content", content},
            {"datetime", "2015-03-28 08:00:00"},
            {"type", "0"},
        });
        if (i % 3 == 1)
            comment.set("receiver", Value::dictionary({{"uid", "1"}, {"username", "山月"}}));
        list.push_back(std::move(comment));
    }
    const auto data =
        NSJSONSerialization::dataWithJSONObject(Value::dictionary({{"commentlist", list}}));
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

// The screen with its comments, made once for the process: the server client keeps the first
// server address it is given, and google-benchmark calls the function more than once.
struct CommentsScene {
    LoopbackServer server;
    std::string reply = fiveHundredComments();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<CommentViewController> screen;

    CommentsScene() {
        useBenchPhone();
        // The one-time hint would stand over the list.
        SystemConfigManager::sharedManager()->setConfig(
            SystemConfigManager::kHasShowHintClickComment, Value(1));
        server.routes().Post("/vesk/getcommentbycard", [this](const auto&, httplib::Response& res) {
            res.set_content(reply, "application/json");
        });
        server.start();
        AppSettings::setString(AppSettings::kServerBaseURL, server.url("/vesk/"));

        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        screen = std::make_shared<CommentViewController>();
        screen->textCard = std::make_shared<TextCard>();
        screen->textCard->textCardId = "1";
        screen->textCard->commentCount = kComments;
        window->setRootViewController(std::make_shared<UINavigationController>(screen));
        window->makeKeyAndVisible();
        screen->onRefresh();
        NSRunLoop::mainRunLoop()->runUntil(
            [&] { return screen->commentList().size() == size_t(kComments); }, 30);
        if (screen->commentList().size() != size_t(kComments))
            throw std::runtime_error("the comments did not arrive");
        screen->mainTableView.lock()->layoutIfNeeded();
        window->renderImage();
    }
};

void BM_CommentHeightsReload(benchmark::State& state) {
    static CommentsScene* scene = new CommentsScene();  // lives for the process
    auto table = scene->screen->mainTableView.lock();
    for (auto _ : state) {
        table->reloadData();
        table->layoutIfNeeded();
    }
    state.counters["rows"] = double(table->numberOfRowsInSection(0));
    state.counters["height"] = table->contentSize().height;
}
BENCHMARK(BM_CommentHeightsReload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
