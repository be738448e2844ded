// A 10 MB picture share crossing to the Lumechat app on the general pasteboard (system 8),
// against writing and reading the same bytes as a file in the same run.
//   BM_PictureShareOnGeneralPasteboard: the share written into its message (the bytes
//     inside the dictionary as "fileData"), stored as a binary property list on the
//     general pasteboard's file, then read back as the library reads an answer: the
//     pasteboard decoded (and emptied), the message built and its media message read.
//   BM_PlainFileAtomic: the bytes written to a file atomically (flushed, renamed over the
//     target, as the pasteboard's file is written) and read back.
//   BM_PlainFile: the same without the flush and rename.
//   BM_SideBySide: the ratio itself: each iteration runs the share and then the atomic
//     file, each timed, so both see the same machine load (counters share_ms, file_ms,
//     ratio).
// Every benchmark takes "busy", the number of busy processes beside the run
// (BusyCores.h): run the program on four cores (`taskset -c 2-5`) so that busy:3 leaves
// one core's worth of room.
// Goal: BM_PictureShareOnGeneralPasteboard within 3x of BM_PlainFileAtomic (BM_SideBySide's
// ratio at most 3), at busy:0 and at busy:3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include "bench/BusyCores.h"
#include "bench/ScratchFolder.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSFileContents.h"
#include "sdk/lumechat/AppCommunicate.h"
#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LMMediaMessage.h"
#include "sdk/lumechat/LMRecords.h"

namespace {

constexpr size_t kPictureBytes = 10'485'760;
constexpr const char* kAppID = "lm3a9d1c";

// Bytes as incompressible as a JPEG's.
Data pictureBytes() {
    std::vector<uint8_t> bytes(kPictureBytes);
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    bytes[0] = 0xFF, bytes[1] = 0xD8;
    return Data(std::move(bytes));
}

struct Fixture {
    ScratchFolder folder{"lumechat"};  // the device folder
    Data picture = pictureBytes();

    Fixture() {
        DeviceFolder::setPath(folder.path());
        DeviceFacts::update([](DeviceFacts& f) { f.systemVersion = "8.1"; });
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// One share stored and read back; false (with the reason given to state) when it failed.
bool shareOnce(benchmark::State& state, const Data& picture) {
    auto image = LMImageObject::object();
    image->imageData = picture;
    auto share = std::make_shared<SendMessageToLMReq>();
    share->scene = 1;
    share->message = LMMediaMessage::message();
    share->message->mediaTagName = "SHARE_FRIENDCIRCLE";
    share->message->mediaObject = image;
    AppCommunicateData message;
    if (!message.ReqToData(share) || !AppCommunicate::setAppCommunicateData(message, kAppID)) {
        state.SkipWithError("the share was not stored");
        return false;
    }
    const auto read = AppCommunicate::appCommunicateDataForAppID(kAppID);
    const auto media = read ? read->mediaMessage() : nullptr;
    if (!read || !read->fileData || read->fileData->length() != kPictureBytes || !media) {
        state.SkipWithError("the share did not read back");
        return false;
    }
    benchmark::DoNotOptimize(media);
    return true;
}

bool plainFileOnce(benchmark::State& state, const Data& picture, const std::string& path,
                   bool atomically) {
    if (!writeToFile(picture, path, atomically)) {
        state.SkipWithError("cannot write");
        return false;
    }
    const auto back = dataWithContentsOfFile(path);
    if (!back || back->length() != kPictureBytes) {
        state.SkipWithError("cannot read");
        return false;
    }
    benchmark::DoNotOptimize(back);
    return true;
}

std::string plainPath() { return fixture().folder.path() + "/picture.jpg"; }

void BM_PictureShareOnGeneralPasteboard(benchmark::State& state) {
    Fixture& f = fixture();
    BusyCores busy(int(state.range(0)));
    for (auto _ : state) {
        if (!shareOnce(state, f.picture)) break;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPictureBytes);
}
BENCHMARK(BM_PictureShareOnGeneralPasteboard)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void plainFile(benchmark::State& state, bool atomically) {
    Fixture& f = fixture();
    const std::string path = plainPath();
    BusyCores busy(int(state.range(0)));
    for (auto _ : state) {
        if (!plainFileOnce(state, f.picture, path, atomically)) break;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPictureBytes);
}

void BM_PlainFileAtomic(benchmark::State& state) { plainFile(state, true); }
BENCHMARK(BM_PlainFileAtomic)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PlainFile(benchmark::State& state) { plainFile(state, false); }
BENCHMARK(BM_PlainFile)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SideBySide(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture& f = fixture();
    const std::string path = plainPath();
    BusyCores busy(int(state.range(0)));
    Clock::duration share{}, file{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!shareOnce(state, f.picture)) break;
        const Clock::time_point middle = Clock::now();
        if (!plainFileOnce(state, f.picture, path, true)) break;
        const Clock::time_point end = Clock::now();
        share += middle - start;
        file += end - middle;
    }
    const auto milliseconds = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() /
               double(std::max<int64_t>(state.iterations(), 1));
    };
    state.counters["share_ms"] = milliseconds(share);
    state.counters["file_ms"] = milliseconds(file);
    state.counters["ratio"] = milliseconds(share) / milliseconds(file);
}
BENCHMARK(BM_SideBySide)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
