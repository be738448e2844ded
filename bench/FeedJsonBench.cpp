// Turning a feed reply into Values, against simdjson's own parse of the same bytes, both
// in one run in random order. The argument is the number of cards: 80 (the real page,
// about 295 KB), 560 (about 2 MB), 5,600 (about 20 MB) and 8,000 (about 30 MB); the
// "bytes" counter gives the exact size.
//   BM_SideBySide: the ratio itself. Each iteration parses the reply into Values and then
//     with simdjson, each timed, one right after the other, so both see the same machine
//     load (counters values_ms, simdjson_ms, ratio). Only the parses are timed: the Values
//     are then let go on another thread, as BM_FeedToValues does, and the next iteration
//     waits for that release before its parses; the wait and the hand-over are counted
//     apart (release_ms, a reply). Its second argument "busy" is the number of busy
//     processes beside the run (BusyCores.h): run the program on four cores
//     (`taskset -c 2-5`) so that busy:3 leaves the parse one core's worth of room.
//   BM_FeedToValues: as the app reads a feed: each reply is parsed on this thread and its
//     Values are let go on another (the app parses on its processing queue and drops the
//     result on the main thread). At most one result waits to be released, so a release
//     slower than the parse holds the parsing thread back and shows in its time.
//   BM_FeedToValuesReleasedHere: each result let go on the parsing thread itself.
//   BM_FeedHandOffAlone: as BM_FeedToValuesReleasedHere, and a null Value handed to the
//     other thread for each reply: what the hand-over itself costs (waking the other
//     thread), so that BM_FeedToValues less this is what letting go elsewhere costs.
//   BM_FeedSimdjsonOnly: simdjson's parse with one parser kept across runs.
//   BM_AllocatorSettings: what glibc's allocator options for large blocks would change.
//     Each iteration runs two fresh copies of this program, one after the other: one with
//     glibc's defaults, as the kit runs, and one with MALLOC_MMAP_THRESHOLD_=32 MB and
//     MALLOC_TRIM_THRESHOLD_=128 MB (blocks up to 32 MB from the heap, up to 128 MB of
//     freed heap kept), the process-wide options the kit once set. Each copy times a
//     series of replies of 560, 5,600 and 8,000 cards, each parsed and let go in turn
//     (counters *_ms_<cards>), and a burst of four 8,000-card replies held at once and
//     then let go (*_burst_ms); then it reads its resident memory once the burst is let
//     go (*_rss_after_mb, with *_anon_after_mb of it anonymous) and its peak
//     (*_peak_rss_mb). "kit_" is the copy with the options, "default_" the one without;
//     the ratios are kit over default.
// Goal: BM_SideBySide's ratio (the parse alone, its release outside the timing) at most
// 1.5 at 80, 560, 5,600 and 8,000 cards, at busy:0 and at busy:3, with glibc's allocator
// defaults (BM_AllocatorSettings shows what the large-block options would add or save).
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/BusyCores.h"
#include "bench/InterleavedMain.h"
#include "bench/ProcessMemory.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"

namespace {

std::string feedReply(int count) {
    std::string content;
    for (int i = 0; i < 60; ++i) content += "山中何事？松花酿酒，春水煎茶。";
    Value cards;
    for (int i = 0; i < count; ++i) {
        Value creator = Value::dictionary({
            {"uid", std::to_string(1000 + i)},
            {"username", "读书人" + std::to_string(i)},
            {"gender", "1"},
            {"smallavatar",
             "http://127.0.0.1:8080/vesk/pic/avatar_" + std::to_string(i) + "_s.jpg"},
            {"largeavatar", "http://127.0.0.1:8080/vesk/pic/avatar_" + std::to_string(i) + ".jpg"},
            {"followcnt", 12},
            {"fanscnt", 345},
            {"iseditor", "0"},
        });
        Value book = Value::dictionary({
            {"bookid", std::to_string(500 + i)},
            {"bookname", "摘抄本"},
            {"cardcnt", 42},
            {"followcnt", 7},
            {"createtime", "2014-12-08 08:53:20.0"},
            {"creator", creator},
        });
        cards.push_back(Value::dictionary({
            {"textcardid", std::to_string(90000 + i)},
            {"feedid", std::to_string(70000 + i)},
            {"content", content},
            {"title", "题目" + std::to_string(i)},
            {"fromstring", "《浮生六记》"},
            {"category", "1"},
            {"systag", "文学"},
            {"commercialtag", ""},
            {"picpath",
             i % 2 ? "" : "http://127.0.0.1:8080/vesk/pic/card_" + std::to_string(i) + ".jpg"},
            {"textcardlayouttype", "vkv_0_1_2_1"},
            {"createdate", "2014-12-08 08:53:20.0"},
            {"commentcnt", "3"},
            {"collectcnt", 9},
            {"dislikecnt", 0},
            {"hasliked", i % 3 == 0},
            {"rec", "0"},
            {"original", "1"},
            {"priv", "0"},
            {"isblack", "0"},
            {"creator", creator},
            {"originbook", book},
            {"score", 0.75},
        }));
    }
    Value reply = Value::dictionary({{"textcardlist", cards}, {"errcode", 0}});
    return NSJSONSerialization::dataWithJSONObject(reply)->toString();
}

const std::string& reply(int count) {
    static std::map<int, std::string> texts;
    auto found = texts.find(count);
    if (found == texts.end()) found = texts.emplace(count, feedReply(count)).first;
    return found->second;
}

// A thread that lets go of the Values handed to it, one at a time: give() waits while the
// previous one is still held.
class Releaser {
public:
    Releaser() : thread_([this] { run(); }) {}
    ~Releaser() {
        {
            std::unique_lock lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void give(Value value) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !held_; });
        held_ = std::move(value);
        changed_.notify_all();
    }
    // Waits until the last value given has been let go.
    void drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !held_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return held_ || done_; });
            if (!held_) return;
            std::optional<Value> value = std::move(held_);
            lock.unlock();
            value.reset();  // the release itself, outside the lock
            lock.lock();
            held_.reset();
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Value> held_;
    bool done_ = false;
    std::thread thread_;
};

