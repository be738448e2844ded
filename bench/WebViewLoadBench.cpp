// The web view on its browser engine: time from loadRequest to webViewDidFinishLoad for a
// small page from a loopback server, the first load of the process (the engine and its web
// processes start) and later ones, against a load of "about:blank" in the same run; the
// time to redraw the view after a scroll (the scrolled page's pixels drawn into the web
// view's layer); and, for a picture of the whole path, the time from a scroll to the layer
// holding the new pixels (the engine's web process paints in its own time meanwhile).
// Goals: a later load of the small page within 3x of "about:blank", and a redraw after a
// scroll under 8 ms (half a 60 Hz frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bench/LoopbackServer.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/SourceTree.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWebView.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr const char* kSmallPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>Small</title></head><body>"
    "<h1>A small page</h1><p>Some text of a card, 一段短文, and a link: "
    "<a href='/next'>next</a>.</p></body></html>";

class PageServer {
public:
    PageServer() {
        server_.routes().Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kSmallPage, "text/html; charset=utf-8");
        });
        server_.routes().Get("/long", [](const httplib::Request&, httplib::Response& res) {
            std::string body = "<!doctype html><html><body style='font:16px sans-serif'>";
            for (int i = 0; i < 400; ++i)
                body += "<p style='background:hsl(" + std::to_string(i * 7 % 360) +
                        ",60%,85%)'>Paragraph " + std::to_string(i) + " 段落</p>";
            res.set_content(body + "</body></html>", "text/html; charset=utf-8");
        });
        server_.start();
    }
    NSURLRequest request(const std::string& path) const {
        return NSURLRequest(NSURL::URLWithString(server_.url(path)));
    }

private:
    LoopbackServer server_;
};

class EndWatcher : public UIWebViewDelegate {
public:
    void webViewDidFinishLoad(UIWebView&) override { ended = true; }
    void webViewDidFailLoadWithError(UIWebView&, const NSError&) override { ended = failed = true; }
    bool ended = false;
    bool failed = false;
};

struct Fixture {
    ScratchFolder folder;  // the device folder, removed at exit
    PageServer server;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIWebView> web;
    std::shared_ptr<EndWatcher> watcher = std::make_shared<EndWatcher>();

    Fixture() {
        DeviceFolder::setPath(folder.path());
        NSBundle::setMainBundlePath(SourceTree::path("resources"));
        const CGRect screen = UIScreen::mainScreen()->bounds();
        window = std::make_shared<UIWindow>(screen);
        window->makeKeyAndVisible();
        web = std::make_shared<UIWebView>(screen);
        web->setDelegate(watcher);
        window->addSubview(web);
    }

    // Loads the request and runs until its end; false when it failed or took too long.
    bool load(const NSURLRequest& request) {
        watcher->ended = watcher->failed = false;
        web->loadRequest(request);
        NSRunLoop::mainRunLoop()->runUntil([&] { return watcher->ended; }, 60);
        return watcher->ended && !watcher->failed;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_FirstLoadOfASmallPage(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!f.load(f.server.request("/small"))) state.SkipWithError("the page did not load");
    }
}

void BM_LaterLoadOfASmallPage(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!f.load(f.server.request("/small"))) state.SkipWithError("the page did not load");
    }
}

void BM_LoadOfAboutBlank(benchmark::State& state) {
    Fixture& f = fixture();
    const NSURLRequest blank(NSURL::URLWithString("about:blank"));
    for (auto _ : state) {
        if (!f.load(blank)) state.SkipWithError("about:blank did not load");
    }
}

// Loads the long page once, and lets its first paint end.
bool loadLongPage(Fixture& f) {
    static bool loaded = false;
    if (!loaded && f.load(f.server.request("/long"))) {
        loaded = true;
        NSRunLoop::mainRunLoop()->runUntil([] { return false; }, 0.5);
    }
    return loaded;
}

// Scrolls the page by step points and runs until the engine's new pixels are in the view's
// layer; false when they did not come.
bool scrollAndWaitForPixels(Fixture& f, int step) {
    const uint64_t before = f.web->pageDrawCount();
    f.web->stringByEvaluatingJavaScriptFromString("window.scrollBy(0," + std::to_string(step) +
                                                  ")");
    return NSRunLoop::mainRunLoop()->runUntil([&] { return f.web->pageDrawCount() > before; }, 5);
}

// The view's redraw after a scroll: the scrolled page drawn into the web view's layer.
void BM_RedrawAfterScroll(benchmark::State& state) {
    Fixture& f = fixture();
    if (!loadLongPage(f)) {
        state.SkipWithError("the long page did not load");
        return;
    }
    int step = 40;
    for (auto _ : state) {
        state.PauseTiming();
        if (!scrollAndWaitForPixels(f, step)) state.SkipWithError("the view was not redrawn");
        step = -step;
        state.ResumeTiming();
        f.web->layer()->display();
    }
}

// A scroll by 40 points (a script), then until the web view's layer holds the new pixels.
void BM_ScrollToNewPixels(benchmark::State& state) {
    Fixture& f = fixture();
    if (!loadLongPage(f)) {
        state.SkipWithError("the long page did not load");
        return;
    }
    int step = 40;
    for (auto _ : state) {
        if (!scrollAndWaitForPixels(f, step)) state.SkipWithError("the view was not redrawn");
        step = -step;
    }
}

BENCHMARK(BM_FirstLoadOfASmallPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterLoadOfASmallPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOfAboutBlank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawAfterScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollToNewPixels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
