#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/graphics/CGImage.h"

// Real encoded images made in the test, so every fixture's content is known.
namespace fixtures {

// An opaque image whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
std::shared_ptr<CGImage> makeImage(size_t width, size_t height,
                                   const std::function<uint32_t(size_t x, size_t y)>& colour);
// A picture with smooth gradients, edges and noise, like a photo.
std::shared_ptr<CGImage> photoLikeImage(size_t width, size_t height);

// 0xRRGGBB of a premultiplied ARGB pixel, and its alpha.
inline uint32_t rgb(uint32_t argb) { return argb & 0xFFFFFF; }
inline uint32_t alpha(uint32_t argb) { return argb >> 24; }
// Whether two 0xRRGGBB colours differ by at most tolerance per channel.
bool near(uint32_t a, uint32_t b, int tolerance);

// JPEG of the image (TurboJPEG directly) with an EXIF APP1 carrying orientation
// (1...8), or none for 0.
Data jpegWithOrientation(const CGImage& image, int orientation);
// A CMYK JPEG (libjpeg API) of width x height pixels filled with one ink colour,
// with or without the Adobe marker (and its inverted inks).
Data cmykJpeg(size_t width, size_t height, uint8_t c, uint8_t m, uint8_t y, uint8_t k, bool adobe);

struct GifFrame {
    int left, top, width, height;
    std::vector<uint8_t> indices;  // width * height palette indices
    int delayCentiseconds;         // < 0: no graphics control block
    int transparentIndex = -1;
    int disposal = 0;  // 2: restore to background, 3: restore to previous
};
// A GIF89a with a 4-colour global palette: 0 black, 1 red, 2 green, 3 blue.
Data gif(int width, int height, const std::vector<GifFrame>& frames);

}  // namespace fixtures
