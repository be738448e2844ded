// A disk-cache hit of a 1080 x 1920 photo-like JPEG turned into a decoded image, against
// libjpeg-turbo's own TurboJPEG decode of the same cache file in the same run.
//   BM_DiskCacheHit: what a view waits for when the memory level has let the image go:
//     queryDiskCacheForKey reads the file on the cache's I/O queue, decodes it with its
//     EXIF orientation, force-decodes it, puts it in memory and answers on the main
//     queue, where the main run loop picks it up.
//   BM_DiskImageForKey: the same read and decode on the caller's thread, without the
//     queue hops (imageFromDiskCacheForKey with the memory level empty).
//   BM_BareLibjpegTurbo: the file read into memory and decoded into a fresh BGRA buffer.
// Goal: BM_DiskCacheHit within 1.2x of BM_BareLibjpegTurbo.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/ScratchFolder.h"
#include "images/WIImageCache.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/graphics/CGImage.h"

namespace {

constexpr const char* kKey = "https://img.example.com/cards/cover-1080x1920.jpg";

Data photoJPEG() {
    constexpr int kWidth = 1080, kHeight = 1920;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> noise(-10, 10);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
            const int shade = ((x / 120 + y / 160) % 2) * 60;
            p[0] = static_cast<uint8_t>(
                std::clamp(x * 255 / kWidth - shade / 2 + noise(random), 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise(random), 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(128 + shade + noise(random), 0, 255));
            p[3] = 255;
        }
    auto image = CGImage::createWithPixels(kWidth, kHeight, std::move(pixels), kCGImageAlphaNone);
    return *UIImage::imageWithCGImage(image)->JPEGRepresentation(0.85);
}

// A cache in a fresh device folder holding the photo on disk under kKey.
struct Fixture {
    ScratchFolder folder;  // the device folder, removed at exit
    std::shared_ptr<WIImageCache> cache;
    std::string path;  // the cache file
    size_t bytes = 0;

    Fixture() {
        DeviceFolder::setPath(folder.path());
        cache = WIImageCache::initWithNamespace("bench");
        const Data jpeg = photoJPEG();
        bytes = jpeg.length();
        auto image = UIImage::imageWithData(jpeg);
        cache->storeImage(image, false, std::make_shared<const Data>(jpeg), kKey, true);
        cache->ioQueue()->sync([] {});  // the write has landed
        cache->clearMemory();
        path = cache->defaultCachePathForKey(kKey);
        if (!cache->diskImageExistsWithKey(kKey)) throw std::runtime_error("no cache file");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_DiskCacheHit(benchmark::State& state) {
    Fixture& f = fixture();
    auto loop = NSRunLoop::mainRunLoop();
    for (auto _ : state) {
        f.cache->clearMemory();
        std::shared_ptr<UIImage> image;
        WIImageCacheSource source = WIImageCacheSourceNone;
        bool answered = false;
        f.cache->queryDiskCacheForKey(kKey,
                                      [&](std::shared_ptr<UIImage> found, WIImageCacheSource from) {
                                          image = std::move(found);
                                          source = from;
                                          answered = true;
                                      });
        loop->runUntil([&] { return answered; });
        if (!image || source != WIImageCacheSourceDisk) state.SkipWithError("no disk hit");
        benchmark::DoNotOptimize(image);
    }
    f.cache->clearMemory();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_DiskImageForKey(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.cache->clearMemory();
        auto image = f.cache->imageFromDiskCacheForKey(kKey);
        if (!image) state.SkipWithError("no disk hit");
        benchmark::DoNotOptimize(image);
    }
    f.cache->clearMemory();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_BareLibjpegTurbo(benchmark::State& state) {
    Fixture& f = fixture();
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        FILE* file = std::fopen(f.path.c_str(), "rb");
        if (!file) {
            state.SkipWithError("cannot open the cache file");
            break;
        }
        std::fseek(file, 0, SEEK_END);
        const long length = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        std::vector<unsigned char> jpeg(static_cast<size_t>(length));
        const size_t read = std::fread(jpeg.data(), 1, jpeg.size(), file);
        std::fclose(file);
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(read), &width, &height,
                            &subsampling, &colorspace);
        auto* buffer = static_cast<unsigned char*>(std::malloc(size_t(width) * height * 4));
        if (tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(read), buffer, width, 0,
                          height, TJPF_BGRA, 0) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    tjDestroy(handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

}  // namespace

// Wall time: the hit's work runs on the cache's queue, not on the timing thread.
BENCHMARK(BM_DiskCacheHit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiskImageForKey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLibjpegTurbo)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
