// Turning a feed reply into Values, against simdjson's own parse of the same bytes, both
// in one run in random order. The argument is the number of cards: 80 (the real page,
// about 295 KB), 560 (about 2 MB) and 5,600 (about 20 MB); the "bytes" counter gives the
// exact size. Goal: within 1.5x of simdjson on the page, within 2x on the large replies.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <map>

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

void BM_FeedToValues(benchmark::State& state) {
    const std::string& text = reply(int(state.range(0)));
    benchmark::DoNotOptimize(NSJSONSerialization::JSONObjectWithData(text));  // buffers grown
    for (auto _ : state) {
        auto v = NSJSONSerialization::JSONObjectWithData(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_FeedToValues)->ArgName("cards")->Arg(80)->Arg(560)->Arg(5600);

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
