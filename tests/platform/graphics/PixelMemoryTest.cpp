// Groups: room (a new buffer holds a little more than asked); reuse (a buffer let go serves
// the next request it fits, cleared when asked, and not one it would waste); the bound on what
// is kept; bitmap contexts drawing into kept memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/detail/PixelMemory.h"

namespace {

using detail::PixelMemory;

TEST(PixelMemoryTest, ANewBufferHasASixteenthMoreRoom) {
    struct Case {
        size_t bytes;
        size_t capacity;
    };
    const Case cases[] = {
        {1, 64},  // small ones: whole 64-byte lines, no more
        {65535, 65536},
        {65536, 69632},             // then a sixteenth more, in whole pages
        {750 * 1334 * 4, 4255744},  // a frame at 750 x 1334
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(PixelMemory::capacityFor(c.bytes), c.capacity);
        auto pixels = PixelMemory::take(c.bytes);
        EXPECT_GE(PixelMemory::capacityOf(pixels.get()), c.bytes);
    }
}

// A buffer let go serves the next request it holds with at most a quarter to spare: a layer's
// bitmap a few rows larger or smaller, not one of half its size or one larger than its room.
TEST(PixelMemoryTest, ABufferLetGoServesTheNextRequestItFits) {
    const size_t bytes = 550 * 493 * 4;
    auto pixels = PixelMemory::take(bytes);
    const size_t capacity = PixelMemory::capacityOf(pixels.get());
    std::memset(pixels.get(), 0xAB, bytes);
    uint8_t* const address = pixels.get();
    const size_t kept = PixelMemory::keptBytes();
    pixels.reset();
    EXPECT_EQ(PixelMemory::keptBytes(), kept + capacity);

    std::vector<PixelMemory::Buffer> held;  // out of the pool until the end
    for (size_t other : {bytes / 2, capacity + 1}) {
        SCOPED_TRACE(other);
        held.push_back(PixelMemory::take(other));
        EXPECT_NE(held.back().get(), address);
        EXPECT_EQ(PixelMemory::keptBytes(), kept + capacity);
    }

    // Fourteen rows more: the same memory, cleared as far as asked.
    const size_t larger = 550 * 507 * 4;
    auto again = PixelMemory::takeCleared(larger);
    EXPECT_EQ(again.get(), address);
    EXPECT_EQ(PixelMemory::keptBytes(), kept);
    const std::vector<uint8_t> zero(larger, 0);
    EXPECT_EQ(std::memcmp(again.get(), zero.data(), larger), 0);
}

TEST(PixelMemoryTest, KeepsNoMoreThanItsBound) {
    const size_t bytes = 3 << 20;
    const size_t room = PixelMemory::kKeptBytes / PixelMemory::capacityFor(bytes);
    std::vector<PixelMemory::Buffer> taken;
    for (size_t i = 0; i < room + 2; ++i) taken.push_back(PixelMemory::take(bytes));
    taken.clear();
    EXPECT_LE(PixelMemory::keptBytes(), PixelMemory::kKeptBytes);
    // The last ones let go are kept: as many as fit, and no more.
    size_t hits = 0;
    for (size_t i = 0; i < room + 2; ++i) {
        const size_t before = PixelMemory::keptBytes();
        taken.push_back(PixelMemory::take(bytes));
        if (PixelMemory::keptBytes() < before) ++hits;
    }
    EXPECT_EQ(hits, room);
    taken.clear();

    // A buffer larger than the bound is freed, not kept.
    const size_t before = PixelMemory::keptBytes();
    PixelMemory::take(PixelMemory::kKeptBytes).reset();
    EXPECT_EQ(PixelMemory::keptBytes(), before);
}

// A bitmap context made after another of about its size went draws into that one's memory,
// and still starts clear (opaque: black), whatever the other painted.
TEST(PixelMemoryTest, BitmapContextsReuseMemoryAndStartClear) {
    for (CGBitmapInfo info : {CGBitmapInfo(kCGImageAlphaPremultipliedFirst),
                              CGBitmapInfo(kCGImageAlphaNoneSkipFirst)}) {
        SCOPED_TRACE(info);
        auto first = CGBitmapContext::create(300, 200, 8, 0, CGColorSpace::createDeviceRGB(), info);
        ASSERT_TRUE(first);
        first->setRGBFillColor(1, 0, 0, 1);
        first->fillRect(CGRect::make(0, 0, 300, 200));
        const uint8_t* address = first->data();
        first.reset();
        auto second =
            CGBitmapContext::create(300, 205, 8, 0, CGColorSpace::createDeviceRGB(), info);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->data(), address);
        const uint32_t start = info == kCGImageAlphaNoneSkipFirst ? 0xFF000000u : 0u;
        for (size_t y = 0; y < 205; y += 7)
            for (size_t x = 0; x < 300; x += 7) ASSERT_EQ(second->pixelAt(x, y), start);
    }
}

}  // namespace
