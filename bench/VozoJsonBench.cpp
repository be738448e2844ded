// A friend-list reply of the Vozo open API (user records of some fifty keys each, so keys
// repeat a great deal; the argument is its size in MB: 1, about a thousand records, then 4,
// 8 and 20) read with the Vozo library's one-call decoder, against simdjson's own DOM parse
// of the same bytes and against RapidJSON's DOM (a fresh document per parse, strings
// copied, as a reader of replies uses it).
// BM_Shapes reads three shapes of reply at 1 MB side by side with RapidJSON's DOM:
//   friends   the friend list above: every record the same fifty keys in the same order,
//             many values repeating the record before (what the decoder's memos of keys
//             and values are made for);
//   timeline  statuses, each with a nested user record, keys in an order that varies from
//             status to status, and varied values: texts of varied length with CJK,
//             numbers, booleans, nulls, nested arrays;
//   shuffled  the friend list with each record's keys in a random order.
// Its second argument "busy" is the number of busy processes beside the run (BusyCores.h):
// run the program on four cores (`taskset -c 2-5`).
// Goals: the decoder within 2x of simdjson at 1 MB, no slower than RapidJSON's DOM on the
// friend list, and growing linearly with the size: its ratio at 4, 8 and 20 MB within 1.3x
// of its ratio at 1 MB; on each of BM_Shapes' three shapes at most 1.3 times RapidJSON's
// DOM (ratio_rapidjson), at busy:0 and at busy:3. BM_SideBySide and BM_Shapes give the
// ratios themselves: each of their iterations times one parse of each, one right after the
// other, so all see the same machine load; the program's benchmarks also run in random
// order.
// BM_LowerBound puts a floor under that ratio at 1 MB: the least work any tree of this
// library's shape costs on top of simdjson's parse (see there).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BusyCores.h"
#include "bench/InterleavedMain.h"
#include "platform/foundation/Data.h"
#include "sdk/vozo/json/VAZOZAVIRIzo.h"
#include "sdk/vozo/json/VZSDKJNArray.h"
#include "sdk/vozo/json/VZSDKJNDictionary.h"

using namespace std::string_literals;

