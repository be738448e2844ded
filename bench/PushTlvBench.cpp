// The push codec on a large reply: a PXTpReconnectRsp of 1,000 PXTpPushMsg with 4 KB
// of UTF-8 content each (about 4 MB), encoded and decoded, against memcpy of the same
// bytes, all in one run in random order. Also the round trip of one typical
// PXTpRegisterReq, in ns. The decode counts its allocations (operator new) per reply, in
// one decode outside the timed ones.
// BM_DecodePerMessage: the same reply with 200 B, 1 KB and 4 KB of content a message,
// decoded and then copied with memcpy in each iteration, each timed, so that both see the
// same machine load: counters us_per_message (the decode's wall-clock cost a message),
// cpu_us_per_message (the processor time the decoding thread spent a message, which time
// taken by other processes leaves out), memcpy_ratio (decode over copy). Its second argument "busy"
// is the number of busy processes beside the run (BusyCores.h): run the program on four cores
// (`taskset -c 2-5`). Goals: encoding and decoding the 4 KB reply each within 5x of the copy;
// decoding at most 0.2 us a message at 200 B (BM_DecodePerMessage's us_per_message, content:200),
// at busy:0 and at busy:3. The 1 KB and 4 KB figures are reported beside it, without a goal.
//
// The allocator runs as the app's does: glibc's defaults, nothing of the benchmark's.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <map>

#include "bench/BusyCores.h"
#include "bench/CountingAllocator.h"
#include "bench/InterleavedMain.h"
#include "platform/foundation/NSString.h"
#include "sdk/push/PXTpRecords.h"

namespace {

constexpr uint32_t kMessages = 1000;

// A reply of kMessages messages with contentBytes of UTF-8 content each.
PXTpReconnectRsp replyWithContent(size_t contentBytes) {
    PXTpReconnectRsp r;
    r.tlv_confVersion = 12;
    r.tlv_timeUs = 1700000000000000;
    r.tlv_appOfflinePushMsgList.emplace();
    std::string content;
    while (content.size() < contentBytes)
        content += "山中何事？松花酿酒，春水煎茶。push message content ";
    // Cut at a character boundary and padded back to its size: text cut inside a
    // character is not UTF-8, and the decoder would refuse it rather than copy it.
    content.resize(contentBytes);
    while (!NSString::isValidUTF8(content)) content.pop_back();
    content.resize(contentBytes, ' ');
    for (uint32_t i = 0; i < kMessages; ++i) {
        auto msg = std::make_shared<PXTpPushMsg>();
        msg->tlv_msgId = 3000000000u + i;
        msg->tlv_accessId = 2100;
        msg->tlv_busiMsgId = i;
        msg->tlv_title = "通知 " + std::to_string(i);
        msg->tlv_content = content;
        msg->tlv_type = 1;
        msg->tlv_appPkgName = "com.quvo.vesk";
        msg->tlv_timestamp = 1700000000 + i;
        msg->tlv_date = "2014-12-08";
        msg->tlv_serverTime = 1700000000;
        msg->tlv_ttl = 3600;
        r.tlv_appOfflinePushMsgList->push_back(std::move(msg));
    }
    return r;
}

const PXTpReconnectRsp& bigReply() {
    static const PXTpReconnectRsp reply = replyWithContent(4096);
    return reply;
}

const Data& bigReplyBytes() {
    static const Data bytes = *bigReply().toData();
    return bytes;
}

void BM_ReconnectReplyMemcpy(benchmark::State& state) {
    const Data& bytes = bigReplyBytes();
    std::vector<uint8_t> copy(bytes.length());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.bytes(), bytes.length());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.length()));
}
BENCHMARK(BM_ReconnectReplyMemcpy)->Unit(benchmark::kMicrosecond);

void BM_ReconnectReplyEncode(benchmark::State& state) {
    const PXTpReconnectRsp& reply = bigReply();
    for (auto _ : state) {
        auto bytes = reply.toData();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bigReplyBytes().length()));
    state.counters["bytes"] = double(bigReplyBytes().length());
}
BENCHMARK(BM_ReconnectReplyEncode)->Unit(benchmark::kMicrosecond);

