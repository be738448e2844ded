// A 10 MB picture share crossing to the Lumechat app on the general pasteboard (system 8),
// against writing and reading the same bytes as a file in the same run.
//   BM_PictureShareOnGeneralPasteboard: the share written into its message (the bytes
//     inside the dictionary as "fileData"), stored as a binary property list on the
//     general pasteboard's file, then read back as the library reads an answer: the
//     pasteboard decoded (and emptied), the message built and its media message read.
//   BM_PlainFileAtomic: the bytes written to a file atomically (flushed, renamed over the
//     target, as the pasteboard's file is written) and read back.
//   BM_PlainFile: the same without the flush and rename.
// Goal: BM_PictureShareOnGeneralPasteboard within 3x of BM_PlainFileAtomic.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench/ScratchFolder.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSFileContents.h"
#include "sdk/lumechat/AppCommunicate.h"
#include "sdk/lumechat/AppCommunicateData.h"
#include "sdk/lumechat/LMRecords.h"
#include "sdk/lumechat/LMMediaMessage.h"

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

void BM_PictureShareOnGeneralPasteboard(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto image = LMImageObject::object();
        image->imageData = f.picture;
        auto share = std::make_shared<SendMessageToLMReq>();
        share->scene = 1;
        share->message = LMMediaMessage::message();
        share->message->mediaTagName = "SHARE_FRIENDCIRCLE";
        share->message->mediaObject = image;
        AppCommunicateData message;
        if (!message.ReqToData(share) || !AppCommunicate::setAppCommunicateData(message, kAppID))
            state.SkipWithError("the share was not stored");

        const auto read = AppCommunicate::appCommunicateDataForAppID(kAppID);
        const auto media = read ? read->mediaMessage() : nullptr;
        if (!read || read->fileData->length() != kPictureBytes || !media)
            state.SkipWithError("the share did not read back");
        benchmark::DoNotOptimize(media);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPictureBytes);
}
BENCHMARK(BM_PictureShareOnGeneralPasteboard)->Unit(benchmark::kMillisecond);

void plainFile(benchmark::State& state, bool atomically) {
    Fixture& f = fixture();
    const std::string path = f.folder.path() + "/picture.jpg";
    for (auto _ : state) {
        if (!writeToFile(f.picture, path, atomically)) state.SkipWithError("cannot write");
        const auto back = dataWithContentsOfFile(path);
        if (!back || back->length() != kPictureBytes) state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPictureBytes);
}

void BM_PlainFileAtomic(benchmark::State& state) { plainFile(state, true); }
BENCHMARK(BM_PlainFileAtomic)->Unit(benchmark::kMillisecond);

void BM_PlainFile(benchmark::State& state) { plainFile(state, false); }
BENCHMARK(BM_PlainFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
