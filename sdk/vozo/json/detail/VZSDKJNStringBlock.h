#pragma once

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace vzsdkjn {

// A block of memory the decoder's token cache carves its strings out of, so that the
// strings of a reply cost no allocation each; the fast reader carves its dictionaries out
// of blocks of their own the same way (what is said of strings here holds for them).
//  (1) references counts the strings made in the block that are still alive, plus the
//      references the cache holds while it carves from the block (its own one and the
//      credit it has not yet handed to new strings). The block is freed with the last.
//  (2) The cache buys kCredit references when it opens a block, hands one to each
//      string it carves without touching the count, and gives back what is left when
//      it moves on to another block or is cleared: a string costs no atomic operation
//      to make.
//  (3) A string kept long after its reply keeps its whole block alive: kBytes bounds
//      that cost, and strings larger than kLargest get an allocation of their own.
//  (4) Under AddressSanitizer the block's room is poisoned except where a live string
//      lies: carve() unpoisons a string's bytes and forget() poisons them again when
//      the string is freed, so a use after free of one string is reported although its
//      block lives on. (No-ops in other builds.)
class StringBlock {
public:
    static constexpr size_t kBytes = 32 * 1024;
    static constexpr size_t kLargest = 2048;
    static constexpr uint32_t kCredit = kBytes;  // more strings than fit in the block

    // A new block holding one reference plus kCredit for its maker.
    static StringBlock* make() {
        void* memory = ::operator new(sizeof(StringBlock) + kBytes);
        auto* block = new (memory) StringBlock();
        ASAN_POISON_MEMORY_REGION(block->room(), kBytes);  // (4)
        return block;
    }
    bool fits(size_t bytes) const { return kBytes - used_ >= bytes; }
    // Room for bytes (a multiple of 8) in the block, or nullptr when it is full.
    void* carve(size_t bytes) {
        if (kBytes - used_ < bytes) return nullptr;
        void* at = room() + used_;
        used_ += bytes;
        ASAN_UNPOISON_MEMORY_REGION(at, bytes);  // (4)
        return at;
    }
    // Gives back the bytes of a string being freed: they stay taken, but under
    // AddressSanitizer any further use of them is reported (4).
    static void forget([[maybe_unused]] void* at, [[maybe_unused]] size_t bytes) {
        ASAN_POISON_MEMORY_REGION(at, bytes);
    }
    // Lets go of count references, freeing the block with the last. When they are all
    // it has, nobody else can take one meanwhile: no atomic subtraction is needed.
    static void release(StringBlock* block, uint32_t count) {
        if (block->references_.load(std::memory_order_acquire) == count ||
            block->references_.fetch_sub(count, std::memory_order_acq_rel) == count) {
            ASAN_UNPOISON_MEMORY_REGION(block->room(), kBytes);
            block->~StringBlock();
            ::operator delete(block);
        }
    }

private:
    StringBlock() = default;
    char* room() { return reinterpret_cast<char*>(this + 1); }
    std::atomic<uint32_t> references_{1 + kCredit};
    size_t used_ = 0;
};
static_assert(sizeof(StringBlock) % 8 == 0);

// The block its maker carves new objects from until it is full, and the references bought
// for them (StringBlock (2)).
struct OpenBlock {
    StringBlock* block = nullptr;
    uint32_t credit = 0;

    // The block to carve bytes from, a new one when this one has no room for them; nullptr
    // when they are too many for any block (the object is then allocated on its own).
    StringBlock* forCarving(size_t bytes) {
        if (bytes > StringBlock::kLargest) return nullptr;
        if (!block || !block->fits(bytes)) {
            close();
            block = StringBlock::make();
            credit = StringBlock::kCredit;
        }
        --credit;
        return block;
    }
    // Lets go of the block and the credit not handed out.
    void close() {
        if (block) StringBlock::release(block, 1 + credit);
        block = nullptr;
        credit = 0;
    }
};

}  // namespace vzsdkjn