namespace {

// Appends its pieces in order: plain appends keep the long record readable.
struct Text {
    std::string out;
    template <class... Pieces>
    void add(const Pieces&... pieces) {
        (append(pieces), ...);
    }
    void append(const char* s) { out += s; }
    void append(const std::string& s) { out += s; }
    void append(long long n) { out += std::to_string(n); }
    void append(int n) { out += std::to_string(n); }
    void append(double d) { out += std::to_string(d); }
};

std::string friendListReply(size_t bytes) {
    std::mt19937 random(7);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    auto flag = [&](int oneIn) { return below(oneIn) ? "false" : "true"; };
    const char* const cities[] = {"北京 海淀区", "上海 浦东新区", "广州", "其他", "深圳 南山区"};
    const std::string image = "http://tva1.vozoimg.example/crop.0.0.180.180.";
    Text users;
    int count = 0;
    for (; users.out.size() < bytes; ++count) {
        const long long uid = 1000000000LL + count * 7919LL;
        char avatar[32];
        std::snprintf(avatar, sizeof avatar, "%llx.jpg", uid * 31);
        const std::string description =
            below(10) < 7 ? "读书 and notes, shelf " + std::to_string(below(100000)) : "";
        users.add(count ? ",{" : "{", "\"id\":", uid, ",\"idstr\":\"", uid, "\",\"class\":1");
        users.add(",\"screen_name\":\"reader_", count, "\",\"name\":\"读者", count, "\"");
        users.add(",\"province\":\"", 11 + below(70), "\",\"city\":\"", 1 + below(20), "\"");
        users.add(",\"location\":\"", cities[below(5)], "\",\"description\":\"", description, "\"");
        users.add(",\"url\":\"\",\"profile_image_url\":\"", image, "50/", avatar, "\"");
        users.add(",\"profile_url\":\"u/", uid, "\",\"domain\":\"\",\"weihao\":\"\"");
        users.add(",\"gender\":\"", below(2) ? "m" : "f", "\",\"followers_count\":", below(100000));
        users.add(",\"friends_count\":", below(2000), ",\"pagefriends_count\":0");
        users.add(",\"statuses_count\":", below(50000), ",\"favourites_count\":", below(500));
        users.add(",\"created_at\":\"Mon Mar ", 10 + below(18), " 12:34:56 +0800 2012\"");
        users.add(",\"following\":false,\"allow_all_act_msg\":", flag(2));
        users.add(",\"geo_enabled\":true,\"verified\":", flag(10), ",\"verified_type\":-1");
        users.add(",\"remark\":\"\",\"ptype\":0,\"allow_all_comment\":true");
        users.add(",\"avatar_large\":\"", image, "180/", avatar, "\"");
        users.add(",\"avatar_hd\":\"", image, "1024/", avatar, "\"");
        users.add(",\"verified_reason\":\"\",\"verified_trade\":\"\",\"verified_reason_url\":\"\"");
        users.add(",\"verified_source\":\"\",\"verified_source_url\":\"\",\"follow_me\":", flag(3));
        users.add(",\"online_status\":0,\"bi_followers_count\":", below(300),
                  ",\"lang\":\"zh-cn\"");
        users.add(",\"star\":0,\"mbtype\":0,\"mbrank\":0,\"block_word\":0,\"block_app\":0");
        users.add(",\"credit_score\":80,\"urank\":", 1 + below(40),
                  ",\"score\":", below(500) / 100.0, "}");
    }
    Text reply;
    reply.add("{\"users\":[", users.out, "],\"next_cursor\":", count);
    reply.add(",\"previous_cursor\":0,\"total_number\":", count, "}");
    return reply.out;
}

// The friend list with each record's keys in a random order: the records are cut at the
// top-level commas of their members (no value of theirs holds a comma at depth 0 or a
// brace), then put together again shuffled.
std::string shuffledKeysReply(size_t bytes) {
    const std::string ordered = friendListReply(bytes);
    std::mt19937 random(11);
    std::string out;
    out.reserve(ordered.size());
    size_t at = 0;
    for (;;) {
        const size_t open = ordered.find('{', at + (at == 0 ? 1 : 0));
        if (open == std::string::npos || ordered.compare(open - 1, 1, "]") == 0) break;
        const size_t close = ordered.find('}', open);
        out.append(ordered, at, open + 1 - at);
        std::vector<std::string> members;
        bool inString = false;
        size_t start = open + 1;
        for (size_t i = open + 1; i < close; ++i) {
            if (ordered[i] == '"') inString = !inString;
            if (ordered[i] == ',' && !inString) {
                members.push_back(ordered.substr(start, i - start));
                start = i + 1;
            }
        }
        members.push_back(ordered.substr(start, close - start));
        std::shuffle(members.begin(), members.end(), random);
        for (size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
        at = close;
    }
    out.append(ordered, at, std::string::npos);
    return out;
}

// A timeline of statuses: each with a user record nested in it, and some with the status
// they repost (and its own user), keys in an order that varies from status to status,
// texts of varied length mixing CJK and ASCII, numbers, booleans, nulls and arrays.
std::string timelineReply(size_t bytes) {
    std::mt19937 random(5);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const char* const words[] = {"山中",    "何事",  "松花", "酿酒",  "春水", "煎茶",
                                 "reading", "notes", "一卷", "shelf", "午后", "雨",
                                 "tea",     "書",    "的",   "walk"};
    auto text = [&](int most) {
        std::string t;
        const int n = 1 + below(most);
        for (int i = 0; i < n; ++i) t += std::string(i ? " " : "") + words[below(16)];
        return t;
    };
    auto shuffled = [&](std::vector<std::string> members) {
        std::shuffle(members.begin(), members.end(), random);
        std::string out = "{";
        for (size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
        return out + "}";
    };
    auto number = [](long long n) { return std::to_string(n); };
    auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    auto user = [&](long long uid) {
        return shuffled({
            "\"id\":" + number(uid),
            "\"idstr\":" + quoted(number(uid)),
            "\"screen_name\":" + quoted(text(3)),
            "\"description\":" + quoted(text(12)),
            "\"followers_count\":" + number(below(1000000)),
            "\"verified\":" + std::string(below(5) ? "false" : "true"),
            "\"profile_image_url\":" +
                quoted("http://tva1.vozoimg.example/50/" + number(uid * 31) + ".jpg"),
            "\"remark\":" + std::string(below(3) ? "null" : quoted(text(2))),
            "\"score\":" + std::to_string(below(100000) / 100.0),
        });
    };
    auto status = [&](long long id, bool withRepost) {
        std::vector<std::string> members = {
            "\"id\":" + number(id),
            "\"mid\":" + quoted(number(id)),
            "\"created_at\":" +
                quoted("Tue May " + number(10 + below(18)) + " 0" + number(below(10)) + ":1" +
                       number(below(10)) + ":00 +0800 2012"),
            "\"text\":" + quoted(text(below(4) ? 20 : 70)),
            "\"source\":" + quoted(below(2) ? "web" : "phone"),
            "\"favorited\":" + std::string(below(9) ? "false" : "true"),
            "\"truncated\":false",
            "\"in_reply_to_status_id\":" +
                std::string(below(4) ? "null" : number(id - below(10000))),
            "\"geo\":" + std::string(below(6)
                                         ? "null"
                                         : "[" + std::to_string(30 + below(1000) / 100.0) + "," +
                                               std::to_string(110 + below(1000) / 100.0) + "]"),
            "\"reposts_count\":" + number(below(5000)),
            "\"comments_count\":" + number(below(800)),
            "\"pic_ids\":[" +
                std::string(below(3) ? "" : quoted(number(id * 3)) + "," + quoted(number(id * 5))) +
                "]",
            "\"user\":" + user(1000000000LL + below(5000000)),
        };
        if (withRepost)
            members.push_back("\"retweeted_status\":" + "{\"id\":"s + number(id - 7) +
                              ",\"text\":" + quoted(text(30)) +
                              ",\"user\":" + user(1000000000LL + below(5000000)) + "}");
        return shuffled(members);
    };
    std::string statuses;
    int count = 0;
    for (; statuses.size() < bytes; ++count)
        statuses += (count ? "," : "") + status(3400000000000000LL + count * 977LL, below(4) == 0);
    return "{\"statuses\":[" + statuses + "],\"total_number\":" + number(count) +
           ",\"next_cursor\":0}";
}

// The reply of about `megabytes` MB, made once.
const Data& reply(int64_t megabytes) {
    static std::map<int64_t, Data> replies;
    auto found = replies.find(megabytes);
    if (found == replies.end())
        found = replies.emplace(megabytes, Data::fromString(friendListReply(megabytes * 1000000)))
                    .first;
    return found->second;
}

// The reply sizes each benchmark runs at, and at least a second of each.
void replySizes(benchmark::internal::Benchmark* b) {
    b->ArgName("MB")->Arg(1)->Arg(4)->Arg(8)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(1);
}

// simdjson's parser, kept across runs with its buffers grown by a first parse outside the
// timing, as a reader of many replies keeps its own.
simdjson::dom::parser& grownParser(const Data& data) {
    static simdjson::dom::parser parser;
    simdjson::dom::element root;
    benchmark::DoNotOptimize(
        parser.parse(reinterpret_cast<const char*>(data.bytes()), data.length()).get(root));
    return parser;
}

void BM_VozoDecoder(benchmark::State& state) {
    const Data& data = reply(state.range(0));
    benchmark::DoNotOptimize(vozovava_objectFromVZSDKJSONData(data));  // as after a first reply
    for (auto _ : state) {
        VZSDKJNObject root = vozovava_objectFromVZSDKJSONData(data);
        if (!root) state.SkipWithError("the reply did not decode");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.length()));
    state.counters["users"] =
        double(vozovava_objectFromVZSDKJSONData(data).objectForKey("users").array()->count());
}
BENCHMARK(BM_VozoDecoder)->Apply(replySizes);

void BM_SimdjsonDOM(benchmark::State& state) {
    const Data& data = reply(state.range(0));
    simdjson::dom::parser& parser = grownParser(data);
    for (auto _ : state) {
        simdjson::dom::element root;
        auto error =
            parser.parse(reinterpret_cast<const char*>(data.bytes()), data.length()).get(root);
        if (error) state.SkipWithError("simdjson refused the reply");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.length()));
}
BENCHMARK(BM_SimdjsonDOM)->Apply(replySizes);

void BM_SideBySide(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Data& data = reply(state.range(0));
    simdjson::dom::parser& parser = grownParser(data);
    benchmark::DoNotOptimize(vozovava_objectFromVZSDKJSONData(data));  // as after a first reply
    Clock::duration decoder{}, simdjson{}, rapidjson{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        {
            VZSDKJNObject root = vozovava_objectFromVZSDKJSONData(data);
            if (!root) state.SkipWithError("the reply did not decode");
            benchmark::DoNotOptimize(root);
        }
        const Clock::time_point middle = Clock::now();
        simdjson::dom::element root;
        auto error =
            parser.parse(reinterpret_cast<const char*>(data.bytes()), data.length()).get(root);
        if (error) state.SkipWithError("simdjson refused the reply");
        benchmark::DoNotOptimize(root);
        const Clock::time_point end = Clock::now();
        {
            rapidjson::Document document;
            document.Parse(reinterpret_cast<const char*>(data.bytes()), data.length());
            if (document.HasParseError()) state.SkipWithError("RapidJSON refused the reply");
            benchmark::DoNotOptimize(document);
        }
        const Clock::time_point last = Clock::now();
        decoder += middle - start;
        simdjson += end - middle;
        rapidjson += last - end;
    }
    const auto milliseconds = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / double(state.iterations());
    };
    state.counters["decoder_ms"] = milliseconds(decoder);
    state.counters["simdjson_ms"] = milliseconds(simdjson);
    state.counters["ratio"] = milliseconds(decoder) / milliseconds(simdjson);
    state.counters["rapidjson_ms"] = milliseconds(rapidjson);
    state.counters["ratio_rapidjson"] = milliseconds(decoder) / milliseconds(rapidjson);
}
BENCHMARK(BM_SideBySide)->Apply(replySizes);

