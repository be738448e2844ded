/*
 * Recycles pixel buffers through a small process-wide pool: giveBack stores a block, and take
 * hands it out again to a request of exactly the same size. One mutex guards the slots, while the
 * byte total is atomic so that it can be read without the lock.
 */
#include "platform/graphics/detail/FramePixels.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

namespace detail {
namespace {

struct Kept {
    std::unique_ptr<uint8_t[]> pixels;
    size_t bytes = 0;
};

struct Pool {
    std::mutex lock;
    std::array<Kept, FramePixels::kKept> kept;  // oldest first; empty slots last
    std::atomic<size_t> keptBytes{0};
};

Pool& pool() {
    static Pool* instance = new Pool();  // never destroyed: images may die during exit
    return *instance;
}

}  // namespace

std::unique_ptr<uint8_t[]> FramePixels::take(size_t bytes) {
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.lock);
        for (size_t i = kKept; i-- > 0;) {  // the newest first: the likeliest still in cache
            if (!p.kept[i].pixels || p.kept[i].bytes != bytes) continue;
            std::unique_ptr<uint8_t[]> pixels = std::move(p.kept[i].pixels);
            // Closing the gap keeps the order giveBack relies on: with A, B, C kept, taking B
            // leaves A, C and an empty slot.
            for (size_t j = i; j + 1 < kKept; ++j) p.kept[j] = std::move(p.kept[j + 1]);
            p.kept[kKept - 1] = Kept{};
            p.keptBytes.fetch_sub(bytes, std::memory_order_relaxed);
            return pixels;
        }
    }
    // The bytes are uninitialised here and hold old pixels in a reused block, so the caller must
    // write them before reading.
    return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]);
}

// bytes must be the size the block was allocated with, because take matches on it alone. A block
// refused here is freed on return.
void FramePixels::giveBack(std::unique_ptr<uint8_t[]> pixels, size_t bytes) {
    if (!pixels || bytes == 0 || bytes > kMaxBytes) return;
    Pool& p = pool();
    Kept gone;  // freed outside the lock
    {
        std::lock_guard<std::mutex> lock(p.lock);
        size_t slot = 0;
        while (slot < kKept && p.kept[slot].pixels) ++slot;
        if (slot == kKept) {  // full: the oldest goes
            gone = std::move(p.kept[0]);
            p.keptBytes.fetch_sub(gone.bytes, std::memory_order_relaxed);
            for (size_t j = 0; j + 1 < kKept; ++j) p.kept[j] = std::move(p.kept[j + 1]);
            slot = kKept - 1;
        }
        p.kept[slot] = Kept{std::move(pixels), bytes};
        p.keptBytes.fetch_add(bytes, std::memory_order_relaxed);
    }
}

size_t FramePixels::keptBytes() { return pool().keptBytes.load(std::memory_order_relaxed); }

}  // namespace detail
