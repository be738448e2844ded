// The photo picker on a real album: 500 JPEG photos of 12 megapixels (4000 x 3000, camera-like
// content: gradients, shapes and sensor noise of varied strength, quality 90, 4:2:0; 0.7 to
// 3.0 MB each, 1.9 MB on average) in the simulated phone's album, the picker presented
// (animated) over a screen in a 375 x 667 window at scale 2, as the app's screens present it.
// The argument "exif" picks the album's shape: 0, photos copied in from elsewhere (no EXIF
// thumbnail: every thumbnail is a scaled decode); 1, the same photos as a camera writes them,
// each with a 160 x 120 EXIF thumbnail, which the picker shows first as a preview and then
// refines (too small for a cell of 184 pixels).
// The argument "ahead", when not 0: the screen that offers the picker readies the first screen
// once it shows (UIImagePickerController::prepareFirstScreenAhead(), as the app's screens do),
// and the tap comes that many milliseconds later, the screen drawing its frames at 120 Hz
// meanwhile; counter ahead_frame_max_ms, the longest of those frames on the main thread.
//
//   BM_PickerFirstScreen   from the tap (the picker made and presented) to the first frame in
//                          which every cell in sight shows its thumbnail; frames are drawn at
//                          120 Hz meanwhile, as the display would (the iteration's time).
//                          stored:0, the album's first opening: every thumbnail is made from
//                          its photo; stored:1, a later opening, which reads the thumbnails
//                          the earlier one kept beside the album. Counter sharp_ms: from the
//                          tap until no cell in sight shows a preview any more (exif:1).
//   BM_PickerScroll        the picker opened as above (no thumbnails kept from before: the
//                          heavier case), then its grid scrolled down the whole
//                          album at 8 points a frame (a brisk swipe at 120 Hz, 960 points a
//                          second); each frame runs what reached the main thread since the last
//                          one (thumbnails coming in), moves the grid, lays it out and renders
//                          the window at 750 x 1334 pixels; frames start every 1/120 s.
//                          Counters median_ms, p95_ms, max_ms (bench/FrameTimes.h);
//                          cpu_p95_ms and cpu_max_ms, the main thread's processor time in a
//                          frame (a frame far longer in wall time waited for a core); grey_share,
//                          the share of cells in sight still grey over all frames;
//                          preview_share, the share showing a preview not yet refined; and
//                          peak_above_app_MB, the process's peak resident size during the
//                          picker's life above its resident size before the tap (the kernel's
//                          high-water mark, reset just before the tap).
//   BM_BareFirstScreenDecode  side by side: the first screen's 28 photos read from disk and
//                          decoded at 1/8 scale by bare TurboJPEG on as many threads as the
//                          picker uses, nothing else: the floor of the first screen.
//
// The argument "busy" is the number of busy processes started beside each run (see
// BusyCores.h): run the program on four cores (`taskset -c 2-5`) so that busy:3 leaves the
// picker one core's worth of room, as on a phone whose other apps are working.
// Goals, at busy:0 and busy:3: the first screen < 300 ms; scrolling p95_ms < 8 (max_ms
// reported); peak_above_app_MB < 100. The ratio of the first screen to the bare decode's time
// says what the picker adds to the decoding it cannot avoid.
//
// The album is made once (it takes a minute) in $TMPDIR/vesk-bench-photo-album-12mp (else
// /tmp), its camera copy beside it (-exif), and used again while complete; delete the folders
// to remove them (about 1.2 GB each).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPhone.h"
#include "bench/BusyCores.h"
#include "bench/DisplayTicks.h"
#include "bench/FrameTimes.h"
#include "bench/InterleavedMain.h"
#include "bench/ProcessMemory.h"
#include "platform/device/ALAssetsLibrary.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/graphics/CGImageSource.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/PhotoThumbnails.h"
#include "tests/support/CameraJPEG.h"