// The reply of each shape, at 1 MB, made once.
enum Shape { kFriends, kTimeline, kShuffled };
const Data& shapeReply(int64_t shape) {
    static std::map<int64_t, Data> replies;
    auto found = replies.find(shape);
    if (found == replies.end()) {
        const std::string text = shape == kTimeline   ? timelineReply(1000000)
                                 : shape == kShuffled ? shuffledKeysReply(1000000)
                                                      : friendListReply(1000000);
        found = replies.emplace(shape, Data::fromString(text)).first;
    }
    return found->second;
}

void BM_Shapes(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Data& data = shapeReply(state.range(0));
    const char* bytes = reinterpret_cast<const char*>(data.bytes());
    {
        rapidjson::Document check;
        check.Parse(bytes, data.length());
        if (check.HasParseError()) state.SkipWithError("the reply is not JSON");
    }
    benchmark::DoNotOptimize(vozovava_objectFromVZSDKJSONData(data));  // as after a first reply
    BusyCores busy(int(state.range(1)));
    Clock::duration decoder{}, rapidjson{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        {
            VZSDKJNObject root = vozovava_objectFromVZSDKJSONData(data);
            if (!root) state.SkipWithError("the reply did not decode");
            benchmark::DoNotOptimize(root);
        }
        const Clock::time_point middle = Clock::now();
        {
            rapidjson::Document document;
            document.Parse(bytes, data.length());
            benchmark::DoNotOptimize(document);
        }
        const Clock::time_point end = Clock::now();
        decoder += middle - start;
        rapidjson += end - middle;
    }
    const auto milliseconds = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / double(state.iterations());
    };
    state.counters["decoder_ms"] = milliseconds(decoder);
    state.counters["rapidjson_ms"] = milliseconds(rapidjson);
    state.counters["ratio_rapidjson"] = milliseconds(decoder) / milliseconds(rapidjson);
    state.counters["bytes"] = double(data.length());
}
BENCHMARK(BM_Shapes)
    ->ArgNames({"shape", "busy"})
    ->ArgsProduct({{kFriends, kTimeline, kShuffled}, {0, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The least a decoded tree of this library costs to build from simdjson's document: per
// object a table of the dictionary capacity for its member count, 24 bytes a slot, with
// each member written straight into the slot of its index (no key lookup, no probing);
// per array its element words; each string value copied behind a 24-byte header into
// 32 KB blocks and, when hashed, run through the strings' dictionary hash (which the
// decoder works out for keys, and for values only when asked). What the decoder can share
// without that work is free here: keys (each record's are the record before's), empty
// strings, and a value with the bytes of the previous object's value at the same member
// index. No token cache, no reference counts, no checks of the strings; everything is
// freed at once.
class TreeLowerBound {
public:
    TreeLowerBound(const simdjson::dom::document& document, bool hashValues)
        : tape_(document.tape.get()), strings_(document.string_buf.get()), hash_(hashValues) {}

    // Builds the tree of the root value; gives the sum of the value hashes.
    uint64_t build() {
        size_t at = 1;
        value(at);
        return hashes_;
    }

private:
    struct Slot {
        uint64_t key, object;
        uint8_t keyKind, objectKind;
    };
    static constexpr size_t kBlockBytes = 32 * 1024;
    static constexpr size_t kRemembered = 128;

    uint64_t value(size_t& at) {
        const uint64_t word = tape_[at];
        switch (static_cast<char>(word >> 56)) {
            case '[': {
                const size_t end = static_cast<uint32_t>(word) - 1;
                const size_t count = (word >> 32) & 0xFFFFFF;
                ++at;
                auto* elements = static_cast<uint64_t*>(take(16 + count * sizeof(uint64_t)));
                for (size_t i = 0; i < count; ++i) elements[i] = value(at);
                at = end + 1;
                return reinterpret_cast<uint64_t>(elements);
            }
            case '{': {
                const size_t end = static_cast<uint32_t>(word) - 1;
                const size_t count = (word >> 32) & 0xFFFFFF;
                ++at;
                const size_t capacity = *VZSDKJNDictionary::capacityForCount(count);
                auto* slots = static_cast<Slot*>(take(32 + capacity * sizeof(Slot)));
                for (size_t i = 0; i < capacity; ++i) slots[i].keyKind = 0;
                for (size_t i = 0; i < count; ++i) {
                    const uint64_t key = tape_[at++];
                    index_ = i;
                    slots[i] = Slot{key, value(at), 1, 1};
                }
                at = end + 1;
                return reinterpret_cast<uint64_t>(slots);
            }
            case '"':
                return string(at++);
            case 'l':
            case 'u':
            case 'd':
                at += 2;
                return tape_[at - 1];
            default:
                ++at;
                return 0;
        }
    }
    uint64_t string(size_t at) {
        const uint8_t* p = strings_ + (tape_[at] & 0x00FFFFFFFFFFFFFFULL);
        uint32_t length;
        std::memcpy(&length, p, sizeof length);
        const std::string_view bytes(reinterpret_cast<const char*>(p + sizeof length), length);
        if (bytes.empty()) return 0;
        std::string_view& previous = previous_[index_ % kRemembered];
        if (bytes == previous) return 1;
        previous = bytes;
        const size_t size = (24 + length + 1 + 7) & ~size_t(7);
        if (!block_ || used_ + size > kBlockBytes) {
            blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
            block_ = blocks_.back().get();
            used_ = 0;
        }
        char* made = block_ + used_;
        used_ += size;
        std::memcpy(made + 24, bytes.data(), length);
        made[24 + length] = 0;
        if (hash_) hashes_ += VZSDKJNString::hashBytes(made + 24, length);
        return reinterpret_cast<uint64_t>(made);
    }
    void* take(size_t bytes) {
        tables_.push_back(std::make_unique<char[]>(bytes));
        return tables_.back().get();
    }

    const uint64_t* tape_;
    const uint8_t* strings_;
    bool hash_;
    uint64_t hashes_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_, tables_;
    char* block_ = nullptr;
    size_t used_ = 0;
    size_t index_ = 0;                        // of the member being built in its object
    std::string_view previous_[kRemembered];  // the last value at each member index
};

// simdjson's parse, then the lower bound's tree without and with the value hashes, each
// timed on its own: the ratios are the least the decoder's own ratio can be.
void BM_LowerBound(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Data& data = reply(1);
    simdjson::dom::parser parser;
    Clock::duration simdjson{}, copied{}, hashed{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        simdjson::dom::element root;
        auto error =
            parser.parse(reinterpret_cast<const char*>(data.bytes()), data.length()).get(root);
        if (error) state.SkipWithError("simdjson refused the reply");
        const Clock::time_point parsed = Clock::now();
        {
            TreeLowerBound tree(parser.doc, false);
            benchmark::DoNotOptimize(tree.build());
        }
        const Clock::time_point built = Clock::now();
        {
            TreeLowerBound tree(parser.doc, true);
            benchmark::DoNotOptimize(tree.build());
        }
        const Clock::time_point end = Clock::now();
        simdjson += parsed - start;
        copied += built - parsed;
        hashed += end - built;
    }
    const auto per = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / double(state.iterations());
    };
    state.counters["simdjson_ms"] = per(simdjson);
    state.counters["copied_ratio"] = (per(simdjson) + per(copied)) / per(simdjson);
    state.counters["hashed_ratio"] = (per(simdjson) + per(hashed)) / per(simdjson);
}
BENCHMARK(BM_LowerBound)->Unit(benchmark::kMillisecond);

}  // namespace

VESK_BENCHMARK_INTERLEAVED_MAIN()
