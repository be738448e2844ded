// 200 avatars loaded into 200 image views through wi_setImageWithURL, the way a list of
// comments or followers fills in, timed until every view shows its picture:
//   BM_AvatarsCold: nothing cached; each avatar is downloaded from a loopback server
//     (at most 6 at a time), decoded and force-decoded on the download's worker, shown,
//     and stored in memory and on disk.
//   BM_AvatarsWarmDisk: every avatar on disk, none in memory (an app started again):
//     each is read and decoded on the cache's I/O queue and shown.
//   BM_AvatarsWarmMemory: every avatar in memory: each is shown before its call returns.
// The avatars are distinct 160 x 160 JPEGs of about the size the server sends.
// Goal: none set yet; the three figures are kept to compare runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/LoopbackServer.h"
#include "bench/ScratchFolder.h"
#include "images/UIImageView+WebCache.h"
#include "images/WIWebImageManager.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/graphics/CGImage.h"
#include "platform/uikit/UIImageView.h"

namespace {

constexpr int kAvatars = 200;
constexpr size_t kSide = 160;

std::string avatarJPEG(int index) {
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    std::mt19937 random(static_cast<uint32_t>(index));
    std::uniform_int_distribution<int> noise(-12, 12);
    const int hue = index * 37 % 256;
    for (size_t y = 0; y < kSide; ++y)
        for (size_t x = 0; x < kSide; ++x) {
            uint8_t* p = &pixels[(y * kSide + x) * 4];
            // A round face on a coloured ground, with grain.
            const double dx = double(x) - kSide / 2.0, dy = double(y) - kSide / 2.4;
            const bool face = dx * dx + dy * dy < 45.0 * 45.0;
            const int base = face ? 210 : hue;
            p[0] = static_cast<uint8_t>(std::clamp(base + noise(random), 0, 255));
            p[1] =
                static_cast<uint8_t>(std::clamp((face ? 180 : 255 - hue) + noise(random), 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp((face ? 160 : 128) + noise(random), 0, 255));
            p[3] = 255;
        }
    auto image = CGImage::createWithPixels(kSide, kSide, pixels, kCGImageAlphaNone);
    return UIImage::imageWithCGImage(image)->JPEGRepresentation(0.8)->toString();
}

// A keep-alive loopback server answering /avatar/<n>.jpg with avatar n.
class AvatarServer {
public:
    AvatarServer() {
        for (int i = 0; i < kAvatars; ++i) avatars_.push_back(avatarJPEG(i));
        server_.routes().Get(
            R"(/avatar/(\d+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
                ++requests_;
                const int index = std::stoi(req.matches[1]);
                if (index < 0 || index >= kAvatars) {
                    res.status = 404;
                    return;
                }
                res.set_content(avatars_[static_cast<size_t>(index)], "image/jpeg");
            });
        server_.start();
    }
    std::string url(int index) const {
        return server_.url("/avatar/" + std::to_string(index) + ".jpg");
    }
    int64_t requests() const { return requests_.load(); }

private:
    std::vector<std::string> avatars_;
    LoopbackServer server_;
    std::atomic<int64_t> requests_{0};
};

struct Fixture {
    ScratchFolder folder;  // the device folder, removed at exit
    AvatarServer server;
    std::vector<NSURL> urls;
    std::vector<std::shared_ptr<UIImageView>> views;

    Fixture() {
        DeviceFolder::setPath(folder.path());
        for (int i = 0; i < kAvatars; ++i) {
            urls.push_back(*NSURL::URLWithString(server.url(i)));
            views.push_back(std::make_shared<UIImageView>(CGRect::make(12, 8 + 56.0 * i, 40, 40)));
        }
    }

    std::shared_ptr<WIImageCache> cache() const {
        return WIWebImageManager::sharedManager()->imageCache();
    }

    // Empties the disk level and waits until it is empty.
    void clearDisk() {
        bool cleared = false;
        cache()->clearDiskOnCompletion([&] { cleared = true; });
        NSRunLoop::mainRunLoop()->runUntil([&] { return cleared; }, 60);
    }

    // Every view loads its avatar; answers once every view shows one, with how many did.
    int loadAll() {
        int shown = 0, ended = 0;
        for (int i = 0; i < kAvatars; ++i) {
            views[static_cast<size_t>(i)]->setImage(nullptr);
            wi_setImageWithURL(views[static_cast<size_t>(i)], urls[static_cast<size_t>(i)],
                               [&](std::shared_ptr<UIImage> image, const std::optional<NSError>&,
                                   WIImageCacheSource, const std::optional<NSURL>&) {
                                   ++ended;
                                   if (image) ++shown;
                               });
        }
        NSRunLoop::mainRunLoop()->runUntil([&] { return ended == kAvatars; }, 60);
        return shown;
    }

    // Waits until the cache has written everything it was given.
    void settleDisk() {
        cache()->ioQueue()->sync([] {});
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_AvatarsCold(benchmark::State& state) {
    Fixture& f = fixture();
    const int64_t before = f.server.requests();
    for (auto _ : state) {
        state.PauseTiming();
        f.settleDisk();
        f.cache()->clearMemory();
        f.clearDisk();
        state.ResumeTiming();
        if (f.loadAll() != kAvatars) state.SkipWithError("an avatar did not show");
    }
    f.settleDisk();
    state.counters["requests/load"] = benchmark::Counter(double(f.server.requests() - before) /
                                                         double(state.iterations() * kAvatars));
    state.SetItemsProcessed(state.iterations() * kAvatars);
}

void BM_AvatarsWarmDisk(benchmark::State& state) {
    Fixture& f = fixture();
    f.cache()->clearMemory();
    f.clearDisk();
    f.loadAll();  // downloads and stores every avatar
    f.settleDisk();
    const int64_t before = f.server.requests();
    for (auto _ : state) {
        state.PauseTiming();
        f.cache()->clearMemory();
        state.ResumeTiming();
        if (f.loadAll() != kAvatars) state.SkipWithError("an avatar did not show");
    }
    if (f.server.requests() != before) state.SkipWithError("a warm load reached the network");
    state.SetItemsProcessed(state.iterations() * kAvatars);
}

void BM_AvatarsWarmMemory(benchmark::State& state) {
    Fixture& f = fixture();
    f.loadAll();  // every avatar in memory
    const int64_t before = f.server.requests();
    for (auto _ : state)
        if (f.loadAll() != kAvatars) state.SkipWithError("an avatar did not show");
    if (f.server.requests() != before) state.SkipWithError("a warm load reached the network");
    state.SetItemsProcessed(state.iterations() * kAvatars);
}

}  // namespace

// Wall time: downloads, decoding and disk reads run on other threads.
BENCHMARK(BM_AvatarsCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AvatarsWarmDisk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AvatarsWarmMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
