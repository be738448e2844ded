#include "platform/graphics/UIGraphics.h"

#include <cairo.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/detail/OpaquePixels.h"
#include "platform/graphics/detail/PixelMemory.h"

namespace {
struct Entry {
    std::shared_ptr<CGContext> context;
    bool imageContext = false;
    CGFloat scale = 1;
};

std::vector<Entry>& stack() {
    thread_local std::vector<Entry> entries;
    return entries;
}

std::atomic<double> screenScale{2.0};

// Pixels for a length in points; a hair of floating-point noise does not add a pixel.
size_t pixelsFor(CGFloat points, CGFloat scale) {
    return static_cast<size_t>(std::ceil(points * scale - 1e-6));
}

// The pixel size of an image context of size points at scale (already made valid), or
// false for a size no image context can have.
bool imagePixels(CGSize size, CGFloat scale, size_t* w, size_t* h) {
    if (!(size.width > 0 && size.height > 0 && std::isfinite(size.width) &&
          std::isfinite(size.height)))
        return false;
    *w = pixelsFor(size.width, scale);
    *h = pixelsFor(size.height, scale);
    return *w > 0 && *h > 0 && *w <= CGImage::kMaxDimension && *h <= CGImage::kMaxDimension;
}

CGFloat validScale(CGFloat scale) {
    return scale > 0 && std::isfinite(scale) ? scale : UIGraphics::mainScreenScale();
}
}  // namespace

void UIGraphics::beginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    scale = validScale(scale);
    Entry entry{nullptr, true, scale};
    size_t w, h;
    if (imagePixels(size, scale, &w, &h)) {
        cairo_surface_t* surface = GraphicsMemory::countSurface(
            cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                       static_cast<int>(w), static_cast<int>(h)),
            GraphicsMemory::Use::ImageContext);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            entry.context = std::make_shared<CGBitmapContext>(
                surface, CGAffineTransform::makeScale(scale, scale),
                opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst);
        }
        cairo_surface_destroy(surface);
    }
    stack().push_back(std::move(entry));
}

std::shared_ptr<UIImage> UIGraphics::getImageFromCurrentImageContext() {
    if (stack().empty() || !stack().back().imageContext || !stack().back().context) return nullptr;
    const Entry& entry = stack().back();
    auto bitmap = std::static_pointer_cast<CGBitmapContext>(entry.context);
    auto image = bitmap->createImage();
    if (!image) return nullptr;
    return UIImage::imageWithCGImage(image, entry.scale, UIImageOrientationUp);
}

namespace {
// Draws with draw() into pixels that become the image's: an opaque image (RGB24, alpha
// made whole after) or a translucent one (premultiplied ARGB32), in pixels taken from
// detail::PixelMemory, which start as they are given.
std::shared_ptr<UIImage> drawIntoImagePixels(detail::PixelMemory::Buffer pixels, size_t w, size_t h,
                                             CGFloat scale, bool opaque,
                                             const std::function<void(CGContext&)>& draw) {
    // Counted as the surface's while it draws; the bytes move to the image's count after.
    cairo_surface_t* surface = GraphicsMemory::countSurface(
        cairo_image_surface_create_for_data(
            pixels.get(), opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, static_cast<int>(w),
            static_cast<int>(h), static_cast<int>(w * 4)),
        GraphicsMemory::Use::ImageContext);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    const CGBitmapInfo info = opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst;
    auto context = std::make_shared<CGBitmapContext>(
        surface, CGAffineTransform::makeScale(scale, scale), info);
    stack().push_back(Entry{context, true, scale});
    const size_t depth = stack().size();
    draw(*context);
    if (stack().size() >= depth) stack().resize(depth - 1);
    std::shared_ptr<CGImage> image;
    if (context.use_count() == 1) {
        // Nobody kept the context: the pixels become the image's.
        context.reset();
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        if (opaque) detail::setOpaqueAlpha(reinterpret_cast<uint32_t*>(pixels.get()), w * h);
        image = CGImage::createWithPooledPixels(w, h, std::move(pixels), info);
    } else {
        // A context kept by the drawing may still read or draw its pixels: the image gets a
        // copy, and the pixels stay with the surface for as long as it lives.
        image = context->createImage();
        if (!detail::PixelMemory::giveToSurface(surface, pixels))
            cairo_surface_finish(surface);  // done with the pixels before they go
        cairo_surface_destroy(surface);
    }
    return image ? UIImage::imageWithCGImage(image, scale, UIImageOrientationUp) : nullptr;
}
}  // namespace

std::shared_ptr<UIImage> UIGraphics::imageByDrawingOpaque(
    CGSize size, CGFloat scale, const std::function<void(CGContext&)>& draw, OpaqueStart start) {
    scale = validScale(scale);
    size_t w, h;
    if (!imagePixels(size, scale, &w, &h)) return nullptr;
    // Rows of w * 4 bytes are both CGImage's layout and a valid stride for Cairo's 32-bit
    // formats, so Cairo draws into the image's buffer itself: the last frame's of this size
    // when its image is gone.
    detail::PixelMemory::Buffer pixels =
        detail::PixelMemory::take(w * h * 4, detail::PixelMemory::Use::Frame);
    // A covering drawing paints whole pixels only when the size is whole pixels: at its edge
    // a part-covered pixel would mix its paint with what the memory held.
    const bool covered = start == OpaqueStart::Covered &&
                         static_cast<double>(w) == size.width * scale &&
                         static_cast<double>(h) == size.height * scale;
    if (!covered) std::memset(pixels.get(), 0, w * h * 4);  // black
    return drawIntoImagePixels(std::move(pixels), w, h, scale, true, draw);
}

std::shared_ptr<UIImage> UIGraphics::imageByDrawing(CGSize size, CGFloat scale,
                                                    const std::function<void(CGContext&)>& draw) {
    scale = validScale(scale);
    size_t w, h;
    if (!imagePixels(size, scale, &w, &h)) return nullptr;
    detail::PixelMemory::Buffer pixels = detail::PixelMemory::takeCleared(w * h * 4);
    return drawIntoImagePixels(std::move(pixels), w, h, scale, false, draw);
}

void UIGraphics::endImageContext() {
    if (!stack().empty() && stack().back().imageContext) stack().pop_back();
}

std::shared_ptr<CGContext> UIGraphics::getCurrentContext() {
    return stack().empty() ? nullptr : stack().back().context;
}

void UIGraphics::pushContext(std::shared_ptr<CGContext> context) {
    stack().push_back({std::move(context), false, 1});
}

void UIGraphics::popContext() {
    if (!stack().empty() && !stack().back().imageContext) stack().pop_back();
}

CGFloat UIGraphics::mainScreenScale() { return screenScale.load(); }

void UIGraphics::setMainScreenScale(CGFloat scale) {
    if (scale > 0 && std::isfinite(scale)) screenScale.store(scale);
}