void BM_FeedToValues(benchmark::State& state) {
    const std::string& text = reply(int(state.range(0)));
    Releaser releaser;
    releaser.give(*NSJSONSerialization::JSONObjectWithData(text));  // buffers grown
    for (auto _ : state) {
        auto v = NSJSONSerialization::JSONObjectWithData(text);
        if (!v) state.SkipWithError("the reply did not parse");
        releaser.give(std::move(*v));
    }
    releaser.drain();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_FeedToValues)->ArgName("cards")->Arg(80)->Arg(560)->Arg(5600)->Arg(8000);

void BM_FeedToValuesReleasedHere(benchmark::State& state) {
    const std::string& text = reply(int(state.range(0)));
    benchmark::DoNotOptimize(NSJSONSerialization::JSONObjectWithData(text));  // buffers grown
    for (auto _ : state) {
        auto v = NSJSONSerialization::JSONObjectWithData(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_FeedToValuesReleasedHere)->ArgName("cards")->Arg(80)->Arg(560)->Arg(5600)->Arg(8000);

void BM_FeedHandOffAlone(benchmark::State& state) {
    const std::string& text = reply(int(state.range(0)));
    Releaser releaser;
    benchmark::DoNotOptimize(NSJSONSerialization::JSONObjectWithData(text));  // buffers grown
    for (auto _ : state) {
        auto v = NSJSONSerialization::JSONObjectWithData(text);
        benchmark::DoNotOptimize(v);
        releaser.give(Value());
    }
    releaser.drain();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_FeedHandOffAlone)->ArgName("cards")->Arg(80)->Arg(560)->Arg(5600)->Arg(8000);

void BM_FeedSimdjsonOnly(benchmark::State& state) {
    const std::string& text = reply(int(state.range(0)));
    // One parser kept across runs, its buffers grown by a first parse outside the timing,
    // as the reader keeps its own.
    static simdjson::dom::parser parser;
    benchmark::DoNotOptimize(parser.parse(text.data(), text.size()).error());
    for (auto _ : state) {
        simdjson::dom::element root;
        auto error = parser.parse(text.data(), text.size()).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_FeedSimdjsonOnly)->ArgName("cards")->Arg(80)->Arg(560)->Arg(5600)->Arg(8000);

void BM_SideBySide(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& text = reply(int(state.range(0)));
    static simdjson::dom::parser parser;
    benchmark::DoNotOptimize(parser.parse(text.data(), text.size()).error());
    Releaser releaser;
    releaser.give(*NSJSONSerialization::JSONObjectWithData(text));  // buffers grown
    BusyCores busy(int(state.range(1)));
    Clock::duration values{}, simdjson{}, release{};
    for (auto _ : state) {
        // The previous reply's release is waited for outside the timing, so that neither
        // parse shares the machine with it; the wait and the hand-over are counted apart.
        const Clock::time_point before = Clock::now();
        releaser.drain();
        const Clock::time_point start = Clock::now();
        auto v = NSJSONSerialization::JSONObjectWithData(text);
        const Clock::time_point middle = Clock::now();
        if (!v) state.SkipWithError("the reply did not parse");
        simdjson::dom::element root;
        auto error = parser.parse(text.data(), text.size()).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root);
        const Clock::time_point end = Clock::now();
        if (v) releaser.give(std::move(*v));
        const Clock::time_point after = Clock::now();
        values += middle - start;
        simdjson += end - middle;
        release += (start - before) + (after - end);
    }
    releaser.drain();
    const auto milliseconds = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / double(state.iterations());
    };
    state.counters["values_ms"] = milliseconds(values);
    state.counters["simdjson_ms"] = milliseconds(simdjson);
    state.counters["ratio"] = milliseconds(values) / milliseconds(simdjson);
    state.counters["release_ms"] = milliseconds(release);
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_SideBySide)
    ->ArgNames({"cards", "busy"})
    ->ArgsProduct({{80, 560, 5600, 8000}, {0, 3}})
    ->UseRealTime();

// ---- The allocator's options, each in a fresh process

constexpr int kSteadyCards[] = {560, 5600, 8000};
constexpr int kBurstCards = 8000;
constexpr int kBurstReplies = 4;

// The replies written once to files, for the fresh processes to read.
const ScratchFolder& replyFiles() {
    static const ScratchFolder folder("feedjson");
    static const bool written = [] {
        for (int cards : kSteadyCards)
            std::ofstream(folder.path() + "/" + std::to_string(cards) + ".json", std::ios::binary)
                << reply(cards);
        return true;
    }();
    (void)written;
    return folder;
}

// What a fresh process does (see BM_AllocatorSettings); prints "name value" lines.
int allocatorChild(const std::string& folder) {
    using Clock = std::chrono::steady_clock;
    std::map<int, std::string> texts;
    for (int cards : kSteadyCards) {
        std::ifstream in(folder + "/" + std::to_string(cards) + ".json", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        texts[cards] = bytes.str();
    }
    const auto milliseconds = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    constexpr int kSteadyRuns = 10;
    for (int cards : kSteadyCards) {
        const std::string& text = texts[cards];
        NSJSONSerialization::JSONObjectWithData(text);  // as after a first reply
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kSteadyRuns; ++i) {
            auto v = NSJSONSerialization::JSONObjectWithData(text);
            if (!v) return 1;
        }
        std::printf("ms_%d %f\n", cards, milliseconds(Clock::now() - start) / kSteadyRuns);
    }
    constexpr int kBursts = 3;
    const Clock::time_point start = Clock::now();
    for (int burst = 0; burst < kBursts; ++burst) {
        std::vector<Value> held;
        for (int i = 0; i < kBurstReplies; ++i) {
            auto v = NSJSONSerialization::JSONObjectWithData(texts[kBurstCards]);
            if (!v) return 1;
            held.push_back(std::move(*v));
        }
    }
    std::printf("burst_ms %f\n", milliseconds(Clock::now() - start) / kBursts);
    texts.clear();
    const ProcessMemory after = ProcessMemory::read();
    std::printf("rss_after_mb %f\nanon_after_mb %f\npeak_rss_mb %f\n", after.rssMB,
                after.anonymousMB, after.peakRssMB);
    return 0;
}

// Runs this program as a fresh process in allocator-child mode, with extra environment
// entries, and adds what it prints to figures.
bool runAllocatorChild(const std::vector<std::string>& extraEnvironment,
                       std::map<std::string, double>& figures) {
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("MALLOC_")) environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", mode = "--allocator-child",
                folder = replyFiles().path();
    char* argv[] = {program.data(), mode.data(), folder.data(), nullptr};
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string printed;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, size_t(n));
    ::close(out[0]);
    if (spawned != 0) return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    std::istringstream lines(printed);
    std::string name;
    double value;
    while (lines >> name >> value) figures[name] += value;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_AllocatorSettings(benchmark::State& state) {
    replyFiles();
    BusyCores busy(int(state.range(0)));
    std::map<std::string, double> defaults, kit;
    for (auto _ : state) {
        if (!runAllocatorChild({}, defaults) ||
            !runAllocatorChild(
                {"MALLOC_MMAP_THRESHOLD_=33554432", "MALLOC_TRIM_THRESHOLD_=134217728"}, kit))
            state.SkipWithError("a child failed");
    }
    const double runs = double(state.iterations());
    for (const auto& [name, total] : defaults) {
        state.counters["default_" + name] = total / runs;
        state.counters["kit_" + name] = kit[name] / runs;
        if (!name.ends_with("_mb")) state.counters["ratio_" + name] = kit[name] / total;
    }
}
BENCHMARK(BM_AllocatorSettings)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--allocator-child")
        return allocatorChild(argv[2]);
    return veskInterleavedBenchmarkMain(argc, argv);
}
