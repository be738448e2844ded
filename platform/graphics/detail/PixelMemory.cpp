#include "platform/graphics/detail/PixelMemory.h"

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace detail {
namespace {

constexpr size_t kPage = 4096;
// Each buffer starts with a header holding its room and its use; the pixels follow,
// 64-byte aligned like Cairo's own.
constexpr size_t kHeader = 64;
constexpr std::align_val_t kAlign{64};
struct Header {
    size_t capacity;
    PixelMemory::Use use;
};
static_assert(sizeof(Header) <= kHeader);

uint8_t* allocate(size_t capacity, PixelMemory::Use use) {
    auto* block = static_cast<uint8_t*>(::operator new(kHeader + capacity, kAlign));
    const Header header{capacity, use};
    std::memcpy(block, &header, sizeof header);
    return block + kHeader;
}

Header headerOf(const uint8_t* pixels) {
    Header header;
    std::memcpy(&header, pixels - kHeader, sizeof header);
    return header;
}

void release(uint8_t* pixels) { ::operator delete(pixels - kHeader, kAlign); }

struct Kept {
    uint8_t* pixels;
    size_t capacity;
};

// The buffers kept for one use, within its limits.
struct Pool {
    Pool(size_t buffersAtMost, size_t bytesAtMost, size_t largestOne)
        : mostBuffers(buffersAtMost), mostBytes(bytesAtMost), largest(largestOne) {}
    const size_t mostBuffers, mostBytes, largest;
    std::mutex lock;
    std::vector<Kept> kept;  // oldest first
    // Changed under the lock; read without it for memory reports.
    std::atomic<size_t> bytes{0};
};

Pool& pool(PixelMemory::Use use) {
    // Never destroyed: images may die during exit.
    static Pool* bitmaps = new Pool(SIZE_MAX, PixelMemory::kBitmapBytes, PixelMemory::kBitmapBytes);
    static Pool* frames = new Pool(PixelMemory::kFrames, SIZE_MAX, PixelMemory::kLargestFrame);
    return use == PixelMemory::Use::Frame ? *frames : *bitmaps;
}

}  // namespace

size_t PixelMemory::capacityFor(size_t bytes) {
    if (bytes < kKeptFrom) return (bytes + kHeader - 1) / kHeader * kHeader;
    const size_t room = bytes + bytes / 16;
    return (room + kPage - 1) / kPage * kPage;
}

size_t PixelMemory::capacityOf(const uint8_t* pixels) { return headerOf(pixels).capacity; }

PixelMemory::Buffer PixelMemory::take(size_t bytes, Use use) {
    if (bytes < kKeptFrom) return Buffer(allocate(capacityFor(bytes), use));
    const size_t most = capacityFor(bytes + bytes / 4);
    Pool& p = pool(use);
    {
        std::lock_guard<std::mutex> lock(p.lock);
        for (size_t i = p.kept.size(); i-- > 0;) {
            const size_t capacity = p.kept[i].capacity;
            if (capacity < bytes || capacity > most) continue;
            uint8_t* pixels = p.kept[i].pixels;
            p.kept.erase(p.kept.begin() + static_cast<std::ptrdiff_t>(i));
            p.bytes.fetch_sub(capacity, std::memory_order_relaxed);
            return Buffer(pixels);
        }
    }
    return Buffer(allocate(capacityFor(bytes), use));
}

PixelMemory::Buffer PixelMemory::takeCleared(size_t bytes, Use use) {
    Buffer pixels = take(bytes, use);
    std::memset(pixels.get(), 0, bytes);
    return pixels;
}

void PixelMemory::GiveBack::operator()(uint8_t* pixels) const {
    if (!pixels) return;
    const Header header = headerOf(pixels);
    const size_t capacity = header.capacity;
    Pool& p = pool(header.use);
    if (capacity < kKeptFrom || capacity > p.largest) {
        release(pixels);
        return;
    }
    std::vector<uint8_t*> gone;  // freed outside the lock
    {
        std::lock_guard<std::mutex> lock(p.lock);
        size_t oldest = 0;
        size_t bytes = p.bytes.load(std::memory_order_relaxed);
        while (p.kept.size() - oldest + 1 > p.mostBuffers || bytes + capacity > p.mostBytes) {
            bytes -= p.kept[oldest].capacity;
            gone.push_back(p.kept[oldest++].pixels);
        }
        p.kept.erase(p.kept.begin(), p.kept.begin() + static_cast<std::ptrdiff_t>(oldest));
        p.kept.push_back(Kept{pixels, capacity});
        p.bytes.store(bytes + capacity, std::memory_order_relaxed);
    }
    for (uint8_t* g : gone) release(g);
}

bool PixelMemory::giveToSurface(cairo_surface_t* surface, Buffer& pixels) {
    static const cairo_user_data_key_t ownedKey{};
    if (cairo_surface_set_user_data(surface, &ownedKey, pixels.get(), [](void* data) {
            GiveBack{}(static_cast<uint8_t*>(data));
        }) != CAIRO_STATUS_SUCCESS)
        return false;
    pixels.release();
    return true;
}

size_t PixelMemory::keptBytes() {
    return pool(Use::Bitmap).bytes.load(std::memory_order_relaxed) +
           pool(Use::Frame).bytes.load(std::memory_order_relaxed);
}

}  // namespace detail
