// The new book panel's backdrop: a 750 x 1334-pixel window capture (375 x 667 points at
// scale 2) blurred with radius 20, tinted white at 0.1 and desaturated to 0.45, against the
// bare vImage passes of the same effect (three box passes of the same kernel and the
// colour matrix) on a buffer of the same size, in the same run.
// Goal: the whole effect within 1.5 times the bare passes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/FrameTimes.h"
#include "bench/ScratchFolder.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/vImage.h"
#include "platform/uikit/UIScreen.h"
#include "ui/UIImage+ImageEffects.h"

namespace {

constexpr double kRadius = 20;
constexpr double kSaturation = 0.45;

void prepareBlurBench() {
    static const bool ready = [] {
        static ScratchFolder folder;  // removed at exit
        DeviceFolder::setPath(folder.path());
        return true;
    }();
    (void)ready;
}

// A busy window picture: stripes, discs and blocks of colour with hard edges.
std::shared_ptr<UIImage> windowCapture() {
    UIGraphics::beginImageContextWithOptions(CGSize{375, 667}, true, 2);
    auto c = UIGraphics::getCurrentContext();
    c->setRGBFillColor(1, 1, 1, 1);
    c->fillRect(CGRect::make(0, 0, 375, 667));
    for (int i = 0; i < 20; ++i) {
        c->setRGBFillColor(0.1 * (i % 10), 0.5, 1 - 0.05 * i, 1);
        c->fillRect(CGRect::make(0, i * 33, 375, 14));
        c->fillEllipseInRect(CGRect::make((i * 47) % 300, i * 31, 60, 60));
    }
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    return image;
}

void BM_WindowBlurWithTintAndSaturation(benchmark::State& state) {
    prepareBlurBench();
    const auto capture = windowCapture();
    const auto tint = UIColor::colorWithWhite(1, 0.1);
    FrameTimes frames;
    for (auto _ : state) {
        frames.time([&] {
            auto blurred = applyBlurWithRadius(*capture, kRadius, tint, kSaturation, nullptr);
            benchmark::DoNotOptimize(blurred);
        });
    }
    frames.report(state);
}
BENCHMARK(BM_WindowBlurWithTintAndSaturation)->Unit(benchmark::kMillisecond);

void BM_BareVImagePasses(benchmark::State& state) {
    prepareBlurBench();
    const size_t width = 750, height = 1334, rowBytes = width * 4;
    std::vector<uint8_t> a(rowBytes * height), b(rowBytes * height);
    const auto capture = windowCapture();
    std::memcpy(a.data(), capture->CGImage()->data(), a.size());
    vImage_Buffer in{a.data(), height, width, rowBytes};
    vImage_Buffer out{b.data(), height, width, rowBytes};
    const uint32_t k = ImageEffects::boxKernelSize(kRadius, 2);
    const auto matrix = ImageEffects::saturationMatrix(kSaturation);
    for (auto _ : state) {
        vImage::boxConvolve_ARGB8888(&in, &out, nullptr, 0, 0, k, k, nullptr, kvImageEdgeExtend);
        vImage::boxConvolve_ARGB8888(&out, &in, nullptr, 0, 0, k, k, nullptr, kvImageEdgeExtend);
        vImage::boxConvolve_ARGB8888(&in, &out, nullptr, 0, 0, k, k, nullptr, kvImageEdgeExtend);
        vImage::matrixMultiply_ARGB8888(&out, &in, matrix.data(), 256, nullptr, nullptr,
                                        kvImageNoFlags);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_BareVImagePasses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
