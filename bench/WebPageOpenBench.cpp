// A web page opened as the app's web screens open one: a new web view at the phone's size,
// in a window, loading the settings' 关于Vesk article (the local server's 2 KB page, served
// here from a loopback server), each open in a process of its own so that the first open
// of a process is measured as often as later ones.
// Goals: the page's text drawn in the web view's layer within 0.8 s of the open the first
// time in a process and within 0.3 s on later opens; with a page open, the app's process
// under 180 MB resident, and the engine's processes (the app's children) under the 310 MB
// they took with GL loaded into them.
//
// BM_OpenAboutPage: kRuns processes (`--open-session`), each opening the page kOpens times:
// a web view made, put in the window and asked to load; the run loop then runs until a
// draw of the page into the view's layer holds text (dark pixels on the page's light
// ground); then the page stays open 0.5 s (not timed) and the view is taken away and
// dropped, as a person closes the screen, and the loop runs 0.5 s before the next open.
// Argument ahead: 0, the first open starts the engine; 1, as the settings screen does, the
// engine and its web process are started ahead (UIWebView::startEngineAhead()) and the first
// open comes kTapAfter later, as a person finds the row and taps it.
// Counters (medians over the runs): first_ms, the first open's time to text; later_ms, the
// median of the later opens'; later_max_ms, the slowest later open of all runs; rss_mb and hwm_mb,
// the app process's VmRSS with the last page open and its VmHWM then; engine_rss_mb, the resident
// sizes of the process's descendants summed then (the engine's web and network processes; an Xvfb
// the kit starts itself is left out), engine_pss_mb, the same as proportional sizes (shared pages
// split); app_gl_mb and engine_gl_mb, the resident part of those that is GL's (the GL and EGL
// libraries, the software renderer's driver and compiler back end);
// ahead_stall_ms (ahead:1), the longest the main thread was held past a display frame
// (1/120 s) between the start ahead and the tap: what a person scrolling the settings then
// would see stop; tap_hold_ms, how long the first open held the main thread before it returned
// (the web view made and asked to load), which the screen's presenting animation waits for;
// load_1m, /proc/loadavg's first figure at the end. Argument busy: busy processes beside
// the runs (bench/BusyCores.h); run the program on four cores (`taskset -c 2-5`), so that
// busy:3 leaves one core's worth of room.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BusyCores.h"
#include "bench/LoopbackServer.h"
#include "bench/ProcessMemory.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/SourceTree.h"
#include "platform/graphics/CGContext.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWebView.h"
#include "platform/uikit/UIWindow.h"
#include "tools/devserver/DevPages.h"

namespace {

constexpr int kRuns = 5;
constexpr int kOpens = 4;
constexpr const char* kSessionFlag = "--open-session";
constexpr double kTapAfter = 1.0;
constexpr double kFrame = 1.0 / 120;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Whether the layer's drawn page holds text: dark pixels (the article's text is #333 and
// #222 on #fbfaf7).
bool layerHoldsText(CALayer& layer) {
    const CGSize size = layer.bounds().size;
    auto context =
        CGBitmapContext::create(size_t(size.width), size_t(size.height), 8, 0,
                                CGColorSpace::createDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    layer.renderInContext(*context);
    const uint8_t* pixels = context->data();
    int dark = 0;
    for (size_t y = 0; y < size_t(size.height); ++y) {
        const uint8_t* row = pixels + y * context->bytesPerRow();
        for (size_t x = 0; x < size_t(size.width); ++x) {
            const uint8_t* p = row + 4 * x;
            if (p[3] > 200 && p[0] < 0x80 && p[1] < 0x80 && p[2] < 0x80) ++dark;
        }
    }
    return dark > 40;
}

// (pid, parent pid, name) of every process.
struct ProcessEntry {
    int pid, parent;
    std::string name;
};

std::vector<ProcessEntry> processes() {
    std::vector<ProcessEntry> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        out.push_back({pid, parent, text.substr(open + 1, close - open - 1)});
    }
    ::closedir(proc);
    return out;
}

// A /proc/<pid>/<file> field in kB ("VmRSS:", "Pss:"), in MB; 0 when missing.
double fieldMB(int pid, const char* file, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024;
    }
    return 0;
}

// The resident size of a process's mappings of GL: the GL and EGL dispatch libraries, the
// software renderer's driver and its compiler back end.
double glResidentMB(int pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool gl = false;
    double mb = 0;
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find(" ") != std::string::npos && line.find('-') < line.find(' ')) {
            gl = line.find("/dri/") != std::string::npos ||
                 line.find("libLLVM") != std::string::npos ||
                 line.find("libGL") != std::string::npos ||
                 line.find("libEGL") != std::string::npos ||
                 line.find("libgbm") != std::string::npos ||
                 line.find("libepoxy") != std::string::npos;
        } else if (gl && line.rfind("Rss:", 0) == 0) {
            mb += std::strtod(line.c_str() + 4, nullptr) / 1024;
        }
    }
    return mb;
}

struct EngineMemory {
    double rssMB = 0, pssMB = 0, glMB = 0;
};

// The resident and proportional sizes of this process's descendants, an Xvfb left out.
EngineMemory engineMemory() {
    const auto all = processes();
    std::vector<int> mine{int(::getpid())};
    EngineMemory m;
    for (size_t i = 0; i < mine.size(); ++i) {
        for (const auto& p : all) {
            if (p.parent != mine[i] || p.name == "Xvfb") continue;
            mine.push_back(p.pid);
            m.rssMB += fieldMB(p.pid, "status", "VmRSS:");
            m.pssMB += fieldMB(p.pid, "smaps_rollup", "Pss:");
            m.glMB += glResidentMB(p.pid);
        }
    }
    return m;
}

