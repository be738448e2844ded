#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/detail/PixelMemory.h"

typedef struct _cairo_surface cairo_surface_t;

enum CGImageAlphaInfo : uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
};

using CGBitmapInfo = uint32_t;
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2u << 12;

// An immutable bitmap. Pixels are always stored as premultiplied ARGB32 in native
// byte order (Cairo's CAIRO_FORMAT_ARGB32: B, G, R, A in memory on little-endian
// machines), rows bytesPerRow() apart; the alpha byte of an opaque image is 255.
// bitmapInfo() records what the pixels stand for: kCGImageAlphaNone for decoded
// images without alpha, kCGImageAlphaNoneSkipFirst for opaque drawing contexts,
// kCGImageAlphaPremultipliedFirst for images with alpha.
//
// Held by shared_ptr; never changes after creation, so it may be shared and drawn
// from several threads at once.
class CGImage {
public:
    // Width and height above this many pixels are refused by every kit operation
    // (Cairo's own limit).
    static constexpr size_t kMaxDimension = 32767;

    // Takes pixels in the layout above with rows of width * 4 bytes; nullptr when the
    // sizes are zero, too large, or do not match the buffer.
    static std::shared_ptr<CGImage> createWithPixels(size_t width, size_t height,
                                                     const std::vector<uint8_t>& pixels,
                                                     CGBitmapInfo bitmapInfo);
    // The same, taking over a buffer of width * height * 4 bytes without copying (the
    // decoders fill one without first clearing it).
    static std::shared_ptr<CGImage> createWithBuffer(size_t width, size_t height,
                                                     std::unique_ptr<uint8_t[]> pixels,
                                                     CGBitmapInfo bitmapInfo);
    // The same for pixels taken from detail::PixelMemory (a frame's): they go back there
    // for reuse when the last image sharing them is gone.
    static std::shared_ptr<CGImage> createWithPooledPixels(size_t width, size_t height,
                                                           detail::PixelMemory::Buffer pixels,
                                                           CGBitmapInfo bitmapInfo);
    // CGImageCreateWithImageInRect: the part of the image inside rect (pixels; made
    // integral, clipped to the image); nullptr when nothing is left.
    std::shared_ptr<CGImage> createWithImageInRect(const CGRect& rect) const;
    // The same pixels under another bitmap info, sharing the pixel memory (an image
    // never changes, so nothing needs copying). nullptr when an opaque info is asked
    // for an image with transparency, whose pixels would then mean something else.
    std::shared_ptr<CGImage> createCopyWithBitmapInfo(CGBitmapInfo bitmapInfo) const;

    size_t width() const { return width_; }
    size_t height() const { return height_; }
    size_t bitsPerComponent() const { return 8; }
    size_t bitsPerPixel() const { return 32; }
    size_t bytesPerRow() const { return width_ * 4; }
    CGBitmapInfo bitmapInfo() const { return bitmapInfo_; }
    CGImageAlphaInfo alphaInfo() const {
        return static_cast<CGImageAlphaInfo>(bitmapInfo_ & kCGBitmapAlphaInfoMask);
    }
    // Whether the pixels carry no transparency (alpha info none or skip).
    bool isOpaque() const;
    std::shared_ptr<CGColorSpace> colorSpace() const { return CGColorSpace::createDeviceRGB(); }

    const uint8_t* data() const { return pixels_.get(); }
    // The pixel at (x, y) as 0xAARRGGBB (premultiplied).
    uint32_t pixelAt(size_t x, size_t y) const;

    // A Cairo surface reading this image's pixels, for drawing. The surface must not
    // be written to and must not outlive the image. The caller destroys it.
    cairo_surface_t* createCairoSurface() const;

    // Public only for make_shared; the create functions above make images. The pixels,
    // width * height * 4 bytes, already count among the kit's image memory (GraphicsMemory)
    // until the last image sharing them is gone.
    CGImage(size_t width, size_t height, std::shared_ptr<uint8_t[]> countedPixels,
            CGBitmapInfo bitmapInfo);

private:
    size_t width_;
    size_t height_;
    CGBitmapInfo bitmapInfo_;
    std::shared_ptr<uint8_t[]> pixels_;  // shared by copies with another bitmap info
};
