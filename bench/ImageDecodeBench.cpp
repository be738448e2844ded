// Decoding a 1080 x 1920 photo-like JPEG through UIImage::imageWithData, against
// libjpeg-turbo's own TurboJPEG decode of the same bytes into a fresh BGRA buffer.
// Goal: imageWithData within 1.2x of the bare decode.
// Also the image response serializer inflating a reply of that photo: the photo is over
// the inflating limit, so it is handed back undrawn, and should cost one imageWithData.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/InterleavedMain.h"
#include "net/HNURLResponseSerialization.h"
#include "platform/graphics/UIImage.h"
#include "platform/urlloading/NSURLResponse.h"

namespace {
// The picture is built and encoded once, on the first call, and the three benchmarks share it, so
// they decode the same bytes and the encoding stays outside the timed loops. The fixed seed
// repeats the same noise in each run.
const Data& photoJPEG() {
    static const Data data = [] {
        constexpr int kWidth = 1080, kHeight = 1920;
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        std::mt19937 random(42);
        std::uniform_int_distribution<int> noise(-10, 10);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
                // A checkerboard of 9 by 12 tiles, each 120 x 160 pixels: shade is 0 or 60. At x =
                // 130, y = 0 it is ((1 + 0) % 2) * 60 = 60.
                const int shade = ((x / 120 + y / 160) % 2) * 60;
                // The clamp must come before the narrowing cast. At x = 0 in a shaded tile the sum
                // is 0 - 30 plus noise, between -40 and -20, which would wrap to a bright 216 to
                // 236.
                p[0] = static_cast<uint8_t>(
                    std::clamp(x * 255 / kWidth - shade / 2 + noise(random), 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise(random), 0, 255));
                p[2] = static_cast<uint8_t>(std::clamp(128 + shade + noise(random), 0, 255));
                p[3] = 255;
            }
        auto image =
            CGImage::createWithPixels(kWidth, kHeight, std::move(pixels), kCGImageAlphaNone);
        return *UIImage::imageWithCGImage(image)->JPEGRepresentation(0.85);
    }();
    return data;
}

void BM_ImageWithData(benchmark::State& state) {
    const Data& jpeg = photoJPEG();
    for (auto _ : state) {
        auto image = UIImage::imageWithData(jpeg);
        if (!image) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image);
    }
    // The rate counts compressed JPEG bytes, not pixels; the three benchmarks count alike, so
    // their rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jpeg.length()));
}

// The response is made once before the loop, so an iteration times the inflating call and the
// release of its result, not the building of headers.
void BM_InflateOverLimitReply(benchmark::State& state) {
    const Data& jpeg = photoJPEG();
    const auto response = std::make_shared<NSHTTPURLResponse>(
        *NSURL::URLWithString("http://127.0.0.1/photo.jpg"), 200, "HTTP/1.1",
        HTTPHeaderFields{{"Content-Type", "image/jpeg"}});
    for (auto _ : state) {
        auto image = HNInflatedImageFromResponse(response, &jpeg, 1);
        if (!image) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jpeg.length()));
}

void BM_BareLibjpegTurbo(benchmark::State& state) {
    const Data& jpeg = photoJPEG();
    // One decompressor serves the whole run, so its set-up is not timed, while the buffer below is
    // allocated and freed in each iteration.
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        tjDecompressHeader3(handle, jpeg.bytes(), jpeg.length(), &width, &height, &subsampling,
                            &colorspace);
        // Four bytes a pixel, here 1080 * 1920 * 4 = 8,294,400. This fits the decode below because
        // its pitch of 0 means rows packed without padding.
        auto* buffer = static_cast<unsigned char*>(std::malloc(size_t(width) * height * 4));
        if (tjDecompress2(handle, jpeg.bytes(), jpeg.length(), buffer, width, 0, height, TJPF_BGRA,
                          0) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    tjDestroy(handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jpeg.length()));
}
}  // namespace

BENCHMARK(BM_ImageWithData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateOverLimitReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibjpegTurbo)->Unit(benchmark::kMillisecond);

VESK_BENCHMARK_INTERLEAVED_MAIN();
