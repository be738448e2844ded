// Reducing a 4000 x 3000 photo for upload: vzsdk_resizedImageWithCompressionLevelHighResolution
// (aspect fit into 1600 x 1600, redrawn) then JPEG at quality 0.9, against a bare Cairo
// scale of the same pixels into a 1600 x 1200 surface and a TurboJPEG encode at the same
// quality, in the same run. Goal: the library within 1.3x of the bare path.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <turbojpeg.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/graphics/UIImage.h"
#include "sdk/vozo/ui/UIImage+VZSDKResize.h"

namespace {

// At 4:3, an aspect fit into 1600 x 1600 gives 1600 x 1200, the size the bare path uses.
constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;

// Built once, on the first call. Both benchmarks call it before their loops, so making the photo
// is not timed, and the fixed seed gives both the same pixels.
const std::shared_ptr<UIImage>& photo() {
    static const std::shared_ptr<UIImage> image = [] {
        std::vector<uint8_t> pixels(size_t(kPhotoWidth) * kPhotoHeight * 4);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> noise(-12, 12);
        for (int y = 0; y < kPhotoHeight; ++y) {
            for (int x = 0; x < kPhotoWidth; ++x) {
                uint8_t* p = &pixels[(size_t(y) * kPhotoWidth + x) * 4];
                // Checkerboard of 250 x 200 tiles, shade 0 or 50: x = 250, y = 0 gives (1 + 0) % 2
                // * 50 = 50.
                const int shade = ((x / 250 + y / 200) % 2) * 50;
                p[0] =
                    static_cast<uint8_t>(std::clamp(x * 255 / kPhotoWidth + noise(random), 0, 255));
                // Can go below zero near the top: y = 0 with shade 50 and noise -12 is -62, which
                // the cast would wrap to 194 without the clamp.
                p[1] = static_cast<uint8_t>(
                    std::clamp(y * 255 / kPhotoHeight - shade + noise(random), 0, 255));
                p[2] = static_cast<uint8_t>(std::clamp(100 + shade + noise(random), 0, 255));
                p[3] = 255;
            }
        }
        return UIImage::imageWithCGImage(
            CGImage::createWithPixels(kPhotoWidth, kPhotoHeight, pixels, kCGImageAlphaNone));
    }();
    return image;
}

void BM_VozoUploadReduction(benchmark::State& state) {
    const auto& image = photo();
    size_t bytes = 0;
    for (auto _ : state) {
        auto reduced = vzsdk_resizedImageWithCompressionLevelHighResolution(*image);
        auto jpeg = reduced->JPEGRepresentation(0.9);
        // A null result counts as 0 bytes, which the check after the loop reports for the last
        // iteration.
        bytes = jpeg ? jpeg->length() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0) state.SkipWithError("no JPEG");
}
BENCHMARK(BM_VozoUploadReduction)->Unit(benchmark::kMillisecond);

void BM_BareCairoScaleAndTurboJPEG(benchmark::State& state) {
    const auto& image = photo();
    // The source surface and the encoder serve all iterations and are made outside the timing; the
    // target and the JPEG buffer are made afresh in each.
    cairo_surface_t* source = image->CGImage()->createCairoSurface();
    tjhandle encoder = tjInitCompress();
    constexpr int kWidth = 1600, kHeight = 1200;
    for (auto _ : state) {
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        cairo_t* cr = cairo_create(target);
        // 0.4 on both axes. The scale must precede the source: cairo fixes a pattern to the matrix
        // in force when it is set, so a later scale would leave the photo at full size.
        cairo_scale(cr, double(kWidth) / kPhotoWidth, double(kHeight) / kPhotoHeight);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Finishes pending drawing before the pixels are read directly.
        cairo_surface_flush(target);
        // With a null buffer TurboJPEG allocates the output itself, hence the tjFree in each
        // iteration.
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(encoder, cairo_image_surface_get_data(target), kWidth,
                    cairo_image_surface_get_stride(target), kHeight, TJPF_BGRX, &jpeg, &size,
                    TJSAMP_420, 90, TJFLAG_FASTDCT);
        benchmark::DoNotOptimize(size);
        tjFree(jpeg);
        cairo_surface_destroy(target);
    }
    tjDestroy(encoder);
    cairo_surface_destroy(source);
}
BENCHMARK(BM_BareCairoScaleAndTurboJPEG)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
