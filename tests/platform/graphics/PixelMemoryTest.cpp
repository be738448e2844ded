// Groups: room (a new buffer holds a little more than asked); new memory (zero, and said so;
// its pages in place at once or when populated);
// reuse (a buffer let go serves the next request it fits, cleared when asked, and not one it
// would waste); the bounds on what is kept, each use apart; bitmap contexts drawing into kept
// memory, cleared once used.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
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
        {65536, 73664},             // then a sixteenth more, filling whole pages
        {750 * 1334 * 4, 4255680},  // a frame at 750 x 1334
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(PixelMemory::capacityFor(c.bytes), c.capacity);
        auto pixels = PixelMemory::take(c.bytes);
        EXPECT_GE(PixelMemory::capacityOf(pixels.get()), c.bytes);
    }
}

// A new buffer of a size that is kept is fresh memory of its own, zero, and says so (its
// caller need not clear it); one handed on from the pool, or a small one from the heap, does
// not. (Earlier drawing may have left buffers of these sizes in the pool: they are taken and
// held first, each said not zero.)
TEST(PixelMemoryTest, NewBuffersOfKeptSizesComeZeroAndSaySo) {
    for (size_t bytes : {size_t(3) * PixelMemory::kKeptFrom + 100, size_t(9) << 20}) {
        SCOPED_TRACE(bytes);
        std::vector<PixelMemory::Buffer> held;
        PixelMemory::Buffer pixels;
        for (size_t i = 0; i <= PixelMemory::kBitmapBytes / bytes + 1 && !pixels; ++i) {
            const size_t kept = PixelMemory::keptBytes(), mapped = PixelMemory::mappedBytes();
            bool zero = false;
            auto taken = PixelMemory::take(bytes, PixelMemory::Use::Bitmap, &zero);
            EXPECT_NE(zero, PixelMemory::keptBytes() < kept);  // new, or from the pool
            if (zero) {                                        // a map of its own, counted as such
                EXPECT_GE(PixelMemory::mappedBytes(),
                          mapped + PixelMemory::capacityOf(taken.get()));
            }
            (zero ? pixels : held.emplace_back()) = std::move(taken);
        }
        ASSERT_TRUE(pixels);
        const std::vector<uint8_t> zeros(bytes, 0);
        EXPECT_EQ(std::memcmp(pixels.get(), zeros.data(), bytes), 0);
        std::memset(pixels.get(), 0xCD, PixelMemory::capacityOf(pixels.get()));
        uint8_t* const address = pixels.get();
        pixels.reset();

        bool zero = true;
        pixels = PixelMemory::take(bytes, PixelMemory::Use::Bitmap, &zero);
        EXPECT_EQ(pixels.get(), address);
        EXPECT_FALSE(zero);
        pixels.reset();
        pixels = PixelMemory::takeCleared(bytes);  // the same memory again, cleared this time
        EXPECT_EQ(pixels.get(), address);
        EXPECT_EQ(std::memcmp(pixels.get(), zeros.data(), bytes), 0);
    }
    bool zero = true;
    auto small = PixelMemory::take(100, PixelMemory::Use::Bitmap, &zero);
    EXPECT_FALSE(zero);
}

