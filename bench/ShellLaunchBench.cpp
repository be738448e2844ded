// The vesk program as a person starts it, run as a process beside a local server (the
// vesk-devserver program) on a device signed in as lin with 80 cards in its feed cache.
// Goals: a cold `vesk --headless` shows the cached feed within 0.5 s; an idle window costs
// under 2 % of a core over 3 s.
//
// BM_ColdHeadlessLaunchToFeed: from starting the process to its end, with a script that
// waits for the first cached card to show and quits: process start, launch, the session
// check with the server, the cached feed read and laid out.
// BM_IdleWindowCPU: `vesk` in a window (a private X server when there is no display),
// 3 s after it came up: CPU seconds used per wall second, as the counter "cpu_percent".
// Both need the programs built beside this one (targets vesk and vesk-devserver). A failed
// launch prints the program's report (the failed script line) and skips with an error.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/FeedManager.h"
#include "app/TextCard.h"
#include "app/detail/LocalCacheTable.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/detail/SourceTree.h"
#include "platform/uikit/detail/VirtualDisplay.h"

extern char** environ;

namespace {

constexpr int kCards = 80;
const char* const kFirstCard = "山中何事？松花酿酒，春水煎茶。";

std::filesystem::path buildFolder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
}

// A card as a feed page carries it.
Value launchCard(int i) {
    std::string content = kFirstCard;
    Value creator = Value::dictionary({{"uid", std::to_string(1000 + i)},
                                       {"username", "读书人" + std::to_string(i)},
                                       {"gender", "1"}});
    return Value::dictionary({
        {"textcardid", std::to_string(90000 + i)},
        {"feedid", std::to_string(70000 + i)},
        {"content", content},
        {"fromstring", "《菜根谭》"},
        {"category", "1"},
        {"textcardlayouttype", "vkv_0_1_2_1"},
        {"createdate", "2014-12-08 08:53:20.0"},
        {"collectcnt", "9"},
        {"creator", creator},
    });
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
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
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

int waitChild(Child& child) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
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
        const std::string server = (buildFolder() / "tools" / "devserver" / "cli" / "vesk-devserver").string();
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
        if (run(script("login.vesk", "wait-for \"邮箱登录 / 注册\" 5\ntap \"邮箱登录 / 注册\"\nwait-for 1\n"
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
        firstFrame_ = script("first-frame.vesk", std::string("wait-for \"") + kFirstCard + "\" 5\nquit\n");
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
    const std::string& firstFrameScript() const { return firstFrame_; }
    std::string logPath() const { return folder_.path() + "/vesk.log"; }
    Child startWindow() {
        return spawnChild({vesk_, "--device", device_, "--server", url_}, folder_.path() + "/window.log");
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
    std::string vesk_, device_, url_, problem_, firstFrame_;
    Child server_;
};

LaunchSetup& launchSetup() {
    static LaunchSetup setup;
    return setup;
}

void BM_ColdHeadlessLaunchToFeed(benchmark::State& state) {
    LaunchSetup& setup = launchSetup();
    if (!setup.problem().empty()) return state.SkipWithError(setup.problem().c_str());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = setup.run(setup.firstFrameScript());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0) {
            std::ifstream log(setup.logPath());
            std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
            return state.SkipWithError("the cached feed did not show");
        }
    }
}
BENCHMARK(BM_ColdHeadlessLaunchToFeed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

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
    LaunchSetup& setup = launchSetup();
    if (!setup.problem().empty()) return state.SkipWithError(setup.problem().c_str());
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
        std::string why;
        auto started = detail::startVirtualDisplay(&why);
        if (!started) return state.SkipWithError(why.c_str());
        ::setenv("DISPLAY", started->c_str(), 1);
    }
    double percent = 0;
    for (auto _ : state) {
        Child window = setup.startWindow();
        if (!readUntil(window.out, "the app runs in a window")) {
            ::kill(window.pid, SIGKILL);
            waitChild(window);
            return state.SkipWithError("the window did not come up");
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the launch's own work ends
        const double before = cpuSeconds(window.pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double used = cpuSeconds(window.pid) - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        percent = 100 * used / wall;
        ::kill(window.pid, SIGTERM);
        if (waitChild(window) != 0) return state.SkipWithError("the window did not end with 0 on SIGTERM");
    }
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_IdleWindowCPU)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