namespace {

constexpr int kPhotos = 500;
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kQuality = 90;
constexpr double kFrame = 1.0 / 120;
constexpr double kStep = 8;
// The rows in sight when the grid opens: 7 rows of 4 under the bar.
constexpr int kFirstScreenPhotos = 28;
constexpr const char* kAlbumVersion = "album 1: 500 x 4000x3000 q90";
constexpr const char* kCameraAlbumVersion = "camera album 1: exif thumbnails 160x120 q80";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A small, fast generator: the pixels of 500 photos take a while with anything slower.
struct XorShift {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 16);
    }
};

// Photo n: a sky-to-ground gradient of its own colours, a few soft discs and bands (things in
// the picture), and sensor noise whose strength varies from photo to photo, so that the JPEG
// sizes spread as a real album's do.
std::vector<uint8_t> photoPixels(int n) {
    XorShift random{0x9E3779B97F4A7C15ull * static_cast<uint64_t>(n + 1)};
    auto channel = [&] { return static_cast<int>(random.next() % 256); };
    const int top[3] = {channel(), channel(), channel()};
    const int bottom[3] = {channel(), channel(), channel()};
    struct Disc {
        double x, y, r;
        int colour[3];
    };
    std::vector<Disc> discs;
    for (int i = 0; i < 6; ++i)
        discs.push_back({double(random.next() % kWidth),
                         double(random.next() % kHeight),
                         200.0 + random.next() % 900,
                         {channel(), channel(), channel()}});
    const int noise = 6 + static_cast<int>(random.next() % 22);  // 6 ... 27
    const double bandPeriod = 80.0 + random.next() % 400;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        const double t = double(y) / kHeight;
        int base[3];
        for (int c = 0; c < 3; ++c) base[c] = static_cast<int>(top[c] * (1 - t) + bottom[c] * t);
        uint8_t* row = &pixels[size_t(y) * kWidth * 3];
        for (int x = 0; x < kWidth; ++x) {
            int value[3] = {base[0], base[1], base[2]};
            const double band = 18 * std::sin((x + 0.6 * y) / bandPeriod);
            for (const Disc& d : discs) {
                const double dx = x - d.x, dy = y - d.y;
                const double inside = d.r * d.r - (dx * dx + dy * dy);
                if (inside > 0) {
                    const double w = std::min(1.0, inside / (d.r * d.r) * 4);
                    for (int c = 0; c < 3; ++c)
                        value[c] = static_cast<int>(value[c] * (1 - w) + d.colour[c] * w);
                }
            }
            const uint32_t r = random.next();
            for (int c = 0; c < 3; ++c) {
                const int grain = static_cast<int>((r >> (c * 8)) & 0xFF) * noise / 255 - noise / 2;
                row[x * 3 + c] =
                    static_cast<uint8_t>(std::clamp(value[c] + int(band) + grain, 0, 255));
            }
        }
    }
    return pixels;
}

std::string albumFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk-bench-photo-album-12mp";
}

std::string photoName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", n + 1);
    return name;
}

// The album's folder, made on first use (threads share the photos); a folder whose marker
// names this album is used as it is.
const std::string& album() {
    static const std::string folder = [] {
        const std::string path = albumFolder();
        const std::string marker = path + "/.complete";
        std::ifstream in(marker);
        std::string line;
        if (in && std::getline(in, line) && line == kAlbumVersion) return path;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        std::atomic<int> next{0};
        auto make = [&] {
            tjhandle handle = tjInitCompress();
            for (int n; (n = next.fetch_add(1)) < kPhotos;) {
                const auto pixels = photoPixels(n);
                unsigned char* jpeg = nullptr;
                unsigned long length = 0;
                tjCompress2(handle, pixels.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &length,
                            TJSAMP_420, kQuality, 0);
                std::ofstream(path + "/" + photoName(n), std::ios::binary)
                    .write(reinterpret_cast<const char*>(jpeg),
                           static_cast<std::streamsize>(length));
                tjFree(jpeg);
            }
            tjDestroy(handle);
        };
        std::vector<std::thread> makers;
        for (int i = 0; i < 3; ++i) makers.emplace_back(make);
        for (auto& t : makers) t.join();
        std::ofstream(marker) << kAlbumVersion << "\n";
        return path;
    }();
    return folder;
}