void BM_ReconnectReplyDecode(benchmark::State& state) {
    const Data& bytes = bigReplyBytes();
    // One decode counted apart: counting takes a locked add per allocation, which is the
    // benchmark's cost, not the decoder's.
    bench::allocations = 0;
    bench::countingAllocations = true;
    PXTpReconnectRsp::fromData(bytes);
    bench::countingAllocations = false;
    state.counters["allocations"] = double(bench::allocations);
    for (auto _ : state) {
        auto reply = PXTpReconnectRsp::fromData(bytes);
        if (!reply || reply->tlv_appOfflinePushMsgList->size() != 1000 ||
            reply->tlv_appOfflinePushMsgList->back()->tlv_content->size() != 4096)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.length()));
}
BENCHMARK(BM_ReconnectReplyDecode)->Unit(benchmark::kMicrosecond);

void BM_DecodePerMessage(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    static std::map<int64_t, Data> replies;
    const int64_t contentBytes = state.range(0);
    if (!replies.contains(contentBytes))
        replies.emplace(contentBytes, *replyWithContent(size_t(contentBytes)).toData());
    const Data& bytes = replies.at(contentBytes);
    std::vector<uint8_t> copy(bytes.length());
    PXTpReconnectRsp::fromData(bytes);  // as after a first reply
    BusyCores busy(int(state.range(1)));
    Clock::duration decode{}, memcpy{};
    double decodeCpu = 0;
    const auto threadSeconds = [] {
        timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        const double cpuStart = threadSeconds();
        const Clock::time_point start = Clock::now();
        {
            auto reply = PXTpReconnectRsp::fromData(bytes);
            if (!reply || reply->tlv_appOfflinePushMsgList->size() != kMessages)
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(reply);
        }
        const Clock::time_point middle = Clock::now();
        decodeCpu += threadSeconds() - cpuStart;
        std::memcpy(copy.data(), bytes.bytes(), bytes.length());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        decode += middle - start;
        memcpy += end - middle;
    }
    const auto microseconds = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / double(state.iterations());
    };
    state.counters["us_per_message"] = microseconds(decode) / kMessages;
    state.counters["cpu_us_per_message"] = decodeCpu * 1e6 / double(state.iterations()) / kMessages;
    state.counters["memcpy_ratio"] = microseconds(decode) / microseconds(memcpy);
    state.counters["bytes"] = double(bytes.length());
}
BENCHMARK(BM_DecodePerMessage)
    ->ArgNames({"content", "busy"})
    ->ArgsProduct({{200, 1024, 4096}, {0, 3}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_RegisterRequestRoundTrip(benchmark::State& state) {
    PXTpRegisterReq request;
    request.tlv_accessId = 2100052345u;
    request.tlv_accessKey = "I5G6P8R1YX2Z";
    request.tlv_deviceId = "6b1e0a2c-8f3d-4e57-9a61-0c2d7f4b8e19";
    request.tlv_account = "10086";
    request.tlv_deviceType = 1;
    request.tlv_token = "e3a9071c5b8d24f6a1c07e39d52b8f4613e7a0c9b4d25f18e6a3c70b9d14e52f";
    request.tlv_version = 2;
    request.tlv_deviceInfo = std::make_shared<PXDeviceInfo>();
    request.tlv_deviceInfo->tlv_model = "iPhone7,2";
    request.tlv_deviceInfo->tlv_os = "8.1";
    request.tlv_deviceInfo->tlv_resolution = "750*1334";
    request.tlv_deviceInfo->tlv_language = "zh-Hans";
    request.tlv_deviceInfo->tlv_timezone = "Asia/Shanghai";
    request.tlv_mutableInfo = std::make_shared<PXMutableInfo>();
    request.tlv_mutableInfo->tlv_ssid = "home";
    request.tlv_appVersion = "2.3.0";
    for (auto _ : state) {
        auto back = PXTpRegisterReq::fromData(request.toData());
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_RegisterRequestRoundTrip);

}  // namespace

VESK_BENCHMARK_INTERLEAVED_MAIN()
