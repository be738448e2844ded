#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace textengine {

// Items one thread must compute now, which workers of the kit may help with: each item is
// taken by one thread from a shared counter, the asking thread first.
//
//  (1) The asking thread never waits for a worker: once nothing is left to take, finish()
//      computes again any item a worker still holds (a worker may be off its core) and the
//      first result stored wins. So a worker's compute must own what it reads (the batch,
//      held by a shared_ptr, outlives it), never the asking thread's locals.
//  (2) Each item goes Free -> Taken -> Writing -> Done; whoever moves it from Taken to
//      Writing stores its result.
template <typename Result>
class SharedBatch {
public:
    explicit SharedBatch(size_t count)
        : count_(count), results_(count), states_(new std::atomic<uint8_t>[count]) {
        for (size_t i = 0; i < count; ++i) states_[i].store(Free, std::memory_order_relaxed);
    }
    SharedBatch(const SharedBatch&) = delete;
    SharedBatch& operator=(const SharedBatch&) = delete;

    size_t size() const { return count_; }
    // How many items no thread has taken yet.
    size_t left() const {
        const size_t next = next_.load();
        return next < size() ? size() - next : 0;
    }

    // Computes items not yet taken, one at a time, until none is left.
    template <typename Compute>
    void work(Compute&& compute) {
        for (size_t i; (i = next_.fetch_add(1)) < size();) {
            uint8_t expected = Free;
            if (states_[i].compare_exchange_strong(expected, Taken)) store(i, compute(i));
        }
    }

    // The asking thread, after work(): every item done (1); then the results.
    template <typename Compute>
    std::vector<Result> finish(Compute&& compute) {
        for (size_t i = 0; i < size(); ++i) {
            if (states_[i].load(std::memory_order_acquire) == Done) continue;
            // Counted out to a worker that has not taken it yet: taken here instead.
            uint8_t expected = Free;
            states_[i].compare_exchange_strong(expected, Taken);
            if (states_[i].load() == Taken) store(i, compute(i));
            // Another thread is storing its result: a few instructions.
            while (states_[i].load(std::memory_order_acquire) != Done) std::this_thread::yield();
        }
        // Workers store nothing once every item is done, and read only count_.
        return std::move(results_);
    }

private:
    enum : uint8_t { Free, Taken, Writing, Done };

    void store(size_t i, Result result) {
        uint8_t expected = Taken;
        if (!states_[i].compare_exchange_strong(expected, Writing)) return;  // stored already
        results_[i] = std::move(result);
        states_[i].store(Done, std::memory_order_release);
    }

    const size_t count_;
    std::vector<Result> results_;
    std::unique_ptr<std::atomic<uint8_t>[]> states_;
    std::atomic<size_t> next_{0};
};

}  // namespace textengine
