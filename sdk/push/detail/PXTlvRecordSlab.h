#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Room for the records of one list, taken a slab at a time instead of one heap
// allocation per record: a reply of a thousand messages makes about sixty slabs rather
// than a thousand records, each with its own trip through malloc and free.
//
// A record made in a slab is an ordinary shared_ptr record (its control block and the
// record sit together in the slab, as make_shared puts them together on the heap). The
// slab goes when the reader is done with it and the last record in it is released,
// from whichever thread releases it; a record kept on its own keeps its slab's few
// kilobytes alive until then.
//
// How a slab counts (every count is one atomic number, refs):
//   1. A slab starts with kPrepaid references: the reader's share and one for each
//      record it may still hand out, so handing one out touches no atomic.
//   2. A record released gives back one reference.
//   3. The reader, done with the slab, gives back what it did not hand out (kPrepaid
//      less the records it made); the release that brings refs to zero frees the slab.
class PXTlvRecordSlab {
public:
    // Room for bytes of records.
    static PXTlvRecordSlab* make(size_t bytes) {
        void* memory = ::operator new(header() + bytes);
        return new (memory) PXTlvRecordSlab(bytes);
    }

    // The next size bytes (rounded to kAlign), or null when they do not fit.
    void* take(size_t size) {
        size = roundUp(size);
        if (size > static_cast<size_t>(end_ - next_)) return nullptr;
        std::byte* at = next_;
        next_ += size;
        ++handedOut_;
        return at;
    }
    size_t room() const { return static_cast<size_t>(end_ - next_); }
    bool owns(const void* p) const {
        const auto* at = static_cast<const std::byte*>(p);
        return at >= begin() && at < end_;
    }

    // A record's memory given back (2).
    void releaseRecord() { release(1); }
    // The reader's share and the records it did not make given back (3); the reader
    // takes nothing more from the slab afterwards.
    void releaseReader() { release(kPrepaid - handedOut_); }

    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t roundUp(size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }

private:
    static constexpr size_t kPrepaid = size_t{1} << 40;
    // The slab's own fields, before its room.
    static constexpr size_t header() { return roundUp(sizeof(PXTlvRecordSlab)); }

    explicit PXTlvRecordSlab(size_t bytes) : next_(begin()), end_(begin() + bytes) {}
    std::byte* begin() const {
        return const_cast<std::byte*>(reinterpret_cast<const std::byte*>(this)) + header();
    }
    void release(size_t count) {
        if (refs_.fetch_sub(count, std::memory_order_acq_rel) == count) {
            this->~PXTlvRecordSlab();
            ::operator delete(static_cast<void*>(this));
        }
    }

    std::atomic<size_t> refs_{kPrepaid};
    std::byte* next_;
    std::byte* end_;
    size_t handedOut_ = 0;
};

// An allocator of a slab's room, for allocate_shared. A request that does not fit (the
// reader asks for room before it makes each record, so none should) goes to the heap.
template <class T>
class PXTlvSlabAllocator {
public:
    using value_type = T;
    static_assert(alignof(T) <= PXTlvRecordSlab::kAlign, "a slab aligns to max_align_t");

    explicit PXTlvSlabAllocator(PXTlvRecordSlab* slab) : slab_(slab) {}
    template <class U>
    PXTlvSlabAllocator(const PXTlvSlabAllocator<U>& other) : slab_(other.slab()) {}

    T* allocate(size_t n) {
        if (void* at = slab_->take(n * sizeof(T))) return static_cast<T*>(at);
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) {
        if (slab_->owns(p))
            slab_->releaseRecord();
        else
            ::operator delete(static_cast<void*>(p));
    }

    PXTlvRecordSlab* slab() const { return slab_; }
    template <class U>
    bool operator==(const PXTlvSlabAllocator<U>& other) const {
        return slab_ == other.slab();
    }

private:
    PXTlvRecordSlab* slab_;
};

// The reader's side: makes the records of one list, opening a slab of about kSlabBytes
// when the one it has is full.
// Thread: the reading thread; the records it makes may be released anywhere.
class PXTlvRecordSlabs {
public:
    static constexpr size_t kSlabBytes = 4096;

    // records: how many the list says are still to come (bounded by the bytes left), so
    // that the last slab of a short list is no larger than it needs.
    explicit PXTlvRecordSlabs(size_t records) : left_(records) {}
    ~PXTlvRecordSlabs() {
        if (slab_) slab_->releaseReader();
    }
    PXTlvRecordSlabs(const PXTlvRecordSlabs&) = delete;
    PXTlvRecordSlabs& operator=(const PXTlvRecordSlabs&) = delete;

    // A new record with its defaults, in the current slab or a new one.
    template <class Record>
    std::shared_ptr<Record> make() {
        return std::allocate_shared<Record>(
            PXTlvSlabAllocator<Record>(slabWithRoom(kRoom<Record>)));
    }

private:
    // A record's room: the record and, beside it, a shared_ptr control block (its counts,
    // its virtual table and the allocator), generously counted.
    template <class Record>
    static constexpr size_t kRoom = PXTlvRecordSlab::roundUp(sizeof(Record) + 64);

    PXTlvRecordSlab* slabWithRoom(size_t room) {
        if (!slab_ || slab_->room() < room) {
            if (slab_) slab_->releaseReader();
            slab_ = nullptr;
            const size_t fit = std::max<size_t>(1, kSlabBytes / room);
            slab_ = PXTlvRecordSlab::make(room * std::clamp<size_t>(left_, 1, fit));
        }
        if (left_ > 0) --left_;
        return slab_;
    }

    PXTlvRecordSlab* slab_ = nullptr;
    size_t left_;
};
