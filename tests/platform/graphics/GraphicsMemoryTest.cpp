// Groups: surfaces (each way the kit makes one counts its bytes under its use while it
// lives, and takes them back when it goes); images (pixel buffers count once however many
// images share them); moving a surface to another use.
#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

namespace {

using MemoryUse = GraphicsMemory::Use;

// Whatever keeps a made thing alive; dropping it frees the thing.
using KeepAlive = std::shared_ptr<void>;

struct CountedSurfaceCase {
    const char* name;
    std::function<KeepAlive()> make;
    MemoryUse use;
    size_t surfaceBytes;  // counted under use while the holder lives
    size_t imageBytes;    // counted as image pixels while the holder lives
};

const CountedSurfaceCase kCountedSurfaceCases[] = {
    {.name = "bitmap context, opaque",
     .make =
         [] {
             return KeepAlive(CGBitmapContext::create(30, 7, 8, 0, CGColorSpace::createDeviceRGB(),
                                                      kCGImageAlphaNoneSkipFirst));
         },
     .use = MemoryUse::BitmapContext,
     .surfaceBytes = 30 * 4 * 7,
     .imageBytes = 0},
    {.name = "image context at scale 2, current until ended",
     .make =
         [] {
             UIGraphics::beginImageContextWithOptions({10.5, 4}, false, 2);
             return KeepAlive(nullptr, [](void*) { UIGraphics::endImageContext(); });
         },
     .use = MemoryUse::ImageContext,
     .surfaceBytes = 21 * 4 * 8,
     .imageBytes = 0},
    // The drawing buffer becomes the image's: nothing stays counted as a surface.
    {.name = "opaque image drawn directly",
     .make =
         [] {
             return KeepAlive(UIGraphics::imageByDrawingOpaque({8, 3}, 1, [](CGContext&) {}));
         },
     .use = MemoryUse::ImageContext,
     .surfaceBytes = 0,
     .imageBytes = 8 * 4 * 3},
    // A context kept by the drawing keeps its pixels; the image has a copy of its own.
    {.name = "opaque image whose drawing keeps the context",
     .make =
         [] {
             auto kept = std::make_shared<std::shared_ptr<CGContext>>();
             auto image = UIGraphics::imageByDrawingOpaque(
                 {8, 3}, 1, [&](CGContext&) { *kept = UIGraphics::getCurrentContext(); });
             return KeepAlive(
                 std::make_shared<std::pair<decltype(kept), decltype(image)>>(kept, image));
         },
     .use = MemoryUse::ImageContext,
     .surfaceBytes = 8 * 4 * 3,
     .imageBytes = 8 * 4 * 3},
    {.name = "surface counted by its maker",
     .make =
         [] {
             cairo_surface_t* s = GraphicsMemory::countSurface(
                 cairo_image_surface_create(CAIRO_FORMAT_A8, 5, 2), MemoryUse::Scratch);
             return KeepAlive(
                 s, [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
         },
     .use = MemoryUse::Scratch,
     .surfaceBytes = 8 * 2,  // A8 rows are padded to four bytes
     .imageBytes = 0},
};

TEST(GraphicsMemoryTest, SurfaceCountsWhileItLives) {
    for (const CountedSurfaceCase& c : kCountedSurfaceCases) {
        SCOPED_TRACE(c.name);
        const auto before = GraphicsMemory::current();
        KeepAlive holder = c.make();
        const auto during = GraphicsMemory::current();
        EXPECT_EQ(during.bytes(c.use) - before.bytes(c.use), c.surfaceBytes);
        EXPECT_EQ(during.allSurfaceBytes() - before.allSurfaceBytes(), c.surfaceBytes);
        EXPECT_EQ(during.count(c.use) - before.count(c.use), c.surfaceBytes ? 1u : 0u);
        EXPECT_EQ(during.imageBytes - before.imageBytes, c.imageBytes);
        holder.reset();
        const auto after = GraphicsMemory::current();
        EXPECT_EQ(after.allSurfaceBytes(), before.allSurfaceBytes());
        EXPECT_EQ(after.count(c.use), before.count(c.use));
        EXPECT_EQ(after.imageBytes, before.imageBytes);
        EXPECT_EQ(after.images, before.images);
    }
}

TEST(GraphicsMemoryTest, ImagesSharingPixelsCountOnce) {
    const auto before = GraphicsMemory::current();
    auto image = CGImage::createWithPixels(3, 2, std::vector<uint8_t>(3 * 2 * 4, 0xFF),
                                           kCGImageAlphaNoneSkipFirst);
    ASSERT_TRUE(image);
    auto premultiplied = image->createCopyWithBitmapInfo(kCGImageAlphaPremultipliedFirst);
    ASSERT_TRUE(premultiplied);
    auto part = image->createWithImageInRect(CGRect::make(0, 0, 1, 2));  // pixels of its own
    ASSERT_TRUE(part);
    EXPECT_EQ(GraphicsMemory::current().imageBytes - before.imageBytes, 3u * 2 * 4 + 1 * 2 * 4);
    EXPECT_EQ(GraphicsMemory::current().images - before.images, 2u);
    image.reset();
    EXPECT_EQ(GraphicsMemory::current().imageBytes - before.imageBytes, 3u * 2 * 4 + 1 * 2 * 4);
    premultiplied.reset();
    part.reset();
    EXPECT_EQ(GraphicsMemory::current().imageBytes, before.imageBytes);
    EXPECT_EQ(GraphicsMemory::current().images, before.images);
}

// A layer's bitmap is made as a bitmap context and then counted as the layer's: it moves,
// and is not counted twice.
TEST(GraphicsMemoryTest, CountingAgainMovesSurfaceToTheNewUse) {
    const auto before = GraphicsMemory::current();
    auto context = CGBitmapContext::create(16, 4, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaPremultipliedFirst);
    ASSERT_TRUE(context);
    GraphicsMemory::countSurface(cairo_get_target(context->cairo()), MemoryUse::LayerBitmap);
    const auto moved = GraphicsMemory::current();
    EXPECT_EQ(moved.bytes(MemoryUse::BitmapContext), before.bytes(MemoryUse::BitmapContext));
    EXPECT_EQ(moved.bytes(MemoryUse::LayerBitmap) - before.bytes(MemoryUse::LayerBitmap),
              16u * 4 * 4);
    EXPECT_EQ(moved.allSurfaceBytes() - before.allSurfaceBytes(), 16u * 4 * 4);
    context.reset();
    const auto after = GraphicsMemory::current();
    EXPECT_EQ(after.bytes(MemoryUse::LayerBitmap), before.bytes(MemoryUse::LayerBitmap));
    EXPECT_EQ(after.count(MemoryUse::LayerBitmap), before.count(MemoryUse::LayerBitmap));
}

}  // namespace