// The album's photos as a camera writes them: each with an EXIF thumbnail of 160 x 120 (the
// photo drawn down, JPEG quality 0.8), in a folder of its own, made once from the album.
const std::string& cameraAlbum() {
    static const std::string folder = [] {
        const std::string path = albumFolder() + "-exif";
        const std::string marker = path + "/.complete";
        std::ifstream in(marker);
        std::string line;
        if (in && std::getline(in, line) && line == kCameraAlbumVersion) return path;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        std::atomic<int> next{0};
        auto make = [&] {
            for (int n; (n = next.fetch_add(1)) < kPhotos;) {
                const auto bytes = dataWithContentsOfFile(album() + "/" + photoName(n));
                CGImageSource::ThumbnailOptions options;
                options.createThumbnailFromImageAlways = true;
                options.thumbnailMaxPixelSize = 160;
                const auto small =
                    CGImageSource::createWithData(*bytes)->createThumbnailAtIndex(0, options);
                const auto thumbnail = UIImage::imageWithCGImage(small)->JPEGRepresentation(0.8);
                const auto photo = camera_jpeg::withExifThumbnail(bytes->view(), thumbnail->view());
                std::ofstream(path + "/" + photoName(n), std::ios::binary)
                    .write(reinterpret_cast<const char*>(photo.data()),
                           static_cast<std::streamsize>(photo.size()));
            }
        };
        std::vector<std::thread> makers;
        for (int i = 0; i < 3; ++i) makers.emplace_back(make);
        for (auto& t : makers) t.join();
        std::ofstream(marker) << kCameraAlbumVersion << "\n";
        return path;
    }();
    return folder;
}

// The bench phone with the album (or its camera copy) as its saved photos, linked in.
void useAlbumPhone(bool exif = false) {
    useBenchPhone();
    const std::string& photos = exif ? cameraAlbum() : album();
    const std::string dcim = DeviceFolder::path() + "/photos/DCIM";
    std::filesystem::create_directories(dcim);
    std::filesystem::remove(dcim + "/100APPLE");  // the link, not what it points at
    std::filesystem::create_directory_symlink(photos, dcim + "/100APPLE");
}

double albumMegabytes() {
    double bytes = 0;
    for (int n = 0; n < kPhotos; ++n)
        bytes += double(std::filesystem::file_size(album() + "/" + photoName(n)));
    return bytes / kPhotos / (1024 * 1024);
}

// The processor time the calling thread has had, in milliseconds.
double threadCPUms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Forgets the kernel's high-water mark of this process's resident size: from here on,
// VmHWM is the peak since now.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A screen of the app in a window, presenting the picker as the app's screens do.
struct PickerScene {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> host = std::make_shared<UIViewController>();
    std::shared_ptr<UIImagePickerController> picker;
    std::shared_ptr<NSRunLoop> loop = NSRunLoop::mainRunLoop();
    DisplayTicks ticks{kFrame};  // the screen's, at 120 Hz