// One process's opens; prints "first later... rss hwm engineRss enginePss appGl engineGl
// stall tapHold".
int runOpenSession(bool ahead) {
    ScratchFolder folder;
    DeviceFolder::setPath(folder.path());
    NSBundle::setMainBundlePath(SourceTree::path("resources"));
    LoopbackServer server;
    const std::string about = DevPages::article("about").value_or("");
    server.routes().Get("/pages/about.html", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(about, "text/html; charset=utf-8");
    });
    server.start();
    const NSURLRequest request(NSURL::URLWithString(server.url("/pages/about.html")));

    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto window = std::make_shared<UIWindow>(screen);
    window->makeKeyAndVisible();
    // Below a 64-point navigation bar, as the web screens show it.
    const CGRect frame = CGRect::make(0, 64, screen.size.width, screen.size.height - 64);
    std::vector<double> times;
    ProcessMemory memory;
    EngineMemory engine;
    double appGlMB = 0;
    auto loop = NSRunLoop::mainRunLoop();
    double stall = 0, tapHold = 0;
    if (ahead) {
        // The window shown for a moment first, as the settings screen has been when it
        // starts the engine; then the wait in slices of a display frame: a slice that ends
        // late is a frame the main thread could not draw.
        loop->runUntil([] { return false; }, 0.2);
        UIWebView::startEngineAhead();
        const auto from = Clock::now();
        while (msSince(from) < kTapAfter * 1000) {
            const auto slice = Clock::now();
            loop->runUntil([] { return false; }, kFrame);
            stall = std::max(stall, msSince(slice) - kFrame * 1000);
        }
    }
    for (int open = 0; open < kOpens; ++open) {
        const auto start = Clock::now();
        auto web = std::make_shared<UIWebView>(frame);
        window->addSubview(web);
        web->loadRequest(request);
        if (open == 0) tapHold = msSince(start);
        uint64_t seen = 0;
        double took = -1;
        loop->runUntil(
            [&] {
                if (web->pageDrawCount() == seen) return false;
                seen = web->pageDrawCount();
                const double at = msSince(start);
                if (!layerHoldsText(*web->layer())) return false;
                took = at;
                return true;
            },
            30);
        if (took < 0) {
            std::fprintf(stderr, "the page's text was not drawn\n");
            return 1;
        }
        times.push_back(took);
        loop->runUntil([] { return false; }, 0.5);
        if (open == kOpens - 1) {
            memory = ProcessMemory::read();
            engine = engineMemory();
            appGlMB = glResidentMB(int(::getpid()));
        }
        web->removeFromSuperview();
        web.reset();
        loop->runUntil([] { return false; }, 0.5);
    }
    for (double t : times) std::printf("%.1f ", t);
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", memory.rssMB, memory.peakRssMB,
                engine.rssMB, engine.pssMB, appGlMB, engine.glMB, stall, tapHold);
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_OpenAboutPage(benchmark::State& state) {
    BusyCores busy(int(state.range(0)));
    const bool ahead = state.range(1) != 0;
    double laterMax = 0;
    std::vector<double> first, later, rss, hwm, engineRss, enginePss, appGl, engineGl, stall,
        tapHold;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe " +
                                        kSessionFlag + (ahead ? " 1" : " 0");
            FILE* out = ::popen(command.c_str(), "r");
            std::vector<double> figures;
            double value;
            while (out && std::fscanf(out, "%lf", &value) == 1) figures.push_back(value);
            if (!out || ::pclose(out) != 0 || figures.size() != size_t(kOpens + 8)) {
                state.SkipWithError("an open session failed");
                return;
            }
            first.push_back(figures[0]);
            later.push_back(median({figures.begin() + 1, figures.begin() + kOpens}));
            laterMax = std::max(laterMax,
                                *std::max_element(figures.begin() + 1, figures.begin() + kOpens));
            rss.push_back(figures[kOpens]);
            hwm.push_back(figures[kOpens + 1]);
            engineRss.push_back(figures[kOpens + 2]);
            enginePss.push_back(figures[kOpens + 3]);
            appGl.push_back(figures[kOpens + 4]);
            engineGl.push_back(figures[kOpens + 5]);
            stall.push_back(figures[kOpens + 6]);
            tapHold.push_back(figures[kOpens + 7]);
        }
    }
    state.counters["first_ms"] = median(first);
    state.counters["later_ms"] = median(later);
    state.counters["later_max_ms"] = laterMax;
    state.counters["rss_mb"] = median(rss);
    state.counters["hwm_mb"] = median(hwm);
    state.counters["engine_rss_mb"] = median(engineRss);
    state.counters["engine_pss_mb"] = median(enginePss);
    state.counters["app_gl_mb"] = median(appGl);
    state.counters["engine_gl_mb"] = median(engineGl);
    if (ahead) state.counters["ahead_stall_ms"] = median(stall);
    state.counters["tap_hold_ms"] = median(tapHold);
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    state.counters["load_1m"] = load;
}
BENCHMARK(BM_OpenAboutPage)
    ->ArgNames({"busy", "ahead"})
    ->ArgsProduct({{0, 3}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kSessionFlag)
        return runOpenSession(std::string(argv[2]) == "1");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
