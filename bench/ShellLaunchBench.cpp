// The vesk program as a person starts it, run as a process beside a local server (the
// vesk-devserver program) on a device signed in as lin with 80 cards in its feed cache.
// Goals: a headless `vesk` draws its first frame of the cached feed within 0.5 s of the
// process's start (warm disk) at the 95th percentile, beside busy:3 as well as at busy:0;
// one frame of feed scrolling takes under 8 ms; an idle window costs under 2 % of a core
// over 3 s.
//
// BM_HeadlessLaunchToFirstFeedFrame: the wall time from the spawn of `vesk --headless` to
// the moment its first screenshot of the feed is on disk (the file's close, seen through
// inotify on the screenshots folder): the process's start, its libraries, the launch, the
// session check with the server, the cached feed read and laid out, the move to the home
// screen, and the frame drawn and written as a PNG. Nothing is subtracted. The launch
// screen's slogan shines for 2.5 s before the home screen slides in: that is the design's
// time, not work, and headless time is virtual (the script's waits pass the app's clock at
// once), so it is not in the figure. One warm-up launch first (the disk's cache warm, as
// for a person starting the app again), then kLaunchRuns timed ones. Argument busy: the
// number of busy processes beside the launches (bench/BusyCores.h); run the program on four
// cores (`taskset -c 2-5`) so that busy:3 leaves one core's worth of room.
// Side by side with an anchor: with VESK_ANCHOR_VESK naming another build of the program
// (the one on main), each run launches the anchor and this build in turn, on the same
// device, and both get the same counters. Counters (ms): median_ms, p95_ms, min_ms, max_ms
// (this build), anchor_median_ms, ...; peak_rss_mb and anchor_peak_rss_mb, the launches'
// median peak resident size (wait4's ru_maxrss, as /usr/bin/time -v reports it); cpu_ms,
// the median processor time of a launch (user and system, to the process's end just after
// the picture) and faults, its median page faults, with their anchor_ twins. The time
// column is this build's median.
// BM_HeadlessSessionPeakMemory: a short session of `vesk --headless` on the signed-in device:
// the cached feed shows, the home row is swiped three cards on and one back, a card is
// opened and left again (no web page). Counter peak_rss_mb: the process's peak resident size
// (wait4's ru_maxrss), the median over the runs; with VESK_ANCHOR_VESK, anchor_peak_rss_mb
// beside it, the two run in turn. The session is run once unmeasured first: the first card
// opened on a device shows a one-time hint over it, which would make the first measured run
// (the anchor's) another session. The session's screenshots are kept in the folder
// VESK_SESSION_SHOTS names, when set, to see that it went where it says.
// BM_SessionMemoryBreakdown: the same session run by the app in a process of its own that is
// this program started again (--memory-session), the app launched in it as the headless shell
// launches it (InProcessApp below) and the script's commands run one by one; after each, the
// process reads its memory, and the reading of the largest resident size is reported (its
// command's script line as at_line). Three runs; the counters are the whole reading of the run
// of median resident size, so that they add up. All in MB unless named as a count:
//   rss_mb             the resident size of that reading (the sum over /proc/self/smaps);
//                      peak_rss_mb, the kernel's high-water mark, which it should match
//   rss_mb = libraries_mb + font_files_mb + other_files_mb + anonymous_mb, where
//   libraries_mb       code and data of the program and its shared objects, as mapped
//   font_files_mb      font files mapped by FreeType and HarfBuzz, and fontconfig's caches
//   other_files_mb     every other file mapping
//   anonymous_mb       anonymous memory, of which:
//     pixel_maps_mb      pixel memory of the sizes kept for reuse, in maps of its own
//                        (detail::PixelMemory): large bitmaps, frames and spare pixels
//     and malloc's:
//     heap_in_use_mb     bytes handed out (mallinfo2 uordblks + hblkhd)
//     heap_free_held_mb  free bytes malloc keeps (fordblks), of which heap_top_free_mb is
//                        the free top of the main heap that malloc_trim would give back
//     anon_not_heap_mb   the rest: thread stacks and maps of libraries' own, less the free
//                        bytes that were never resident (so it may be slightly negative)
//   surfaces_mb + images_mb + spare_pixels_mb (their pixels, on the heap or in pixel_maps_mb)
//   + shape_cache_mb + heap_other_mb = heap_in_use_mb + pixel_maps_mb, where
//   surfaces_mb        the kit's live Cairo surfaces (GraphicsMemory), split into
//                      layer_bitmaps_mb (layers' drawn content; layer_bitmaps of them),
//                      bitmap_contexts_mb, image_contexts_mb (the screen's image while it
//                      is drawn), render_caches_mb (the layer renderer's rasters, shadow
//                      masks, backdrop blurs) and scratch_surfaces_mb
//   images_mb          live CGImage pixels (decoded pictures, screen images, images drawn by
//                      code; images of them); image_cache_mb is the part the web image
//                      memory cache holds (image_cache_images)
//   spare_pixels_mb    pixel memory let go (frames, bitmaps), kept for the next of its size
//   shape_cache_mb     the text engine's shaping cache (shape_cache_entries), estimated
//   heap_other_mb      everything else on the heap: the views, layers and models, SQLite's
//                      page cache, FreeType's faces and glyph slots, Cairo's and HarfBuzz's
//                      font caches, fontconfig's configuration, the libraries' own state
// The bench program links the benchmark and server libraries beside the app, so its
// libraries_mb runs a little above the vesk program's; compare rss_mb with the
// BM_HeadlessSessionPeakMemory figure.
// BM_FeedScrollFrame: the app itself in this process on the same device, launched as the
// shell launches it headless (virtual clock, the screens' makers, the delegate) and left
// until the cached feed shows. Each frame moves the home row by 8 points (to its end and
// back), lays the screen out and draws it as the shell's window does, at the screen's scale:
// 750 x 1334 pixels. Counters median_ms and p95_ms (bench/FrameTimes.h).
// BM_IdleWindowCPU/signed_in:0 (the launch screen of a device signed in to nobody) and :1 (the
// home screen with the cached feed): `vesk` in a window (a private X server when there is no
// display), from 5 s after it came up, once the slogan has shone and the home screen slid
// in: CPU seconds used per wall second over 3 s, as the counter "cpu_percent".
// The program's benchmarks need the programs built beside this one (targets vesk and
// vesk-devserver). A failed launch prints the program's report (the failed script line)
// and skips with an error.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/FeedManager.h"
#include "app/TextCard.h"
#include "app/detail/LocalCacheTable.h"
#include "bench/BusyCores.h"
#include "bench/CardRowBench.h"
#include "bench/FrameTimes.h"
#include "bench/ProcessMemory.h"
#include "bench/ScratchFolder.h"
#include "images/WIImageCache.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/SourceTree.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/detail/Shaper.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/VirtualDisplay.h"
#include "screens/AppScreenMakers.h"
#include "shell/HeadlessRunner.h"
#include "shell/ScreenQuery.h"
#include "shell/ShellScript.h"