    PickerScene() {
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setBackgroundColor(UIColor::whiteColor());  // as the app's window is
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        frame();
    }
    ~PickerScene() {
        // The thumbnails still being made finish first: a worker left running when the
        // program ends would find the device folder and the kit's statics gone.
        if (picker) {
            const auto start = Clock::now();
            while ((picker->thumbnailFigures().outstanding > 0 ||
                    detail::PhotoThumbnails::workingAhead()) &&
                   secondsSince(start) < 30) {
                frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            host->dismissViewControllerAnimated(false);
        }
        picker.reset();
        for (int i = 0; i < 10; ++i) frame();
        window->setHidden(true);
    }

    // Runs what reached the main thread, then draws the window.
    void frame() {
        loop->runUntil([] { return true; });
        benchmark::DoNotOptimize(window->renderImage());
    }
    void tap() {
        picker = std::make_shared<UIImagePickerController>();
        picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
        host->presentViewController(picker, true);
    }
    bool firstScreenShown() {
        const auto figures = picker->thumbnailFigures();
        return figures.cellsShown > 0 && figures.cellsWaiting == 0;
    }
    UIScrollView& grid() {
        return static_cast<UIScrollView&>(*picker->viewControllers().front()->view());
    }
};

// From the tap to the first frame with every cell in sight showing its thumbnail; with
// sharp, also from the tap until no cell in sight shows a preview any more.
double openPicker(PickerScene& scene, double* sharp = nullptr) {
    const auto start = Clock::now();
    scene.ticks.restartAt(start);
    scene.tap();
    double shown = -1;
    for (;;) {
        scene.frame();
        if (shown < 0 && scene.firstScreenShown()) {
            shown = secondsSince(start);
            if (!sharp) return shown;
        }
        if (shown >= 0 && scene.picker->thumbnailFigures().cellsPreview == 0) {
            *sharp = secondsSince(start);
            return shown;
        }
        if (secondsSince(start) > 30) return -1;
        scene.ticks.wait();
    }
}

// Empties the album's thumbnail folder: the next picker makes every thumbnail from its photo.
// A worker of the picker before may still be writing one: try until the folder is gone.
void forgetStoredThumbnails() {
    std::error_code error;
    for (int i = 0; i < 100; ++i) {
        std::filesystem::remove_all(ALAssetsLibrary::thumbnailFolder(), error);
        if (!error) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void BM_PickerFirstScreen(benchmark::State& state) {
    useAlbumPhone(state.range(2) != 0);
    const bool stored = state.range(1) != 0;
    const double ahead = double(state.range(3)) / 1e3;  // seconds from the start ahead to the tap
    double sharpTotal = 0, aheadFrameMax = 0;
    forgetStoredThumbnails();
    if (stored) {  // an earlier opening kept the first screen's thumbnails
        PickerScene scene;
        openPicker(scene);
    }
    BusyCores busy(int(state.range(0)));
    for (auto _ : state) {
        if (!stored) forgetStoredThumbnails();
        PickerScene scene;
        if (ahead > 0) {
            // The screen that offers the picker readies its first screen once it shows; the
            // user taps later, the screen drawing its frames meanwhile.
            UIImagePickerController::prepareFirstScreenAhead();
            const auto start = Clock::now();
            scene.ticks.restartAt(start);
            while (secondsSince(start) < ahead) {
                const auto frameStart = Clock::now();
                scene.frame();
                aheadFrameMax = std::max(aheadFrameMax, 1e3 * secondsSince(frameStart));
                scene.ticks.wait();
            }
        }
        double sharp = 0;
        const double seconds = openPicker(scene, &sharp);
        if (seconds < 0) {
            state.SkipWithError("the first screen never showed");
            return;
        }
        state.SetIterationTime(seconds);
        sharpTotal += sharp;
    }
    state.counters["workers"] = double(detail::PhotoThumbnails::workerLimit());
    state.counters["sharp_ms"] = 1e3 * sharpTotal / double(state.iterations());
    if (ahead > 0) state.counters["ahead_frame_max_ms"] = aheadFrameMax;
}
BENCHMARK(BM_PickerFirstScreen)
    ->ArgNames({"busy", "stored", "exif", "ahead"})
    ->Args({0, 0, 0, 0})
    ->Args({3, 0, 0, 0})
    ->Args({0, 0, 0, 1000})
    ->Args({3, 0, 0, 1000})
    ->Args({3, 0, 0, 500})
    ->Args({0, 0, 1, 0})
    ->Args({3, 0, 1, 0})
    ->Args({3, 0, 1, 1000})
    ->Args({0, 1, 0, 0})
    ->Args({3, 1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_PickerScroll(benchmark::State& state) {
    useAlbumPhone(state.range(1) != 0);
    BusyCores busy(int(state.range(0)));
    FrameTimes frames;
    std::vector<double> frameCPU;  // the main thread's processor time in each frame
    double peakAbove = 0, greyCells = 0, previewCells = 0, cells = 0;
    for (auto _ : state) {
        forgetStoredThumbnails();
        PickerScene scene;
        ::malloc_trim(0);
        const double before = ProcessMemory::read().rssMB;
        resetPeakResident();
        if (openPicker(scene) < 0) {
            state.SkipWithError("the first screen never showed");
            return;
        }
        UIScrollView& grid = scene.grid();
        const double end = grid.maximumContentOffset().y;
        for (double y = grid.contentOffset().y; y < end;) {
            scene.ticks.wait();
            y = std::min(end, y + kStep);
            const double cpuStart = threadCPUms();
            frames.time([&] {
                scene.loop->runUntil([] { return true; });
                grid.setContentOffset(CGPoint{0, y});
                grid.layoutIfNeeded();
                benchmark::DoNotOptimize(scene.window->renderImage());
            });
            frameCPU.push_back(threadCPUms() - cpuStart);
            const auto figures = scene.picker->thumbnailFigures();
            greyCells += double(figures.cellsWaiting);
            previewCells += double(figures.cellsPreview);
            cells += double(figures.cellsShown);
        }
        peakAbove = std::max(peakAbove, ProcessMemory::read().peakRssMB - before);
        state.counters["cache_MB"] =
            double(scene.picker->thumbnailFigures().cachedBytes) / (1 << 20);
        state.counters["made"] = double(scene.picker->thumbnailFigures().made);
    }
    frames.report(state);
    state.counters["max_ms"] = frames.percentile(1);
    std::sort(frameCPU.begin(), frameCPU.end());
    if (!frameCPU.empty()) {
        state.counters["cpu_p95_ms"] = frameCPU[size_t(0.95 * double(frameCPU.size() - 1) + 0.5)];
        state.counters["cpu_max_ms"] = frameCPU.back();
    }
    state.counters["grey_share"] = cells > 0 ? greyCells / cells : 0;
    state.counters["preview_share"] = cells > 0 ? previewCells / cells : 0;
    state.counters["peak_above_app_MB"] = peakAbove;
    state.counters["photo_MB"] = albumMegabytes();
}
BENCHMARK(BM_PickerScroll)
    ->ArgNames({"busy", "exif"})
    ->Args({0, 0})
    ->Args({3, 0})
    ->Args({0, 1})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The floor: the first screen's photos read and decoded at 1/8 by bare TurboJPEG, on as
// many threads as the picker makes thumbnails on.
void BM_BareFirstScreenDecode(benchmark::State& state) {
    useAlbumPhone();
    BusyCores busy(int(state.range(0)));
    const size_t threads = detail::PhotoThumbnails::workerLimit();
    for (auto _ : state) {
        std::atomic<int> next{0};
        auto decode = [&] {
            tjhandle handle = tjInitDecompress();
            std::vector<uint8_t> pixels(size_t(kWidth / 8) * (kHeight / 8) * 4);
            for (int n; (n = next.fetch_add(1)) < kFirstScreenPhotos;) {
                const auto bytes = dataWithContentsOfFile(album() + "/" + photoName(n));
                tjDecompress2(handle, bytes->bytes(), bytes->length(), pixels.data(), kWidth / 8, 0,
                              kHeight / 8, TJPF_BGRA, 0);
            }
            tjDestroy(handle);
        };
        std::vector<std::thread> workers;
        for (size_t i = 0; i < threads; ++i) workers.emplace_back(decode);
        for (auto& t : workers) t.join();
    }
}
BENCHMARK(BM_BareFirstScreenDecode)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

VESK_BENCHMARK_INTERLEAVED_MAIN()