// The pages of the buffer's first bytes that are in place (resident).
size_t pagesInPlace(const uint8_t* pixels, size_t bytes) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<uintptr_t>(pixels);
    const uintptr_t first = address & ~uintptr_t(page - 1);
    const size_t length = address + bytes - first;
    std::vector<unsigned char> in((length + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(first), length, in.data()) != 0) return 0;
    return static_cast<size_t>(
        std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

// A new buffer's pages come in at once for the bytes asked for, or, asked to wait, only once
// populated: a bitmap that nothing paints costs no memory, and one that grows brings in its
// pages as it grows.
TEST(PixelMemoryTest, ANewBuffersPagesComeInWhenAsked) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    for (const auto& [bytes, later] :
         {std::pair{(size_t(53) << 20) / 10, true}, std::pair{(size_t(61) << 20) / 10, false}}) {
        SCOPED_TRACE(later);
        bool zero = false;
        auto pixels = PixelMemory::take(bytes, PixelMemory::Use::Bitmap, &zero, 0, later);
        ASSERT_TRUE(zero);  // new memory
        const size_t all = (bytes + page - 1) / page;
        if (!later) {
            EXPECT_GE(pagesInPlace(pixels.get(), bytes), all);
            continue;
        }
        EXPECT_LE(pagesInPlace(pixels.get(), bytes), 1u);  // the header's
        PixelMemory::populate(pixels.get(), bytes / 2);
        EXPECT_GE(pagesInPlace(pixels.get(), bytes), all / 2);
        EXPECT_LE(pagesInPlace(pixels.get(), bytes), all / 2 + 2);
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
    pixels.reset();

    std::vector<PixelMemory::Buffer> held;  // out of the pool until the end
    for (size_t other : {bytes / 2, capacity + 1}) {
        SCOPED_TRACE(other);
        held.push_back(PixelMemory::take(other));
        EXPECT_NE(held.back().get(), address);
    }

    // Fourteen rows more: the same memory, cleared as far as asked.
    const size_t larger = 550 * 507 * 4;
    auto again = PixelMemory::takeCleared(larger);
    EXPECT_EQ(again.get(), address);
    const std::vector<uint8_t> zero(larger, 0);
    EXPECT_EQ(std::memcmp(again.get(), zero.data(), larger), 0);
}

// A bitmap about to be made again larger takes memory with room for the larger one: that
// memory, let go, serves each larger request up to the room, and the whole one.
TEST(PixelMemoryTest, ABufferTakenWithRoomServesTheLargerRequestsAfterIt) {
    const size_t room = 550 * 1100 * 4;
    auto pixels = PixelMemory::take(120 * 1100 * 4, PixelMemory::Use::Bitmap, nullptr, room);
    EXPECT_GE(PixelMemory::capacityOf(pixels.get()), room);
    uint8_t* const address = pixels.get();
    for (size_t width : {260, 390}) {
        SCOPED_TRACE(width);
        pixels.reset();
        pixels = PixelMemory::take(width * 1100 * 4, PixelMemory::Use::Bitmap, nullptr, room);
        EXPECT_EQ(pixels.get(), address);
    }
    // Without room, a request for half of it is not served by it (that would waste half)...
    pixels.reset();
    auto half = PixelMemory::take(room / 2);
    EXPECT_NE(half.get(), address);
    // ...and the whole one is, cleared when asked.
    pixels = PixelMemory::takeCleared(room);
    EXPECT_EQ(pixels.get(), address);
    const std::vector<uint8_t> zero(room, 0);
    EXPECT_EQ(std::memcmp(pixels.get(), zero.data(), room), 0);
}

// Bitmaps are kept up to their bound in bytes and frames two at a time, each use apart: a
// burst of large bitmaps does not push out the next frame's buffer.
TEST(PixelMemoryTest, EachUseKeepsNoMoreThanItsBound) {
    using Use = PixelMemory::Use;
    // As many as were let go last, up to what fits: counted by what the pool hands back.
    auto takeAgain = [](size_t count, size_t bytes, Use use) {
        std::vector<PixelMemory::Buffer> taken;
        size_t hits = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t before = PixelMemory::keptBytes();
            taken.push_back(PixelMemory::take(bytes, use));
            if (PixelMemory::keptBytes() < before) ++hits;
        }
        return hits;
    };
    const size_t frameBytes = 750 * 1334 * 4;
    auto frame = PixelMemory::take(frameBytes, Use::Frame);
    uint8_t* const frameAddress = frame.get();
    frame.reset();

    const size_t bytes = 3 << 20;
    const size_t room = PixelMemory::kBitmapBytes / PixelMemory::capacityFor(bytes);
    {
        std::vector<PixelMemory::Buffer> burst;
        for (size_t i = 0; i < room + 2; ++i) burst.push_back(PixelMemory::take(bytes));
    }
    EXPECT_EQ(takeAgain(room + 2, bytes, Use::Bitmap), room);
    const size_t kept = PixelMemory::keptBytes();
    frame = PixelMemory::take(frameBytes, Use::Frame);
    EXPECT_LT(PixelMemory::keptBytes(), kept);  // from the pool, not new
    EXPECT_EQ(frame.get(), frameAddress);
    frame.reset();

    {
        std::vector<PixelMemory::Buffer> frames;
        for (size_t i = 0; i < PixelMemory::kFrames + 1; ++i)
            frames.push_back(PixelMemory::take(frameBytes, Use::Frame));
    }
    EXPECT_EQ(takeAgain(PixelMemory::kFrames + 1, frameBytes, Use::Frame), PixelMemory::kFrames);

    // A buffer larger than its use's bound is freed, not kept: its map goes back at once.
    const size_t before = PixelMemory::keptBytes(), mapped = PixelMemory::mappedBytes();
    PixelMemory::take(PixelMemory::kBitmapBytes).reset();
    PixelMemory::take(PixelMemory::kLargestFrame, Use::Frame).reset();
    EXPECT_EQ(PixelMemory::keptBytes(), before);
    EXPECT_EQ(PixelMemory::mappedBytes(), mapped);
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

// A new bitmap's memory is cleared when something first paints or reads it, not before: a
// context that paints nothing gives its memory back as it found it, and one that paints a
// little reads clear everywhere else.
TEST(PixelMemoryTest, BitmapContextsClearTheirMemoryOnlyOnceUsed) {
    const size_t width = 320, height = 240, bytes = width * height * 4;
    auto dirty = PixelMemory::take(bytes);
    std::memset(dirty.get(), 0xAB, bytes);
    uint8_t* const address = dirty.get();
    dirty.reset();

    auto untouched = CGBitmapContext::create(width, height, 8, 0, CGColorSpace::createDeviceRGB(),
                                             kCGImageAlphaPremultipliedFirst);
    ASSERT_TRUE(untouched);
    untouched->saveGState();  // state changes paint nothing
    untouched->translateCTM(10, 10);
    untouched->restoreGState();
    untouched.reset();
    auto back = PixelMemory::take(bytes);
    ASSERT_EQ(back.get(), address);
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[bytes - 1], 0xAB);
    back.reset();

    auto painted = CGBitmapContext::create(width, height, 8, 0, CGColorSpace::createDeviceRGB(),
                                           kCGImageAlphaPremultipliedFirst);
    ASSERT_TRUE(painted);
    painted->setRGBFillColor(0, 0, 1, 1);
    painted->fillRect(CGRect::make(0, 0, 4, 4));  // y up: the bottom-left corner
    const auto image = painted->createImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(painted->pixelAt(0, height - 1), 0xFF0000FFu);
    size_t inked = 0;
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) inked += painted->pixelAt(x, y) != 0;
    EXPECT_EQ(inked, 16u);
}

}  // namespace