extern char** environ;

namespace {

constexpr int kCards = 80;
// The first argument that makes this program the in-process session of
// BM_SessionMemoryBreakdown: --memory-session DEVICE SERVER_URL SCRIPT SCREENSHOTS.
constexpr const char* kMemorySessionFlag = "--memory-session";
constexpr int kLaunchRuns = 15;
constexpr double kScrollStep = 8;
// The newest card's text: the first card of the feed.
const char* const kFirstCard = "山中何事？松花酿酒，春水煎茶。";
const char* const kOtherTexts[] = {
    "行到水穷处，坐看云起时。",
    "下午在 café 坐到天黑，窗外的雨把整条街写成了一首 poem。",
    "人生若只如初见，何事秋风悲画扇。等闲变却故人心，却道故人心易变。",
    "Stay curious. 保持好奇，世界就一直是新的。",
};

std::filesystem::path buildFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
}

// A card as a feed page of the server carries it (the keys the app reads: a card without
// "type" has no template, and shows no text). Vertical and horizontal cards in turn, some
// with a title or a source; no pictures.
Value launchCard(int i) {
    const char* const types[] = {"vkv_0_0_0_0", "vkh_0_1_1_0", "vkv_0_0_1_0", "vkh_1_1_0_0"};
    Value creator = Value::dictionary({{"uid", std::to_string(1000 + i)},
                                       {"username", "读书人" + std::to_string(i)},
                                       {"gender", "1"}});
    Value card = Value::dictionary({
        {"textcardid", std::to_string(90000 + i)},
        {"feedid", std::to_string(70000 + i)},
        {"type", types[i % 4]},
        {"content", i == kCards - 1 ? kFirstCard : kOtherTexts[i % 4]},
        {"category", "1"},
        {"datetime", "2014-12-08 08:53:20"},
        {"collectcnt", std::to_string(i % 10)},
        {"commentcnt", std::to_string(i % 7)},
        {"creator", creator},
        {"originbook",
         Value::dictionary({{"bookid", std::to_string(i % 5 + 1)}, {"bookname", "夜读"}})},
    });
    if (i % 3 == 0) card.set("from", "《菜根谭》");
    if (i % 4 == 1) card.set("title", "春晓");
    return card;
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child spawnChild(const std::vector<std::string>& args, const std::string& errors) {
    int fds[2];
    Child child;
    if (::pipe(fds) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.out = fds[0];
    return child;
}

bool readUntil(int fd, const std::string& text) {
    std::string seen;
    char buffer[512];
    pollfd p{fd, POLLIN, 0};
    while (seen.find(text) == std::string::npos) {
        if (::poll(&p, 1, 60000) <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, size_t(n));
    }
    return true;
}

// The child's exit status; its peak resident size in MB into peakMB, the processor time it
// used (user and system) into cpuMs, and its page faults into faults, when given.
int waitChild(Child& child, double* peakMB = nullptr, double* cpuMs = nullptr,
              double* faults = nullptr) {
    int status = 0;
    rusage usage{};
    while (::wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (peakMB) *peakMB = double(usage.ru_maxrss) / 1024;
    if (cpuMs)
        *cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    if (faults) *faults = double(usage.ru_minflt + usage.ru_majflt);
    if (child.out >= 0) ::close(child.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freePort() {
    for (int port = 18300; port < 18400; ++port) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (free) return port;
    }
    return 0;
}

// The server, a device signed in as lin with the 80 cached cards, and the scripts.
class LaunchSetup {
public:
    LaunchSetup() {
        vesk_ = (buildFolder() / "shell" / "cli" / "vesk").string();
        const std::string server =
            (buildFolder() / "tools" / "devserver" / "cli" / "vesk-devserver").string();
        if (!std::filesystem::exists(vesk_) || !std::filesystem::exists(server)) {
            problem_ = "build the vesk and vesk-devserver targets first";
            return;
        }
        device_ = folder_.path() + "/device";
        const int port = freePort();
        url_ = "http://127.0.0.1:" + std::to_string(port) + "/vesk/";
        server_ = spawnChild({server, "--port", std::to_string(port), "--memory", "--pictures",
                              folder_.path() + "/pictures", "--quiet"},
                             folder_.path() + "/server.log");
        if (!readUntilServerAnswers(port)) {
            problem_ = "the server did not start";
            return;
        }
        // Signed in through the app itself.
        if (run(script("login.vesk",
                       "wait-for \"邮箱登录 / 注册\" 5\ntap \"邮箱登录 / 注册\"\nwait-for 1\n"
                       "tap 邮箱\ntype lin@vesk.test\ntap 密码\ntype linjian-2015\n"
                       "tap 登录\nwait-for \"「右划刷新」\" 10\n")) != 0) {
            problem_ = "the login script failed";
            return;
        }
        // The feed cache, written by the feed store on the same device.
        const std::string before = DeviceFolder::setPath(device_);
        NSBundle::setMainBundlePath(SourceTree::path("resources"));
        FeedManager::Cards cards;
        for (int i = kCards - 1; i >= 0; --i) {
            auto card = std::make_shared<TextCard>();
            card->fillDataWithDictionary(launchCard(i), true);
            cards.push_back(std::move(card));
        }
        FeedManager::sharedManager()->refreshLocalFeedList_fully(cards);
        detail::LocalCacheTable::queue()->sync([] {});
        DeviceFolder::setPath(before);
        // The card is in the home screen's row once the cached feed is read, under the launch
        // screen; it shows when the slogan has shone (2.5 s of the app's time) and the home
        // screen has slid in.
        firstFrame_ = script("first-frame.vesk", std::string("wait-for \"") + kFirstCard +
                                                     "\" 5\nwait-for 3\nscreenshot feed\nquit\n");
    }
    ~LaunchSetup() {
        if (server_.pid > 0) {
            ::kill(server_.pid, SIGTERM);
            waitChild(server_);
        }
    }

    const std::string& problem() const { return problem_; }
    // Runs vesk headless with the script; its exit status.
    int run(const std::string& path) {
        Child child = spawnChild({vesk_, "--headless", "--device", device_, "--server", url_,
                                  "--script", path, "--screenshots", folder_.path()},
                                 folder_.path() + "/vesk.log");
        return waitChild(child);
    }

    struct Launch {
        bool ok = false;
        double ms = 0;      // from the spawn to the feed's screenshot on disk
        double peakMB = 0;  // the process's peak resident size
        double cpuMs = 0;   // its processor time, to its end (just after the picture)
        double faults = 0;  // its page faults, likewise
    };
    // Launches program (a build of vesk) headless with the first-frame script, timing it
    // from the spawn to the close of the feed's screenshot in a fresh screenshots folder.
    Launch launchToFirstFeedFrame(const std::string& program) {
        Launch launch;
        const std::string shots = folder_.path() + "/shots-" + std::to_string(++launches_);
        std::filesystem::create_directory(shots);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        if (watch < 0 ||
            ::inotify_add_watch(watch, shots.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
            if (watch >= 0) ::close(watch);
            return launch;
        }
        const auto start = std::chrono::steady_clock::now();
        Child child = spawnChild({program, "--headless", "--device", device_, "--server", url_,
                                  "--script", firstFrame_, "--screenshots", shots},
                                 folder_.path() + "/vesk.log");
        bool shown = false;
        alignas(inotify_event) char events[4096];
        // The screenshots folder, and the child's output: its end (the child gone) before the
        // picture is a failed launch, not a minute's wait.
        pollfd p[2] = {{watch, POLLIN, 0}, {child.out, POLLIN, 0}};
        while (!shown && child.pid > 0 && ::poll(p, 2, 60000) > 0) {
            if (p[0].revents & POLLIN) {
                const ssize_t n = ::read(watch, events, sizeof events);
                if (n <= 0) break;
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    if (event->len > 0 && std::string(event->name) == "feed.png") shown = true;
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            if (!shown && p[1].revents) {
                char output[512];
                if (::read(child.out, output, sizeof output) <= 0) break;
            }
        }
        launch.ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        ::close(watch);
        if (child.pid > 0) {
            if (!shown) ::kill(child.pid, SIGKILL);  // hung: it is reaped all the same
            launch.ok =
                waitChild(child, &launch.peakMB, &launch.cpuMs, &launch.faults) == 0 && shown;
        }
        if (!launch.ok) {
            std::ifstream log(logPath());
            std::fprintf(stderr, "%s: %s\n", program.c_str(),
                         std::string(std::istreambuf_iterator<char>(log), {}).c_str());
        }
        return launch;
    }

    // The short session's script: the cached feed shows, the home row is swiped three cards
    // on and one back, a card is opened and left again. The first card opened on a device
    // shows a hint over the card screen (once per device), so the session is run once here
    // before any measured run: every measured run then goes alike, the hint gone.
    const std::string& sessionScript() {
        if (session_.empty()) {
            const std::string swipeOn = "drag 330 330 40 330 0.3\nwait-for 1\n";
            session_ =
                script("session.vesk", std::string("wait-for \"") + kFirstCard +
                                           "\" 5\nwait-for 3\n" + swipeOn + swipeOn + swipeOn +
                                           "drag 40 330 330 330 0.3\nwait-for 1\n"
                                           "screenshot 1-feed\ntap 187 330\nwait-for 2\n"
                                           "screenshot 2-card\ntap 18 645\nwait-for 2\n"
                                           "screenshot 3-back\nquit\n");
            run(session_);
        }
        return session_;
    }
    // Where the session's screenshots go: VESK_SESSION_SHOTS, else the scratch folder.
    std::string sessionShots() const {
        const char* shots = std::getenv("VESK_SESSION_SHOTS");
        return shots && *shots ? shots : folder_.path();
    }

    // Runs program (a build of vesk) headless through the short session; its peak resident
    // size in MB, or a negative number when the session failed.
    double sessionPeakMB(const std::string& program) {
        Child child = spawnChild({program, "--headless", "--device", device_, "--server", url_,
                                  "--script", sessionScript(), "--screenshots", sessionShots()},
                                 folder_.path() + "/vesk.log");
        if (child.pid <= 0) return -1;
        double peakMB = 0;
        return waitChild(child, &peakMB) == 0 ? peakMB : -1;
    }

    const std::string& vesk() const { return vesk_; }
    const std::string& device() const { return device_; }
    const std::string& serverURL() const { return url_; }
    std::string logPath() const { return folder_.path() + "/vesk.log"; }
    // vesk in a window on the signed-in device, or on a fresh one.
    Child startWindow(bool signedIn) {
        const std::string device = signedIn ? device_ : folder_.path() + "/device-signed-out";
        return spawnChild({vesk_, "--device", device, "--server", url_},
                          folder_.path() + "/window.log");
    }

private:
    std::string script(const std::string& name, const std::string& text) {
        const std::string path = folder_.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    static bool readUntilServerAnswers(int port) {
        for (int i = 0; i < 200; ++i) {
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    ScratchFolder folder_;
    std::string vesk_, device_, url_, problem_, firstFrame_, session_;
    Child server_;
    int launches_ = 0;
};

LaunchSetup& launchSetup() {
    static LaunchSetup setup;
    return setup;
}

// The value at fraction q (0 to 1) of the sorted values, the nearest rank's.
double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(q * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

void BM_HeadlessLaunchToFirstFeedFrame(benchmark::State& state) {
    LaunchSetup& setup = launchSetup();
    if (!setup.problem().empty()) return state.SkipWithError(setup.problem().c_str());
    struct Program {
        std::string path, prefix;  // prefix: of its counters
        std::vector<double> ms, peakMB, cpuMs, faults;
    };
    std::vector<Program> programs{
        {.path = setup.vesk(), .prefix = "", .ms = {}, .peakMB = {}, .cpuMs = {}, .faults = {}}};
    if (const char* anchor = std::getenv("VESK_ANCHOR_VESK"); anchor && *anchor) {
        if (!std::filesystem::exists(anchor))
            return state.SkipWithError("VESK_ANCHOR_VESK is no file");
        programs.insert(programs.begin(), Program{.path = anchor,
                                                  .prefix = "anchor_",
                                                  .ms = {},
                                                  .peakMB = {},
                                                  .cpuMs = {},
                                                  .faults = {}});
    }
    for (auto& program : programs) {  // warm-up
        if (!setup.launchToFirstFeedFrame(program.path).ok)
            return state.SkipWithError("the cached feed did not show");
    }
    BusyCores busy(int(state.range(0)));
    for (auto _ : state) {
        for (auto& program : programs) {  // in turn, under the same load
            const auto launch = setup.launchToFirstFeedFrame(program.path);
            if (!launch.ok) return state.SkipWithError("the cached feed did not show");
            program.ms.push_back(launch.ms);
            program.peakMB.push_back(launch.peakMB);
            program.cpuMs.push_back(launch.cpuMs);
            program.faults.push_back(launch.faults);
        }
        state.SetIterationTime(programs.back().ms.back() / 1000);
    }
    for (const auto& program : programs) {
        state.counters[program.prefix + "median_ms"] = quantile(program.ms, 0.5);
        state.counters[program.prefix + "p95_ms"] = quantile(program.ms, 0.95);
        state.counters[program.prefix + "min_ms"] = quantile(program.ms, 0);
        state.counters[program.prefix + "max_ms"] = quantile(program.ms, 1);
        state.counters[program.prefix + "peak_rss_mb"] = quantile(program.peakMB, 0.5);
        state.counters[program.prefix + "cpu_ms"] = quantile(program.cpuMs, 0.5);
        state.counters[program.prefix + "faults"] = quantile(program.faults, 0.5);
    }
}
BENCHMARK(BM_HeadlessLaunchToFirstFeedFrame)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kLaunchRuns);

void BM_HeadlessSessionPeakMemory(benchmark::State& state) {
    LaunchSetup& setup = launchSetup();
    if (!setup.problem().empty()) return state.SkipWithError(setup.problem().c_str());
    struct Program {
        std::string path, prefix;  // prefix: of its counter
        std::vector<double> peakMB;
    };
    std::vector<Program> programs{{.path = setup.vesk(), .prefix = "", .peakMB = {}}};
    if (const char* anchor = std::getenv("VESK_ANCHOR_VESK"); anchor && *anchor) {
        if (!std::filesystem::exists(anchor))
            return state.SkipWithError("VESK_ANCHOR_VESK is no file");
        programs.insert(programs.begin(),
                        Program{.path = anchor, .prefix = "anchor_", .peakMB = {}});
    }
    for (auto _ : state) {
        for (auto& program : programs) {  // in turn
            const double peak = setup.sessionPeakMB(program.path);
            if (peak < 0) return state.SkipWithError("the session script failed");
            program.peakMB.push_back(peak);
        }
    }
    for (const auto& program : programs)
        state.counters[program.prefix + "peak_rss_mb"] = quantile(program.peakMB, 0.5);
}
BENCHMARK(BM_HeadlessSessionPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The app launched in this process as the shell launches it headless, on the cold launch's
// device, until the cached feed shows; the home row that shows it.
struct InProcessApp {
    VirtualClock clock{Clock::wallTime()};  // the session check's digest wants the host's time
    std::shared_ptr<UIApplication> app;
    std::unique_ptr<HeadlessRunner> runner;
    std::shared_ptr<UICollectionView> row;
    std::string problem;

    // On the device in folder device, with the server at serverURL; screenshots (of a
    // script's screenshot commands) go to the folder shots.
    InProcessApp(const std::string& device, const std::string& serverURL,
                 const std::string& shots = "") {
        DeviceFolder::setPath(device);
        NSBundle::setMainBundlePath(SourceTree::path("resources"));
        AppSettings::setString(AppSettings::kServerBaseURL, serverURL);
        installAppScreenMakers();
        runner = std::make_unique<HeadlessRunner>(
            clock, shots, [this](const std::string& text) { problem += text; });
        app = UIApplication::launchApplication(std::make_shared<AppDelegate>(), {});
        clock.settle();
        std::string failure;
        if (!runner->perform(std::string("wait-for \"") + kFirstCard + "\" 5", &failure)) {
            problem = failure;
            return;
        }
        runner->letTimePass(2);  // the slide to the home screen ends
        for (const auto& found : ScreenQuery::viewsShowing(kFirstCard)) {
            for (UIView* v = found.view.get(); v && !row; v = v->superviewPointer())
                row = v->sharedFromThis<UICollectionView>();
        }
        if (!row) problem = "no row shows the feed";
    }
};

void BM_FeedScrollFrame(benchmark::State& state) {
    LaunchSetup& setup = launchSetup();
    if (!setup.problem().empty()) return state.SkipWithError(setup.problem().c_str());
    static InProcessApp* shown =
        new InProcessApp(setup.device(), setup.serverURL());  // lives to the end of the process
    if (!shown->problem.empty()) return state.SkipWithError(shown->problem.c_str());
    UICollectionView& row = *shown->row;
    auto screen = UIScreen::mainScreen();
    CardRowWalk walk{.step = kScrollStep};
    walk.start = walk.offset = -row.contentInset().left;
    walk.end = row.contentSize().width - row.bounds().size.width;
    size_t width = 0, height = 0;
    auto frame = [&] {
        row.setContentOffset(CGPoint{walk.next(), row.contentOffset().y});
        auto image =
            screen->snapshotImage();  // the end-of-turn pass (layout, drawing), then the render
        width = image->CGImage()->width();
        height = image->CGImage()->height();
        benchmark::DoNotOptimize(image);
    };
    // One pass to the end and back first, so every card was laid out once and the reuse
    // queues hold a screenful of cells.
    while (walk.direction > 0) frame();
    while (walk.direction < 0) frame();
    FrameTimes frames;
    for (auto _ : state) frames.time(frame);
    frames.report(state);
    state.counters["cards"] = double(FeedManager::sharedManager()->feedList().size());
    state.counters["width_px"] = double(width);
    state.counters["height_px"] = double(height);
}
BENCHMARK(BM_FeedScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

// The short session's memory by kind, as the program running it in-process reads it. Names
// and values in MB (or counts), in the order reported.
struct MemoryBreakdown {
    std::vector<std::pair<std::string, double>> figures;

    double operator[](const std::string& name) const {
        for (const auto& [n, v] : figures)
            if (n == name) return v;
        return 0;
    }
};

constexpr double kMB = 1024.0 * 1024.0;

MemoryBreakdown readMemoryBreakdown() {
    const ProcessMemory process = ProcessMemory::read();
    const GraphicsMemory::Figures pixels = GraphicsMemory::current();
    const auto imageCache = WIImageCache::sharedImageCache()->memCache();
    const textengine::ShapeCacheFigures shapes = textengine::shapeCacheFigures();
    using Use = GraphicsMemory::Use;
    const double surfaces = double(pixels.allSurfaceBytes()) / kMB;
    const double images = double(pixels.imageBytes) / kMB;
    const double sparePixels = double(pixels.sparePixelBytes) / kMB;
    const double pixelMaps = double(pixels.pixelMapBytes) / kMB;
    const double shapeCache = double(shapes.bytes) / kMB;
    return {{
        {"rss_mb", process.rssMB},
        {"peak_rss_mb", process.peakRssMB},
        {"libraries_mb", process.librariesMB},
        {"font_files_mb", process.fontFilesMB},
        {"other_files_mb", process.otherFilesMB},
        {"anonymous_mb", process.anonymousMB},
        {"heap_in_use_mb", process.heapInUseMB},
        {"heap_free_held_mb", process.heapFreeHeldMB},
        {"heap_top_free_mb", process.heapTopFreeMB},
        {"pixel_maps_mb", pixelMaps},
        {"anon_not_heap_mb",
         process.anonymousMB - pixelMaps - process.heapInUseMB - process.heapFreeHeldMB},
        {"surfaces_mb", surfaces},
        {"layer_bitmaps_mb", double(pixels.bytes(Use::LayerBitmap)) / kMB},
        {"layer_bitmaps", double(pixels.count(Use::LayerBitmap))},
        {"bitmap_contexts_mb", double(pixels.bytes(Use::BitmapContext)) / kMB},
        {"image_contexts_mb", double(pixels.bytes(Use::ImageContext)) / kMB},
        {"render_caches_mb", double(pixels.bytes(Use::RenderCache)) / kMB},
        {"scratch_surfaces_mb", double(pixels.bytes(Use::Scratch)) / kMB},
        {"images_mb", images},
        {"spare_pixels_mb", sparePixels},
        {"images", double(pixels.images)},
        // Its cost is in pixels of four bytes; the images are among images_mb.
        {"image_cache_mb", double(imageCache->totalCost()) * 4 / kMB},
        {"image_cache_images", double(imageCache->count())},
        {"shape_cache_mb", shapeCache},
        {"shape_cache_entries", double(shapes.entries)},
        {"heap_other_mb",
         process.heapInUseMB + pixelMaps - surfaces - images - sparePixels - shapeCache},
    }};
}

// The child's side of BM_SessionMemoryBreakdown: the app launched in this process as the
// headless shell launches it, the session's script run command by command, the memory read
// after each; prints the reading of the largest resident size, one "name value" a line.
// Answers the exit status.
int runMemorySession(const std::string& device, const std::string& serverURL,
                     const std::string& scriptPath, const std::string& shots) {
    std::string why;
    const std::optional<ShellScript> script = ShellScript::load(scriptPath, &why);
    if (!script) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    auto* app = new InProcessApp(device, serverURL, shots);  // lives to the end of the process
    if (!app->problem.empty()) {
        std::fprintf(stderr, "%s\n", app->problem.c_str());
        return 1;
    }
    MemoryBreakdown largest = readMemoryBreakdown();
    for (const auto& command : script->commands()) {
        if (command.kind == ShellScript::Kind::Quit) break;
        if (!app->runner->perform(command, &why)) {
            std::fprintf(stderr, "%s:%d: %s\n", scriptPath.c_str(), command.line, why.c_str());
            return 1;
        }
        MemoryBreakdown now = readMemoryBreakdown();
        now.figures.emplace_back("at_line", command.line);
        if (now["rss_mb"] > largest["rss_mb"]) largest = std::move(now);
    }
    for (const auto& [name, value] : largest.figures) std::printf("%s %.3f\n", name.c_str(), value);
    return 0;
}

void BM_SessionMemoryBreakdown(benchmark::State& state) {
    LaunchSetup& setup = launchSetup();
    if (!setup.problem().empty()) return state.SkipWithError(setup.problem().c_str());
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<MemoryBreakdown> runs;
    for (auto _ : state) {
        Child child = spawnChild({self, kMemorySessionFlag, setup.device(), setup.serverURL(),
                                  setup.sessionScript(), setup.sessionShots()},
                                 setup.logPath());
        if (child.pid <= 0) return state.SkipWithError("the session's process did not start");
        std::string output;
        char buffer[4096];
        for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;)
            output.append(buffer, size_t(n));
        if (waitChild(child) != 0) {
            std::ifstream log(setup.logPath());
            std::fprintf(stderr, "%s\n",
                         std::string(std::istreambuf_iterator<char>(log), {}).c_str());
            return state.SkipWithError("the in-process session failed");
        }
        MemoryBreakdown run;
        std::istringstream lines(output);
        std::string name;
        double value = 0;
        while (lines >> name >> value) run.figures.emplace_back(name, value);
        runs.push_back(std::move(run));
    }
    // The run of the median resident size, whole, so that its figures add up.
    std::sort(runs.begin(), runs.end(), [](const MemoryBreakdown& a, const MemoryBreakdown& b) {
        return a["rss_mb"] < b["rss_mb"];
    });
    if (runs.empty()) return;
    for (const auto& [name, value] : runs[(runs.size() - 1) / 2].figures)
        state.counters[name] = value;
}
BENCHMARK(BM_SessionMemoryBreakdown)->Unit(benchmark::kMillisecond)->Iterations(3);

double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() < 13) return 0;
    return double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

void BM_IdleWindowCPU(benchmark::State& state) {
    const bool signedIn = state.range(0) == 1;
    LaunchSetup& setup = launchSetup();
    if (!setup.problem().empty()) return state.SkipWithError(setup.problem().c_str());
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
        std::string why;
        auto started = startVirtualDisplay(&why);
        if (!started) return state.SkipWithError(why.c_str());
        ::setenv("DISPLAY", started->c_str(), 1);
    }
    double percent = 0;
    for (auto _ : state) {
        Child window = setup.startWindow(signedIn);
        if (!readUntil(window.out, "the app runs in a window")) {
            ::kill(window.pid, SIGKILL);
            waitChild(window);
            return state.SkipWithError("the window did not come up");
        }
        // The launch's own work ends: the slogan shines for 2.5 s, then (signed in) the
        // home screen slides in.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double before = cpuSeconds(window.pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double used = cpuSeconds(window.pid) - before;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        percent = 100 * used / wall;
        ::kill(window.pid, SIGTERM);
        if (waitChild(window) != 0)
            return state.SkipWithError("the window did not end with 0 on SIGTERM");
    }
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_IdleWindowCPU)
    ->ArgName("signed_in")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == kMemorySessionFlag)
        return runMemorySession(argv[2], argv[3], argv[4], argv[5]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
