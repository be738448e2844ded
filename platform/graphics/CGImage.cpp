/*
 * Creates bitmaps, crops them and lends their pixels to Cairo. The create functions check the
 * size, then wrap the buffer in a shared pointer whose deleter both frees it and reverses the
 * memory count made when it was wrapped. Copies under another bitmap info share that pointer, so
 * the bytes are counted once and released with the last holder.
 */
#include "platform/graphics/CGImage.h"

#include <cairo.h>

#include <bit>
#include <cstring>

#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/detail/PixelMemory.h"

static_assert(std::endian::native == std::endian::little,
              "pixel code assumes Cairo's ARGB32 is B, G, R, A in memory");

namespace {
// Frees an image's pixels (its Free: delete[], or PixelMemory's give-back) and takes their
// bytes off the kit's image memory.
template <typename Free>
struct CountedPixelsDeleter {
    // Kept here because the deleter receives only the pointer; it must equal the amount passed to
    // imagePixelsMade or the running total drifts.
    size_t bytes;
    void operator()(uint8_t* pixels) const {
        Free{}(pixels);
        GraphicsMemory::imagePixelsFreed(bytes);
    }
};

bool validSize(size_t width, size_t height) {
    return width > 0 && height > 0 && width <= CGImage::kMaxDimension &&
           height <= CGImage::kMaxDimension;
}

template <typename Free>
std::shared_ptr<uint8_t[]> countedPixels(std::unique_ptr<uint8_t[], Free> pixels, size_t bytes) {
    if (!pixels) return nullptr;
    // Counted before the shared pointer exists: if its construction throws, it runs the deleter on
    // the pixels, which takes the same bytes off again.
    GraphicsMemory::imagePixelsMade(bytes);
    return std::shared_ptr<uint8_t[]>(pixels.release(), CountedPixelsDeleter<Free>{bytes});
}
}  // namespace

CGImage::CGImage(size_t width, size_t height, std::shared_ptr<uint8_t[]> countedPixels,
                 CGBitmapInfo bitmapInfo)
    : width_(width), height_(height), bitmapInfo_(bitmapInfo), pixels_(std::move(countedPixels)) {}

std::shared_ptr<CGImage> CGImage::createWithPixels(size_t width, size_t height,
                                                   const std::vector<uint8_t>& pixels,
                                                   CGBitmapInfo bitmapInfo) {
    // Guards the memcpy below. An empty vector with a zero width matches here and is refused by
    // createWithBuffer.
    if (pixels.size() != width * height * 4) return nullptr;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[pixels.size()]);
    std::memcpy(buffer.get(), pixels.data(), pixels.size());
    return createWithBuffer(width, height, std::move(buffer), bitmapInfo);
}

std::shared_ptr<CGImage> CGImage::createWithBuffer(size_t width, size_t height,
                                                   std::unique_ptr<uint8_t[]> pixels,
                                                   CGBitmapInfo bitmapInfo) {
    // The size check comes before the multiplication: at most 32767 * 32767 * 4 = 4294705156
    // bytes, which fits even in 32 unsigned bits. On refusal the buffer is freed with the
    // parameter.
    if (!pixels || !validSize(width, height)) return nullptr;
    return std::make_shared<CGImage>(
        width, height, countedPixels(std::move(pixels), width * height * 4), bitmapInfo);
}

std::shared_ptr<CGImage> CGImage::createWithPooledPixels(size_t width, size_t height,
                                                         detail::PixelMemory::Buffer pixels,
                                                         CGBitmapInfo bitmapInfo) {
    if (!pixels || !validSize(width, height)) return nullptr;
    return std::make_shared<CGImage>(
        width, height, countedPixels(std::move(pixels), width * height * 4), bitmapInfo);
}

std::shared_ptr<CGImage> CGImage::createWithImageInRect(const CGRect& rect) const {
    // Rounding outwards comes before clipping, so partly covered pixels are included: x 1.5 with
    // width 2 takes columns 1 to 3. Clipping also makes the casts below valid, since no edge is
    // negative or beyond the image.
    const CGRect r = rect.integral().intersection(
        CGRect::make(0, 0, static_cast<CGFloat>(width_), static_cast<CGFloat>(height_)));
    if (r.isEmpty()) return nullptr;
    const size_t x0 = static_cast<size_t>(r.minX()), y0 = static_cast<size_t>(r.minY());
    const size_t w = static_cast<size_t>(r.width()), h = static_cast<size_t>(r.height());
    std::unique_ptr<uint8_t[]> out(new uint8_t[w * h * 4]);
    // Copied row by row because the source rows are width_ pixels apart and the result's only w.
    for (size_t y = 0; y < h; ++y)
        std::memcpy(&out[y * w * 4], &pixels_[((y0 + y) * width_ + x0) * 4], w * 4);
    return createWithBuffer(w, h, std::move(out), bitmapInfo_);
}

std::shared_ptr<CGImage> CGImage::createCopyWithBitmapInfo(CGBitmapInfo bitmapInfo) const {
    const auto alpha = static_cast<CGImageAlphaInfo>(bitmapInfo & kCGBitmapAlphaInfoMask);
    const bool opaque = alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipFirst ||
                        alpha == kCGImageAlphaNoneSkipLast;
    if (opaque && !isOpaque()) return nullptr;
    auto copy = std::make_shared<CGImage>(*this);
    // Only the new object is changed, before anyone else can see it; this image keeps its own
    // info.
    copy->bitmapInfo_ = bitmapInfo;
    return copy;
}

bool CGImage::isOpaque() const {
    const CGImageAlphaInfo info = alphaInfo();
    return info == kCGImageAlphaNone || info == kCGImageAlphaNoneSkipFirst ||
           info == kCGImageAlphaNoneSkipLast;
}

uint32_t CGImage::pixelAt(size_t x, size_t y) const {
    if (x >= width_ || y >= height_) return 0;
    uint32_t value;
    // memcpy reads the four bytes without alignment or aliasing trouble. Bytes 10 20 30 FF in
    // memory become 0xFF302010.
    std::memcpy(&value, &pixels_[(y * width_ + x) * 4], 4);
    return value;
}

cairo_surface_t* CGImage::createCairoSurface() const {
    // Cairo wants a mutable pointer; a source surface is only ever read.
    auto* data = const_cast<uint8_t*>(pixels_.get());
    // The int casts cannot overflow for sizes the create functions accept: the longest row is
    // 32767 * 4 = 131068 bytes.
    return cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, static_cast<int>(width_),
                                               static_cast<int>(height_),
                                               static_cast<int>(bytesPerRow()));
}
