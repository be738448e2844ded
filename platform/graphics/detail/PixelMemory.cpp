#include "platform/graphics/detail/PixelMemory.h"

#include <cairo.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"

namespace detail {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;
// Each buffer starts with a header holding its room, its use and where its memory came
// from; the pixels follow, 64-byte aligned like Cairo's own.
constexpr size_t kHeader = 64;
constexpr std::align_val_t kAlign{64};
struct Header {
    size_t capacity;
    PixelMemory::Use use;
    bool mapped;  // its own mapping (kept sizes), not the heap
};
static_assert(sizeof(Header) <= kHeader);
// After the header, in a mapped buffer's header space: whether a worker is putting its pages
// in place (placeAhead()).
constexpr size_t kPlacingAt = 32;
static_assert(sizeof(Header) <= kPlacingAt);
enum Placing : uint32_t {
    kIdle,     // no worker at it
    kPlacing,  // a worker puts pages in place
    kLetGo,    // let go meanwhile: the worker unmaps it when done
};

// The length of the mapping of a buffer of capacity bytes: header and pixels in whole pages.
size_t mappingLength(size_t capacity) { return (kHeader + capacity + kPage - 1) / kPage * kPage; }

// The bytes of the buffers' own mappings, live or kept.
std::atomic<size_t> mappedTotal{0};

// Puts the pages of [start, start + length) in place at once, writable. Pages faulted in one
// at a time by the first paint cost far more than the paint (on a virtual machine about 10 us
// each: 15 ms for a 6 MB bitmap); asked for at once they cost a twentieth of that. Pages in
// place already cost next to nothing. Older kernels refuse: their pages then come as first
// touched.
void placePages(uint8_t* start, size_t length) {
    const auto address = reinterpret_cast<uintptr_t>(start);
    const uintptr_t first = address & ~uintptr_t(kPage - 1);
    ::madvise(reinterpret_cast<void*>(first), address + length - first, MADV_POPULATE_WRITE);
}

// A mapping of length bytes, its pages zero, in place once touched or placed: on huge pages
// where huge asks for them, it spans one and the system gives them.
uint8_t* map(size_t length, bool huge) {
    huge = huge && length >= kHugePage;
    const size_t reserved = huge ? length + kHugePage : length;
    void* at =
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    auto* start = static_cast<uint8_t*>(at);
    if (huge) {
        // Start on a huge page's boundary: the part before it and the rest after go back.
        const auto address = reinterpret_cast<uintptr_t>(start);
        auto* aligned =
            reinterpret_cast<uint8_t*>((address + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
        if (aligned > start) ::munmap(start, static_cast<size_t>(aligned - start));
        const size_t after = reserved - static_cast<size_t>(aligned - start) - length;
        if (after > 0) ::munmap(aligned + length, after);
        start = aligned;
        ::madvise(start, length, MADV_HUGEPAGE);  // a hint: refused where they are off
    }
    mappedTotal.fetch_add(length, std::memory_order_relaxed);
    return start;
}

// A new buffer of capacity bytes for use. Sizes the pool keeps get their own mapping (huge:
// on huge pages where it can), its pixels zero (fresh) and its pages not in place yet;
// smaller ones come from the heap, their contents undefined.
uint8_t* allocate(size_t capacity, PixelMemory::Use use, bool* zero, bool huge) {
    const bool mapped = capacity >= PixelMemory::kKeptFrom;
    uint8_t* block;
    if (mapped) {
        block = map(mappingLength(capacity), huge);
        if (!block) throw std::bad_alloc();
        new (block + kPlacingAt) std::atomic<uint32_t>(kIdle);
    } else {
        block = static_cast<uint8_t*>(::operator new(kHeader + capacity, kAlign));
    }
    const Header header{capacity, use, mapped};
    std::memcpy(block, &header, sizeof header);
    if (zero) *zero = mapped;
    return block + kHeader;
}

Header headerOf(const uint8_t* pixels) {
    Header header;
    std::memcpy(&header, pixels - kHeader, sizeof header);
    return header;
}

std::atomic<uint32_t>& placingOf(uint8_t* pixels) {
    return *std::launder(reinterpret_cast<std::atomic<uint32_t>*>(pixels - kHeader + kPlacingAt));
}

void unmap(uint8_t* pixels, size_t capacity) {
    const size_t length = mappingLength(capacity);
    ::munmap(pixels - kHeader, length);
    mappedTotal.fetch_sub(length, std::memory_order_relaxed);
}

void release(uint8_t* pixels) {
    const Header header = headerOf(pixels);
    if (header.mapped) {
        uint32_t placing = kPlacing;
        if (placingOf(pixels).compare_exchange_strong(placing, kLetGo)) return;
        unmap(pixels, header.capacity);
    } else {
        ::operator delete(pixels - kHeader, kAlign);
    }
}

// Has a low-priority worker put the pages of [from, to) of a new mapped buffer in place: the
// room a bitmap will grow into, whose pages would otherwise come in on the main thread in the
// frames that grow it (where the system backs new memory slowly, milliseconds a megabyte).
// Pages in place hold what they held, so the buffer's owner may use it meanwhile; one let go
// meanwhile is unmapped by the worker once it stops.
void placeAhead(uint8_t* pixels, size_t from, size_t to) {
    if (from >= to) return;
    placingOf(pixels).store(kPlacing);
    DispatchQueue::global(DispatchQueue::Priority::Low)->async([pixels, from, to] {
        constexpr size_t kChunk = size_t(256) << 10;
        std::atomic<uint32_t>& placing = placingOf(pixels);
        for (size_t at = from; at < to && placing.load() == kPlacing; at += kChunk)
            placePages(pixels + at, std::min(kChunk, to - at));
        uint32_t state = kPlacing;
        if (!placing.compare_exchange_strong(state, kIdle))
            unmap(pixels, headerOf(pixels).capacity);
    });
}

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
    return mappingLength(room) - kHeader;  // the room the whole pages of its mapping leave
}

size_t PixelMemory::capacityOf(const uint8_t* pixels) { return headerOf(pixels).capacity; }

PixelMemory::Buffer PixelMemory::take(size_t bytes, Use use, bool* zero, size_t room,
                                      bool placeLater) {
    if (zero) *zero = false;
    const bool grows = room > bytes;
    room = std::max(room, bytes);
    if (room < kKeptFrom) return Buffer(allocate(capacityFor(bytes), use, zero, false));
    const size_t most = capacityFor(room + room / 4);
    Pool& p = pool(use);
    Buffer kept;
    {
        std::lock_guard<std::mutex> lock(p.lock);
        for (size_t i = p.kept.size(); i-- > 0;) {
            const size_t capacity = p.kept[i].capacity;
            if (capacity < room || capacity > most) continue;
            kept = Buffer(p.kept[i].pixels);
            p.kept.erase(p.kept.begin() + static_cast<std::ptrdiff_t>(i));
            p.bytes.fetch_sub(capacity, std::memory_order_relaxed);
            break;
        }
    }
    // A kept buffer's pages may not all be in place (one let go before it grew, or before
    // anything painted it).
    if (kept) {
        if (!placeLater) placePages(kept.get(), bytes);
        return kept;
    }
    // Pages put in place at once come on huge pages where they can. Those of memory with
    // room to grow into come in on small pages: of the part in use now (or, placeLater, when
    // first painted), and the room's ahead of its growing on a worker.
    const size_t capacity = capacityFor(room);
    Buffer pixels(allocate(capacity, use, zero, !grows && !placeLater));
    if (!placeLater) placePages(pixels.get(), bytes);
    if (grows) placeAhead(pixels.get(), bytes, capacity);
    return pixels;
}

void PixelMemory::populate(uint8_t* pixels, size_t bytes) {
    if (headerOf(pixels).mapped) placePages(pixels, bytes);
}

PixelMemory::Buffer PixelMemory::takeCleared(size_t bytes, Use use) {
    bool zero = false;
    Buffer pixels = take(bytes, use, &zero);
    if (!zero) std::memset(pixels.get(), 0, bytes);
    return pixels;
}

void PixelMemory::GiveBack::operator()(uint8_t* pixels) const {
    if (!pixels) return;
    const Header header = headerOf(pixels);
    const size_t capacity = header.capacity;
    Pool& p = pool(header.use);
    if (!header.mapped || capacity > p.largest) {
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

namespace {
// A surface's buffer, held apart from the surface so that it can be taken back.
const cairo_user_data_key_t ownedKey{};
struct Owned {
    PixelMemory::Buffer pixels;
};
}  // namespace

bool PixelMemory::giveToSurface(cairo_surface_t* surface, Buffer& pixels) {
    auto owned = std::make_unique<Owned>();
    if (cairo_surface_set_user_data(surface, &ownedKey, owned.get(), [](void* data) {
            delete static_cast<Owned*>(data);
        }) != CAIRO_STATUS_SUCCESS)
        return false;
    owned.release()->pixels = std::move(pixels);
    return true;
}

PixelMemory::Buffer PixelMemory::takeFromSurface(cairo_surface_t* surface) {
    auto* owned = static_cast<Owned*>(cairo_surface_get_user_data(surface, &ownedKey));
    return owned ? std::move(owned->pixels) : Buffer();
}

size_t PixelMemory::mappedBytes() { return mappedTotal.load(std::memory_order_relaxed); }

size_t PixelMemory::keptBytes() {
    return pool(Use::Bitmap).bytes.load(std::memory_order_relaxed) +
           pool(Use::Frame).bytes.load(std::memory_order_relaxed);
}

}  // namespace detail
