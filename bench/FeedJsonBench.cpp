// Turning a feed reply into Values, against simdjson's own parse of the same bytes, both
// in one run in random order. The argument is the number of cards: 80 (the real page,
// about 295 KB), 560 (about 2 MB) and 5,600 (about 20 MB); the "bytes" counter gives the
// exact size.
//   BM_FeedToValues: as the app reads a feed: each reply is parsed on this thread and its
//     Values are let go on another (the app parses on its processing queue and drops the
//     result on the main thread). At most one result waits to be released, so a release
//     slower than the parse holds the parsing thread back and shows in its time.
//   BM_FeedToValuesReleasedHere: each result let go on the parsing thread itself.
//   BM_FeedHandOffAlone: as BM_FeedToValuesReleasedHere, and a null Value handed to the
//     other thread for each reply: what the hand-over itself costs (waking the other
//     thread), so that BM_FeedToValues less this is what letting go elsewhere costs.
//   BM_FeedSimdjsonOnly: simdjson's parse with one parser kept across runs.
// Goal: BM_FeedToValues within 1.5x of simdjson on the page, within 2x on the large replies.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "bench/InterleavedMain.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"

namespace {

std::string feedReply(int count) {
    std::string content;
    for (int i = 0; i < 60; ++i) content += "山中何事？松花酿酒，春水煎茶。";
    Value cards;
    for (int i = 0; i < count; ++i) {
        Value creator = Value::dictionary({
            {"uid", std::to_string(1000 + i)}, {"username", "读书人" + std::to_string(i)},
            {"gender", "1"}, {"smallavatar", "http://127.0.0.1:8080/vesk/pic/avatar_" + std::to_string(i) + "_s.jpg"},
            {"largeavatar", "http://127.0.0.1:8080/vesk/pic/avatar_" + std::to_string(i) + ".jpg"},
            {"followcnt", 12}, {"fanscnt", 345}, {"iseditor", "0"},
        });
        Value book = Value::dictionary({
            {"bookid", std::to_string(500 + i)}, {"bookname", "摘抄本"}, {"cardcnt", 42},
            {"followcnt", 7}, {"createtime", "2014-12-08 08:53:20.0"}, {"creator", creator},
        });
        cards.push_back(Value::dictionary({
            {"textcardid", std::to_string(90000 + i)}, {"feedid", std::to_string(70000 + i)},
            {"content", content}, {"title", "题目" + std::to_string(i)}, {"fromstring", "《浮生六记》"},
            {"category", "1"}, {"systag", "文学"}, {"commercialtag", ""},
            {"picpath", i % 2 ? "" : "http://127.0.0.1:8080/vesk/pic/card_" + std::to_string(i) + ".jpg"},
            {"textcardlayouttype", "vkv_0_1_2_1"}, {"createdate", "2014-12-08 08:53:20.0"},
            {"commentcnt", "3"}, {"collectcnt", 9}, {"dislikecnt", 0}, {"hasliked", i % 3 == 0},
            {"rec", "0"}, {"original", "1"}, {"priv", "0"}, {"isblack", "0"}, {"creator", creator},
            {"originbook", book}, {"score", 0.75},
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
BENCHMARK(BM_FeedToValues)->ArgName("cards")->Arg(80)->Arg(560)->Arg(5600);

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
BENCHMARK(BM_FeedToValuesReleasedHere)->ArgName("cards")->Arg(80)->Arg(560)->Arg(5600);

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
BENCHMARK(BM_FeedHandOffAlone)->ArgName("cards")->Arg(80)->Arg(560)->Arg(5600);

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
BENCHMARK(BM_FeedSimdjsonOnly)->ArgName("cards")->Arg(80)->Arg(560)->Arg(5600);

}  // namespace

VESK_BENCHMARK_INTERLEAVED_MAIN()
